// Rows per second of the in-memory table: appending the goods table's shape, then walking it.
// The goal: 100000 appends well under a second.
#include <benchmark/benchmark.h>

#include "platform/db/MemTable.h"
#include "tests/db/DbTestUtil.h"

namespace {

// Also the item count credited to each iteration, so items_per_second reads as rows per second.
constexpr int Rows = 100000;

// The goods table's fields, with the new-record default that every append pays for.
void AddGoodsTable(TMemTable& t)
{
    AddGoodsFields(t);
    // The handler finds VALID by name for each new record, so that lookup is part of the append
    // time.
    t.OnNewRecord = [](TDataSet* ds) { ds->FieldByName("VALID")->SetAsInteger(0); };
}

void Fill(TMemTable& t, int rows)
{
    // Fields are looked up once, before the loop, to keep five searches by name out of the cost of
    // each row.
    TField* intcode = t.FieldByName("INTCODE");
    TField* name = t.FieldByName("NAME");
    TField* barcode = t.FieldByName("BARCODE");
    TField* dept = t.FieldByName("DEPT");
    TField* price = t.FieldByName("PRICE");
    t.DisableControls();
    for (int i = 0; i < rows; ++i) {
        t.Append();
        // Codes run from 1 to 99999 and then wrap: row 99998 gets 99999, row 99999 gets 1 again.
        intcode->SetAsInteger(i % 99999 + 1);
        name->SetAsString("Товар номер " + std::to_string(i));
        barcode->SetAsString("4006381333931");
        dept->SetAsInteger(i % 16 + 1);
        price->SetAsCurrency(Currency::FromRaw(int64_t{i} * 100));
        t.Post();
    }
    t.EnableControls();
}

void BM_Append100000Rows(benchmark::State& state)
{
    // Each iteration builds its own table, so appends start from empty; creating the fields,
    // opening and destroying the table are timed too.
    for (auto _ : state) {
        TMemTable t;
        AddGoodsTable(t);
        t.Open();
        Fill(t, Rows);
        benchmark::DoNotOptimize(t.RecordCount());
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}
BENCHMARK(BM_Append100000Rows)->Unit(benchmark::kMillisecond);

void BM_Iterate100000Rows(benchmark::State& state)
{
    TMemTable t;
    AddGoodsTable(t);
    t.Open();
    Fill(t, Rows);
    TField* name = t.FieldByName("NAME");
    TField* price = t.FieldByName("PRICE");
    for (auto _ : state) {
        // 64 bits are needed: the raw prices 0, 100, ... 9999900 add up to 499995000000.
        int64_t sum = 0;
        size_t chars = 0;
        // The previous iteration ended at Eof; without the rewind, later ones would walk no rows.
        t.First();
        while (!t.Eof()) {
            sum += price->AsCurrency().Raw();
            chars += name->AsString().size();
            t.Next();
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(chars);
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}
BENCHMARK(BM_Iterate100000Rows)->Unit(benchmark::kMillisecond);

void BM_GetValue100000Rows(benchmark::State& state)
{
    TMemTable t;
    AddGoodsTable(t);
    t.Open();
    Fill(t, Rows);
    // Reads go by row number and field index, with no First or Next in the timed loop.
    const int name = t.FieldByName("NAME")->Index();
    for (auto _ : state) {
        size_t chars = 0;
        for (int i = 0; i < Rows; ++i) chars += t.GetValue(i, name).AsString().size();
        benchmark::DoNotOptimize(chars);
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}
BENCHMARK(BM_GetValue100000Rows)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Throughput of the goods table's whole-table validation and of a grid sort, at sizes from 10 000 to
// 1 000 000 rows to show how they grow: the validation linearly (items_per_second about the same), a
// sort, comparing, as n log n (items_per_second falling by about a sixth for each tenfold). Goals:
// each well under a second for 100000 rows; the sort of 100000 rows by name within 50 ms.
#include <QApplication>
#include <benchmark/benchmark.h>

#include "main/Fmain.h"
#include "platform/db/MemTable.h"
#include "platform/grid/cxGridDBTableView.h"

namespace {

void FillGoods(TMemTable& table, int rows)
{
    table.DisableControls();
    for (int i = 0; i < rows; ++i) {
        // Names in a scrambled order so the sort has work to do; every tenth row has an error.
        const int key = int((uint64_t(i) * 2654435761u) % uint64_t(rows));
        table.AppendRecord({IntToStr(i % 99999 + 1), "Товар " + IntToStr(key), i % 10 ? Variant("4006381333931") : Variant("1"),
                            i % 16 + 1, Currency::FromRaw(int64_t(key) * 100)});
    }
    table.EnableControls();
}

void BM_ValidateTable(benchmark::State& state)
{
    const int rows = int(state.range(0));
    TFmMain form;
    FillGoods(*form.dsMemTable, rows);
    for (auto _ : state) benchmark::DoNotOptimize(form.ValidateTable());
    state.SetItemsProcessed(int64_t(state.iterations()) * rows);
    state.counters["rows"] = rows;
}
BENCHMARK(BM_ValidateTable)->Arg(2000)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_GridSort(benchmark::State& state)
{
    const int rows = int(state.range(0));
    TFmMain form;
    FillGoods(*form.dsMemTable, rows);
    TcxGridDBColumn* column = state.range(1) ? form.uiViewPRICE : form.uiViewNAME;
    bool ascending = true;
    for (auto _ : state) {
        column->SetSortOrder(ascending ? soAscending : soDescending);
        ascending = !ascending;
        benchmark::DoNotOptimize(form.uiView->DataController().GetRowRecordIndex(0));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * rows);
    state.SetLabel(state.range(1) ? "by price" : rows == 100000 ? "by name (goal <= 50 ms)" : "by name");
}
BENCHMARK(BM_GridSort)
    ->Args({10000, 0})
    ->Args({100000, 0})
    ->Args({1000000, 0})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond);

}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

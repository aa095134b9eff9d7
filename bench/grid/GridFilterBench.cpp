// Filters a grid view of 100000 goods rows by one value of a column, as the value list of the
// column's filter button does (the data controller lists the rows anew), and, in the same run,
// compares the same values with a plain loop over the table. Prints both times, their ratio and the
// goal: the filter under 0.1 s.
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

#include "bench/common/BenchTiming.h"
#include "platform/db/MemTable.h"
#include "platform/grid/cxGridDBTableView.h"

namespace {

constexpr int Rows = 100000;
constexpr int Rounds = 5;
constexpr double GoalSeconds = 0.1;

double Seconds(const std::function<void()>& f) { return BestOfSeconds(Rounds, f); }

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    TMemTable table;
    TField* name = table.AddField<TStringField>("NAME", 84);
    TField* price = table.AddField<TCurrencyField>("PRICE");
    table.Open();
    table.DisableControls();
    for (int i = 0; i < Rows; ++i)
        table.AppendRecord({"Товар " + std::to_string(i % 1000), Currency::FromRaw(int64_t(i % 500) * 10000)});
    table.EnableControls();
    TDataSource source;
    source.SetDataSet(&table);
    TcxGridDBTableView view;
    view.CreateColumn("cName")->SetFieldName("NAME");
    view.CreateColumn("cPrice")->SetFieldName("PRICE");
    view.SetDataSource(&source);
    TcxDataFilterCriteria& filter = view.DataController().Filter();

    struct Case { const char* what; int item; TcxFilterOperatorKind op; Variant value; int field; };
    const Case cases[] = {
        {"name equals", 0, foEqual, "Товар 7", name->Index()},
        {"price equals", 1, foEqual, Currency::FromRaw(70000), price->Index()},
        {"name contains", 0, foContains, "ВАР 7", name->Index()},
    };
    for (const Case& c : cases) {
        int listed = 0, counted = 0;
        const double filtered = Seconds([&] {
            filter.ReplaceItemConditions(c.item, [&](TcxFilterCriteriaItemList& root) { root.AddItem(c.item, c.op, {c.value}); });
            listed = view.DataController().RowCount();
            filter.Clear();
        });
        // The baseline: the same values read from the table and compared in a loop.
        const double plain = Seconds([&] {
            counted = 0;
            const String text = c.value.IsString() ? c.value.AsString() : String();
            const QString folded = QString::fromStdString(text).toCaseFolded();
            for (int r = 0; r < Rows; ++r) {
                const Variant v = table.GetValue(r, c.field);
                if (c.op == foContains) counted += QString::fromStdString(v.AsString()).toCaseFolded().contains(folded);
                else if (c.value.IsString()) counted += v.AsString() == text;
                else counted += v.AsCurrency().Raw() == c.value.AsCurrency().Raw();
            }
        });
        std::printf("%-14s %6d rows: filter %.4f s, plain loop %.4f s, ratio %.2f, goal < %.1f s: %s%s\n", c.what, listed,
                    filtered, plain, filtered / plain, GoalSeconds, filtered < GoalSeconds ? "met" : "MISSED",
                    listed == counted ? "" : " (row counts differ!)");
    }
    return 0;
}

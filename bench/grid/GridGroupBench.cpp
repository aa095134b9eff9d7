// Groups a grid view of 100000 goods rows by one column, as a header dropped into the group-by box
// does (the data controller lists group rows and data rows anew), and, in the same run, sorts the same
// values with a plain loop over the table. Prints both times, their ratio and the goal: grouping
// under 0.1 s.
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <numeric>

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
    table.AddField<TStringField>("NAME", 84);
    TField* dept = table.AddField<TIntegerField>("DEPT");
    table.Open();
    table.DisableControls();
    for (int i = 0; i < Rows; ++i) table.AppendRecord({"Товар " + std::to_string(i), (i * 7) % 16 + 1});
    table.EnableControls();
    TDataSource source;
    source.SetDataSet(&table);
    TcxGridDBTableView view;
    view.CreateColumn("cName")->SetFieldName("NAME");
    TcxGridDBColumn* cDept = view.CreateColumn("cDept");
    cDept->SetFieldName("DEPT");
    view.SetDataSource(&source);

    int listed = 0;
    const double grouped = Seconds([&] {
        cDept->SetGroupIndex(0);
        listed = view.DataController().RowCount();
        cDept->SetGroupIndex(-1);
    });
    // The baseline: the same values read from the table and put in order in a loop.
    int groups = 0;
    const double plain = Seconds([&] {
        std::vector<int> values(Rows), order(Rows);
        for (int r = 0; r < Rows; ++r) values[size_t(r)] = table.GetValue(r, dept->Index()).AsInteger();
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return values[size_t(a)] < values[size_t(b)]; });
        groups = 1;
        for (size_t k = 1; k < order.size(); ++k) groups += values[size_t(order[k])] != values[size_t(order[k - 1])];
    });
    std::printf("group by department, %d rows in %d groups: grouping %.4f s, plain loop %.4f s, ratio %.2f, goal < %.1f s: %s%s\n",
                Rows, groups, grouped, plain, grouped / plain, GoalSeconds, grouped < GoalSeconds ? "met" : "MISSED",
                listed == Rows + groups ? "" : " (row counts differ!)");
    return 0;
}

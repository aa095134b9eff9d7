// Sorts 100000 goods rows of the CSV data set by a two-column key (DEPT, then NAME) and filters them
// by a NAME pattern, and in the same run sorts the same values with std::stable_sort and tests them
// with a plain loop; prints each time and its ratio to the baseline (goal: within 2x of each).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "csv/CsvData.h"

namespace {

constexpr int Rows = 100000;
constexpr int Rounds = 5;

// The best of the rounds; `setup` runs before each round and is not timed.
double Seconds(const std::function<void()>& setup, const std::function<void()>& f)
{
    double best = 1e9;
    for (int i = 0; i < Rounds; ++i) {
        setup();
        const auto t0 = std::chrono::steady_clock::now();
        f();
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
    }
    return best;
}

struct Goods {
    int dept;
    std::string name;
};

// Rows in a scrambled order, departments 0 to 99, names that repeat within a department now and then.
std::vector<Goods> MakeGoods()
{
    std::vector<Goods> goods;
    uint32_t x = 12345;
    for (int i = 0; i < Rows; ++i) {
        x = x * 1103515245u + 12345u;
        goods.push_back({static_cast<int>((x >> 8) % 100), "Item " + std::to_string((x >> 4) % 50000)});
    }
    return goods;
}

}  // namespace

int main()
{
    const std::vector<Goods> goods = MakeGoods();
    TStringList lines;
    lines.Add("INTCODE;NAME;BARCODE;DEPT;PRICE");
    for (int i = 0; i < Rows; ++i)
        lines.Add(std::to_string(i) + ";" + goods[i].name + ";460000000" + std::to_string(i) + ";" +
                  std::to_string(goods[i].dept) + ";12.5");

    TCsvDataSet ds;
    ds.SetCsvFieldDef("INTCODE:$5,NAME:$84,BARCODE:$13,DEPT:%,PRICE:&");
    ds.SetSeparator(u';');
    ds.SetLoadsFromFile(false);
    ds.SetSavesChanges(false);
    const auto reload = [&] {
        ds.OpenWith(&lines);
        ds.Open();
    };

    // The same values, already apart, under the same comparison: numbers, then the texts' bytes.
    struct Key {
        double dept;
        std::string_view name;
    };
    std::vector<Key> keys;
    const auto copyKeys = [&] {
        keys.clear();
        for (const auto& g : goods) keys.push_back({static_cast<double>(g.dept), g.name});
    };
    const double sortRows = Seconds(reload, [&] { ds.Sort("DEPT;NAME", true); });
    const double stableSort = Seconds(copyKeys, [&] {
        std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
            const double d = a.dept - b.dept;
            if (d < -0.02) return true;
            if (d > 0.02) return false;
            return a.name < b.name;
        });
    });
    bool sorted = true;
    for (ds.First(); sorted && !ds.Eof();) {
        const int dept = ds.FieldByName("DEPT")->AsInteger();
        const String name = ds.FieldByName("NAME")->AsString();
        ds.Next();
        if (!ds.Eof())
            sorted = dept < ds.FieldByName("DEPT")->AsInteger() ||
                     (dept == ds.FieldByName("DEPT")->AsInteger() && name <= ds.FieldByName("NAME")->AsString());
    }

    // The filter: upper-cased names matched against the same pattern.
    const String pattern = "%M 1%7";
    size_t plainKept = 0;
    const double filterRows = Seconds([&] { ds.ClearPreviousFilter(); }, [&] { ds.SetFilter("NAME", pattern); });
    const int filterKept = ds.RecordCount();
    const double plainLoop = Seconds([&] { plainKept = 0; }, [&] {
        const String upper = UpperCase(pattern);
        for (const auto& g : goods) plainKept += MatchPattern(UpperCase(g.name), upper) ? 1 : 0;
    });

    std::printf("CSV data set, %d rows (%s after the sort)\n", Rows, sorted ? "in order" : "NOT IN ORDER");
    std::printf("Sort DEPT;NAME   : %8.2f ms  (%.2fx std::stable_sort of the same values, %.2f ms)\n", sortRows * 1e3,
                sortRows / stableSort, stableSort * 1e3);
    std::printf("SetFilter NAME   : %8.2f ms  (%.2fx a plain loop over the same values, %.2f ms; %d and %zu rows kept)\n",
                filterRows * 1e3, filterRows / plainLoop, plainLoop * 1e3, filterKept, plainKept);
    return sorted && filterKept == static_cast<int>(plainKept) ? 0 : 1;
}

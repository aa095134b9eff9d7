// Loads and saves a goods file of 100000 rows through the CSV data set and, in the same run, reads
// and splits the same file with a plain loop; prints MB/s, the ratio to the plain loop and the
// memory the data set holds per row.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "csv/CsvData.h"
#include "platform/rtl/Cp1251.h"

namespace {

constexpr int Rows = 100000;
constexpr int Rounds = 5;

double Seconds(const std::function<void()>& f)
{
    double best = 1e9;
    for (int i = 0; i < Rounds; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
    }
    return best;
}

std::string MakeGoodsFile()
{
    std::string text = "INTCODE;NAME;BARCODE;DEPT;PRICE\r\n";
    for (int i = 0; i < Rows; ++i) {
        text += std::to_string(i % 100000) + ";" + Utf8ToCp1251("Товар номер ") + std::to_string(i) +
                (i % 10 == 0 ? ";\"" + Utf8ToCp1251("Хлеб; белый \"\"нарезной\"\"") + "\"" : std::string()) + ";" +
                std::to_string(4600000000000LL + i) + ";" + std::to_string(i % 16) + ";" + std::to_string(i % 1000) +
                ".5\r\n";
    }
    return text;
}

// The baseline: read the file, cut lines and fields with a plain loop, count the fields.
size_t PlainSplit(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    const std::string bytes = s.str();
    size_t fields = 0;
    bool quoted = false;
    std::string field;
    for (char c : bytes) {
        if (c == '"') quoted = !quoted;
        if (!quoted && (c == ';' || c == '\n')) {
            ++fields;
            field.clear();
        } else if (c != '\r') {
            field.push_back(c);
        }
    }
    return fields;
}

}  // namespace

int main()
{
    const auto folder = std::filesystem::temp_directory_path() / ("bench-csv-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string source = (folder / "goods.csv").string();
    const std::string target = (folder / "saved.csv").string();
    {
        std::ofstream out(source, std::ios::binary);
        out << MakeGoodsFile();
    }
    const double mb = double(std::filesystem::file_size(source)) / 1e6;

    TCsvDataSet ds;
    ds.SetCsvFieldDef("INTCODE:$5,NAME:$84,BARCODE:$13,DEPT:%,PRICE:&");
    ds.SetSeparator(u';');
    ds.SetLoadsFromFile(false);
    ds.SetSavesChanges(false);

    size_t plainFields = 0;
    const double plain = Seconds([&] { plainFields = PlainSplit(source); });
    const double load = Seconds([&] { ds.LoadFromFile(source); });
    const double save = Seconds([&] { ds.SaveToFile(target); });
    // Touch every field once, as the goods file command does.
    double sum = 0;
    const double walk = Seconds([&] {
        sum = 0;
        for (ds.First(); !ds.Eof(); ds.Next()) sum += ds.FieldByName("PRICE")->AsFloat();
    });

    std::printf("goods file: %d rows, %.1f MB, %zu fields split by the plain loop\n", ds.RecordCount(), mb, plainFields);
    std::printf("plain read+split : %8.1f MB/s\n", mb / plain);
    std::printf("LoadFromFile     : %8.1f MB/s  (%.2fx the plain loop's time)\n", mb / load, load / plain);
    std::printf("SaveToFile       : %8.1f MB/s  (%.2fx the plain loop's time)\n", mb / save, save / plain);
    std::printf("walk PRICE       : %8.1f rows/ms (sum %.1f)\n", Rows / (walk * 1000), sum);
    std::printf("memory per row   : %d bytes of row block (TextBufferSize %d) + list entry %zu\n",
                ds.Rows().GetRowAllocSize(), ds.TextBufferSize(), sizeof(TCsvRowPtr));
    std::filesystem::remove_all(folder);
    return 0;
}

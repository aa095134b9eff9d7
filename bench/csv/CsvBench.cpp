// The goods file through the CSV data set against plain loops over the same bytes, in the same run:
// the first load in fresh processes against a plain read-and-split loop (goal <= 2x), the heap
// the loaded rows hold per row against their text (goal <= 4x the text + 64 bytes), the save
// against a plain write of the bytes it writes, forced to the disk as the save is (goal <= 1.5x); then load and sort at 10 000,
// 100 000 and 1 000 000 rows, whose time per row should stay about the same.
#include <fcntl.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "csv/CsvData.h"
#include "platform/rtl/Cp1251.h"
#include "platform/rtl/SaveFile.h"

namespace {

constexpr int Rows = 100000;
constexpr int Rounds = 5;
constexpr int SaveRounds = 15;
constexpr int FirstLoadProcesses = 5;
constexpr double LoadGoal = 2.0, MemoryGoal = 4.0, MemoryGoalBytes = 64, SaveGoal = 1.5;

double Seconds(const std::function<void()>& f)
{
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double MedianOf(std::vector<double> s)
{
    std::sort(s.begin(), s.end());
    return s[s.size() / 2];
}

double Median(const std::function<void()>& f)
{
    std::vector<double> s;
    for (int i = 0; i < Rounds; ++i) s.push_back(Seconds(f));
    return MedianOf(std::move(s));
}

std::string MakeGoodsFile(int rows)
{
    std::string text = "INTCODE;NAME;BARCODE;DEPT;PRICE\r\n";
    uint32_t x = 12345;
    for (int i = 0; i < rows; ++i) {
        x = x * 1103515245u + 12345u;
        text += std::to_string(i % 100000) + ";" + Utf8ToCp1251("Товар номер ") + std::to_string((x >> 4) % 1000000) +
                (i % 10 == 0 ? ";\"" + Utf8ToCp1251("Хлеб; белый \"\"нарезной\"\"") + "\"" : std::string()) + ";" +
                std::to_string(4600000000000LL + i) + ";" + std::to_string(i % 16) + ";" + std::to_string(i % 1000) +
                ".5\r\n";
    }
    return text;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The baseline: read the file, cut lines and fields with a plain loop, count the fields.
size_t PlainSplit(const std::string& path)
{
    const std::string bytes = ReadAll(path);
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

// One write of the bytes; with `sync`, forced to the disk as the save does before it reports success.
void PlainWrite(const std::string& path, const std::string& bytes, bool sync)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    if (sync) ::fsync(fd);
    ::close(fd);
}

void Define(TCsvDataSet& ds)
{
    ds.SetCsvFieldDef("INTCODE:$5,NAME:$84,BARCODE:$13,DEPT:%,PRICE:&");
    ds.SetSeparator(u';');
    ds.SetLoadsFromFile(false);
    ds.SetSavesChanges(false);
}

size_t HeapInUse() { return mallinfo2().uordblks; }

// Runs the plain loop and then the first load of the data set in a forked child, which has loaded
// nothing yet; returns the load's seconds and its ratio to the plain loop, or zeros on failure.
std::pair<double, double> FirstLoadInChild(const std::string& source)
{
    int fds[2];
    if (::pipe(fds) != 0) return {0, 0};
    const pid_t child = ::fork();
    if (child < 0) return {0, 0};
    if (child == 0) {
        ::close(fds[0]);
        const double plain = Median([&] { PlainSplit(source); });
        TCsvDataSet ds;
        Define(ds);
        const double first = Seconds([&] { ds.LoadFromFile(source); });
        const double out[2] = {first, first / plain};
        const bool sent = ::write(fds[1], out, sizeof out) == static_cast<ssize_t>(sizeof out);
        ::_exit(sent ? 0 : 1);
    }
    ::close(fds[1]);
    double in[2] = {0, 0};
    const bool got = ::read(fds[0], in, sizeof in) == static_cast<ssize_t>(sizeof in);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {0, 0};
    return {in[0], in[1]};
}

}  // namespace

int main()
{
    const auto folder = std::filesystem::temp_directory_path() / ("bench-csv-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto file = [&](const std::string& name) { return (folder / name).string(); };
    const std::string source = file("goods.csv"), target = file("saved.csv"), plainTarget = file("plain.csv"),
                      safeTarget = file("safe.csv");
    {
        std::ofstream out(source, std::ios::binary);
        out << MakeGoodsFile(Rows);
    }
    const double mb = double(std::filesystem::file_size(source)) / 1e6;

    size_t plainFields = 0;
    PlainSplit(source);   // the file in the page cache for both
    const double plain = Median([&] { plainFields = PlainSplit(source); });

    // A first load happens once in a process: it is measured in fresh child processes, each against
    // its own plain loop, and the median of their ratios is taken.
    std::vector<double> firstLoads, firstRatios;
    for (int i = 0; i < FirstLoadProcesses; ++i) {
        const auto [first, ratio] = FirstLoadInChild(source);
        if (first <= 0) return 1;
        firstLoads.push_back(first);
        firstRatios.push_back(ratio);
    }
    const double firstLoad = MedianOf(firstLoads), firstRatio = MedianOf(firstRatios);

    TCsvDataSet ds;
    Define(ds);
    const size_t heapBefore = HeapInUse();
    ds.LoadFromFile(source);
    const double heapPerRow = double(HeapInUse() - heapBefore) / Rows;
    size_t textBytes = 0;
    for (int i = 0; i < ds.Rows().Count(); ++i) textBytes += ds.Rows().GetRowAnsiStr(i).size();
    const double textPerRow = double(textBytes) / Rows;
    const double load = Median([&] { ds.LoadFromFile(source); });

    // The save and its baselines alternate round by round, so that a change in the disk's load
    // touches all of them alike.
    ds.SaveToFile(target);
    const std::string saved = ReadAll(target);
    std::vector<double> saves, plainWrites, plainSaves, safeSaves;
    for (int i = 0; i < SaveRounds; ++i) {
        saves.push_back(Seconds([&] { ds.SaveToFile(target); }));
        plainSaves.push_back(Seconds([&] { PlainWrite(plainTarget, saved, true); }));
        plainWrites.push_back(Seconds([&] { PlainWrite(plainTarget, saved, false); }));
        safeSaves.push_back(Seconds([&] { SaveFileBytes(safeTarget, saved); }));
    }
    const double save = MedianOf(saves), plainSave = MedianOf(plainSaves), plainWrite = MedianOf(plainWrites),
                 safeSave = MedianOf(safeSaves);

    std::printf("goods file: %d rows, %.1f MB, %zu fields split by the plain loop\n", ds.RecordCount(), mb, plainFields);
    std::printf("plain read+split   : %8.1f ms\n", plain * 1e3);
    std::printf("first LoadFromFile : %8.1f ms  ratio %.2f (goal <= %.1f; median of %d fresh processes)\n", firstLoad * 1e3,
                firstRatio, LoadGoal, FirstLoadProcesses);
    std::printf("later LoadFromFile : %8.1f ms  ratio %.2f\n", load * 1e3, load / plain);
    std::printf("memory per row     : %8.1f bytes for %.1f bytes of text, bound %.1f (goal: 4x the text + 64 bytes) %s\n",
                heapPerRow, textPerRow, MemoryGoal * textPerRow + MemoryGoalBytes,
                heapPerRow <= MemoryGoal * textPerRow + MemoryGoalBytes ? "met" : "NOT MET");
    std::printf("SaveToFile         : %8.1f ms  plain write of the same %.1f MB and fsync %.1f ms, ratio %.2f (goal <= %.1f)\n",
                save * 1e3, double(saved.size()) / 1e6, plainSave * 1e3, save / plainSave, SaveGoal);
    std::printf("                     (the plain write alone, not on the disk yet: %.1f ms, ratio %.2f)\n",
                plainWrite * 1e3, save / plainWrite);
    std::printf("                     (the same bytes through the save's file steps alone - new file, sync, rename\n"
                "                      over the old one: %.1f ms, %.2f of the plain write and fsync)\n",
                safeSave * 1e3, safeSave / plainSave);

    // Growth: the time per 1000 rows should stay about the same from size to size.
    std::printf("rows        load ms  per 1000    sort ms  per 1000   (a comparison sort's time per row grows with log n:\n"
                "                                                    by 1.5x from 10 000 to 1 000 000 rows)\n");
    for (int rows : {10000, 100000, 1000000}) {
        const std::string path = file("goods-" + std::to_string(rows) + ".csv");
        {
            std::ofstream out(path, std::ios::binary);
            out << MakeGoodsFile(rows);
        }
        TCsvDataSet sized;
        Define(sized);
        sized.LoadFromFile(path);
        const double loadMs = Median([&] { sized.LoadFromFile(path); }) * 1e3;
        std::vector<double> sorts;
        for (int i = 0; i < 3; ++i) {
            sized.LoadFromFile(path);
            sorts.push_back(Seconds([&] { sized.Sort("NAME", true); }) * 1e3);
        }
        std::sort(sorts.begin(), sorts.end());
        std::printf("%8d %10.1f %9.3f %10.1f %9.3f\n", rows, loadMs, loadMs * 1000 / rows, sorts[1],
                    sorts[1] * 1000 / rows);
    }
    std::filesystem::remove_all(folder);
    return 0;
}

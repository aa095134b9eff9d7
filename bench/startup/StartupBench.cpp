// Time from the start of the process to the main window shown, against the goal of 0.5 s.
// Each iteration starts this program again as a child that does what the program's entry does
// and reports, at the first expose of the main window, how long ago its process started.
#include <benchmark/benchmark.h>

#include <QWindow>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "main/Fmain.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/ui/Forms.h"
#include "platform/ui/QtMessageSink.h"

namespace {

constexpr double GoalSeconds = 0.5;
constexpr const char* ChildVariable = "KX_STARTUP_CHILD";

// Seconds since this process started: its start time in clock ticks after boot, field 22 of /proc/self/stat.
double SecondsSinceProcessStart()
{
    // Reading the whole file as one string lets the search below run from the end, since the
    // command name can itself contain a closing bracket.
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    auto close = text.rfind(')');   // the command name may hold blanks and brackets
    if (close == std::string::npos) return -1;
    // Two characters on from the bracket is field 3, so the loop that starts at 3 leaves field 22
    // in the string when it ends.
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i) {}
    const double ticksPerSecond = double(sysconf(_SC_CLK_TCK));
    // The boot-time clock keeps counting through suspend and has the same zero as the start ticks.
    // At 100 ticks per second, a field of 12345 is 123.45 s, and a clock of 123.80 s gives 0.35 s.
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9 - std::stod(field) / ticksPerSecond;
}

class FirstExpose : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!done_ && event->type() == QEvent::Expose) {
            auto* window = qobject_cast<QWindow*>(watched);
            // The filter sits on the application and sees the events of other windows too. FmMain
            // is still null while the form is being built, hence the test before its handle is
            // asked for.
            if (window && window->isExposed() && FmMain && window == FmMain->windowHandle()) {
                done_ = true;
                std::printf("%.6f\n", SecondsSinceProcessStart());
                std::fflush(stdout);
                // Closing waits for the next turn of the event loop, so this expose event is first
                // delivered in full.
                QTimer::singleShot(0, FmMain, [] { FmMain->close(); });
            }
        }
        return false;
    }

private:
    bool done_ = false;
};

int RunChild(int argc, char** argv)
{
    TApplication app(argc, argv);
    app.Initialize();
    app.SetMainFormOnTaskBar(true);
    app.SetTitle(AppTitle);
    InitFormatSettingsFromLocale();
    SetMessageSink(NewQtMessageSink());
    FirstExpose probe;
    // Installed before the form exists, so that its first expose cannot be missed.
    QCoreApplication::instance()->installEventFilter(&probe);
    app.CreateForm<TFmMain>();
    app.Run();
    return 0;
}

std::string SelfPath()
{
    std::vector<char> path(4096);
    // readlink writes no terminating zero, so the string is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
    return n > 0 ? std::string(path.data(), size_t(n)) : std::string();
}

double StartChild(const std::string& self)
{
    std::string command = std::string(ChildVariable) + "=1 '" + self + "'";
    FILE* child = popen(command.c_str(), "r");
    if (!child) return -1;
    char line[64] = {};
    double seconds = -1;
    // A child that ends without printing leaves -1 here, which the benchmark loop turns into an
    // error.
    if (std::fgets(line, sizeof line, child)) seconds = std::atof(line);
    pclose(child);
    return seconds;
}

void BM_ProcessStartToMainWindowShown(benchmark::State& state)
{
    const std::string self = SelfPath();
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        double seconds = StartChild(self);
        if (seconds < 0) {
            state.SkipWithError("the child did not report");
            return;
        }
        state.SetIterationTime(seconds);
        total += seconds;
        ++runs;
    }
    const double mean = runs ? total / runs : 0;
    state.counters["goal_s"] = GoalSeconds;
    state.counters["mean_s"] = mean;
    state.counters["ratio_to_goal"] = mean / GoalSeconds;
    std::printf("process start to main window shown: %.3f s, goal %.1f s, ratio %.2f\n", mean, GoalSeconds, mean / GoalSeconds);
}
// Manual time makes the library take the child's own figure instead of the time spent in popen and
// pclose.
BENCHMARK(BM_ProcessStartToMainWindowShown)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Tested after the platform default is set and before the benchmark library starts, so parent
    // and child choose the platform alike.
    if (std::getenv(ChildVariable)) return RunChild(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

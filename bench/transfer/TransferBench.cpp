// The goods transfer commands end to end (main window, progress dialog, worker, device library,
// simulator on loopback) against their bound measured in the same run: 200 plain TCP round trips
// of the same request and reply sizes on one connection plus the worker's 100 ms pause. Prints the
// median times and their ratio against the goal.
#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "device/Uparams.h"
#include "main/Fmain.h"
#include "main/Uexportthread.h"
#include "platform/db/MemTable.h"
#include "platform/kestrel/KestrelGoods.h"
#include "platform/kestrel/libqvkestrel2.h"
#include "platform/vudozaveri/vudozaveri.h"
#include "bench/common/PlainPeer.h"
#include "sim/KestrelSimulator.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int Rounds = 15;

double Milliseconds(const std::function<void()>& run)
{
    const auto t0 = Clock::now();
    run();
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double Median(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

// The medians of a command and of its bound; the two alternate round by round so that a change in
// the machine's load touches both alike.
std::pair<double, double> Medians(const std::function<void()>& prepare, const std::function<void()>& run,
                                  const std::function<void()>& bound)
{
    std::vector<double> measured, bounds;
    for (int i = 0; i < Rounds; ++i) {
        prepare();
        measured.push_back(Milliseconds(run));
        bounds.push_back(Milliseconds(bound));
    }
    return {Median(measured), Median(bounds)};
}

void FillRegister(KestrelSimulator& sim)
{
    sim.Update([](KestrelSimTables& t) {
        t.EraseGoods();
        for (int i = 0; i < KestrelGoodsSlots; ++i)
            t.goods[i] = {static_cast<int16_t>(i + 1), std::to_string(100000 + i), "Goods item " + std::to_string(i),
                          "4006381333931", static_cast<uint8_t>(i % 16), i * 1.5};
    });
}

void FillTable(TFmMain& main)
{
    main.dsMemTable->EmptyTable();
    for (int i = 1; i < KestrelGoodsSlots; ++i)
        main.dsMemTable->AppendRecord({Variant(std::to_string(i)), Variant("Goods item " + std::to_string(i)),
                                       Variant::Null(), Variant(1 + i % 16), Variant(Currency(i * 1.5))});
}

constexpr double Goal = 1.2;
constexpr size_t Batch = 10;

// The records of the upload as the worker sends them: the leading empty one, then the table's rows.
std::vector<kestrel::wire::Goods> UploadedGoods()
{
    std::vector<kestrel::wire::Goods> goods(KestrelGoodsSlots);
    for (int i = 1; i < KestrelGoodsSlots; ++i)
        goods[static_cast<size_t>(i)] = {static_cast<int16_t>(i), std::to_string(i), "Goods item " + std::to_string(i),
                                         "", static_cast<uint8_t>(1 + i % 16), i * 1.5};
    return goods;
}

// The bound: the transfer's round trips, back to back, then the pause.
void PlainRoundTrips(bench::PlainPeer& peer)
{
    if (!peer.RunAll()) std::fprintf(stderr, "plain round trip failed\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    KestrelSimulator sim;
    if (!sim.Start("127.0.0.1", 0)) {
        std::fprintf(stderr, "simulator: %s\n", sim.error().c_str());
        return 1;
    }
    const uint16_t port = sim.port();
    QTemporaryDir config;
    SetConfigFolder(config.path().toStdString());
    TFmMain window(nullptr);
    DeviceAddress = "127.0.0.1";
    DevicePort = port;

    FillRegister(sim);
    bench::PlainPeer downloadPeer(bench::GoodsReadSizes(sim.Tables().goods, Batch));
    bench::PlainPeer uploadPeer(bench::GoodsWriteSizes(UploadedGoods(), Batch));

    // Each command starts, as a user's click does, on a window that has drawn what it shows.
    const auto idle = [] { QCoreApplication::processEvents(); };
    const auto [download, downloadBound] = Medians([&] { FillRegister(sim); idle(); }, [&] { window.cmDownloadClick(); },
                                                   [&] { PlainRoundTrips(downloadPeer); });
    const auto [upload, uploadBound] = Medians([&] { FillTable(window); idle(); }, [&] { window.cmUploadClick(); },
                                               [&] { PlainRoundTrips(uploadPeer); });
    std::printf("outcome of the last command: %s\n", window.uiInfoPanel->text().toStdString().c_str());

    std::printf("bound: 200 plain TCP round trips of the same sizes + the 100 ms pause\n");
    std::printf("download of 2000 records: %8.1f ms, bound %8.1f ms, ratio %.2f (goal <= %.1f)\n", download,
                downloadBound, download / downloadBound, Goal);
    std::printf("upload of 1999 rows:      %8.1f ms, bound %8.1f ms, ratio %.2f (goal <= %.1f)\n", upload, uploadBound,
                upload / uploadBound, Goal);
    return 0;
}

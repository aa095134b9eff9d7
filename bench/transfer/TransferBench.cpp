// The goods transfer commands end to end (main window, progress dialog, worker, device library,
// simulator on loopback) against their bound measured in the same run: 200 plain device calls of
// 10 records on one connection plus the worker's 100 ms pause. Prints the median times and their
// ratio (goal < 1.5).
#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "device/Uparams.h"
#include "main/Fmain.h"
#include "main/Uexportthread.h"
#include "platform/db/MemTable.h"
#include "platform/kestrel/KestrelGoods.h"
#include "platform/kestrel/libqvkestrel2.h"
#include "platform/vudozaveri/vudozaveri.h"
#include "sim/KestrelSimulator.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int Rounds = 7;

double Median(const std::function<void()>& prepare, const std::function<void()>& run)
{
    std::vector<double> ms;
    for (int i = 0; i < Rounds; ++i) {
        prepare();
        const auto t0 = Clock::now();
        run();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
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

// The bound: the same device calls, back to back, on one connection, plus the pause.
void PlainRoundTrips(uint16_t port, bool upload)
{
    std::vector<_KestrelGoodsItem> batch(10);
    std::vector<std::vector<char>> texts(30, std::vector<char>(KestrelTextBufferSize));
    for (int i = 0; i < 10; ++i) {
        batch[i].intcode = texts[3 * i].data();
        batch[i].name = texts[3 * i + 1].data();
        batch[i].barcode = texts[3 * i + 2].data();
        std::snprintf(batch[i].name, KestrelTextBufferSize, "Goods item %d", i);
        batch[i].intcode[0] = batch[i].barcode[0] = '\0';
    }
    const qv_kestrel_handle h = _qv_kestrel_open("127.0.0.1", port);
    if (upload) _qv_kestrel_erase_goods(h);
    for (int first = 0; first < KestrelGoodsSlots; first += 10) {
        if (upload) _qv_kestrel_write_goods(h, batch.data(), static_cast<uint16_t>(first), 10);
        else _qv_kestrel_read_goods(h, batch.data(), static_cast<uint16_t>(first), 10);
    }
    _qv_kestrel_close(h);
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

    const double download = Median([&] { FillRegister(sim); }, [&] { window.cmDownloadClick(); });
    const double downloadBound = Median([&] { FillRegister(sim); }, [&] { PlainRoundTrips(port, false); });
    const double upload = Median([&] { FillTable(window); }, [&] { window.cmUploadClick(); });
    const double uploadBound = Median([] {}, [&] { PlainRoundTrips(port, true); });
    std::printf("outcome of the last command: %s\n", window.uiInfoPanel->text().toStdString().c_str());

    std::printf("download of 2000 records: %8.1f ms, bound %8.1f ms, ratio %.2f (goal < 1.5)\n", download, downloadBound,
                download / downloadBound);
    std::printf("upload of 1999 rows:      %8.1f ms, bound %8.1f ms, ratio %.2f (goal < 1.5)\n", upload, uploadBound,
                upload / uploadBound);
    return 0;
}

// A whole goods download (200 reads of 10 records) against the simulator on loopback, and as its
// baseline 200 plain TCP round trips of the same request and reply sizes, measured in the same run.
// The two alternate round by round so that a change in the machine's load touches both alike;
// the ratio of their medians is printed against its goal.
#include <benchmark/benchmark.h>

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/PlainPeer.h"
#include "platform/kestrel/KestrelWire.h"
#include "platform/kestrel/libqvkestrel2.h"
#include "sim/KestrelSimulator.h"

namespace {

constexpr int Batch = 10;
constexpr int Reads = KestrelGoodsSlots / Batch;

// A register with every goods slot in use, names of a typical length.
KestrelSimTables FullTables() {
    auto t = KestrelSimTables::Factory();
    for (int i = 0; i < KestrelGoodsSlots; ++i) {
        auto& g = t.goods[i];
        g.number = static_cast<int16_t>(i + 1);
        g.intcode = std::to_string(10000 + i);
        g.name = "Goods item number " + std::to_string(i) + " of the table";
        g.barcode = "460000000" + std::to_string(1000 + i);
        g.dept = static_cast<uint8_t>(1 + i % 16);
        g.price = 10.0 + i * 0.25;
    }
    return t;
}

KestrelSimulator& Sim() {
    static KestrelSimulator sim(FullTables());
    static bool started = sim.Start();
    if (!started) std::fprintf(stderr, "simulator: %s\n", sim.error().c_str());
    return sim;
}

using Clock = std::chrono::steady_clock;
constexpr double Goal = 1.15;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 41;
    // Every thread of the run shares one CPU, so that neither side of the comparison gains or loses by
    // where the scheduler happens to place its peer thread; what remains is the work per round trip.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    sched_setaffinity(0, sizeof one, &one);
    auto& sim = Sim();

    std::vector<std::vector<char>> texts(Batch * 3, std::vector<char>(KestrelTextBufferSize));
    _KestrelGoodsItem items[Batch] = {};
    for (int k = 0; k < Batch; ++k) {
        items[k].intcode = texts[k * 3].data();
        items[k].name = texts[k * 3 + 1].data();
        items[k].barcode = texts[k * 3 + 2].data();
    }
    qv_kestrel_handle h = _qv_kestrel_open("127.0.0.1", sim.port());
    if (_qv_kestrel_getlasterror(h) != 0) {
        std::fprintf(stderr, "cannot connect to the simulator\n");
        return 1;
    }
    bench::PlainPeer peer(bench::GoodsReadSizes(sim.Tables().goods, Batch));

    std::vector<double> download, plain;
    for (int r = 0; r < rounds; ++r) {
        auto t0 = Clock::now();
        for (int i = 0; i < Reads; ++i) {
            if (_qv_kestrel_read_goods(h, items, static_cast<uint16_t>(i * Batch), Batch) != 0) {
                std::fprintf(stderr, "read failed\n");
                return 1;
            }
        }
        benchmark::DoNotOptimize(items[0].price);
        auto t1 = Clock::now();
        if (!peer.RunAll()) {
            std::fprintf(stderr, "plain round trip failed\n");
            return 1;
        }
        auto t2 = Clock::now();
        download.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        plain.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
        if (std::getenv("KX_BENCH_VERBOSE")) std::printf("%.2f %.2f\n", download.back(), plain.back());
    }
    _qv_kestrel_close(h);
    double d = Median(download), p = Median(plain);
    std::printf("%d rounds of %d reads of %d goods records\n", rounds, Reads, Batch);
    std::printf("goods download (device library + simulator): %.2f ms median\n", d);
    std::printf("plain TCP round trips of the same sizes:      %.2f ms median\n", p);
    std::printf("ratio %.2f (goal <= %.2f)\n", d / p, Goal);
    return 0;
}

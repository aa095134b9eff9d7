// A whole goods download (200 reads of 10 records) against the simulator on loopback, and as its
// baseline 200 plain TCP round trips of the same request and reply sizes, measured in the same run.
// The two alternate round by round so that a change in the machine's load touches both alike;
// the ratio of their medians is printed, the goal is below 1.5.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/kestrel/KestrelWire.h"
#include "platform/kestrel/libqvkestrel2.h"
#include "sim/LoopbackSocket.h"
#include "sim/KestrelSimulator.h"

namespace {

constexpr int Batch = 10;
constexpr int Reads = KestrelGoodsSlots / Batch;
constexpr size_t RequestBytes = kestrel::wire::FrameHeaderSize + 4;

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

// The reply size of each of the 200 reads, as the simulator will send it.
std::vector<size_t> ReplySizes() {
    auto goods = Sim().Tables().goods;
    std::vector<size_t> sizes;
    for (int i = 0; i < Reads; ++i) {
        std::vector<uint8_t> payload;
        kestrel::wire::Writer w(payload);
        for (int k = 0; k < Batch; ++k) kestrel::wire::Put(w, goods[i * Batch + k]);
        sizes.push_back(kestrel::wire::FrameHeaderSize + payload.size());
    }
    return sizes;
}

int Connected(uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

using Clock = std::chrono::steady_clock;

// A peer that answers each 24-byte request with the next of the given reply sizes.
class PlainPeer {
public:
    explicit PlainPeer(std::vector<size_t> sizes) : sizes_(std::move(sizes)) {
        lfd_ = kestrel::loopback::Listen(1, port_);
        th_ = std::thread([this] { Serve(); });
    }
    ~PlainPeer() {
        th_.join();
        ::close(lfd_);
    }
    uint16_t port() const { return port_; }

private:
    void Serve() {
        int fd = ::accept(lfd_, nullptr, nullptr);
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::vector<uint8_t> in(RequestBytes), out(1 << 20);
        for (size_t i = 0;; i = (i + 1) % sizes_.size()) {
            if (!kestrel::loopback::ReceiveExactly(fd, in.data(), in.size())) break;
            ::send(fd, out.data(), sizes_[i], MSG_NOSIGNAL);
        }
        ::close(fd);
    }
    std::vector<size_t> sizes_;
    int lfd_ = -1;
    uint16_t port_ = 0;
    std::thread th_;
};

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
    auto sizes = ReplySizes();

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
    PlainPeer peer(sizes);
    int fd = Connected(peer.port());
    std::vector<uint8_t> req(RequestBytes, 1), reply(1 << 20);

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
        for (int i = 0; i < Reads; ++i) {
            ::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
            if (!kestrel::loopback::ReceiveExactly(fd, reply.data(), sizes[i])) {
                std::fprintf(stderr, "plain round trip failed\n");
                return 1;
            }
        }
        auto t2 = Clock::now();
        download.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        plain.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
        if (std::getenv("KX_BENCH_VERBOSE")) std::printf("%.2f %.2f\n", download.back(), plain.back());
    }
    ::close(fd);
    _qv_kestrel_close(h);
    double d = Median(download), p = Median(plain);
    std::printf("%d rounds of %d reads of %d goods records\n", rounds, Reads, Batch);
    std::printf("goods download (device library + simulator): %.2f ms median\n", d);
    std::printf("plain TCP round trips of the same sizes:      %.2f ms median\n", p);
    std::printf("ratio %.2f (goal < 1.5)\n", d / p);
    return 0;
}

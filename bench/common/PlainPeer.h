#pragma once
// The baseline of the transfer benchmarks: plain TCP round trips on loopback with the request and
// reply sizes of a real exchange, and none of its framing, checking or decoding.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

#include "platform/kestrel/KestrelWire.h"
#include "sim/LoopbackSocket.h"

namespace bench {

// The bytes of one request and of its reply.
struct ExchangeSize {
    size_t request = 0;
    size_t reply = 0;
};

// Wire size of a goods frame's payload holding `goods`.
inline size_t GoodsPayloadBytes(const std::vector<kestrel::wire::Goods>& goods)
{
    std::vector<uint8_t> payload;
    kestrel::wire::Writer w(payload);
    for (const auto& g : goods) kestrel::wire::Put(w, g);
    return payload.size();
}

// Reads of `batch` records: a range asked for, the records answered.
inline std::vector<ExchangeSize> GoodsReadSizes(const std::vector<kestrel::wire::Goods>& goods, size_t batch)
{
    std::vector<ExchangeSize> sizes;
    for (size_t first = 0; first < goods.size(); first += batch) {
        std::vector<kestrel::wire::Goods> part(goods.begin() + static_cast<std::ptrdiff_t>(first),
                                               goods.begin() + static_cast<std::ptrdiff_t>(std::min(goods.size(), first + batch)));
        sizes.push_back({kestrel::wire::FrameHeaderSize + 4, kestrel::wire::FrameHeaderSize + GoodsPayloadBytes(part)});
    }
    return sizes;
}

// Writes of `batch` records: the range and the records sent, the status answered.
inline std::vector<ExchangeSize> GoodsWriteSizes(const std::vector<kestrel::wire::Goods>& goods, size_t batch)
{
    auto sizes = GoodsReadSizes(goods, batch);
    for (auto& s : sizes) s = {s.reply + 4, kestrel::wire::FrameHeaderSize};
    return sizes;
}

inline int ConnectLoopback(uint16_t port)
{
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

// A peer that answers the requests of `sizes`, in turn and over again, each with its reply size.
class PlainPeer {
public:
    explicit PlainPeer(std::vector<ExchangeSize> sizes) : sizes_(std::move(sizes))
    {
        lfd_ = kestrel::loopback::Listen(1, port_);
        th_ = std::thread([this] { Serve(); });
        fd_ = ConnectLoopback(port_);
    }
    ~PlainPeer()
    {
        ::close(fd_);
        th_.join();
        ::close(lfd_);
    }
    PlainPeer(const PlainPeer&) = delete;
    PlainPeer& operator=(const PlainPeer&) = delete;

    // All the exchanges once, back to back, from the client side; false when one fails.
    bool RunAll()
    {
        for (const auto& s : sizes_) {
            if (::send(fd_, out_.data(), s.request, MSG_NOSIGNAL) != static_cast<ssize_t>(s.request)) return false;
            if (!kestrel::loopback::ReceiveExactly(fd_, in_.data(), s.reply)) return false;
        }
        return true;
    }

private:
    void Serve()
    {
        int fd = ::accept(lfd_, nullptr, nullptr);
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::vector<uint8_t> in(kestrel::wire::MaxPayload), out(kestrel::wire::MaxPayload);
        for (size_t i = 0;; i = (i + 1) % sizes_.size()) {
            if (!kestrel::loopback::ReceiveExactly(fd, in.data(), sizes_[i].request)) break;
            ::send(fd, out.data(), sizes_[i].reply, MSG_NOSIGNAL);
        }
        ::close(fd);
    }

    std::vector<ExchangeSize> sizes_;
    std::vector<uint8_t> in_ = std::vector<uint8_t>(kestrel::wire::MaxPayload);
    std::vector<uint8_t> out_ = std::vector<uint8_t>(kestrel::wire::MaxPayload);
    int lfd_ = -1;
    int fd_ = -1;
    uint16_t port_ = 0;
    std::thread th_;
};

}  // namespace bench

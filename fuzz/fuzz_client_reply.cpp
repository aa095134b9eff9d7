// The device library's reply decoding, end to end: a loopback peer greets the library properly and
// then answers one call with the fuzzer's bytes. The caller buffers are exactly as large as the
// library's contract says, so any write past them is reported.
// Input: byte 0 picks the call; bit 7 of byte 1 asks for the header's kind and sequence to be set right,
// so that the fuzzer reaches the payload decoders; the rest is the reply as sent.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/kestrel/KestrelTimeouts.h"
#include "platform/kestrel/KestrelWire.h"
#include "platform/kestrel/libqvkestrel2.h"
#include "sim/LoopbackSocket.h"

using namespace kestrel::wire;

namespace {

// Guards input and fixHeader, which the fuzzing thread writes and the peer thread reads.
// listenPort needs no lock, because StartPeer sets it before the peer thread exists.
std::mutex inputM;
std::vector<uint8_t> input;
bool fixHeader = false;
uint16_t listenPort = 0;

// Reads one whole frame and throws its payload away, so that the next call starts at a frame
// boundary. False means that the stream ended early or the header was not a valid request.
bool ReadRequest(int fd, FrameHeader& h) {
    uint8_t raw[FrameHeaderSize];
    if (!kestrel::loopback::ReceiveExactly(fd, raw, sizeof raw)) return false;
    if (DecodeHeader(std::span<const uint8_t, FrameHeaderSize>(raw), Direction::Request, MaxPayload, h) != HeaderCheck::Ok)
        return false;
    std::vector<uint8_t> payload(h.payload_size);
    return kestrel::loopback::ReceiveExactly(fd, payload.data(), payload.size());
}

// Serves one connection at a time, forever: it answers the greeting, takes one request, sends the
// prepared reply and then waits for the client to hang up.
void Peer(int lfd) {
    for (;;) {
        int fd = ::accept(lfd, nullptr, nullptr);
        if (fd < 0) continue;
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        FrameHeader h;
        if (ReadRequest(fd, h)) {
            // The greeting's reply repeats the request's kind and sequence and carries
            // KestrelGoodsSlots low byte first; a value of 0x1234 would go out as 34 12.
            uint8_t hello[FrameHeaderSize + 2];
            EncodeHeader({Version, Direction::Reply, h.kind, h.sequence, 0, 2}, hello);
            hello[FrameHeaderSize] = KestrelGoodsSlots & 0xFF;
            hello[FrameHeaderSize + 1] = KestrelGoodsSlots >> 8;
            ::send(fd, hello, sizeof hello, MSG_NOSIGNAL);
            if (ReadRequest(fd, h)) {
                std::vector<uint8_t> reply;
                bool fix;
                {
                    // The input is copied under the lock, so the mutex is not held during the
                    // send.
                    std::lock_guard lock(inputM);
                    reply = input;
                    fix = fixHeader;
                }
                // Only the first 12 bytes are overwritten: magic, version, direction, kind and
                // sequence, the last two low byte first. Status and payload length stay as the
                // fuzzer chose them, so lengths that disagree with the data still get through.
                if (fix && reply.size() >= FrameHeaderSize) {
                    std::memcpy(reply.data(), Magic, 4);
                    reply[4] = Version;
                    reply[5] = 1;
                    reply[6] = static_cast<uint8_t>(h.kind);
                    reply[7] = static_cast<uint8_t>(h.kind >> 8);
                    for (int i = 0; i < 4; ++i) reply[8 + i] = static_cast<uint8_t>(h.sequence >> (8 * i));
                }
                ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
            }
        }
        // Hanging up ends the client's wait at once when the reply promised more than it sent.
        ::shutdown(fd, SHUT_WR);
        // Reading until the client closes matters: closing a socket with unread data can reset the
        // connection and lose the reply before the client has read it.
        uint8_t sink[256];
        while (::recv(fd, sink, sizeof sink, 0) > 0) {}
        ::close(fd);
    }
}

void StartPeer() {
    int lfd = kestrel::loopback::Listen(16, listenPort);
    // The thread is detached because its loop has no end; it goes away with the process.
    std::thread(Peer, lfd).detach();
    // Short timeouts keep an input that leaves the library waiting from stalling the whole run.
    kestrel::SetTimeoutsForTesting({std::chrono::milliseconds(500), std::chrono::milliseconds(200)});
}

// Owns the text buffers until Call returns. Each is a heap block of its own, so a write past its
// end leaves the block instead of landing in a neighbouring field. When the vector grows, only the
// owning pointers move, so addresses already handed out stay valid.
struct Texts {
    std::vector<std::unique_ptr<char[]>> all;
    char* New(size_t n = KestrelTextBufferSize) {
        all.emplace_back(new char[n]);
        return all.back().get();
    }
};

void Call(qv_kestrel_handle h, uint8_t which) {
    Texts tx;
    // Every byte value picks some call: 14, for instance, gives 2 and reads the users.
    // make_client_seeds uses the same numbers, so the two must change together.
    switch (which % 12) {
    case 0: {
        _KestrelDept d[KestrelDeptSlots];
        for (auto& x : d) x = {0, tx.New(), 0, 0};
        _qv_kestrel_read_depts(h, d);
        break;
    }
    case 1: {
        _KestrelTax t[KestrelTaxSlots];
        for (auto& x : t) x = {0, tx.New(), 0, 0};
        _qv_kestrel_read_taxes(h, t);
        break;
    }
    case 2: {
        _KestrelUser u[KestrelUserSlots];
        for (auto& x : u) x = {0, 0, tx.New(), 0, tx.New(), 0};
        _qv_kestrel_read_users(h, u);
        break;
    }
    case 3: {
        _KestrelOFD o{tx.New(), 0, 0, 0, tx.New(), tx.New()};
        _qv_kestrel_read_ofd(h, &o);
        break;
    }
    case 4: {
        _KestrelOrgInfo o{tx.New(), tx.New(), tx.New()};
        _qv_kestrel_read_orginfo(h, &o);
        break;
    }
    case 5: _qv_kestrel_read_header(h, tx.New(KestrelReceiptTextSize)); break;
    case 6: {
        _KestrelGoodsItem g[10] = {};
        for (auto& x : g) x.intcode = tx.New(), x.name = tx.New(), x.barcode = tx.New();
        _qv_kestrel_read_goods(h, g, 0, 10);
        break;
    }
    case 7: {
        auto block = std::make_unique<uint8_t[]>(KestrelSummaryBlockSize);
        _qv_kestrel_read_summary(h, block.get());
        break;
    }
    case 8: {
        auto log = std::make_unique<uint8_t[]>(96);
        _qv_kestrel_read_operlog(h, log.get(), 0, 96);
        break;
    }
    case 9: {
        _KestrelLimits l{};
        _qv_kestrel_read_limits(h, &l);
        break;
    }
    case 10: {
        _KestrelNetwork n{};
        _qv_kestrel_read_network(h, &n);
        break;
    }
    case 11: _qv_kestrel_send_key(h, 0x108); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The static initialiser runs on the first input only, so one peer serves the whole run.
    static bool started = (StartPeer(), true);
    (void)started;
    if (size < 2) return 0;
    {
        std::lock_guard lock(inputM);
        // The two control bytes are cut off here; the peer sends only what follows them.
        input.assign(data + 2, data + size);
        fixHeader = (data[1] & 0x80) != 0;
    }
    qv_kestrel_handle h = _qv_kestrel_open("127.0.0.1", listenPort);
    if (_qv_kestrel_getlasterror(h) == 0) Call(h, data[0]);
    // The handle is closed even when opening failed, so no input leaves one behind.
    _qv_kestrel_close(h);

    // The unpack calls take any 32 bytes.
    if (size >= 2 + KestrelOperRecordSize) {
        _KestrelOperHeader oh;
        _KestrelOperItem oi;
        auto text = std::make_unique<char[]>(KestrelTextBufferSize);
        _KestrelOperName on{0, text.get()};
        _qv_kestrel_unpack_oper_header(&oh, data + 2);
        _qv_kestrel_unpack_oper_item(&oi, data + 2);
        _qv_kestrel_unpack_oper_name(&on, data + 2);
    }
    return 0;
}

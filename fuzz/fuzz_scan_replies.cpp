// The discovery's reply parsing: arbitrary bytes as registers might answer the probe.
// Input: byte 0 picks the way in. Even: the rest is the received text, parsed from a heap block of
// exactly its size. Odd: the rest, cut into (byte 1 % 8) + 1 datagrams, is sent to the endpoint on
// UDP 8090 and read back through the 32768-byte receive buffer. Run it inside `unshare --net` (the
// port must be free; loopback only).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "device/Uscandevices.h"

namespace {

// Every item must be what a matching line gives: the pattern's fields, the list's text form.
class CheckedItems : public DeviceItems {
public:
    void Clear() override { count = 0; }
    void AddObject(const String& text, std::unique_ptr<DeviceInfo> info) override {
        if (!info || info->Number.empty() || info->MacAddress.size() != 17 || info->Address.size() < 7) __builtin_trap();
        if (!std::all_of(info->Number.begin(), info->Number.end(), [](unsigned char c) { return std::isdigit(c); }))
            __builtin_trap();
        for (size_t i = 0; i < 17; ++i) {
            const unsigned char c = static_cast<unsigned char>(info->MacAddress[i]);
            if (i % 3 == 2 ? (c != ':' && c != '-') : !std::isxdigit(c)) __builtin_trap();
        }
        if (text != info->Address + " (" + info->Number + ")") __builtin_trap();
        ++count;
    }
    size_t count = 0;
};

int Sender() {
    static const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    return fd;
}

void SendDatagram(const uint8_t* data, size_t size) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(ScanPort);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(Sender(), data, std::min<size_t>(size, 65507), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t lines = static_cast<size_t>(std::count(data + 1, data + size, '\n')) + 1;
    CheckedItems items;
    if (data[0] % 2 == 0) {
        const size_t n = size - 1;
        std::unique_ptr<char[]> text(new char[n ? n : 1]);
        std::copy(data + 1, data + size, text.get());
        ParseReplyText(std::string_view(text.get(), n), items);
        if (items.count > lines) __builtin_trap();
        return 0;
    }
    qv_udp_handle h = _qv_udp_open(ScanPort);
    if (_qv_udp_getlasterror(h) != 0) {
        std::fprintf(stderr, "fuzz_scan_replies: UDP port %u is taken; run inside unshare --net\n", ScanPort);
        std::abort();
    }
    const size_t parts = data[1] % 8 + 1;
    const uint8_t* body = data + 2;
    const size_t bodySize = size - 2;
    const size_t step = bodySize / parts + 1;
    for (size_t at = 0; at < bodySize; at += step) SendDatagram(body + at, std::min(step, bodySize - at));
    ParseReplies(h, items);   // closes the endpoint
    if (items.count > lines + parts) __builtin_trap();   // each datagram may gain one line feed
    if (_qv_udp_openendpoints() != 0) __builtin_trap();
    return 0;
}

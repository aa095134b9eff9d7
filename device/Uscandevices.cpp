/*
 * Finds registers on the local network in two steps that the caller separates by a wait. StartScan
 * opens a UDP endpoint, works out the broadcast addresses and sends the probe to each. FinishScan
 * empties the item list, receives once, closes the endpoint and turns the matching lines of the
 * received text into items. A nonzero handle from StartScan stays open until FinishScan gets it.
 * The compiled reply pattern is shared by all scans.
 */
#include "device/Uscandevices.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "platform/rtl/Cp1251.h"
#include "platform/winsock/WinSock2.h"

namespace {

std::atomic<int> scanWait{ScanTiming{}.wait};
std::atomic<int> scanStep{ScanTiming{}.step};

constexpr int InterfaceRoom = 20;   // entries of the interface list asked for

// A register's reply line: number, MAC address, IPv4 address, separated by single blanks.
constexpr char ReplyPattern[] =
    "^(\\d+) (([0-9A-Fa-f]{2}[:-]){5}([0-9A-Fa-f]{2})) (\\b((25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)(\\.|$)){4}\\b)";

// The compiled pattern, built once for the process.
class ReplyMatcher {
public:
    ReplyMatcher() {
        int error = 0;
        PCRE2_SIZE offset = 0;
        code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(ReplyPattern), PCRE2_ZERO_TERMINATED, 0, &error, &offset, nullptr);
    }
    ~ReplyMatcher() { pcre2_code_free(code_); }
    ReplyMatcher(const ReplyMatcher&) = delete;
    ReplyMatcher& operator=(const ReplyMatcher&) = delete;

    // If the pattern failed to compile, code_ is null and no line matches. The match data is
    // created for each call, so the shared matcher itself stays unchanged. pcre2_match returns a
    // negative code both for "no match" and for an error.
    bool Matches(std::string_view line) const {
        if (!code_) return false;
        pcre2_match_data* data = pcre2_match_data_create_from_pattern(code_, nullptr);
        if (!data) return false;
        int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(line.data()), line.size(), 0, 0, data, nullptr);
        pcre2_match_data_free(data);
        return rc >= 0;
    }

private:
    pcre2_code* code_ = nullptr;
};

const ReplyMatcher& Matcher() {
    // Built at the first call; the language runs this initialization once even when several
    // threads arrive together.
    static const ReplyMatcher matcher;
    return matcher;
}

void AddDevice(const String& line, DeviceItems& items) {
    TStringList fields;
    fields.Delimiter = ' ';
    fields.StrictDelimiter = false;
    fields.SetDelimitedText(line);
    if (fields.Count() < 3) return;   // the pattern guarantees three; kept for safety of indexing
    auto info = std::make_unique<DeviceInfo>();
    info->Number = fields[0];
    info->MacAddress = fields[1];
    info->Address = fields[2];
    // A reply with number 17 is listed as its address followed by " (17)"; ownership of info
    // passes to the list.
    items.AddObject(fields[2] + " (" + fields[0] + ")", std::move(info));
}

}  // namespace

ScanTiming CurrentScanTiming() { return ScanTiming{scanWait.load(), scanStep.load()}; }

void SetScanTimingForTesting(const ScanTiming& timing) {
    scanWait = timing.wait;
    scanStep = timing.step;
}

qv_udp_handle StartScan() {
    qv_udp_handle h = _qv_udp_open(ScanPort);
    if (_qv_udp_getlasterror(h) != 0) {
        _qv_udp_close(h);
        return 0;
    }
    TStringList list;
    // When the interfaces cannot be read the list stays empty: no probe goes out, but the handle
    // is still returned and needs FinishScan to close it.
    GetBroadcastAddresses(list);
    SendProbes(h, list);
    return h;
}

void FinishScan(qv_udp_handle handle, DeviceItems& items) {
    items.Clear();
    ParseReplies(handle, items);
}

int GetBroadcastAddresses(TStringList& list) {
    list.Clear();
    SOCKET s = WSASocketW(AF_INET, SOCK_DGRAM, 0, nullptr, 0, 0);
    if (s == INVALID_SOCKET) return -1;
    INTERFACE_INFO entries[InterfaceRoom];
    DWORD bytes = 0;
    if (WSAIoctl(s, SIO_GET_INTERFACE_LIST, nullptr, 0, entries, sizeof entries, &bytes, nullptr, nullptr) == SOCKET_ERROR) {
        closesocket(s);
        return -2;
    }
    // The call reports its result in bytes, so the division gives the number of entries filled.
    const DWORD count = std::min<DWORD>(bytes / sizeof(INTERFACE_INFO), InterfaceRoom);
    for (DWORD i = 0; i < count; ++i) {
        if ((entries[i].iiFlags & 7) != 3) continue;   // up and broadcast-capable, not loopback
        const in_addr_t address = entries[i].iiAddress.AddressIn.sin_addr.s_addr;
        const in_addr_t mask = entries[i].iiNetmask.AddressIn.sin_addr.s_addr;
        in_addr broadcast{};
        // Keeps the network bits and sets all host bits. Both values are in network byte order, so
        // no conversion is needed: address byte 20 under mask byte 240 gives 16 | 15 = 31.
        broadcast.s_addr = (address & mask) | ~mask;
        list.Add(inet_ntoa(broadcast));
    }
    closesocket(s);
    return 0;
}

int SendProbes(qv_udp_handle handle, const TStringList& list) {
    for (const String& address : list)
        _qv_udp_sendto(handle, Utf8ToCp1251(address).c_str(), ScanPort, ScanProbe, ScanProbeSize);
    return list.Count();
}

void ParseReplies(qv_udp_handle handle, DeviceItems& items) {
    std::vector<char> buffer(ScanReplyBufferSize);
    const int received = _qv_udp_recv(handle, buffer.data(), static_cast<int>(buffer.size()));
    _qv_udp_close(handle);
    // Only the low 16 bits count; a length beyond the buffer (a failure) brings nothing usable.
    const size_t n = static_cast<uint16_t>(received);
    // A result of -1 becomes 65535 in 16 bits, which exceeds the 32768-byte buffer and ends here
    // like an empty reply.
    if (n == 0 || n > buffer.size()) return;
    ParseReplyText(std::string_view(buffer.data(), n), items);
}

void ParseReplyText(std::string_view data, DeviceItems& items) {
    size_t start = 0;
    for (;;) {
        // Without a further newline the rest of the data is the last line, so an unterminated
        // reply is still tried. The empty piece after a final newline fails the pattern.
        const size_t end = data.find('\n', start);
        const std::string_view line = data.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        const String text = Cp1251ToUtf8(line);
        if (Matcher().Matches(text)) AddDevice(text, items);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
}

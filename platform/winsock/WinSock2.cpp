/*
 * Answers a few Windows socket calls with POSIX ones and translates flags, addresses and errors on
 * the way. A failing call stores a Windows code in a per-thread variable and returns -1;
 * WSAGetLastError reads that variable, which success leaves unchanged. The interface list is
 * gathered completely in a vector before a byte of the caller's area is written.
 */
#include "platform/winsock/WinSock2.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

thread_local int lastError = 0;

int Fail(int code) {
    lastError = code;
    return SOCKET_ERROR;
}

// Translated bit by bit because the two systems number some flags differently; flags without a
// counterpart here are dropped.
uint32_t WindowsFlags(unsigned posix) {
    uint32_t flags = 0;
    if (posix & ::IFF_UP) flags |= winsock::IFF_UP;
    if (posix & ::IFF_BROADCAST) flags |= winsock::IFF_BROADCAST;
    if (posix & ::IFF_LOOPBACK) flags |= winsock::IFF_LOOPBACK;
    if (posix & ::IFF_POINTOPOINT) flags |= winsock::IFF_POINTTOPOINT;
    if (posix & ::IFF_MULTICAST) flags |= winsock::IFF_MULTICAST;
    return flags;
}

void PutAddress(sockaddr_gen& to, const sockaddr* from) {
    std::memset(&to, 0, sizeof to);
    to.AddressIn.sin_family = AF_INET;
    if (from && from->sa_family == AF_INET) to.AddressIn.sin_addr = reinterpret_cast<const sockaddr_in*>(from)->sin_addr;
}

// One entry per IPv4 address, in the order getifaddrs lists them; false when the system refuses.
bool ListInterfaces(std::vector<INTERFACE_INFO>& entries) {
    ifaddrs* all = nullptr;
    if (::getifaddrs(&all) != 0) return false;
    for (ifaddrs* i = all; i; i = i->ifa_next) {
        // getifaddrs also lists interfaces without an address, whose ifa_addr is null.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
        INTERFACE_INFO e{};
        e.iiFlags = WindowsFlags(i->ifa_flags);
        PutAddress(e.iiAddress, i->ifa_addr);
        PutAddress(e.iiNetmask, i->ifa_netmask);
        // The broadcast field shares storage with the point-to-point peer address, so the flag
        // decides whether it may be read.
        PutAddress(e.iiBroadcastAddress, (i->ifa_flags & ::IFF_BROADCAST) ? i->ifa_broadaddr : nullptr);
        entries.push_back(e);
    }
    ::freeifaddrs(all);
    return true;
}

}  // namespace

SOCKET WSASocketW(int af, int type, int protocol, void* protocolInfo, unsigned group, DWORD flags) {
    if (protocolInfo || group || flags) {
        lastError = WSAEINVAL;
        return INVALID_SOCKET;
    }
    if (af != AF_INET) {
        lastError = WSAEAFNOSUPPORT;
        return INVALID_SOCKET;
    }
    // Close-on-exec keeps the descriptor out of programs that this process starts.
    int fd = ::socket(af, type | SOCK_CLOEXEC, protocol);
    if (fd < 0) {
        lastError = errno == EINVAL ? WSAEINVAL : WSAENOBUFS;
        return INVALID_SOCKET;
    }
    return fd;
}

int WSAIoctl(SOCKET s, DWORD code, void* in, DWORD inSize, void* out, DWORD outSize, DWORD* bytesReturned,
             void* overlapped, void* completion) {
    if (s < 0) return Fail(WSAENOTSOCK);
    if (code != SIO_GET_INTERFACE_LIST || in || inSize || overlapped || completion) return Fail(WSAEINVAL);
    if (!out || !bytesReturned) return Fail(WSAEFAULT);
    std::vector<INTERFACE_INFO> entries;
    if (!ListInterfaces(entries)) return Fail(WSAENOBUFS);
    const size_t bytes = entries.size() * sizeof(INTERFACE_INFO);
    // Too small an area gets nothing, not a partial list: 20 entries of 76 bytes take 1520, so a
    // 21st address fails there.
    if (bytes > outSize) return Fail(WSAEFAULT);
    // An empty vector may have a null data(), which memcpy must not be given.
    if (bytes) std::memcpy(out, entries.data(), bytes);
    *bytesReturned = static_cast<DWORD>(bytes);
    return 0;
}

int closesocket(SOCKET s) {
    if (s < 0 || ::close(s) != 0) return Fail(WSAENOTSOCK);
    return 0;
}

int WSAGetLastError() { return lastError; }

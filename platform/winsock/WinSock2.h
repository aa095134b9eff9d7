#pragma once
// The Windows-sockets calls that the system makes, on POSIX sockets:
//   SOCKET s = WSASocketW(AF_INET, SOCK_DGRAM, 0, nullptr, 0, 0);
//   INTERFACE_INFO list[20]; DWORD bytes = 0;
//   WSAIoctl(s, SIO_GET_INTERFACE_LIST, nullptr, 0, list, sizeof list, &bytes, nullptr, nullptr);
//   closesocket(s);
// The interface list holds one entry per IPv4 address of the machine (of the calling thread's
// network namespace), in the order the system lists them, with Windows' flag values.
// inet_addr and inet_ntoa are the POSIX ones, which behave as Windows' do for dotted IPv4 text:
// inet_addr gives the address in network byte order, INADDR_NONE for text that is no address.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>

using SOCKET = int;
using DWORD = uint32_t;

inline constexpr SOCKET INVALID_SOCKET = -1;
inline constexpr int SOCKET_ERROR = -1;

inline constexpr DWORD SIO_GET_INTERFACE_LIST = 0x4004747F;

// Interface flags as Windows gives them (not the POSIX values).
namespace winsock {
inline constexpr uint32_t IFF_UP = 0x1;
inline constexpr uint32_t IFF_BROADCAST = 0x2;
inline constexpr uint32_t IFF_LOOPBACK = 0x4;
inline constexpr uint32_t IFF_POINTTOPOINT = 0x8;
inline constexpr uint32_t IFF_MULTICAST = 0x10;
}  // namespace winsock

// Windows' error codes that these calls report through WSAGetLastError.
inline constexpr int WSAEFAULT = 10014;
inline constexpr int WSAEINVAL = 10022;
inline constexpr int WSAEAFNOSUPPORT = 10047;
inline constexpr int WSAENOBUFS = 10055;
inline constexpr int WSAENOTSOCK = 10038;

// 24 bytes: room for an IPv4 or an IPv6 address, as in Windows' sockaddr_gen.
union sockaddr_gen {
    sockaddr Address;
    sockaddr_in AddressIn;
    uint8_t Raw[24];
};
static_assert(sizeof(sockaddr_gen) == 24);

struct INTERFACE_INFO {
    uint32_t iiFlags;   // Windows' u_long: 32 bits
    sockaddr_gen iiAddress;
    sockaddr_gen iiBroadcastAddress;
    sockaddr_gen iiNetmask;
};
static_assert(sizeof(INTERFACE_INFO) == 76);

// A socket of the given kind; protocol information, group and flags must be null / 0.
SOCKET WSASocketW(int af, int type, int protocol, void* protocolInfo, unsigned group, DWORD flags);
// Only SIO_GET_INTERFACE_LIST, without input and without overlapped completion: fills `out` with
// INTERFACE_INFO entries and `bytesReturned` with their total size. 0, else SOCKET_ERROR (an area too
// small for every entry: WSAEFAULT).
int WSAIoctl(SOCKET s, DWORD code, void* in, DWORD inSize, void* out, DWORD outSize, DWORD* bytesReturned,
             void* overlapped, void* completion);
int closesocket(SOCKET s);
// The error of the calling thread's last failed call above.
int WSAGetLastError();


#pragma once
// The UDP library: one datagram endpoint per handle, bound to a local port.
//   h = _qv_udp_open(port); if (_qv_udp_getlasterror(h) == 0) { ...sendto / recv... }
//   _qv_udp_close(h);   // always, also after a failed open
// The endpoint may send to broadcast addresses. Datagrams that arrive wait in the endpoint until
// _qv_udp_recv takes them; it never waits itself. Calls on one handle must not overlap.
#include <cstdint>

extern "C" {

typedef uint32_t qv_udp_handle;   // 0 is never a valid handle

inline constexpr int QVIP_OK = 0;
inline constexpr int QVIP_E_BAD_HANDLE = 1;     // unknown or already closed handle
inline constexpr int QVIP_E_SYSTEM = 2;         // the system refused a socket or memory
inline constexpr int QVIP_E_ADDRESS_IN_USE = 3; // another endpoint is bound to the local port
inline constexpr int QVIP_E_BIND = 4;           // the local port cannot be bound for another reason
inline constexpr int QVIP_E_BAD_ADDRESS = 5;    // a destination that is not dotted IPv4 text
inline constexpr int QVIP_E_SEND = 6;           // the system refused to send the datagram
inline constexpr int QVIP_E_BAD_ARGUMENT = 7;   // null data or buffer, negative length or size

// An endpoint bound to `port` on every local address (0 = a port the system picks). The handle is
// registered even when binding fails; _qv_udp_getlasterror tells which. 0 only when out of memory.
qv_udp_handle _qv_udp_open(uint16_t port);
// 0 while the endpoint is usable, else the code of its last failure.
int _qv_udp_getlasterror(qv_udp_handle handle);
// Sends `length` bytes as one datagram to `address` (dotted IPv4 text) and `port`; the number of
// bytes sent, or -1 (the code is then the last error).
int _qv_udp_sendto(qv_udp_handle handle, const char* address, uint16_t port, const void* data, int length);
// Takes the datagrams received so far, in order of arrival, into `buffer` as lines: each datagram
// is followed by "\n" unless it ends with one. Returns the bytes placed, at most `size`; 0 when
// nothing waits; -1 on failure. A datagram that does not fit behind those already placed (with one
// byte to spare for its "\n") stays for the next call; one of `size` bytes or more is dropped.
int _qv_udp_recv(qv_udp_handle handle, void* buffer, int size);
// Ends the endpoint and forgets the handle: 0, or QVIP_E_BAD_HANDLE for one already closed.
int _qv_udp_close(qv_udp_handle handle);

// Endpoints open and not yet closed, process-wide.
int _qv_udp_openendpoints(void);

}

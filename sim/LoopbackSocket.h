#pragma once
// Raw TCP on loopback for the bare peers that benchmarks and fuzz targets stand up in place of
// the simulator.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>

namespace kestrel::loopback {

// A socket listening on 127.0.0.1 at a port that the system picks; `port` receives that port.
inline int Listen(int backlog, uint16_t& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    ::listen(fd, backlog);
    socklen_t len = sizeof sa;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    port = ntohs(sa.sin_port);
    return fd;
}

// Receives exactly `n` bytes; false when the peer hangs up or the socket fails first.
inline bool ReceiveExactly(int fd, uint8_t* p, size_t n) {
    for (size_t got = 0; got < n;) {
        ssize_t r = ::recv(fd, p + got, n - got, 0);
        if (r <= 0) return false;
        got += static_cast<size_t>(r);
    }
    return true;
}

}  // namespace kestrel::loopback

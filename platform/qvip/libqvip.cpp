/*
 * Keeps nonblocking IPv4 datagram sockets behind integer handles for C callers. Opening binds a
 * socket and puts it in a process-wide table; sending and receiving look the handle up there, and
 * closing takes it out. The mutex guards the table and the handle counter, not the endpoints, so a
 * socket call never holds up work on other handles. A failure is kept in its endpoint until asked
 * for.
 */
#include "platform/qvip/libqvip.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

namespace {

// Owns its descriptor, which closes when the last shared_ptr goes. A later successful send or
// receive leaves lastError as it was.
struct Endpoint {
    int fd = -1;
    int lastError = QVIP_OK;
    ~Endpoint() {
        if (fd >= 0) ::close(fd);
    }
};

std::mutex tableMutex;
std::unordered_map<qv_udp_handle, std::shared_ptr<Endpoint>> table;
qv_udp_handle nextHandle = 1;

qv_udp_handle Register(std::shared_ptr<Endpoint> e) {
    std::lock_guard lock(tableMutex);
    for (;;) {
        qv_udp_handle h = nextHandle++;
        // The counter wraps after 2^32 handles, so 0 and numbers still in the table are skipped.
        if (h == 0 || table.count(h)) continue;
        table.emplace(h, std::move(e));
        return h;
    }
}

std::shared_ptr<Endpoint> Find(qv_udp_handle h) {
    std::lock_guard lock(tableMutex);
    auto it = table.find(h);
    // The caller gets its own reference, so the descriptor stays open for the length of its call
    // even if the handle is closed meanwhile.
    return it == table.end() ? nullptr : it->second;
}

// The socket bound to the port on every local address, broadcast allowed; 0 or the failure's code.
int Bind(Endpoint& e, uint16_t port) {
    e.fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (e.fd < 0) return QVIP_E_SYSTEM;
    int one = 1;
    if (::setsockopt(e.fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one) != 0) return QVIP_E_SYSTEM;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_ANY);
    // No SO_REUSEADDR: a port that another endpoint holds must fail here.
    if (::bind(e.fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0)
        return errno == EADDRINUSE ? QVIP_E_ADDRESS_IN_USE : QVIP_E_BIND;
    return QVIP_OK;
}

// The size of the next waiting datagram, or -1 when none waits (or the socket fails: `error` set).
ssize_t NextDatagramSize(int fd, int& error) {
    for (;;) {
        char probe;
        // MSG_PEEK leaves the datagram queued, and MSG_TRUNC makes recv return its full length
        // although only one byte is copied.
        ssize_t n = ::recv(fd, &probe, 1, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) error = QVIP_E_SYSTEM;
        return -1;
    }
}

}  // namespace

extern "C" {

qv_udp_handle _qv_udp_open(uint16_t port) {
    std::shared_ptr<Endpoint> e;
    try {
        e = std::make_shared<Endpoint>();
    } catch (const std::bad_alloc&) {
        return 0;
    }
    e->lastError = Bind(*e, port);
    // Bind can fail after creating the socket. Closing it here leaves a registered endpoint with
    // fd -1 that only carries the error.
    if (e->lastError != QVIP_OK && e->fd >= 0) {
        ::close(e->fd);
        e->fd = -1;
    }
    return Register(std::move(e));
}

int _qv_udp_getlasterror(qv_udp_handle h) {
    auto e = Find(h);
    return e ? e->lastError : QVIP_E_BAD_HANDLE;
}

int _qv_udp_sendto(qv_udp_handle h, const char* address, uint16_t port, const void* data, int length) {
    auto e = Find(h);
    if (!e) return -1;
    // lastError is left alone, so the reason the open failed stays readable.
    if (e->fd < 0) return -1;
    if (!data || length < 0 || !address) {
        e->lastError = QVIP_E_BAD_ARGUMENT;
        return -1;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    if (::inet_pton(AF_INET, address, &to.sin_addr) != 1) {
        e->lastError = QVIP_E_BAD_ADDRESS;
        return -1;
    }
    for (;;) {
        // The socket is nonblocking, so a full send buffer also ends as QVIP_E_SEND instead of a
        // wait.
        ssize_t n = ::sendto(e->fd, data, static_cast<size_t>(length), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), sizeof to);
        if (n >= 0) return static_cast<int>(n);
        if (errno == EINTR) continue;
        e->lastError = QVIP_E_SEND;
        return -1;
    }
}

int _qv_udp_recv(qv_udp_handle h, void* buffer, int size) {
    auto e = Find(h);
    if (!e) return -1;
    if (e->fd < 0) return -1;
    if (!buffer || size < 0) {
        e->lastError = QVIP_E_BAD_ARGUMENT;
        return -1;
    }
    auto* out = static_cast<char*>(buffer);
    const size_t capacity = static_cast<size_t>(size);
    size_t used = 0;
    for (;;) {
        int error = QVIP_OK;
        ssize_t next = NextDatagramSize(e->fd, error);
        if (next < 0) {
            // Once lines have been placed they are returned, and the socket error is not reported
            // by this call.
            if (error != QVIP_OK && used == 0) {
                e->lastError = error;
                return -1;
            }
            break;
        }
        const size_t length = static_cast<size_t>(next);
        // A datagram longer than the whole buffer is read into a scratch byte and so discarded.
        const bool fitsEver = length + 1 <= capacity;
        // With size 20 and 12 bytes used, a 7-byte datagram still fits (12 + 7 + 1 = 20), but one
        // of 8 bytes waits.
        if (fitsEver && used + length + 1 > capacity) break;   // room for its "\n" too; it waits
        char scratch;
        char* into = fitsEver ? out + used : &scratch;
        ssize_t n = ::recv(e->fd, into, fitsEver ? length : 1, MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (!fitsEver) continue;
        used += static_cast<size_t>(n);
        // An empty datagram becomes an empty line. Testing n first keeps out[used - 1] from
        // reading the previous line's end, or before the buffer.
        if (n == 0 || out[used - 1] != '\n') out[used++] = '\n';
    }
    return static_cast<int>(used);
}

int _qv_udp_close(qv_udp_handle h) {
    std::shared_ptr<Endpoint> e;
    {
        std::lock_guard lock(tableMutex);
        auto it = table.find(h);
        if (it == table.end()) return QVIP_E_BAD_HANDLE;
        // Moving the reference out lets the socket close after the lock is released, or later if
        // another call still holds the endpoint.
        e = std::move(it->second);
        table.erase(it);
    }
    return QVIP_OK;
}

int _qv_udp_openendpoints(void) {
    std::lock_guard lock(tableMutex);
    return static_cast<int>(table.size());
}

}

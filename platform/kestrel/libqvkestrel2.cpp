/*
 * Client side of the register protocol behind a C interface of numeric handles. A table maps each
 * handle to a shared Connection; a call looks it up, takes its lock, sends one request and waits
 * for its reply under a deadline. Typed calls go through ReadRecords and WriteRecords, which
 * combine Exchange with the wire codec, while goods and log transfers loop over several frames.
 * Results reach the caller's memory only after the whole answer has been accepted. A transport or
 * framing failure closes the socket and makes later calls return KESTREL_E_NOT_CONNECTED, but a
 * refusal by the register leaves the connection usable.
 */
#include "platform/kestrel/libqvkestrel2.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/kestrel/KestrelTimeouts.h"
#include "platform/kestrel/KestrelWire.h"

namespace kestrel {

namespace {
// Kept as atomic counts so that calls on different threads can read them without a lock. The two
// are stored separately, which suffices because Connect uses only the first and Exchange only the
// second.
std::atomic<long long> connectMs{Timeouts{}.connect.count()};
std::atomic<long long> exchangeMs{Timeouts{}.exchange.count()};
}  // namespace

Timeouts CurrentTimeouts() {
    return Timeouts{std::chrono::milliseconds(connectMs.load()), std::chrono::milliseconds(exchangeMs.load())};
}

void SetTimeoutsForTesting(const Timeouts& t) {
    connectMs = t.connect.count();
    exchangeMs = t.exchange.count();
}

}  // namespace kestrel

namespace {

using namespace kestrel::wire;
using Clock = std::chrono::steady_clock;

// State of one handle. fd is 0 or more exactly while the connection stands; a dropped one is not
// reopened, so the caller has to open a new handle. Apart from the set-up in open, the fields are
// used with `m` held, which is what lets the buffers be reused between calls.
struct Connection {
    std::mutex m;                 // one call at a time on a handle
    int fd = -1;
    int lastError = KESTREL_OK;   // 0 while the connection stands
    // Raised before use, so the greeting carries 1. Exchange compares it with the reply's number
    // to pair the two.
    uint32_t sequence = 0;
    // Replaced by the size the greeting reports; CheckGoodsRange measures ranges against it.
    uint16_t goodsSlots = KestrelGoodsSlots;
    // The receive timeout the socket holds, 0 for none: an exchange of this length may then wait for
    // its reply in the receive itself instead of in a poll before it.
    std::chrono::milliseconds receiveTimeout{0};
    std::vector<uint8_t> frame;   // reused for every request
    std::vector<uint8_t> reply;   // reused for every reply payload
    std::vector<kestrel::wire::GoodsView> goods;   // reused for every goods read
    // The header and, for most replies, the whole payload arrive here in one receive.
    std::array<uint8_t, kestrel::wire::FrameHeaderSize + 16384> head{};

    // Closes a socket that is still open when the last owner lets go. Passing lastError makes Drop
    // leave the code as it is.
    ~Connection() { Drop(lastError); }

    // Closes the socket and records why. Only the first error is kept, so a later close does not
    // hide the cause of a failure, and a second call does nothing more.
    void Drop(int error) {
        if (fd >= 0) ::close(fd);
        fd = -1;
        if (lastError == KESTREL_OK) lastError = error;
    }
};

// Guards the table and nextHandle, not the connections. It is held only for look-ups and changes,
// and no code takes it while holding a connection's lock, so a slow register does not hold up
// other handles.
std::mutex tableMutex;
std::unordered_map<qv_kestrel_handle, std::shared_ptr<Connection>> table;
qv_kestrel_handle nextHandle = 1;

qv_kestrel_handle Register(std::shared_ptr<Connection> c) {
    std::lock_guard lock(tableMutex);
    for (;;) {
        qv_kestrel_handle h = nextHandle++;
        // 0 is skipped because open returns it for failure. After the counter wraps, numbers still
        // in the table are passed over.
        if (h == 0 || table.count(h)) continue;
        table.emplace(h, std::move(c));
        return h;
    }
}

// Returns shared ownership, so the connection outlives a close that removes it from the table
// while a call is using it.
std::shared_ptr<Connection> Find(qv_kestrel_handle h) {
    std::lock_guard lock(tableMutex);
    auto it = table.find(h);
    return it == table.end() ? nullptr : it->second;
}

// Never negative, because poll takes a negative time as waiting for ever. The upper cap keeps a
// long deadline within int. A remainder below one millisecond becomes 0, which polls without
// waiting.
int RemainingMs(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

// Folds system errors into the library's codes; an errno not listed becomes KESTREL_E_SYSTEM.
int ErrnoToCode(int e) {
    switch (e) {
    case ECONNREFUSED: return KESTREL_E_REFUSED;
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENETDOWN:
    case EHOSTDOWN:
    case EADDRNOTAVAIL: return KESTREL_E_UNREACHABLE;
    case ETIMEDOUT: return KESTREL_E_TIMEOUT;
    case ECONNRESET:
    case EPIPE:
    case ECONNABORTED:
    case ESHUTDOWN: return KESTREL_E_CONNECTION_LOST;
    default: return KESTREL_E_SYSTEM;
    }
}

// Waits for `events` on fd until the deadline: 0 when ready, else an error code.
int WaitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        int r = ::poll(&p, 1, RemainingMs(deadline));
        // Also true for an error or hang-up on the socket; the send, receive or SO_ERROR query
        // that follows finds out which it was.
        if (r > 0) return KESTREL_OK;
        if (r == 0) return KESTREL_E_TIMEOUT;
        // After a signal the loop goes round with the time left recomputed, so repeated signals
        // cannot stretch the deadline.
        if (errno != EINTR) return ErrnoToCode(errno);
    }
}

// Tries to send first and waits only when the socket's buffer is full, so a short request normally
// costs one system call.
int SendAll(int fd, std::span<const uint8_t> data, Clock::time_point deadline) {
    size_t sent = 0;
    while (sent < data.size()) {
        // MSG_NOSIGNAL turns a closed peer into EPIPE instead of a SIGPIPE that would end the host
        // process. MSG_DONTWAIT is needed because the socket is back in blocking mode after
        // Connect, where a full buffer would block past the deadline.
        ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (int e = WaitFor(fd, POLLOUT, deadline)) return e;
            continue;
        }
        return n == 0 ? KESTREL_E_CONNECTION_LOST : ErrnoToCode(errno);
    }
    return KESTREL_OK;
}

// Receives until `got` reaches `need`, taking whatever else has already arrived up to `capacity`,
// so that a small reply costs one wait and one receive. With `blockFirst` the first receive itself
// waits, bounded by the socket's receive timeout, which the caller has checked fits the deadline.
int RecvAtLeast(int fd, uint8_t* out, size_t need, size_t capacity, size_t& got, Clock::time_point deadline,
                bool blockFirst = false) {
    // `got` may start above zero when part of the data is already in place. With got at or above
    // need nothing is received, so an empty payload returns at once. need must not exceed
    // capacity.
    while (got < need) {
        if (blockFirst) {
            // Cleared at once: the socket's timeout was compared with the deadline for one wait
            // only, so further receives go through poll with the time that is left.
            blockFirst = false;
            ssize_t n = ::recv(fd, out + got, capacity - got, 0);
            if (n > 0) {
                got += static_cast<size_t>(n);
                continue;
            }
            // Zero bytes means the peer closed its side, as there is room left in the buffer
            // whenever this is reached.
            if (n == 0) return KESTREL_E_CONNECTION_LOST;
            // Interrupted or timed out: the deadline decides, as on the waiting path.
            if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return ErrnoToCode(errno);
        }
        if (int e = WaitFor(fd, POLLIN, deadline)) return e;
        ssize_t n = ::recv(fd, out + got, capacity - got, MSG_DONTWAIT);
        if (n > 0) {
            got += static_cast<size_t>(n);
            continue;
        }
        if (n == 0) return KESTREL_E_CONNECTION_LOST;
        // poll may report data that is gone by the time of the receive; that is no error, and the
        // next wait is still bounded by the deadline.
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        return ErrnoToCode(errno);
    }
    return KESTREL_OK;
}

// A wrong magic or direction falls to the default: the bytes are not a frame this side can follow.
int HeaderError(HeaderCheck c) {
    switch (c) {
    case HeaderCheck::Ok: return KESTREL_OK;
    case HeaderCheck::BadVersion: return KESTREL_E_VERSION;
    case HeaderCheck::Oversized: return KESTREL_E_OVERSIZED;
    default: return KESTREL_E_MALFORMED;
    }
}

// One request and its reply on a standing connection. `encode` appends the request payload.
// On success the reply payload is in c.reply. A failure of the transport or of the framing drops
// the connection; a refusal by the register leaves it standing.
template <typename Encode>
int Exchange(Connection& c, Kind kind, uint32_t replyLimit, Encode&& encode, Clock::duration timeout) {
    // Several exchanges can run inside one WithConnection, and the caller has to stop at the first
    // error, since the socket may be gone after it.
    if (c.fd < 0) return KESTREL_E_NOT_CONNECTED;
    // Reserves room for the header, which can be encoded only once the payload behind it has its
    // final size. assign keeps the vector's capacity, so repeated requests seldom allocate.
    c.frame.assign(FrameHeaderSize, 0);
    Writer w(c.frame);
    encode(w);
    FrameHeader h;
    h.direction = Direction::Request;
    h.kind = static_cast<uint16_t>(kind);
    h.sequence = ++c.sequence;
    // For a goods read the frame is 24 bytes here, so the size announced is 4.
    h.payload_size = static_cast<uint32_t>(c.frame.size() - FrameHeaderSize);
    EncodeHeader(h, c.frame.data());

    const auto start = Clock::now();
    // One deadline for sending and receiving together; time spent on the send is missing from the
    // wait for the reply.
    auto deadline = start + timeout;
    auto fail = [&c](int e) {
        c.Drop(e);
        return e;
    };
    if (int e = SendAll(c.fd, c.frame, deadline)) return fail(e);

    // The receive waits by itself where the socket's timeout ends within a millisecond of the deadline.
    const bool blockFirst = c.receiveTimeout.count() > 0 &&
                            c.receiveTimeout <= deadline - Clock::now() + std::chrono::milliseconds(1);
    // Room for the 20-byte header and 16384 bytes of payload; being part of the connection, it
    // takes no stack.
    auto& head = c.head;
    size_t got = 0;
    if (int e = RecvAtLeast(c.fd, head.data(), FrameHeaderSize, head.size(), got, deadline, blockFirst)) return fail(e);
    FrameHeader r;
    // The header is checked, and its size held against replyLimit, before the reply buffer is
    // resized to what it announces.
    if (int e = HeaderError(DecodeHeader(std::span<const uint8_t, FrameHeaderSize>(head.data(), FrameHeaderSize),
                                         Direction::Reply, replyLimit, r)))
        return fail(e);
    // A reply to some other request means the two sides are out of step, and nothing later on this
    // stream could be matched up again.
    if (r.kind != h.kind || r.sequence != h.sequence) return fail(KESTREL_E_MALFORMED);
    // Only one request is outstanding, so bytes beyond this reply cannot belong to any frame.
    size_t early = got - FrameHeaderSize;
    // For example, 30 bytes received with a payload size of 8 leave 10 after the header, 2 too
    // many.
    if (early > r.payload_size) return fail(KESTREL_E_MALFORMED);
    if (r.status != 0) {
        // A refusal carries no payload.
        if (r.payload_size != 0) return fail(KESTREL_E_MALFORMED);
        // The register's own status is carried in the result as an offset from KESTREL_E_DEVICE.
        // The reply was read whole, so the next request can follow on the same socket.
        return KESTREL_E_DEVICE + r.status;
    }
    // Handled here and not left to WithConnection, because payload bytes may still be waiting in
    // the socket and would be read as the next reply's header. Dropping the connection rules that
    // out.
    try {
        c.reply.resize(r.payload_size);
    } catch (const std::bad_alloc&) {
        return fail(KESTREL_E_SYSTEM);
    }
    if (early > 0) std::memcpy(c.reply.data(), head.data() + FrameHeaderSize, early);
    // Continues after the bytes that came with the header. A payload of 20000 has at most 16384 of
    // them, which leaves at least 3616 to receive; one that came whole skips the loop. Capacity
    // equals the payload size, so nothing beyond it is taken.
    if (int e = RecvAtLeast(c.fd, c.reply.data(), c.reply.size(), c.reply.size(), early, deadline)) return fail(e);
    return KESTREL_OK;
}

// Gives the socket the exchange timeout as its receive timeout, once per value.
void HoldReceiveTimeout(Connection& c, std::chrono::milliseconds timeout) {
    // The usual case is no change, which spares a system call for each request. A timeout of zero
    // matches the initial value and leaves the socket without one.
    if (c.receiveTimeout == timeout || c.fd < 0) return;
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    // Splits the value as timeval wants it: 5250 ms becomes 5 s and 250000 microseconds.
    tv.tv_usec = static_cast<suseconds_t>(timeout.count() % 1000 * 1000);
    // If the option cannot be set, 0 is remembered and Exchange waits in poll instead; the call
    // still works.
    c.receiveTimeout = ::setsockopt(c.fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0 ? timeout
                                                                                       : std::chrono::milliseconds(0);
}

// The form for ordinary calls: it reads the timeout at the time of the call and readies the socket
// for it. Connect uses the other overload, because the greeting gets only what is left of the
// connect time.
template <typename Encode>
int Exchange(Connection& c, Kind kind, uint32_t replyLimit, Encode&& encode) {
    const auto timeout = kestrel::CurrentTimeouts().exchange;
    HoldReceiveTimeout(c, timeout);
    return Exchange(c, kind, replyLimit, std::forward<Encode>(encode), timeout);
}

int ExchangeEmpty(Connection& c, Kind kind) {
    int e = Exchange(c, kind, 0, [](Writer&) {});
    return e;
}

// Decodes the whole reply payload with `decode`; a payload that is short or has bytes left over is malformed.
template <typename Decode>
int DecodeReply(Connection& c, Decode&& decode) {
    // The Reader looks straight into c.reply, so views taken by `decode` hold only until that
    // buffer is resized or moved away.
    Reader r(c.reply);
    decode(r);
    if (!r.done()) {
        // The frame itself was sound, but its content does not follow the protocol, so the
        // connection is given up like any other malformed reply.
        c.Drop(KESTREL_E_MALFORMED);
        return KESTREL_E_MALFORMED;
    }
    return KESTREL_OK;
}

// Runs `body` on the handle's connection under its lock.
template <typename Body>
int WithConnection(qv_kestrel_handle h, Body&& body) {
    // Find has released the table's lock by the time the connection's lock is taken, so waiting
    // for a busy handle blocks nobody else.
    auto c = Find(h);
    if (!c) return KESTREL_E_BAD_HANDLE;
    std::lock_guard lock(c->m);
    // Checked under the lock, since another thread may have closed or lost the connection while
    // this one was waiting.
    if (c->fd < 0) return KESTREL_E_NOT_CONNECTED;
    try {
        return body(*c);
    } catch (const std::bad_alloc&) {
        return KESTREL_E_SYSTEM;
    }
}

// A view of the caller's text, ending at the NUL or at the last byte but one of the buffer, so a
// text without a NUL is not read past its end. Null counts as empty.
std::string_view TextOf(const char* p, size_t bufferSize) {
    if (!p) return {};
    return std::string_view(p, ::strnlen(p, bufferSize - 1));
}

// Copies a received text into a caller buffer, cut to fit and always NUL-terminated; a null buffer is skipped.
void CopyText(char* dst, size_t bufferSize, std::string_view s) {
    if (!dst) return;
    // One byte is kept for the NUL: a 9-byte text in an 8-byte buffer is stored as 7 bytes and the
    // terminator. bufferSize must be at least 1.
    size_t n = std::min(s.size(), bufferSize - 1);
    std::memcpy(dst, s.data(), n);
    dst[n] = '\0';
}

constexpr size_t TB = KestrelTextBufferSize;

// Opens the socket, waits for the connection and exchanges the greeting. On failure it only
// returns the code and may leave fd open; the caller then calls Drop, which closes it and keeps
// the code.
int Connect(Connection& c, const char* address, uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    // Takes a dotted IPv4 address only; host names are not looked up. Refused before a socket
    // exists.
    if (!address || ::inet_pton(AF_INET, address, &sa.sin_addr) != 1) return KESTREL_E_BAD_ADDRESS;
    // Non-blocking at first, so that connect returns at once and the wait for it can be limited by
    // the deadline.
    c.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (c.fd < 0) return KESTREL_E_SYSTEM;
    // Switches off the delay that TCP may put on small segments, which suits short requests that
    // are answered one by one.
    int one = 1;
    ::setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto t = kestrel::CurrentTimeouts();
    auto deadline = Clock::now() + t.connect;
    if (::connect(c.fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        // An interrupted connect goes on in the background just like one in progress, so both
        // cases wait for the outcome below.
        if (errno != EINPROGRESS && errno != EINTR) return ErrnoToCode(errno);
        if (int e = WaitFor(c.fd, POLLOUT, deadline)) return e;
        // The socket turns writable on success and on failure alike; SO_ERROR tells which it was.
        int err = 0;
        socklen_t len = sizeof err;
        if (::getsockopt(c.fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return ErrnoToCode(errno);
        if (err != 0) return ErrnoToCode(err);
    }
    // Connected: from here sends say MSG_DONTWAIT themselves, and a receive may wait under SO_RCVTIMEO.
    if (int flags = ::fcntl(c.fd, F_GETFL); flags < 0 || ::fcntl(c.fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return KESTREL_E_SYSTEM;
    // The greeting proves that a register speaking our version answers, and gives its table size.
    if (int e = Exchange(c, Kind::Hello, ReplyPayloadLimit(Kind::Hello), [](Writer&) {},
                         std::max<Clock::duration>(deadline - Clock::now(), std::chrono::milliseconds(1))))
        return e;
    // The reply must be exactly the two bytes of the slot count. Until it has decoded, open does
    // not count as successful, even though TCP is connected.
    return DecodeReply(c, [&c](Reader& r) { c.goodsSlots = r.U16(); });
}

// Asks for `kind` and decodes its reply as `Count` records of `Wire`; `store(i, record)` receives
// them only once the whole reply has decoded, so a bad reply leaves the caller's records alone.
template <typename Wire, int Count, typename Store>
int ReadRecords(qv_kestrel_handle h, Kind kind, Store store) {
    return WithConnection(h, [&](Connection& c) {
        if (int e = Exchange(c, kind, ReplyPayloadLimit(kind), [](Writer&) {})) return e;
        Wire v[Count]{};
        // Decodes into the local array first; `store` is not reached unless the payload held
        // exactly Count records.
        if (int e = DecodeReply(c, [&](Reader& r) { for (auto& x : v) Get(r, x); })) return e;
        for (int i = 0; i < Count; ++i) store(i, v[i]);
        return KESTREL_OK;
    });
}

// Sends `kind` with the `Count` records that `wireOf(i)` gives.
template <int Count, typename WireOf>
int WriteRecords(qv_kestrel_handle h, Kind kind, WireOf wireOf) {
    return WithConnection(h, [&](Connection& c) {
        // A reply limit of 0 means the register may answer with a bare status; a payload on a
        // write is refused as oversized.
        return Exchange(c, kind, 0, [&](Writer& w) {
            // Runs while the frame is being built, before anything is sent, so the caller's
            // records are no longer needed once the request is on its way.
            for (int i = 0; i < Count; ++i) Put(w, wireOf(i));
        });
    });
}

// For records whose caller-side struct is itself the wire type, so no conversion step is needed.
// The caller's record is assigned as a whole, and only on success.
template <typename Record>
int ReadFixed(qv_kestrel_handle h, Kind kind, Record* record) {
    if (!record) return KESTREL_E_BAD_ARGUMENT;
    return ReadRecords<Record, 1>(h, kind, [&](int, const Record& v) { *record = v; });
}

template <typename Record>
int WriteFixed(qv_kestrel_handle h, Kind kind, const Record* record) {
    if (!record) return KESTREL_E_BAD_ARGUMENT;
    // The explicit reference return avoids copying the record for the encoder.
    return WriteRecords<1>(h, kind, [&](int) -> const Record& { return *record; });
}

// The caller's buffer must hold KestrelReceiptTextSize bytes; a longer text is cut to fit, and on
// an error the buffer is left alone.
int ReadReceiptText(qv_kestrel_handle h, Kind kind, char* buffer) {
    if (!buffer) return KESTREL_E_BAD_ARGUMENT;
    return WithConnection(h, [&](Connection& c) {
        if (int e = Exchange(c, kind, ReplyPayloadLimit(kind), [](Writer&) {})) return e;
        std::string v;
        if (int e = DecodeReply(c, [&](Reader& r) { v = r.Text(); })) return e;
        CopyText(buffer, KestrelReceiptTextSize, v);
        return KESTREL_OK;
    });
}
int WriteReceiptText(qv_kestrel_handle h, Kind kind, const char* buffer) {
    if (!buffer) return KESTREL_E_BAD_ARGUMENT;
    return WithConnection(h, [&](Connection& c) {
        // The buffer is scanned for at most KestrelReceiptTextSize - 1 bytes, and Writer::Text
        // applies its own limit after that.
        return Exchange(c, kind, 0, [&](Writer& w) { w.Text(TextOf(buffer, KestrelReceiptTextSize)); });
    });
}

int CheckGoodsRange(const Connection& c, const void* items, uint16_t first, uint16_t count) {
    // A null pointer is fine with a count of 0, which then moves nothing.
    if (count > KestrelGoodsSlots || (count > 0 && !items)) return KESTREL_E_BAD_ARGUMENT;
    // Refused before anything moves, so a range partly beyond the table changes nothing.
    if (static_cast<uint32_t>(first) + count > c.goodsSlots) return KESTREL_E_DEVICE + KESTREL_DEV_OUT_OF_RANGE;
    return KESTREL_OK;
}
}  // namespace

extern "C" {

// A failed connection still yields a handle: it is registered with its error, for the caller to
// read through getlasterror and then close. 0 is returned only when there is no memory for the
// connection object.
qv_kestrel_handle _qv_kestrel_open(const char* address, uint16_t port) {
    std::shared_ptr<Connection> c;
    try {
        c = std::make_shared<Connection>();
    } catch (const std::bad_alloc&) {
        return 0;
    }
    if (int e = Connect(*c, address, port)) c->Drop(e);
    return Register(std::move(c));
}

// Gives the code that ended the connection, or KESTREL_OK while it stands. Refusals and bad
// arguments are not recorded here; they are seen only in the failing call's result. Waits for a
// call in progress on the same handle.
int _qv_kestrel_getlasterror(qv_kestrel_handle h) {
    auto c = Find(h);
    if (!c) return KESTREL_E_BAD_HANDLE;
    std::lock_guard lock(c->m);
    return c->lastError;
}

// Takes the handle out of the table first, so new calls get KESTREL_E_BAD_HANDLE, and then closes
// the socket. A second close of the same handle also returns that code.
int _qv_kestrel_close(qv_kestrel_handle h) {
    std::shared_ptr<Connection> c;
    {
        std::lock_guard lock(tableMutex);
        auto it = table.find(h);
        if (it == table.end()) return KESTREL_E_BAD_HANDLE;
        c = std::move(it->second);
        table.erase(it);
    }
    // Waits for a call already running to finish its exchange. Calls queued behind this one find
    // fd closed. The lock is declared after `c`, so it is released before the connection can be
    // destroyed.
    std::lock_guard lock(c->m);
    c->Drop(KESTREL_E_NOT_CONNECTED);
    return KESTREL_OK;
}

// ---- slot tables

int _qv_kestrel_read_depts(qv_kestrel_handle h, _KestrelDept* items) {
    // The array must have room for KestrelDeptSlots records, as the whole table is transferred;
    // the write counterpart sends just as many.
    if (!items) return KESTREL_E_BAD_ARGUMENT;
    return ReadRecords<Dept, KestrelDeptSlots>(h, Kind::ReadDepts, [&](int i, const Dept& v) {
        items[i].number = v.number;
        CopyText(items[i].name, TB, v.name);
        items[i].tax = v.tax;
        items[i].attr = v.attr;
    });
}

int _qv_kestrel_write_depts(qv_kestrel_handle h, const _KestrelDept* items) {
    if (!items) return KESTREL_E_BAD_ARGUMENT;
    return WriteRecords<KestrelDeptSlots>(h, Kind::WriteDepts, [&](int i) {
        // The wire record owns its name, so the text is copied; TextOf bounds it by the buffer
        // even if the NUL is missing.
        return Dept{items[i].number, std::string(TextOf(items[i].name, TB)), items[i].tax, items[i].attr};
    });
}

int _qv_kestrel_read_taxes(qv_kestrel_handle h, _KestrelTax* items) {
    if (!items) return KESTREL_E_BAD_ARGUMENT;
    // Called for the slots in the order they came; the number stored is the one in the record, not
    // the index.
    return ReadRecords<Tax, KestrelTaxSlots>(h, Kind::ReadTaxes, [&](int i, const Tax& v) {
        items[i].number = v.number;
        CopyText(items[i].name, TB, v.name);
        items[i].rate = v.rate;
        items[i].inclusive = v.inclusive;
    });
}

int _qv_kestrel_write_taxes(qv_kestrel_handle h, const _KestrelTax* items) {
    if (!items) return KESTREL_E_BAD_ARGUMENT;
    // Puts the whole tax table in one request; there is no form for a single slot.
    return WriteRecords<KestrelTaxSlots>(h, Kind::WriteTaxes, [&](int i) {
        return Tax{items[i].number, std::string(TextOf(items[i].name, TB)), items[i].rate, items[i].inclusive};
    });
}

int _qv_kestrel_read_users(qv_kestrel_handle h, _KestrelUser* items) {
    if (!items) return KESTREL_E_BAD_ARGUMENT;
    // barcode and name are cut separately to the caller's buffers, so a long one does not affect
    // the other.
    return ReadRecords<User, KestrelUserSlots>(h, Kind::ReadUsers, [&](int i, const User& v) {
        items[i].number = v.number;
        items[i].attr = v.attr;
        CopyText(items[i].barcode, TB, v.barcode);
        items[i].flags = v.flags;
        CopyText(items[i].name, TB, v.name);
        items[i].extra = v.extra;
    });
}

int _qv_kestrel_write_users(qv_kestrel_handle h, const _KestrelUser* items) {
    if (!items) return KESTREL_E_BAD_ARGUMENT;
    return WriteRecords<KestrelUserSlots>(h, Kind::WriteUsers, [&](int i) {
        const auto& u = items[i];
        // Member order follows the wire struct's declaration, since this is aggregate
        // initialisation; swapping flags and attr would still compile.
        return User{u.number, u.attr, std::string(TextOf(u.barcode, TB)), u.flags, std::string(TextOf(u.name, TB)),
                    u.extra};
    });
}

// ---- single records

int _qv_kestrel_read_ofd(qv_kestrel_handle h, _KestrelOFD* record) {
    if (!record) return KESTREL_E_BAD_ARGUMENT;
    // A single record uses the same path as a table, with a count of one, so the index is ignored.
    return ReadRecords<Ofd, 1>(h, Kind::ReadOfd, [&](int, const Ofd& v) {
        CopyText(record->address, TB, v.address);
        record->port = v.port;
        record->conn_timer = v.conn_timer;
        record->poll_timer = v.poll_timer;
        CopyText(record->site, TB, v.site);
        CopyText(record->inn, TB, v.inn);
    });
}

int _qv_kestrel_write_ofd(qv_kestrel_handle h, const _KestrelOFD* record) {
    if (!record) return KESTREL_E_BAD_ARGUMENT;
    return WriteRecords<1>(h, Kind::WriteOfd, [&](int) {
        // The three texts are copied out of the caller's record while the frame is built.
        return Ofd{std::string(TextOf(record->address, TB)), record->port, record->conn_timer, record->poll_timer,
                   std::string(TextOf(record->site, TB)), std::string(TextOf(record->inn, TB))};
    });
}


int _qv_kestrel_read_usercfg(qv_kestrel_handle h, _KestrelUserCfg* record) {
    return ReadFixed(h, Kind::ReadUserCfg, record);
}
int _qv_kestrel_write_usercfg(qv_kestrel_handle h, const _KestrelUserCfg* record) {
    return WriteFixed(h, Kind::WriteUserCfg, record);
}
int _qv_kestrel_read_limits(qv_kestrel_handle h, _KestrelLimits* record) {
    if (!record) return KESTREL_E_BAD_ARGUMENT;
    // The padding keeps whatever the caller had in it.
    _KestrelLimits v = *record;
    if (int e = ReadFixed(h, Kind::ReadLimits, &v)) return e;
    // Field by field rather than by struct assignment, so that bytes between the fields are not
    // written in the caller's record.
    record->max_depts = v.max_depts;
    record->default_dept = v.default_dept;
    record->max_price = v.max_price;
    record->max_deposit = v.max_deposit;
    record->max_quantity = v.max_quantity;
    record->flags = v.flags;
    return KESTREL_OK;
}
int _qv_kestrel_write_limits(qv_kestrel_handle h, const _KestrelLimits* record) {
    return WriteFixed(h, Kind::WriteLimits, record);
}
// The four addresses come back in network byte order, ready for functions such as inet_ntop.
int _qv_kestrel_read_network(qv_kestrel_handle h, _KestrelNetwork* record) {
    return ReadFixed(h, Kind::ReadNetwork, record);
}
int _qv_kestrel_write_network(qv_kestrel_handle h, const _KestrelNetwork* record) {
    return WriteFixed(h, Kind::WriteNetwork, record);
}

int _qv_kestrel_read_orginfo(qv_kestrel_handle h, _KestrelOrgInfo* record) {
    if (!record) return KESTREL_E_BAD_ARGUMENT;
    return ReadRecords<OrgInfo, 1>(h, Kind::ReadOrgInfo, [&](int, const OrgInfo& v) {
        // Runs only after all three texts have decoded, so the record is never left with a mixture
        // of old and new.
        CopyText(record->inn, TB, v.inn);
        CopyText(record->name, TB, v.name);
        CopyText(record->address, TB, v.address);
    });
}

int _qv_kestrel_write_orginfo(qv_kestrel_handle h, const _KestrelOrgInfo* record) {
    if (!record) return KESTREL_E_BAD_ARGUMENT;
    // The texts are given in the order inn, name, address, which OrgInfo's declaration sets; all
    // three are strings, so a swap would not be noticed by the compiler.
    return WriteRecords<1>(h, Kind::WriteOrgInfo, [&](int) {
        return OrgInfo{std::string(TextOf(record->inn, TB)), std::string(TextOf(record->name, TB)),
                       std::string(TextOf(record->address, TB))};
    });
}

// ---- receipt texts


int _qv_kestrel_read_header(qv_kestrel_handle h, char* buffer) { return ReadReceiptText(h, Kind::ReadHeader, buffer); }
int _qv_kestrel_write_header(qv_kestrel_handle h, const char* buffer) {
    return WriteReceiptText(h, Kind::WriteHeader, buffer);
}
int _qv_kestrel_read_footer(qv_kestrel_handle h, char* buffer) { return ReadReceiptText(h, Kind::ReadFooter, buffer); }
int _qv_kestrel_write_footer(qv_kestrel_handle h, const char* buffer) {
    return WriteReceiptText(h, Kind::WriteFooter, buffer);
}

// ---- goods

int _qv_kestrel_erase_goods(qv_kestrel_handle h) {
    // The request has no payload and success is the register's zero status; a slow erase is bound
    // by the ordinary exchange timeout.
    return WithConnection(h, [&](Connection& c) { return ExchangeEmpty(c, Kind::EraseGoods); });
}


// Reads `count` records starting at slot `first` in frames of up to 64. A count of 0 sends nothing
// and returns KESTREL_OK.
int _qv_kestrel_read_goods(qv_kestrel_handle h, _KestrelGoodsItem* items, uint16_t first, uint16_t count) {
    return WithConnection(h, [&](Connection& c) {
        if (int e = CheckGoodsRange(c, items, first, count)) return e;
        // Every frame is checked whole as it comes; the records point into the payloads, which are kept
        // until the last frame has come, so a bad frame leaves the caller's records as they were.
        auto& got = c.goods;
        // Also clears the views left by an earlier read, whose payloads are gone by now.
        got.assign(count, GoodsView{});
        std::vector<std::vector<uint8_t>> earlier;
        for (uint16_t done = 0; done < count;) {
            // With first 100 and count 150 the frames ask for 64 records from 100, 64 from 164 and
            // 22 from 228.
            GoodsRange range{static_cast<uint16_t>(first + done),
                             static_cast<uint16_t>(std::min<int>(count - done, MaxGoodsPerFrame))};
            if (int e = Exchange(c, Kind::ReadGoods, ReplyPayloadLimit(Kind::ReadGoods, range),
                                 [&](Writer& w) { Put(w, range); }))
                return e;
            if (int e = DecodeReply(c, [&](Reader& r) {
                    for (uint16_t i = 0; i < range.count; ++i) Get(r, got[done + i]);
                }))
                return e;
            done = static_cast<uint16_t>(done + range.count);
            // Exchange would overwrite c.reply, so the payload is moved aside. Moving a vector
            // hands over its storage without moving the bytes, which keeps the views in `got`
            // valid. The last payload can stay where it is.
            if (done < count) earlier.push_back(std::exchange(c.reply, {}));
        }
        for (uint16_t i = 0; i < count; ++i) {
            auto& d = items[i];
            const auto& s = got[i];
            d.number = s.number;
            CopyText(d.intcode, TB, s.intcode);
            CopyText(d.name, TB, s.name);
            CopyText(d.barcode, TB, s.barcode);
            d.dept = s.dept;
            d.price = s.price;
        }
        return KESTREL_OK;
    });
}

// Sends the records in frames of up to 64, each confirmed before the next. Unlike the read, this
// is not all or nothing: if a later frame fails, the earlier ones have already been accepted by
// the register.
int _qv_kestrel_write_goods(qv_kestrel_handle h, const _KestrelGoodsItem* items, uint16_t first, uint16_t count) {
    return WithConnection(h, [&](Connection& c) {
        if (int e = CheckGoodsRange(c, items, first, count)) return e;
        for (uint16_t done = 0; done < count;) {
            GoodsRange range{static_cast<uint16_t>(first + done),
                             static_cast<uint16_t>(std::min<int>(count - done, MaxGoodsPerFrame))};
            int e = Exchange(c, Kind::WriteGoods, 0, [&](Writer& w) {
                Put(w, range);
                for (uint16_t i = 0; i < range.count; ++i) {
                    const auto& s = items[done + i];
                    // Views save three string copies for each record; they need to last only until
                    // Put has appended the bytes to the frame.
                    Put(w, GoodsView{s.number, TextOf(s.intcode, TB), TextOf(s.name, TB), TextOf(s.barcode, TB), s.dept,
                                     s.price});
                }
            });
            if (e) return e;
            done = static_cast<uint16_t>(done + range.count);
        }
        return KESTREL_OK;
    });
}

int _qv_kestrel_send_key(qv_kestrel_handle h, uint16_t key) {
    // Success means that the register answered with status zero; the key travels as two bytes
    // without any check here.
    return WithConnection(h, [&](Connection& c) { return Exchange(c, Kind::SendKey, 0, [&](Writer& w) { w.U16(key); }); });
}

// ---- journals

int _qv_kestrel_read_summary(qv_kestrel_handle h, void* block) {
    if (!block) return KESTREL_E_BAD_ARGUMENT;
    return WithConnection(h, [&](Connection& c) {
        if (int e = Exchange(c, Kind::ReadSummary, ReplyPayloadLimit(Kind::ReadSummary), [](Writer&) {})) return e;
        // On the heap, and decoded in full before the caller's block is touched.
        std::vector<_KestrelSummary> v(KestrelSummarySlots);
        if (int e = DecodeReply(c, [&](Reader& r) { for (auto& s : v) Get(r, s); })) return e;
        auto* out = static_cast<uint8_t*>(block);
        // Packs the records KestrelSummarySize bytes apart, so the block must hold
        // KestrelSummarySlots times that. memcpy is used because the caller's block need not be
        // aligned for the struct.
        for (int i = 0; i < KestrelSummarySlots; ++i) std::memcpy(out + i * KestrelSummarySize, &v[i], KestrelSummarySize);
        return KESTREL_OK;
    });
}

int _qv_kestrel_read_operlog(qv_kestrel_handle h, void* buffer, uint32_t offset, uint32_t length) {
    if (length > 0 && !buffer) return KESTREL_E_BAD_ARGUMENT;
    return WithConnection(h, [&](Connection& c) {
        // Added in 64 bits so that the sum cannot wrap, which also keeps offset + done below
        // within 32 bits.
        if (static_cast<uint64_t>(offset) + length > UINT32_MAX) return KESTREL_E_DEVICE + KESTREL_DEV_OUT_OF_RANGE;
        // Frames gather here first: a failure on a later frame leaves the caller's buffer as it was.
        std::vector<uint8_t> got(length);
        uint8_t* out = got.data();
        for (uint32_t done = 0; done < length;) {
            // 150000 bytes are fetched as 65536, 65536 and 18928.
            OperLogRange range{offset + done, std::min(length - done, MaxOperLogPerFrame)};
            if (int e = Exchange(c, Kind::ReadOperLog, ReplyPayloadLimit(Kind::ReadOperLog, {}, range),
                                 [&](Writer& w) { Put(w, range); }))
                return e;
            // Log bytes are raw and skip DecodeReply, so their size is checked here. The reply
            // limit already stops a longer answer; this catches a shorter one.
            if (c.reply.size() != range.length) {
                c.Drop(KESTREL_E_MALFORMED);
                return static_cast<int>(KESTREL_E_MALFORMED);
            }
            std::memcpy(out + done, c.reply.data(), range.length);
            done += range.length;
        }
        // Skipped for a length of 0, where the buffer may be null.
        if (length > 0) std::memcpy(buffer, got.data(), length);
        return static_cast<int>(KESTREL_OK);
    });
}

// Works on a record already in memory and needs no handle. `record` must point to a whole log
// record; its type byte is not checked, so the caller picks the matching unpack call.
int _qv_kestrel_unpack_oper_header(_KestrelOperHeader* dest, const void* record) {
    if (!dest || !record) return KESTREL_E_BAD_ARGUMENT;
    UnpackOperHeader(static_cast<const uint8_t*>(record), *dest);
    return KESTREL_OK;
}

int _qv_kestrel_unpack_oper_item(_KestrelOperItem* dest, const void* record) {
    if (!dest || !record) return KESTREL_E_BAD_ARGUMENT;
    UnpackOperItem(static_cast<const uint8_t*>(record), *dest);
    return KESTREL_OK;
}

int _qv_kestrel_unpack_oper_name(_KestrelOperName* dest, const void* record) {
    if (!dest || !record) return KESTREL_E_BAD_ARGUMENT;
    // The temporary string lives until CopyText has returned, so the view made from it is good for
    // the copy.
    CopyText(dest->text, TB, UnpackOperName(static_cast<const uint8_t*>(record)));
    return KESTREL_OK;
}

int _qv_kestrel_write_password(qv_kestrel_handle h, uint8_t cashier_number, const char* password) {
    return WithConnection(h, [&](Connection& c) {
        return Exchange(c, Kind::WritePassword, 0, [&](Writer& w) {
            // A null password is sent as an empty text. The cashier number goes out as given, and
            // judging it is left to the register.
            Put(w, Password{cashier_number, std::string(TextOf(password, TB))});
        });
    });
}

}  // extern "C"

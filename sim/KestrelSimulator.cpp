/*
 * Serves the register's protocol from background threads: one accepts TCP connections, one more
 * runs per connection, and another answers UDP probes. On a connection, Serve buffers bytes into a
 * frame, checks its header, lets TakeFault count the call and pick a fault, runs HandleRequest on
 * the shared tables, and sends the reply whole or spoiled. The mutex m guards tables, counters and
 * faults, netM the listener's state, clientsM the client list and liveM the live count. Eventfds
 * wake the two polling loops. Shutdown joins threads before it closes the descriptors they use.
 */
#include "sim/KestrelSimulator.h"
#include "sim/KestrelSimRequests.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <list>
#include <mutex>
#include <thread>
#include <utility>

namespace {

using namespace kestrel::wire;
using Kind = kestrel::wire::Kind;
using kestrel::sim::Reply;

// A client that has not delivered a whole request this long after the register began to wait for it
// is dropped, however it spaces its bytes; the same bounds how long a reply may take to go out.
constexpr int IdleSeconds = 30;

using SteadyClock = std::chrono::steady_clock;

// Receives up to `size` bytes once some arrive before `deadline`; 0 when the peer closed, -1 on an
// error or when the deadline passed. With `blockFirst` the first receive waits by itself, bounded by
// the socket's receive timeout, which the caller has checked ends with the deadline.
ssize_t RecvBefore(int fd, uint8_t* out, size_t size, SteadyClock::time_point deadline, bool blockFirst = false) {
    // A plain recv costs one system call where poll and recv cost two. If it is interrupted or
    // times out, the loop below checks the deadline again.
    if (blockFirst) {
        const ssize_t got = ::recv(fd, out, size, 0);
        if (got >= 0) return got;
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    }
    for (;;) {
        // The cast truncates, so less than one whole millisecond left already counts as expired.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
        if (left <= 0) return -1;
        pollfd p{fd, POLLIN, 0};
        // Each wait is capped at a second, which also keeps a distant deadline within poll's int
        // argument.
        const int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000)));
        if (n < 0 && errno != EINTR) return -1;
        if (n <= 0) continue;
        // Readiness from poll is only a hint. Without MSG_DONTWAIT a recv that finds nothing could
        // block past the deadline.
        const ssize_t got = ::recv(fd, out, size, MSG_DONTWAIT);
        if (got >= 0) return got;
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    }
}
constexpr int MaxConnections = 32;
constexpr char Probe[] = "Are You Kestrel POS?\n";
// The array ends in a NUL that the probe on the wire does not carry, hence the minus one.
constexpr size_t ProbeSize = sizeof Probe - 1;

// Loops because send may take only part of the data. MSG_NOSIGNAL turns a vanished peer into an
// error return instead of a SIGPIPE that would end the process; a send timeout also yields false.
bool SendAll(int fd, const uint8_t* data, size_t size) {
    size_t sent = 0;
    while (sent < size) {
        ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
        if (n > 0) sent += static_cast<size_t>(n);
        else if (n < 0 && errno == EINTR) continue;
        else return false;
    }
    return true;
}

// All pieces share one deadline, so a slow sender gains no time by splitting its bytes. A size of
// 0 succeeds without a receive.
bool RecvAll(int fd, uint8_t* out, size_t size, SteadyClock::time_point deadline) {
    size_t got = 0;
    while (got < size) {
        ssize_t n = RecvBefore(fd, out + got, size - got, deadline);
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

// An eventfd keeps its count, so a wake written before the loop reaches poll is not lost.
void Wake(int efd) {
    uint64_t one = 1;
    [[maybe_unused]] auto r = ::write(efd, &one, sizeof one);
}

// One read resets the count to zero, however many wakes piled up. Left unread, the eventfd would
// make every later poll return at once.
void Drain(int efd) {
    uint64_t v;
    [[maybe_unused]] auto r = ::read(efd, &v, sizeof v);
}

bool IsLoopback(const in_addr& a) { return (ntohl(a.s_addr) >> 24) == 127; }

// A socket bound to address:port; listening unless `listen` is false. SO_REUSEADDR on both kinds lets
// a bound, silent socket hold the port while the listener is away and hand it back to a new listener.
int Bind(const std::string& address, uint16_t port, bool listen, std::string& error, uint16_t& bound) {
    // The address must already be valid IPv4 text: Start parses it first, and ApplyRefusal passes
    // the one Start stored.
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    ::inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return -1;
    }
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || (listen && ::listen(fd, 16) != 0)) {
        error = "cannot listen on " + address + ":" + std::to_string(port) + ": " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    // With port 0 the system picks the port, so the real one is read back for the caller.
    socklen_t len = sizeof sa;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    bound = ntohs(sa.sin_port);
    return fd;
}

}  // namespace

// A client thread must not take clientsM, because ReapClients holds it while joining that thread.
// AcceptLoop takes liveM while holding clientsM, so the reverse order must be avoided.
struct KestrelSimulator::Impl {
    std::atomic<std::chrono::milliseconds> idleLimit{std::chrono::seconds(IdleSeconds)};
    // tables, counters and faults
    mutable std::mutex m;
    KestrelSimTables t;
    // Indexed by the numeric kind; Serve lets only known kinds get as far as the increment.
    std::array<int, KindCount> calls{};
    // remaining counts down with each call of the kind; status matters for Fault::Status alone.
    struct PendingFault { Kind kind; int remaining; Fault fault; uint16_t status; };
    std::vector<PendingFault> faults;

    // the listener
    mutable std::mutex netM;
    std::condition_variable netCv;
    std::string address;
    uint16_t port = 0;
    std::string error;
    bool refuse = false;
    std::atomic<bool> allowLan{false};   // read by the discovery thread
    // A ticket pair: SetRefuseConnections raises requested, and ApplyRefusal copies it to applied
    // once the sockets match the flag.
    int requested = 0, applied = 0;
    int listenFd = -1;
    int holdFd = -1;   // keeps the port bound while connections are refused, so nothing else takes it
    int wakeFd = -1;
    std::atomic<bool> stopping{false};
    std::thread acceptThread;

    struct Client {
        int fd;
        std::thread th;
        std::atomic<bool> done{false};
    };
    std::mutex clientsM;
    // A list, because each client thread holds a reference to its node, which must stay put while
    // others are added or erased.
    std::list<Client> clients;
    mutable std::mutex liveM;
    mutable std::condition_variable liveCv;
    // Kept apart from clients.size(), since a finished client stays in the list until it is
    // reaped.
    int live = 0;   // accepted connections whose serving has not ended

    // discovery
    int udpFd = -1;
    int udpWake = -1;
    std::atomic<uint16_t> udpPort{0};
    std::thread udpThread;
    // Written before udpThread starts and read by that thread without a lock, so it must not
    // change while discovery runs.
    std::string discoveryLine;
    std::atomic<int> probes{0};

    void AcceptLoop();
    void ApplyRefusal();
    void Serve(Client& c);
    bool TakeFault(Kind kind, Fault& fault, uint16_t& status);
    void ReapClients(bool all);
    void UdpLoop();
};

KestrelSimulator::KestrelSimulator() : KestrelSimulator(KestrelSimTables::Factory()) {}

KestrelSimulator::KestrelSimulator(KestrelSimTables tables) : d(std::make_unique<Impl>()) { d->t = std::move(tables); }

// Both loops use Impl, and destroying a joinable std::thread terminates the process, so the
// threads are joined before d goes away.
KestrelSimulator::~KestrelSimulator() {
    StopDiscovery();
    Stop();
}

bool KestrelSimulator::Start(const std::string& address, uint16_t port, bool allowNonLoopback) {
    // Stop locks netM itself, so it has to run before the lock below. A failed start therefore
    // still ends the earlier listener.
    Stop();
    std::lock_guard lock(d->netM);
    in_addr a{};
    // Takes dotted IPv4 text only; a host name such as "localhost" is rejected here.
    if (::inet_pton(AF_INET, address.c_str(), &a) != 1) {
        d->error = "not an IPv4 address: " + address;
        return false;
    }
    if (!IsLoopback(a) && !allowNonLoopback) {
        d->error = "refusing to listen on the non-loopback address " + address;
        return false;
    }
    uint16_t bound = 0;
    int fd = Bind(address, port, true, d->error, bound);
    if (fd < 0) return false;
    d->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (d->wakeFd < 0) {
        ::close(fd);
        d->error = "eventfd failed";
        return false;
    }
    d->listenFd = fd;
    d->address = address;
    // The bound port is stored rather than the requested one, so that ApplyRefusal can later
    // rebind the same port even after a start with 0.
    d->port = bound;
    d->refuse = false;
    d->allowLan = allowNonLoopback;
    d->requested = d->applied = 0;
    d->stopping = false;
    d->error.clear();
    // Started last, with the fields in place. The thread's first step, ApplyRefusal, waits for
    // netM until this function returns.
    d->acceptThread = std::thread([this] { d->AcceptLoop(); });
    return true;
}

void KestrelSimulator::Stop() {
    // Covers a Stop before any Start and a repeated one: there is nothing to join or close.
    if (!d->acceptThread.joinable()) return;
    d->stopping = true;
    Wake(d->wakeFd);
    // Once the accept thread has ended, no new client can join the list that is reaped next.
    d->acceptThread.join();
    // Client threads write to wakeFd as they end, so they are joined before it is closed. This
    // runs before netM is taken.
    d->ReapClients(true);
    std::lock_guard lock(d->netM);
    if (d->listenFd >= 0) ::close(d->listenFd);
    d->listenFd = -1;
    if (d->holdFd >= 0) ::close(d->holdFd);
    d->holdFd = -1;
    ::close(d->wakeFd);
    d->wakeFd = -1;
    // Releases a SetRefuseConnections call whose change the ended loop did not apply; its wait
    // also ends when the thread is no longer joinable.
    d->netCv.notify_all();
}

bool KestrelSimulator::running() const { return d->acceptThread.joinable(); }

uint16_t KestrelSimulator::port() const {
    std::lock_guard lock(d->netM);
    return d->port;
}

std::string KestrelSimulator::address() const {
    std::lock_guard lock(d->netM);
    return d->address;
}

std::string KestrelSimulator::error() const {
    std::lock_guard lock(d->netM);
    return d->error;
}

KestrelSimTables KestrelSimulator::Tables() const {
    std::lock_guard lock(d->m);
    return d->t;
}

// The callback runs with m held, so requests wait until it returns. It must not call Tables,
// Update or another member that locks m.
void KestrelSimulator::Update(const std::function<void(KestrelSimTables&)>& change) {
    std::lock_guard lock(d->m);
    change(d->t);
}

int KestrelSimulator::Calls(Kind kind) const {
    auto k = static_cast<uint16_t>(kind);
    std::lock_guard lock(d->m);
    // A kind outside the table reads as 0 instead of indexing past the array.
    return k < KindCount ? d->calls[k] : 0;
}

void KestrelSimulator::ResetCalls() {
    std::lock_guard lock(d->m);
    d->calls.fill(0);
}

void KestrelSimulator::InjectFault(Kind kind, int nth, Fault fault, uint16_t status) {
    std::lock_guard lock(d->m);
    // An nth of 0 or less is raised to 1, the next call.
    d->faults.push_back({kind, std::max(nth, 1), fault, status});
}

void KestrelSimulator::SetIdleLimit(std::chrono::milliseconds limit) {
    // Zero and negative limits become 1 ms.
    d->idleLimit = std::max(limit, std::chrono::milliseconds(1));
}

void KestrelSimulator::ClearFaults() {
    std::lock_guard lock(d->m);
    d->faults.clear();
}

int KestrelSimulator::LiveConnections() const {
    std::lock_guard lock(d->liveM);
    return d->live;
}

bool KestrelSimulator::WaitForLiveConnections(int atMost, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(d->liveM);
    // live changes under liveM, so a drop between the check and the wait cannot be missed.
    return d->liveCv.wait_for(lock, timeout, [&] { return d->live <= atMost; });
}

// Returns once the accept thread has acted on the flag, so the caller's next connection attempt
// meets the new state. Without a listener the flag is merely stored, and Start sets it back to
// false.
void KestrelSimulator::SetRefuseConnections(bool refuse) {
    std::unique_lock lock(d->netM);
    d->refuse = refuse;
    if (!d->acceptThread.joinable()) return;
    int want = ++d->requested;
    Wake(d->wakeFd);
    // The wait releases netM, which ApplyRefusal needs. Callers holding tickets 1 and 2 are both
    // released by one pass that sets applied to 2.
    d->netCv.wait(lock, [&] { return d->applied >= want || !d->acceptThread.joinable(); });
}

// ---- listener

void KestrelSimulator::Impl::ApplyRefusal() {
    // Called from the accept thread alone, so the listening descriptor cannot change while
    // AcceptLoop polls its copy.
    std::lock_guard lock(netM);
    uint16_t bound = 0;
    if (refuse && listenFd >= 0) {
        ::close(listenFd);
        listenFd = -1;
        holdFd = Bind(address, port, false, error, bound);
    } else if (!refuse && listenFd < 0) {
        // The new listener is bound before the holding socket closes, so the port is not free in
        // between. If this fails, listenFd stays -1 and the next pass tries again, after at most
        // about a second of polling.
        listenFd = Bind(address, port, true, error, bound);
        if (holdFd >= 0) ::close(holdFd);
        holdFd = -1;
    }
    // Set even when a bind failed, so that callers do not wait forever; error holds the reason.
    applied = requested;
    netCv.notify_all();
}

// Each pass settles the refusal state, waits for a wake or a connection, reaps finished clients
// and accepts at most one new one.
void KestrelSimulator::Impl::AcceptLoop() {
    while (!stopping) {
        ApplyRefusal();
        int lfd;
        {
            std::lock_guard lock(netM);
            lfd = listenFd;
        }
        pollfd p[2] = {{wakeFd, POLLIN, 0}, {lfd, POLLIN, 0}};
        // While connections are refused the listener entry is left out, and its revents stays 0.
        int n = ::poll(p, lfd >= 0 ? 2 : 1, 1000);
        // Keeps a poll that fails over and over from spinning the processor.
        if (n < 0 && errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (p[0].revents & POLLIN) Drain(wakeFd);
        ReapClients(false);
        if (stopping || lfd < 0 || !(p[1].revents & POLLIN)) continue;
        int fd = ::accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard lock(clientsM);
        // With 32 clients in the list, the next connection is accepted and closed at once instead
        // of waiting in the backlog.
        if (static_cast<int>(clients.size()) >= MaxConnections) {
            ::close(fd);
            continue;
        }
        auto& c = clients.emplace_back();
        c.fd = fd;
        {
            std::lock_guard liveLock(liveM);
            // Counted before the thread exists, so its decrement cannot come first.
            ++live;
        }
        c.th = std::thread([this, &c] {
            Serve(c);
            {
                std::lock_guard liveLock(liveM);
                --live;
            }
            liveCv.notify_all();
            // The peer learns at once that the register hung up; the descriptor is closed when reaped.
            ::shutdown(c.fd, SHUT_RDWR);
            // Set after the thread's last use of the descriptor, since done tells ReapClients that
            // it may join and close.
            c.done = true;
            // Lets the accept loop reap this client now instead of at its next poll timeout.
            Wake(wakeFd);
        });
    }
}

// With `all`, shutdown first breaks a client out of a blocking receive or send, then the join
// waits for it. The descriptor is closed after the join, so its number cannot be reused while the
// thread still works with it.
void KestrelSimulator::Impl::ReapClients(bool all) {
    std::lock_guard lock(clientsM);
    for (auto it = clients.begin(); it != clients.end();) {
        if (all && !it->done) ::shutdown(it->fd, SHUT_RDWR);
        if (all || it->done) {
            it->th.join();
            ::close(it->fd);
            it = clients.erase(it);
        } else {
            ++it;
        }
    }
}

bool KestrelSimulator::Impl::TakeFault(Kind kind, Fault& fault, uint16_t& status) {
    std::lock_guard lock(m);
    calls[static_cast<uint16_t>(kind)]++;
    // Every pending fault of the kind counts this call, also those behind the one that fires.
    auto firing = faults.end();
    for (auto it = faults.begin(); it != faults.end(); ++it) {
        if (it->kind != kind) continue;
        // Two faults with nth 1 both reach 0 on the first call. The earlier one fires; the other
        // stays at 0, drops to -1 on the second call and fires then, which is why the test is <=
        // 0.
        if (--it->remaining <= 0 && firing == faults.end()) firing = it;
    }
    if (firing == faults.end()) return false;
    fault = firing->fault;
    status = firing->status;
    faults.erase(firing);
    return true;
}

// Runs on the client's own thread. Returning ends the connection, while continue keeps it for the
// next request.
void KestrelSimulator::Impl::Serve(Client& c) {
    int fd = c.fd;
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    timeval tv{IdleSeconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);

    std::vector<uint8_t> payload, out;
    // `bytes` caps what goes out, header included: SIZE_MAX sends the whole frame, a smaller value
    // cuts it short as Fault::Drop needs.
    auto send = [&](const FrameHeader& h, std::span<const uint8_t> body, size_t bytes) {
        out.assign(FrameHeaderSize, 0);
        EncodeHeader(h, out.data());
        out.insert(out.end(), body.begin(), body.end());
        return SendAll(fd, out.data(), std::min(bytes, out.size()));
    };
    auto sendStatus = [&](const FrameHeader& req, uint16_t status) {
        // Kind and sequence are echoed so that the client can match the reply to its request.
        FrameHeader h{Version, Direction::Reply, req.kind, req.sequence, status, 0};
        send(h, {}, FrameHeaderSize);
    };

    // Requests are read through a buffer so that a small one costs one receive; a client may send its
    // next request before the reply to the last one has arrived.
    std::vector<uint8_t> rx(65536);
    // Bytes at the front of rx that were received but not yet consumed; they may include the start
    // of later requests.
    size_t have = 0;
    SteadyClock::time_point deadline;
    auto fill = [&](size_t need) {
        // The socket's receive timeout is the default idle limit: a wait under it keeps the deadline.
        bool blockFirst = idleLimit.load() >= std::chrono::seconds(IdleSeconds);
        while (have < need) {
            // Only the first receive may block by itself: a second full socket timeout could run
            // past the deadline.
            ssize_t n = RecvBefore(fd, rx.data() + have, rx.size() - have, deadline, std::exchange(blockFirst, false));
            if (n <= 0) return false;
            have += static_cast<size_t>(n);
        }
        return true;
    };
    while (!stopping) {
        // One deadline covers header and payload together.
        deadline = SteadyClock::now() + idleLimit.load();
        if (!fill(FrameHeaderSize)) return;
        const uint8_t* raw = rx.data();
        FrameHeader req;
        // The kind is read ahead of decoding because the payload limit depends on it. It is
        // little-endian: bytes 0x02 0x01 give 0x0102.
        uint16_t kindRaw = static_cast<uint16_t>(raw[6] | (raw[7] << 8));
        uint32_t limit = IsKnownKind(kindRaw) ? RequestPayloadLimit(static_cast<Kind>(kindRaw)) : MaxPayload;
        switch (DecodeHeader(std::span<const uint8_t, FrameHeaderSize>(raw, FrameHeaderSize), Direction::Request, limit,
                             req)) {
        case HeaderCheck::Ok: break;
        // This and the oversized case hang up after replying, since the payload is left unread and
        // the next header is not reached.
        case HeaderCheck::BadVersion: return sendStatus(req, KESTREL_DEV_BAD_VERSION);
        case HeaderCheck::Oversized: return sendStatus(req, KESTREL_DEV_BAD_REQUEST);
        default: return;   // not our protocol
        }
        size_t frame = FrameHeaderSize + req.payload_size;
        if (frame <= rx.size()) {
            if (!fill(frame)) return;
            payload.assign(rx.begin() + FrameHeaderSize, rx.begin() + static_cast<std::ptrdiff_t>(frame));
        } else {
            // The frame exceeds the buffer, so everything buffered belongs to it and the rest goes
            // straight into payload. With 1000 of 100000 payload bytes buffered, RecvAll fetches
            // 99000. Setting frame to have then empties the buffer below.
            payload.assign(rx.begin() + FrameHeaderSize, rx.begin() + static_cast<std::ptrdiff_t>(have));
            size_t got = payload.size();
            payload.resize(req.payload_size);
            if (!RecvAll(fd, payload.data() + got, payload.size() - got, deadline)) return;
            frame = have;
        }
        // Moves pipelined bytes to the front; the ranges may overlap, hence memmove. With 300
        // bytes held and a frame of 100, 200 remain.
        std::memmove(rx.data(), rx.data() + frame, have - frame);
        have -= frame;
        // Answered after the payload was consumed, so the connection stays in step, and before
        // TakeFault, which indexes calls by kind.
        if (!IsKnownKind(req.kind)) {
            sendStatus(req, KESTREL_DEV_UNKNOWN_KIND);
            continue;
        }
        auto kind = static_cast<Kind>(req.kind);
        Fault fault{};
        uint16_t status = 0;
        bool faulted = TakeFault(kind, fault, status);
        Reply r;
        {
            std::lock_guard lock(m);
            // The lock makes requests from different clients take effect one at a time. A faulted
            // call still needs the result, because Drop and Malformed spoil its payload.
            r = kestrel::sim::HandleRequest(t, kind, payload, !faulted);
        }
        FrameHeader h{Version, Direction::Reply, req.kind, req.sequence, r.status,
                      static_cast<uint32_t>(r.payload.size())};
        if (!faulted) {
            // A reply with an error status carries no payload.
            if (r.status != 0) h.payload_size = 0, r.payload.clear();
            if (!send(h, r.payload, SIZE_MAX)) return;
            continue;
        }
        switch (fault) {
        case Fault::Status:
            h.status = status;
            h.payload_size = 0;
            if (!send(h, {}, SIZE_MAX)) return;
            continue;
        case Fault::Drop:
            // With a 100-byte payload the header and 50 bytes go out under a header that still
            // announces 100; with none, half the header does.
            send(h, r.payload, r.payload.empty() ? FrameHeaderSize / 2 : FrameHeaderSize + r.payload.size() / 2);
            return;
        case Fault::Stall: {
            uint8_t sink[256];
            // Discards input until the client hangs up, a receive times out or ReapClients shuts
            // the socket down.
            while (!stopping && ::recv(fd, sink, sizeof sink, 0) > 0) {}
            return;
        }
        case Fault::Malformed:
            // An empty payload cannot be shortened, so the sequence is changed to one that cannot
            // match. Otherwise header and payload both shrink by one byte, which keeps the framing
            // intact for the next request.
            if (r.payload.empty()) h.sequence ^= 0x5A5A5A5A;
            else h.payload_size = static_cast<uint32_t>(r.payload.size() - 1), r.payload.pop_back();
            if (!send(h, r.payload, SIZE_MAX)) return;
            continue;
        case Fault::Oversized:
            h.payload_size = 0x7FFFFFFF;
            send(h, {}, FrameHeaderSize);
            return;
        }
    }
}

// ---- discovery

bool KestrelSimulator::StartDiscovery(uint16_t udpPort, const std::string& number, const std::string& mac) {
    // Assigning a new thread over a joinable one would terminate the process.
    StopDiscovery();
    std::string addr = address();
    // Discovery also works before any Start, on loopback.
    if (addr.empty()) addr = "127.0.0.1";
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(udpPort);
    ::inet_pton(AF_INET, addr.c_str(), &sa.sin_addr);
    // A probe to a directed broadcast address reaches only sockets bound to no particular address;
    // a simulator on the LAN (in a test's own network namespace) binds so, one on loopback stays there.
    if (!IsLoopback(sa.sin_addr)) sa.sin_addr.s_addr = htonl(INADDR_ANY);
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    int one = 1;
    if (fd >= 0) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        std::lock_guard lock(d->netM);
        d->error = "cannot bind UDP " + addr + ":" + std::to_string(udpPort) + ": " + std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return false;
    }
    socklen_t len = sizeof sa;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    d->udpPort = ntohs(sa.sin_port);
    d->udpFd = fd;
    d->udpWake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    d->discoveryLine = number + " " + mac + " " + addr + "\n";
    // Started after the descriptors and the answer line are set, because UdpLoop reads them
    // without a lock.
    d->udpThread = std::thread([this] { d->UdpLoop(); });
    return true;
}

void KestrelSimulator::StopDiscovery() {
    if (!d->udpThread.joinable()) return;
    Wake(d->udpWake);
    // Joined before the closes, so the loop cannot poll a closed descriptor.
    d->udpThread.join();
    ::close(d->udpFd);
    ::close(d->udpWake);
    d->udpFd = d->udpWake = -1;
}

// A running total: neither StartDiscovery nor StopDiscovery resets it.
int KestrelSimulator::ProbesAnswered() const { return d->probes; }

uint16_t KestrelSimulator::DiscoveryPort() const { return d->udpPort; }

void KestrelSimulator::Impl::UdpLoop() {
    for (;;) {
        pollfd p[2] = {{udpWake, POLLIN, 0}, {udpFd, POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // A stop wins over a waiting probe. The eventfd is not drained, as StartDiscovery makes a
        // new one.
        if (p[0].revents & POLLIN) return;
        if (!(p[1].revents & POLLIN)) continue;
        char buf[512];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        ssize_t n = ::recvfrom(udpFd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
        // A failed receive returns -1 and is skipped here too, as is a datagram with even one
        // extra byte.
        if (n != static_cast<ssize_t>(ProbeSize) || std::memcmp(buf, Probe, ProbeSize) != 0) continue;
        // Unless it was started on the LAN on purpose, the simulator answers loopback senders only.
        if (!IsLoopback(from.sin_addr) && !allowLan) continue;
        // Counted before the answer is sent, so a client that has the answer already sees it in
        // ProbesAnswered.
        probes++;
        ::sendto(udpFd, discoveryLine.data(), discoveryLine.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
    }
}

/*
 * Builds a small network out of Linux network namespaces: a hub with a bridge, one namespace for
 * the program under test and one for each simulated register, joined to the bridge by veth pairs.
 * A namespace belongs to a thread, so InNamespace moves the calling thread in and back out, while
 * Ip leaves the thread where it is and moves a forked child instead. A socket stays in the
 * namespace it was created in, which is why simulators are started inside such a scope. Build has
 * to come before registers are added, and waiting for them comes last.
 */
#include "tests/discovery/TestNetwork.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

// Uses thread-self because /proc/self would give the main thread's namespace, which may differ
// from the caller's. The result is negative on failure.
int OpenOwnNamespace() {
    return ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
}

}  // namespace

// unshare moves the calling thread into the new namespace. The open descriptor keeps that
// namespace alive once the thread has gone back.
NetNamespace::NetNamespace() {
    const int previous = OpenOwnNamespace();
    if (previous < 0) return;
    if (::unshare(CLONE_NEWNET) == 0) {
        fd_ = OpenOwnNamespace();
        // Back first, so that a failure below never leaves the thread in the new namespace.
        if (::setns(previous, CLONE_NEWNET) != 0) std::abort();
    }
    ::close(previous);
    // A new namespace starts with its loopback interface down.
    if (fd_ >= 0 && !Ip({"link", "set", "lo", "up"})) {
        ::close(fd_);
        // Keeps the destructor from closing the descriptor a second time.
        fd_ = -1;
    }
}

NetNamespace::~NetNamespace() {
    if (fd_ >= 0) ::close(fd_);
}

// Names the descriptor through this process's id, because the path is opened by the ip program,
// where /proc/self would mean ip itself. It holds only as long as this object lives.
std::string NetNamespace::Path() const {
    return "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd_);
}

bool NetNamespace::Ip(const std::vector<std::string>& args) const {
    if (fd_ < 0) return false;
    // Everything is allocated before the fork: in a process with several threads, the child may
    // only make async-signal-safe calls. The pointers lead into `ip` and `copy`, which must
    // therefore outlive the exec.
    std::vector<char*> argv;
    std::string ip = "ip";
    argv.push_back(ip.data());
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        // The descriptor is close-on-exec, but still open here between fork and exec.
        if (::setns(fd_, CLONE_NEWNET) != 0) ::_exit(126);
        ::execvp("ip", argv.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    // A child ended by a signal counts as failed too, as do 126 (namespace not entered) and 127
    // (ip not started).
    const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!ok) {
        std::string line = "ip";
        for (const auto& a : args) line += " " + a;
        ADD_FAILURE() << "failed: " << line;
    }
    return ok;
}

// On failure the thread stays where it was, so callers have to check entered() before they rely on
// the namespace.
InNamespace::InNamespace(const NetNamespace& ns) {
    previous_ = OpenOwnNamespace();
    entered_ = previous_ >= 0 && ns.valid() && ::setns(ns.fd(), CLONE_NEWNET) == 0;
}

InNamespace::~InNamespace() {
    // Going on in the wrong namespace would falsify whatever the thread does next, so the process
    // ends.
    if (entered_ && ::setns(previous_, CLONE_NEWNET) != 0) std::abort();
    if (previous_ >= 0) ::close(previous_);
}

// Empty means that there is loopback alone. A list that cannot be read gives a text instead, so it
// is not mistaken for that.
std::string FirstNonLoopbackInterface() {
    ifaddrs* all = nullptr;
    if (::getifaddrs(&all) != 0) return "(the interface list cannot be read)";
    std::string found;
    for (ifaddrs* i = all; i && found.empty(); i = i->ifa_next)
        if (!(i->ifa_flags & IFF_LOOPBACK)) found = i->ifa_name ? i->ifa_name : "?";
    ::freeifaddrs(all);
    return found;
}

// Linux allows 15 characters for an interface name, so tags must be short: "h3n" in process
// 1234567 gives kxh3n1234567, which is 12.
std::string TestNetwork::Name(const std::string& tag) const {
    return "kx" + tag + std::to_string(::getpid());
}

// The chain stops at the first command that fails. The veth peer is created directly in the
// program's namespace, and "brd +" derives the broadcast address from the prefix.
bool TestNetwork::Build() {
    EXPECT_TRUE(hub_.valid() && program_.valid()) << "network namespaces cannot be created: " << std::strerror(errno);
    if (!hub_.valid() || !program_.valid()) return false;
    const std::string bridge = Name("b"), hubPort = Name("hp"), port = Name("p");
    return hub_.Ip({"link", "add", bridge, "type", "bridge"}) && hub_.Ip({"link", "set", bridge, "up"}) &&
           hub_.Ip({"link", "add", hubPort, "type", "veth", "peer", "name", port, "netns", program_.Path()}) &&
           hub_.Ip({"link", "set", hubPort, "master", bridge, "up"}) &&
           program_.Ip({"addr", "add", std::string(ProgramAddress) + "/24", "brd", "+", "dev", port}) &&
           program_.Ip({"link", "set", port, "up"});
}

// Index 3 gets 10.77.0.13. The returned pointer stays owned by sims_; on failure it is null and
// nothing is stored.
KestrelSimulator* TestNetwork::AddRegister(int index) {
    auto ns = std::make_unique<NetNamespace>();
    // The closing "n" parts the index from the process id: without it, index 1 in process 23 and
    // index 12 in process 3 would give the same name.
    const std::string hubPort = Name("h" + std::to_string(index) + "n"), port = Name("r" + std::to_string(index) + "n");
    const std::string address = "10.77.0." + std::to_string(10 + index);
    const bool ok = ns->valid() &&
                    hub_.Ip({"link", "add", hubPort, "type", "veth", "peer", "name", port, "netns", ns->Path()}) &&
                    hub_.Ip({"link", "set", hubPort, "master", Name("b"), "up"}) &&
                    ns->Ip({"addr", "add", address + "/24", "brd", "+", "dev", port}) && ns->Ip({"link", "set", port, "up"});
    if (!ok) return nullptr;
    auto sim = std::make_unique<KestrelSimulator>();
    {
        InNamespace inside(*ns);
        EXPECT_TRUE(inside.entered());
        if (!inside.entered() || !sim->Start(address, 0, true)) {
            ADD_FAILURE() << "simulator at " << address << ": " << sim->error();
            return nullptr;
        }
    }
    registers_[index] = std::move(ns);
    return (sims_[index] = std::move(sim)).get();
}

KestrelSimulator* TestNetwork::StartRegister(int index, const std::string& number, const std::string& mac) {
    KestrelSimulator* sim = AddRegister(index);
    if (!sim) return nullptr;
    // AddRegister has stored the namespace under this index, so at() finds it.
    InNamespace inside(*registers_.at(index));
    if (!sim->StartDiscovery(8090, number, mac)) {
        ADD_FAILURE() << sim->error();
        return nullptr;
    }
    return sim;
}

// Tries a TCP connection from the program's side to each register until it succeeds. The 10
// seconds are shared by all registers and looked at only after a failed attempt; without registers
// the result is true at once.
bool TestNetwork::WaitUntilRegistersReachable() {
    InNamespace inside(program_);
    if (!inside.entered()) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (const auto& [index, sim] : sims_) {
        for (;;) {
            sockaddr_in sa{};
            sa.sin_family = AF_INET;
            sa.sin_port = htons(sim->port());
            ::inet_pton(AF_INET, sim->address().c_str(), &sa.sin_addr);
            // Each attempt takes a new socket, since the state of a socket after a failed connect
            // is unspecified.
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const bool connected = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
            if (fd >= 0) ::close(fd);
            if (connected) break;
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    return true;
}

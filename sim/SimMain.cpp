// kestrel-sim: a simulated register for demos and manual tests.
//   kestrel-sim [--address A] [--port P] [--discovery-port U] [--number N] [--mac M] [--allow-lan]
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sim/KestrelSimulator.h"

namespace {

// Exit status 2 marks a bad command line, while a failure to listen exits with 1.
int Usage() {
    std::fprintf(stderr,
                 "usage: kestrel-sim [--address A] [--port P] [--discovery-port U] [--number N] [--mac M] [--allow-lan]\n"
                 "  --address A         IPv4 address to listen on (default 127.0.0.1)\n"
                 "  --port P            TCP port (default 8080; 0 picks a free one)\n"
                 "  --discovery-port U  also answer the LAN discovery probe on UDP port U\n"
                 "  --number N          the register number that the probe's answer names (default 12345)\n"
                 "  --mac M             the MAC address that the probe's answer names (default 00:11:22:33:44:55)\n"
                 "  --allow-lan         permit an address other than loopback\n");
    return 2;
}

// The whole text must be a number from 0 to 65535: "8080" passes, "80x", "" and "65536" fail.
// `out` is written even on failure.
bool ParsePort(const char* text, long& out) {
    char* end = nullptr;
    out = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && out >= 0 && out <= 65535;
}

}  // namespace

int main(int argc, char** argv) {
    std::string address = "127.0.0.1";
    // Held as long so that ParsePort can range-check before the casts to uint16_t. A discovery of
    // -1 means that no probe is answered.
    long port = 8080, discovery = -1;
    bool allowLan = false;
    std::string number = "12345", mac = "00:11:22:33:44:55";
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // An option given last without its value matches no branch below and ends in the usage
        // text.
        bool hasValue = i + 1 < argc;
        if (a == "--address" && hasValue) address = argv[++i];
        else if (a == "--port" && hasValue) {
            if (!ParsePort(argv[++i], port)) return Usage();
        } else if (a == "--discovery-port" && hasValue) {
            // Port 0 is refused here, unlike for --port: the startup line names just the TCP port.
            if (!ParsePort(argv[++i], discovery) || discovery == 0) return Usage();
        } else if (a == "--number" && hasValue) number = argv[++i];
        else if (a == "--mac" && hasValue) mac = argv[++i];
        else if (a == "--allow-lan") allowLan = true;
        else return Usage();
    }

    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Blocked before any thread starts, so that only the wait below receives them.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    KestrelSimulator sim;
    if (!sim.Start(address, static_cast<uint16_t>(port), allowLan)) {
        std::fprintf(stderr, "kestrel-sim: %s\n", sim.error().c_str());
        return 1;
    }
    if (discovery > 0 && !sim.StartDiscovery(static_cast<uint16_t>(discovery), number, mac)) {
        std::fprintf(stderr, "kestrel-sim: %s\n", sim.error().c_str());
        return 1;
    }
    std::printf("kestrel-sim listening on %s:%u\n", sim.address().c_str(), sim.port());
    // Output to a pipe or file is buffered, so without the flush a waiting script would not see
    // the line until exit.
    std::fflush(stdout);
    int sig = 0;
    // Sleeps until SIGINT or SIGTERM is pending and consumes it, so the shutdown below runs as
    // ordinary code and not in a signal handler.
    sigwait(&stopSignals, &sig);
    sim.StopDiscovery();
    sim.Stop();
    return 0;
}

#pragma once
// A register simulator: the register's side of the device protocol on a TCP listener, with the
// register's tables in memory. Tests start it in-process on 127.0.0.1 and an ephemeral port; the
// kestrel-sim program runs it for demos. Every member is thread-safe.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/kestrel/KestrelRecords.h"
#include "platform/kestrel/KestrelWire.h"
#include "platform/kestrel/libqvkestrel2.h"

// The key log keeps this many of the latest keys, so a client that sends keys without end costs
// the simulator a bounded amount of memory.
inline constexpr size_t KeyLogLimit = 4096;

// The register's tables. Values are stored exactly as they were written, odd ones included
// (numbers beyond the slot count, duplicates, long texts, CR LF inside texts).
struct KestrelSimTables {
    std::vector<kestrel::wire::Goods> goods;                    // KestrelGoodsSlots slots; number 0 or -1 = empty
    std::array<kestrel::wire::Dept, KestrelDeptSlots> depts;
    std::array<kestrel::wire::Tax, KestrelTaxSlots> taxes;
    std::array<kestrel::wire::User, KestrelUserSlots> users;
    std::map<uint8_t, std::string> passwords;                   // by cashier number; never logged
    _KestrelUserCfg usercfg{};
    _KestrelLimits limits{};
    kestrel::wire::OrgInfo org;
    std::string header;                                         // receipt header, lines separated by "\n"
    std::string footer;
    kestrel::wire::Ofd ofd;
    _KestrelNetwork network{};
    std::array<_KestrelSummary, KestrelSummarySlots> summaries{};
    std::vector<uint8_t> operlog;                               // raw KestrelOperRecordSize-byte records
    std::vector<uint16_t> keys;                                 // key codes received, in order: the last KeyLogLimit

    // Plausible contents of a register fresh from the factory with a few shifts of trading.
    static KestrelSimTables Factory();
    // Goods slots all empty (number 0, no texts).
    void EraseGoods();
};

class KestrelSimulator {
public:
    using Kind = kestrel::wire::Kind;

    // What the simulator does to the n-th call of a kind instead of answering it normally.
    enum class Fault {
        Status,     // reply with the given register status, nothing changed
        Drop,       // send the reply header and part of the payload, then close the connection
        Stall,      // answer nothing; keep the connection until the client gives up
        Malformed,  // reply whose payload breaks the kind's layout by one byte
        Oversized,  // reply header announcing a payload beyond every limit
    };

    KestrelSimulator();                                  // factory tables, not listening
    explicit KestrelSimulator(KestrelSimTables tables);
    ~KestrelSimulator();                                 // stops
    KestrelSimulator(const KestrelSimulator&) = delete;
    KestrelSimulator& operator=(const KestrelSimulator&) = delete;

    // Listens on address:port (port 0 = ephemeral). Refuses any address but a loopback one unless
    // allowNonLoopback. False with error() set when it cannot listen.
    bool Start(const std::string& address = "127.0.0.1", uint16_t port = 0, bool allowNonLoopback = false);
    void Stop();
    bool running() const;
    uint16_t port() const;
    std::string address() const;
    std::string error() const;

    // Tables: a copy, or a change made under the simulator's lock.
    KestrelSimTables Tables() const;
    void Update(const std::function<void(KestrelSimTables&)>& change);

    // Calls answered or faulted per kind since start or the last ResetCalls.
    int Calls(Kind kind) const;
    void ResetCalls();

    // The nth call of `kind` from now on (1 = the next one) meets `fault`; each fault fires once.
    void InjectFault(Kind kind, int nth, Fault fault, uint16_t status = KESTREL_DEV_BUSY);
    void ClearFaults();
    // While on, connection attempts are refused (nothing listens on the port, which stays reserved).
    void SetRefuseConnections(bool refuse);

    // Connections accepted and not yet ended: the register ends one when the client hangs up, when
    // it drops it on a fault, or after it stayed silent too long.
    int LiveConnections() const;
    // How long a connection may take to deliver a whole request, counted from the moment the
    // register waits for it; a client that trickles its bytes slower is dropped all the same. 30 s
    // unless set (tests shorten it); it applies to requests awaited from then on.
    void SetIdleLimit(std::chrono::milliseconds limit);
    // Waits until at most `atMost` connections are live; false when `timeout` passes first.
    bool WaitForLiveConnections(int atMost, std::chrono::milliseconds timeout) const;

    // Answers the LAN discovery probe on UDP udpPort of the listen address with one line
    // "<number> <mac> <listen address>\n" (udpPort 0 = a free port, see DiscoveryPort). False with
    // error() set when the port cannot be bound.
    bool StartDiscovery(uint16_t udpPort, const std::string& number = "12345",
                        const std::string& mac = "00:11:22:33:44:55");
    void StopDiscovery();
    int ProbesAnswered() const;
    uint16_t DiscoveryPort() const;   // the UDP port bound by the last StartDiscovery

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

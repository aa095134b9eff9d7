#pragma once
// Shared pieces of the device library's tests: short time-outs, a simulator on loopback and an
// open connection to it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/kestrel/KestrelTimeouts.h"
#include "platform/kestrel/libqvkestrel2.h"
#include "sim/KestrelSimulator.h"

// Fault tests wait for time-outs; these keep them short.
class ShortTimeouts {
public:
    explicit ShortTimeouts(std::chrono::milliseconds connect = std::chrono::milliseconds(1000),
                           std::chrono::milliseconds exchange = std::chrono::milliseconds(400))
        : saved_(kestrel::CurrentTimeouts()) {
        kestrel::SetTimeoutsForTesting({connect, exchange});
    }
    ~ShortTimeouts() { kestrel::SetTimeoutsForTesting(saved_); }
    ShortTimeouts(const ShortTimeouts&) = delete;
    ShortTimeouts& operator=(const ShortTimeouts&) = delete;

private:
    kestrel::Timeouts saved_;
};

// An open connection, closed exactly once when it goes out of scope.
class Conn {
public:
    Conn(const std::string& address, uint16_t port) : h_(_qv_kestrel_open(address.c_str(), port)) {}
    ~Conn() { _qv_kestrel_close(h_); }
    Conn(const Conn&) = delete;
    Conn& operator=(const Conn&) = delete;
    qv_kestrel_handle h() const { return h_; }
    int error() const { return _qv_kestrel_getlasterror(h_); }

private:
    qv_kestrel_handle h_;
};

class SimFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sim.Start()) << sim.error(); }
    void TearDown() override { sim.Stop(); }
    Conn Open() { return Conn("127.0.0.1", sim.port()); }

    ShortTimeouts timeouts;
    KestrelSimulator sim;
};

#pragma once
// Small networks that a test builds from network namespaces of its own, so that discovery
// broadcasts never reach an interface of the machine. Every namespace lives only as long as the
// test process holds it; nothing is named in the file system, so nothing outlives a crashed test.
//
//   hub namespace:      bridge kxb<pid>, one port per other namespace
//   program namespace:  kxp<pid> 10.77.0.1/24 (the discovering side; the test thread enters it)
//   register i:         kxr<i>n<pid> 10.77.0.(10 + i)/24
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sim/KestrelSimulator.h"

// A fresh network namespace with loopback up, held by a file descriptor.
class NetNamespace {
public:
    NetNamespace();
    ~NetNamespace();
    NetNamespace(const NetNamespace&) = delete;
    NetNamespace& operator=(const NetNamespace&) = delete;

    bool valid() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // A path that names the namespace to ip(8) ("netns <path>").
    std::string Path() const;
    // Runs ip(8) with `args` inside the namespace; true when it exits with 0.
    bool Ip(const std::vector<std::string>& args) const;

private:
    int fd_ = -1;
};

// The calling thread works inside `ns` while the guard lives: sockets it creates belong there.
class InNamespace {
public:
    explicit InNamespace(const NetNamespace& ns);
    ~InNamespace();
    InNamespace(const InNamespace&) = delete;
    InNamespace& operator=(const InNamespace&) = delete;
    bool entered() const { return entered_; }

private:
    int previous_ = -1;
    bool entered_ = false;
};

// Empty when the calling thread's namespace holds loopback interfaces only (the private namespace
// that ./test runs the suite in), else the name of the first other interface.
std::string FirstNonLoopbackInterface();

// The skip that every test building a network starts with: it never runs beside real interfaces.
#define SKIP_UNLESS_PRIVATE_NETWORK()                                                                  \
    do {                                                                                               \
        const std::string found_ = FirstNonLoopbackInterface();                                        \
        if (!found_.empty())                                                                           \
            GTEST_SKIP() << "not inside a private network namespace (interface " << found_             \
                         << " exists); run the suite through ./test";                                  \
    } while (0)

// A test that works inside a fresh namespace of its own with loopback up (port 8090 is free there).
class InPrivateNamespace : public testing::Test {
protected:
    void SetUp() override {
        SKIP_UNLESS_PRIVATE_NETWORK();
        ASSERT_TRUE(ns_.valid());
        inside_ = std::make_unique<InNamespace>(ns_);
        ASSERT_TRUE(inside_->entered());
    }
    NetNamespace ns_;
    std::unique_ptr<InNamespace> inside_;
};

// The bridge with the program namespace on it; registers are added one by one.
class TestNetwork {
public:
    static constexpr const char* ProgramAddress = "10.77.0.1";

    // False (with a failed expectation) when a step of the set-up fails.
    bool Build();
    const NetNamespace& Hub() const { return hub_; }
    const NetNamespace& Program() const { return program_; }

    // A namespace on the bridge at 10.77.0.(10 + index)/24 with a simulator listening there on TCP
    // (discovery off); returns it, or null when a step fails.
    KestrelSimulator* AddRegister(int index);
    const NetNamespace& Register(int index) const { return *registers_.at(index); }
    // AddRegister, and the simulator answers the probe on UDP 8090 with `number` and `mac`.
    KestrelSimulator* StartRegister(int index, const std::string& number, const std::string& mac);

    // True once every register's TCP listener answers from the program namespace.
    bool WaitUntilRegistersReachable();

private:
    std::string Name(const std::string& tag) const;
    NetNamespace hub_;
    NetNamespace program_;
    std::map<int, std::unique_ptr<NetNamespace>> registers_;
    std::map<int, std::unique_ptr<KestrelSimulator>> sims_;
};

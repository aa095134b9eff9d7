#pragma once
// Time-outs of the device library. The defaults suit a register on the LAN; tests shorten them so
// that fault cases end quickly.
#include <chrono>

namespace kestrel {

struct Timeouts {
    std::chrono::milliseconds connect{3000};   // TCP connect and the greeting that follows it
    std::chrono::milliseconds exchange{5000};  // one request: sending it and receiving the whole reply
};

Timeouts CurrentTimeouts();
// Test-only hook; affects connections opened and calls made afterwards.
void SetTimeoutsForTesting(const Timeouts& t);

}  // namespace kestrel

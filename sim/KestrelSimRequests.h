#pragma once
// The register's side of one request: decode it, apply it to the tables, encode the reply.
#include <cstdint>
#include <span>
#include <vector>

#include "platform/kestrel/KestrelWire.h"
#include "sim/KestrelSimulator.h"

namespace kestrel::sim {

struct Reply {
    uint16_t status = 0;            // 0 or the register's KestrelDeviceStatus
    std::vector<uint8_t> payload;   // empty unless status is 0
};

// A request whose payload breaks its kind's layout changes nothing and is refused with
// KESTREL_DEV_BAD_REQUEST. With `apply` false nothing changes either (a faulted call).
Reply HandleRequest(KestrelSimTables& tables, kestrel::wire::Kind kind, std::span<const uint8_t> payload, bool apply);

}  // namespace kestrel::sim

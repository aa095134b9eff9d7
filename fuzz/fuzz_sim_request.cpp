// The simulator's request decoding: a frame header and payload as a client might send them.
// Input: the 20-byte header, then the payload.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/kestrel/KestrelWire.h"
#include "sim/KestrelSimRequests.h"

using namespace kestrel::wire;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static KestrelSimTables tables = KestrelSimTables::Factory();
    if (size < FrameHeaderSize) return 0;
    uint16_t kindRaw = static_cast<uint16_t>(data[6] | (data[7] << 8));
    uint32_t limit = IsKnownKind(kindRaw) ? RequestPayloadLimit(static_cast<Kind>(kindRaw)) : MaxPayload;
    FrameHeader h;
    if (DecodeHeader(std::span<const uint8_t, FrameHeaderSize>(data, FrameHeaderSize), Direction::Request, limit, h) !=
        HeaderCheck::Ok)
        return 0;
    if (!IsKnownKind(h.kind)) return 0;
    std::span<const uint8_t> payload(data + FrameHeaderSize, size - FrameHeaderSize);
    if (payload.size() > h.payload_size) payload = payload.first(h.payload_size);
    auto reply = kestrel::sim::HandleRequest(tables, static_cast<Kind>(h.kind), payload, true);
    if (reply.payload.size() > MaxPayload) __builtin_trap();
    // Keys accumulate with every key request; keep the fuzzer's memory flat.
    if (tables.keys.size() > 4096) tables.keys.clear();
    return 0;
}

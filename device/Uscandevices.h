#pragma once
// LAN discovery: a UDP probe to the directed broadcast address of every suitable interface, and
// the reply lines of the registers that answer, one item per register.
//   qv_udp_handle h = StartScan();          // 0: no discovery (the port cannot be bound)
//   ... wait (CurrentScanTiming().wait) ...
//   FinishScan(h, items);                   // reads the replies once and closes the endpoint
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/qvip/libqvip.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

inline constexpr uint16_t ScanPort = 8090;               // local and destination UDP port
inline constexpr char ScanProbe[] = "Are You Kestrel POS?\n";
inline constexpr int ScanProbeSize = sizeof ScanProbe - 1;   // 21 bytes, no NUL
inline constexpr size_t ScanReplyBufferSize = 32768;

// One register found: the three fields of its reply line.
class DeviceInfo {
public:
    String Number;
    String MacAddress;
    String Address;   // dotted IPv4 text
};

// The list that receives the registers found; it owns each item's DeviceInfo.
class DeviceItems {
public:
    virtual ~DeviceItems() = default;
    // Removes every item and releases its DeviceInfo.
    virtual void Clear() = 0;
    virtual void AddObject(const String& text, std::unique_ptr<DeviceInfo> info) = 0;
};

// The wait between the probes and the reading of the replies, and its progress step, in ms.
struct ScanTiming {
    int wait = 5000;
    int step = 200;
};
ScanTiming CurrentScanTiming();
// Test-only hook; affects discoveries started afterwards.
void SetScanTimingForTesting(const ScanTiming& timing);

qv_udp_handle StartScan();
void FinishScan(qv_udp_handle handle, DeviceItems& items);

// The directed broadcast address of every interface that is up, broadcast-capable and not loopback,
// in the order of the interface list: 0, or -1 (no socket) / -2 (no interface list).
int GetBroadcastAddresses(TStringList& list);
// One probe to port ScanPort of each address; the number of addresses.
int SendProbes(qv_udp_handle handle, const TStringList& list);
// Reads the replies once, closes the endpoint, and adds one item per matching line.
void ParseReplies(qv_udp_handle handle, DeviceItems& items);
// The line splitting and matching of ParseReplies over bytes already received.
void ParseReplyText(std::string_view data, DeviceItems& items);

#pragma once
// The register's device library: one short TCP connection per exchange.
//   h = _qv_kestrel_open(address, port); if (_qv_kestrel_getlasterror(h) == 0) { ...calls... }
//   _qv_kestrel_close(h);   // always, also after a failed open
// Every call returns 0 on success, else one of the KESTREL_E_* codes below. A call that fails on the
// connection itself (time-out, loss, malformed reply) closes it; later calls on the handle return
// KESTREL_E_NOT_CONNECTED. A refusal by the register (KESTREL_E_DEVICE + its code) leaves it standing.
//
// Texts: a read writes NUL-terminated cp1251 text into each caller buffer (KestrelTextBufferSize bytes,
// KestrelReceiptTextSize for header and footer); a longer text arrives cut. A null text pointer is
// skipped by a read and sent as the empty text by a write. A read fills every slot, a write sends every
// slot; the library keeps and frees nothing that it is given. Calls on one handle must not overlap;
// different handles may be used from different threads.
#include <cstdint>

#include "platform/kestrel/KestrelRecords.h"

extern "C" {

typedef uint32_t qv_kestrel_handle;   // 0 is never a valid handle

inline constexpr int KESTREL_OK = 0;
inline constexpr int KESTREL_E_REFUSED = 1;          // nothing accepts connections at the address and port
inline constexpr int KESTREL_E_UNREACHABLE = 2;      // no route to the address
inline constexpr int KESTREL_E_TIMEOUT = 3;          // connect, send or reply took longer than the time-out
inline constexpr int KESTREL_E_CONNECTION_LOST = 4;  // the register closed or reset the connection during an exchange
inline constexpr int KESTREL_E_MALFORMED = 5;        // a reply that breaks the framing or its kind's layout
inline constexpr int KESTREL_E_OVERSIZED = 6;        // a reply announced longer than its kind allows; nothing was read
inline constexpr int KESTREL_E_BAD_HANDLE = 7;       // unknown or already closed handle
inline constexpr int KESTREL_E_BAD_ARGUMENT = 8;     // null record pointer, count beyond KestrelGoodsSlots ...
inline constexpr int KESTREL_E_VERSION = 9;          // the register speaks another protocol version
inline constexpr int KESTREL_E_BAD_ADDRESS = 10;     // the address is not dotted IPv4 text
inline constexpr int KESTREL_E_SYSTEM = 11;          // the system refused a socket or memory
inline constexpr int KESTREL_E_NOT_CONNECTED = 12;   // the handle's connection failed earlier

// The register refused the request: KESTREL_E_DEVICE + the register's own status code (1..65535).
inline constexpr int KESTREL_E_DEVICE = 1000;

// The register's own status codes (added to KESTREL_E_DEVICE by the library).
inline constexpr int KESTREL_DEV_UNKNOWN_KIND = 1;    // the register does not know the request
inline constexpr int KESTREL_DEV_BAD_REQUEST = 2;     // the request's payload breaks its layout
inline constexpr int KESTREL_DEV_OUT_OF_RANGE = 3;    // goods slots or operation-log bytes beyond the register's table
inline constexpr int KESTREL_DEV_BUSY = 4;            // the register is in a mode that does not allow the request
inline constexpr int KESTREL_DEV_BAD_VERSION = 5;     // the request's protocol version is not spoken

qv_kestrel_handle _qv_kestrel_open(const char* address, uint16_t port);
int _qv_kestrel_getlasterror(qv_kestrel_handle handle);
int _qv_kestrel_close(qv_kestrel_handle handle);

int _qv_kestrel_read_depts(qv_kestrel_handle handle, _KestrelDept* items);          // KestrelDeptSlots
int _qv_kestrel_write_depts(qv_kestrel_handle handle, const _KestrelDept* items);
int _qv_kestrel_read_taxes(qv_kestrel_handle handle, _KestrelTax* items);           // KestrelTaxSlots
int _qv_kestrel_write_taxes(qv_kestrel_handle handle, const _KestrelTax* items);
int _qv_kestrel_read_users(qv_kestrel_handle handle, _KestrelUser* items);          // KestrelUserSlots
int _qv_kestrel_write_users(qv_kestrel_handle handle, const _KestrelUser* items);
int _qv_kestrel_read_ofd(qv_kestrel_handle handle, _KestrelOFD* record);
int _qv_kestrel_write_ofd(qv_kestrel_handle handle, const _KestrelOFD* record);
int _qv_kestrel_read_usercfg(qv_kestrel_handle handle, _KestrelUserCfg* record);
int _qv_kestrel_write_usercfg(qv_kestrel_handle handle, const _KestrelUserCfg* record);
int _qv_kestrel_read_limits(qv_kestrel_handle handle, _KestrelLimits* record);
int _qv_kestrel_write_limits(qv_kestrel_handle handle, const _KestrelLimits* record);
int _qv_kestrel_read_orginfo(qv_kestrel_handle handle, _KestrelOrgInfo* record);
int _qv_kestrel_write_orginfo(qv_kestrel_handle handle, const _KestrelOrgInfo* record);
// Header and footer: one KestrelReceiptTextSize-byte buffer each.
int _qv_kestrel_read_header(qv_kestrel_handle handle, char* buffer);
int _qv_kestrel_write_header(qv_kestrel_handle handle, const char* buffer);
int _qv_kestrel_read_footer(qv_kestrel_handle handle, char* buffer);
int _qv_kestrel_write_footer(qv_kestrel_handle handle, const char* buffer);
int _qv_kestrel_read_network(qv_kestrel_handle handle, _KestrelNetwork* record);
int _qv_kestrel_write_network(qv_kestrel_handle handle, const _KestrelNetwork* record);

// Goods: slots first .. first + count - 1 of the register's KestrelGoodsSlots; count at most
// KestrelGoodsSlots. The register refuses a range that runs past its table (KESTREL_DEV_OUT_OF_RANGE)
// and then nothing is read or written. Empty slots read back with number 0 or -1.
int _qv_kestrel_erase_goods(qv_kestrel_handle handle);
int _qv_kestrel_read_goods(qv_kestrel_handle handle, _KestrelGoodsItem* items, uint16_t first, uint16_t count);
int _qv_kestrel_write_goods(qv_kestrel_handle handle, const _KestrelGoodsItem* items, uint16_t first, uint16_t count);

int _qv_kestrel_send_key(qv_kestrel_handle handle, uint16_t key);

// The block of KestrelSummarySlots shift summaries, KestrelSummaryBlockSize bytes in _KestrelSummary layout.
int _qv_kestrel_read_summary(qv_kestrel_handle handle, void* block);
// `length` bytes of the operation log from byte `offset`: raw KestrelOperRecordSize-byte records.
// The register refuses a range that runs past the end of its log. The buffer is written only when the
// whole range has arrived: a failure leaves it as it was.
int _qv_kestrel_read_operlog(qv_kestrel_handle handle, void* buffer, uint32_t offset, uint32_t length);

// Decode one raw KestrelOperRecordSize-byte log record; 0, or KESTREL_E_BAD_ARGUMENT for a null pointer.
int _qv_kestrel_unpack_oper_header(_KestrelOperHeader* dest, const void* record);
int _qv_kestrel_unpack_oper_item(_KestrelOperItem* dest, const void* record);
int _qv_kestrel_unpack_oper_name(_KestrelOperName* dest, const void* record);   // text: KestrelTextBufferSize bytes

// A cashier's new password (cp1251, NUL-terminated, at most KestrelTextBufferSize - 1 bytes).
int _qv_kestrel_write_password(qv_kestrel_handle handle, uint8_t cashier_number, const char* password);

}

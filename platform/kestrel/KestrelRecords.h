#pragma once
// The register's records as the device library takes and fills them.
// Records with text fields hold native pointers to caller buffers, so they are larger on a 64-bit
// build than the register's 32-bit tables say: size arithmetic always uses sizeof.
// Records without pointers keep the register's exact layout (little-endian, padding as shown).
#include <cstddef>
#include <cstdint>

#include "platform/kestrel/KestrelGoods.h"

// Every text buffer of a record is this large and holds NUL-terminated cp1251 text.
inline constexpr int KestrelTextBufferSize = 2048;
// The receipt header and footer travel in buffers of this size, lines separated by "\n".
inline constexpr int KestrelReceiptTextSize = 256;

inline constexpr int KestrelDeptSlots = 16;
inline constexpr int KestrelTaxSlots = 5;
inline constexpr int KestrelUserSlots = 16;
inline constexpr int KestrelSummarySlots = 64;
inline constexpr int KestrelSummarySize = 136;
inline constexpr int KestrelSummaryBlockSize = KestrelSummarySlots * KestrelSummarySize;   // 8704
// One record of the raw operation log: a document header, a document line or a goods name.
inline constexpr int KestrelOperRecordSize = 32;

// Record types of the operation log (the `type` byte that starts every raw record).
inline constexpr uint8_t KestrelOperShiftOpen = 1;
inline constexpr uint8_t KestrelOperShiftClose = 2;
inline constexpr uint8_t KestrelOperSale = 3;
inline constexpr uint8_t KestrelOperReturn = 4;
inline constexpr uint8_t KestrelOperDeposit = 5;
inline constexpr uint8_t KestrelOperWithdraw = 6;
inline constexpr uint8_t KestrelOperGoodsLine = 7;
inline constexpr uint8_t KestrelOperStornoLine = 8;
inline constexpr uint8_t KestrelOperCorrSale = 13;
inline constexpr uint8_t KestrelOperCorrReturn = 14;
inline constexpr uint8_t KestrelOperGoodsName = 16;

extern "C" {

// Department; the register holds KestrelDeptSlots, array position = slot.
struct _KestrelDept {
    uint8_t number;   // 1..16; 0 marks an empty slot
    char* name;       // KestrelTextBufferSize bytes
    uint8_t tax;      // 1-based tax number; 0 = none
    uint8_t attr;     // carried unchanged from a read into the following write
};

// Tax; the register holds KestrelTaxSlots, array position = slot.
struct _KestrelTax {
    uint8_t number;     // 1..5; 0 marks an empty slot
    char* name;         // KestrelTextBufferSize bytes
    uint16_t rate;      // hundredths of a percent: 1800 = 18 %
    uint8_t inclusive;  // 1 = included in the price
};

// Cashier; the register holds KestrelUserSlots, array position = slot.
struct _KestrelUser {
    uint8_t number;   // 1..16; 0 marks an empty slot
    uint8_t attr;     // carried unchanged
    char* barcode;    // KestrelTextBufferSize bytes
    uint8_t flags;    // KestrelUserActive, KestrelUserHidden
    char* name;       // KestrelTextBufferSize bytes
    uint32_t extra;   // carried unchanged
};
inline constexpr uint8_t KestrelUserActive = 4;
inline constexpr uint8_t KestrelUserHidden = 8;

// Connection to the fiscal data operator.
struct _KestrelOFD {
    char* address;        // KestrelTextBufferSize bytes: host name or IPv4 address
    uint16_t port;
    uint16_t conn_timer;  // seconds
    uint16_t poll_timer;  // seconds
    char* site;           // KestrelTextBufferSize bytes
    char* inn;            // KestrelTextBufferSize bytes
};

// Cashier configuration.
struct _KestrelUserCfg {
    uint8_t autostart;  // number of the auto-start cashier; 0 = none
    uint8_t reserved;   // written as 0
};
static_assert(sizeof(_KestrelUserCfg) == 2);

// Sales limits; money and quantities in 1/10000.
struct _KestrelLimits {
    uint8_t max_depts;
    uint8_t default_dept;   // 1-based position among the listed departments; 0 = none
    uint8_t reserved0[6];
    uint64_t max_price;
    uint64_t max_deposit;
    uint64_t max_quantity;
    uint32_t flags;         // KestrelLimitAutoIncass, KestrelLimitEditPrice
    uint8_t reserved1[4];
};
inline constexpr uint32_t KestrelLimitAutoIncass = 1;
inline constexpr uint32_t KestrelLimitEditPrice = 2;
static_assert(sizeof(_KestrelLimits) == 40);
static_assert(offsetof(_KestrelLimits, default_dept) == 1);
static_assert(offsetof(_KestrelLimits, max_price) == 8);
static_assert(offsetof(_KestrelLimits, max_deposit) == 16);
static_assert(offsetof(_KestrelLimits, max_quantity) == 24);
static_assert(offsetof(_KestrelLimits, flags) == 32);

// Organisation data printed on receipts; name and address lines separated by "\n".
struct _KestrelOrgInfo {
    char* inn;      // KestrelTextBufferSize bytes
    char* name;     // KestrelTextBufferSize bytes
    char* address;  // KestrelTextBufferSize bytes
};

// The register's own LAN settings. Each value in network byte order: the first number of the
// dotted form is the field's first byte in memory (as inet_addr gives it).
struct _KestrelNetwork {
    uint32_t address;
    uint32_t mask;
    uint32_t gateway;
    uint32_t dns;
};
static_assert(sizeof(_KestrelNetwork) == 16);
static_assert(offsetof(_KestrelNetwork, dns) == 12);

// One shift summary; the register returns a block of KestrelSummarySlots of them.
// Dates: year - 2000, month, day, hour, minute. Money in 1/10000.
struct _KestrelSummary {
    uint32_t shift_id;       // 0 or 0xFFFFFFFF marks an empty slot
    uint8_t start_date[5];
    uint8_t close_date[5];
    uint8_t reserved0[2];
    uint32_t log_start;      // byte offset of the shift's first record in the operation log
    uint32_t log_end;        // byte offset just past its last record
    uint64_t paid_cash;
    uint64_t paid_credit;
    uint64_t ret_cash;
    uint64_t ret_credit;
    uint16_t n_ret;
    uint8_t reserved1[2];
    uint16_t n_sales;
    uint8_t reserved2[2];
    uint32_t s_sales;
    uint16_t n_disc;
    uint8_t reserved3[2];
    uint32_t s_disc;
    uint16_t n_extra;
    uint8_t reserved4[2];
    uint32_t s_extra;
    uint16_t n_storno;
    uint8_t reserved5[2];
    uint32_t s_storno;
    uint16_t n_withdraw;
    uint8_t reserved6[2];
    uint32_t s_withdraw;
    uint16_t n_deposit;
    uint8_t reserved7[2];
    uint32_t s_deposit;
    uint16_t n_corr_sales;
    uint8_t reserved8[2];
    uint32_t s_corr_sales;
    uint16_t n_corr_retn;
    uint8_t reserved9[2];
    uint32_t s_corr_retn;
    uint16_t n_cancel;
    uint16_t n_doc;
    uint64_t total_cash;
};
static_assert(sizeof(_KestrelSummary) == KestrelSummarySize);
static_assert(offsetof(_KestrelSummary, start_date) == 4);
static_assert(offsetof(_KestrelSummary, close_date) == 9);
static_assert(offsetof(_KestrelSummary, log_start) == 16);
static_assert(offsetof(_KestrelSummary, log_end) == 20);
static_assert(offsetof(_KestrelSummary, paid_cash) == 24);
static_assert(offsetof(_KestrelSummary, paid_credit) == 32);
static_assert(offsetof(_KestrelSummary, ret_cash) == 40);
static_assert(offsetof(_KestrelSummary, ret_credit) == 48);
static_assert(offsetof(_KestrelSummary, n_ret) == 56);
static_assert(offsetof(_KestrelSummary, n_sales) == 60);
static_assert(offsetof(_KestrelSummary, s_sales) == 64);
static_assert(offsetof(_KestrelSummary, n_disc) == 68);
static_assert(offsetof(_KestrelSummary, s_disc) == 72);
static_assert(offsetof(_KestrelSummary, n_extra) == 76);
static_assert(offsetof(_KestrelSummary, s_extra) == 80);
static_assert(offsetof(_KestrelSummary, n_storno) == 84);
static_assert(offsetof(_KestrelSummary, s_storno) == 88);
static_assert(offsetof(_KestrelSummary, n_withdraw) == 92);
static_assert(offsetof(_KestrelSummary, s_withdraw) == 96);
static_assert(offsetof(_KestrelSummary, n_deposit) == 100);
static_assert(offsetof(_KestrelSummary, s_deposit) == 104);
static_assert(offsetof(_KestrelSummary, n_corr_sales) == 108);
static_assert(offsetof(_KestrelSummary, s_corr_sales) == 112);
static_assert(offsetof(_KestrelSummary, n_corr_retn) == 116);
static_assert(offsetof(_KestrelSummary, s_corr_retn) == 120);
static_assert(offsetof(_KestrelSummary, n_cancel) == 124);
static_assert(offsetof(_KestrelSummary, n_doc) == 126);
static_assert(offsetof(_KestrelSummary, total_cash) == 128);

// A document of the operation log, unpacked from one raw record. Amounts in 1/100.
struct _KestrelOperHeader {
    uint8_t type;        // 1..6, 13, 14 documents; 16 goods name; any other a line
    uint8_t item_count;
    uint8_t year;        // year - 2000
    uint8_t month;
    uint8_t day;
    uint8_t hour;
    uint8_t minute;
    uint8_t reserved0;
    uint16_t g_number;
    uint16_t d_number;   // links the document's lines
    uint8_t reserved1[4];
    uint64_t cash;
    uint64_t credit;
    int64_t disc_pct;    // shown unscaled
    int64_t discount;    // shown unscaled
    uint8_t user_id;
    uint8_t reserved2[7];
};
static_assert(sizeof(_KestrelOperHeader) == 56);
static_assert(offsetof(_KestrelOperHeader, g_number) == 8);
static_assert(offsetof(_KestrelOperHeader, d_number) == 10);
static_assert(offsetof(_KestrelOperHeader, cash) == 16);
static_assert(offsetof(_KestrelOperHeader, credit) == 24);
static_assert(offsetof(_KestrelOperHeader, disc_pct) == 32);
static_assert(offsetof(_KestrelOperHeader, discount) == 40);
static_assert(offsetof(_KestrelOperHeader, user_id) == 48);

// A document line of the operation log. Quantities and amounts in 1/100.
struct _KestrelOperItem {
    uint8_t type;        // 7 goods line, 8 cancelled line
    uint8_t dept_id;
    uint16_t goods_id;
    uint8_t reserved0[4];
    uint64_t quant;
    int32_t storno;
    uint8_t reserved1[4];
    uint64_t price;
    int64_t disc_pct;
    int64_t discount;
    uint64_t total;
};
static_assert(sizeof(_KestrelOperItem) == 56);
static_assert(offsetof(_KestrelOperItem, goods_id) == 2);
static_assert(offsetof(_KestrelOperItem, quant) == 8);
static_assert(offsetof(_KestrelOperItem, storno) == 16);
static_assert(offsetof(_KestrelOperItem, price) == 24);
static_assert(offsetof(_KestrelOperItem, disc_pct) == 32);
static_assert(offsetof(_KestrelOperItem, discount) == 40);
static_assert(offsetof(_KestrelOperItem, total) == 48);

// A goods name of the operation log.
struct _KestrelOperName {
    uint32_t reserved;
    char* text;   // KestrelTextBufferSize bytes
};

}

#pragma once
// The goods record as it passes through the byte queue and the device library's goods calls.
// Text fields are native pointers, so the record is larger than 32 bytes on a 64-bit build:
// size arithmetic always uses sizeof(_KestrelGoodsItem).
#include <cstdint>

extern "C" {

struct _KestrelGoodsItem {
    int16_t number;      // 0 or -1 marks an empty slot; an upload numbers its leading empty record 0
    uint16_t reserved0;  // zero in packed records
    char* intcode;       // NUL-terminated cp1251 text, or null for no value
    char* name;
    char* barcode;
    uint8_t dept;
    uint8_t reserved1[7];
    double price;        // currency units
};

}

// A download and an upload move at most this many records; the byte queue holds exactly that many.
inline constexpr int KestrelGoodsSlots = 2000;
inline constexpr int KestrelGoodsQueueBytes = KestrelGoodsSlots * static_cast<int>(sizeof(_KestrelGoodsItem));

#pragma once
// The copy of one used tax slot that the taxes and departments dialogs keep.
#include <cstdint>
#include <string>

struct TTaxEntry {
    uint8_t number = 0;
    std::string name;     // single-byte (cp1251), as the register holds it
    uint16_t rate = 0;    // hundredths of a percent
    uint8_t inclusive = 0;
};

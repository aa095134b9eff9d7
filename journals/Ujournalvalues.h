#pragma once
// The journals' values as the register gives them: dates as five bytes (year - 2000, month, day,
// hour, minute) and amounts as integers in fixed units. A value that the journal tables cannot hold
// reads as null, so one odd record never keeps a journal from showing. No Qt.
#include <cstdint>

#include "platform/db/Variants.h"

// Money of the shift summaries in 1/10000 and of the operation log in 1/100.
inline constexpr int64_t SummaryMoneyScale = 10000;
inline constexpr int64_t OperLogMoneyScale = 100;

// The date and time of the five bytes, seconds 0; null unless they form a valid date and time
// (month 1..12, a day of that month, hour 0..23, minute 0..59).
Variant JournalDateTime(const uint8_t bytes[5]);
Variant JournalDateTime(uint8_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute);

// raw / scale as an exact Currency value (scale divides 10000); null beyond Currency's range.
Variant JournalMoney(uint64_t raw, int64_t scale);
Variant JournalMoney(int64_t raw, int64_t scale);
// The same with its sign changed.
Variant JournalNegatedMoney(uint64_t raw, int64_t scale);

/*
 * Converts raw date bytes and integer amounts into variants for the journal tables, giving null
 * where the conversion would fail or overflow.
 */
#include "journals/Ujournalvalues.h"

#include <limits>

#include "platform/rtl/DateUtils.h"

Variant JournalDateTime(const uint8_t bytes[5])
{
    return JournalDateTime(bytes[0], bytes[1], bytes[2], bytes[3], bytes[4]);
}

Variant JournalDateTime(uint8_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute)
{
    TDateTime value = 0;
    if (!TryEncodeDateTime(2000 + year, month, day, hour, minute, 0, 0, value)) return Null;
    return Variant::FromDateTime(value);
}

Variant JournalMoney(int64_t raw, int64_t scale)
{
    // With scale 100 the factor is 100, so a raw 12345 becomes 1234500 units, that is 123.45.
    const int64_t factor = Currency::Scale / scale;
    int64_t units = 0;
    if (__builtin_mul_overflow(raw, factor, &units)) return Null;
    return Variant(Currency::FromRaw(units));
}

Variant JournalMoney(uint64_t raw, int64_t scale)
{
    // A larger value would turn negative in the cast below.
    if (raw > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return Null;
    return JournalMoney(static_cast<int64_t>(raw), scale);
}

Variant JournalNegatedMoney(uint64_t raw, int64_t scale)
{
    const Variant v = JournalMoney(raw, scale);
    return v.IsNull() ? v : Variant(-v.AsCurrency());
}

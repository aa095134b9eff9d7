/*
 * Checks the conversion between the decimal values of the dialogs and the scaled integers of the
 * register, in both directions. ScaledToDevice multiplies, rounds and then tests the range, giving
 * nullopt for what does not fit; ScaledFromDevice divides back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "device/Uscaled.h"

TEST(Scaled, ScreenValuesReachTheRegisterRoundedHalvesToEven)
{
    // raw is the expected integer, nullopt a refusal. The limits apply to the rounded result, not
    // to the typed value: 655.355 at scale 100 is 65535.5, rounds to 65536 and is refused with a
    // maximum of 65535.
    struct Case { double value; int64_t scale; int64_t min, max; std::optional<int64_t> raw; };
    const double inf = std::numeric_limits<double>::infinity();
    const int64_t big = std::numeric_limits<int64_t>::max();
    const Case cases[] = {
        {0.29, 100, 0, 65535, 29},          // 28.999999999999996 in binary
        {18.5, 100, 0, 65535, 1850},
        {9.09, 100, 0, 65535, 909},
        {18.18, 100, 0, 65535, 1818},
        {12.344, 100, 0, 65535, 1234},
        {12.346, 100, 0, 65535, 1235},
        {0.125, 100, 0, 65535, 12},         // a true half goes to the even neighbour
        {0.375, 100, 0, 65535, 38},
        {-2.5, 1, -10, 10, -2},
        {99.994, 100, 0, 9999, 9999},
        {99.995, 100, 0, 9999, std::nullopt},   // 9999.5 rounds to 10000
        {655.35, 100, 0, 65535, 65535},
        {655.355, 100, 0, 65535, std::nullopt},
        {-0.01, 100, 0, 65535, std::nullopt},
        {1234.5678, 10000, 0, big, 12345678},
        {9.3e14, 10000, 0, big, std::nullopt},  // beyond 2^63 units
        {1e300, 10000, 0, big, std::nullopt},
        {inf, 100, 0, 65535, std::nullopt},
        {std::nan(""), 100, 0, 65535, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ScaledToDevice(c.value, c.scale, c.min, c.max), c.raw) << c.value;
}

TEST(Scaled, TypedConversionCoversTheRecordFieldAndShownValuesGoBackUnchanged)
{
    EXPECT_EQ(ScaledToDevice<uint16_t>(655.35, 100, 0, 65535), uint16_t(65535));
    EXPECT_EQ(ScaledToDevice<uint16_t>(-1.0, 100, 0, 65535), std::nullopt);
    // Going out and back must not drift: 909 is shown as 9.09, whose product with 100 has to round
    // to 909 again.
    for (int raw : {0, 1, 5, 29, 909, 1234, 1818, 1850, 9999, 65535})
        EXPECT_EQ(ScaledToDevice<uint16_t>(ScaledFromDevice(raw, 100), 100, 0, 65535), uint16_t(raw)) << raw;
    EXPECT_EQ(ScaledFromDevice(1850, 100), 18.5);
    EXPECT_EQ(ScaledFromDevice(12345678, 10000), 1234.5678);
}

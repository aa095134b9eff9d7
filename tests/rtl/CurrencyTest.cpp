/*
 * Checks Currency, a fixed-point amount kept as a 64-bit count of ten-thousandths, so that 1.5 is
 * raw 15000. Amounts enter from text, integers, doubles or a raw count, pass through arithmetic
 * and leave as text or double. Comparing raw counts keeps the checks exact. Text parsing, products
 * and quotients round halves to even, and results outside the 64-bit range are refused, not
 * wrapped.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/rtl/Currency.h"
#include "platform/rtl/FormatSettings.h"

namespace {

// Works on its own copy of the invariant settings, so the global FormatSettings stay as they are.
TFormatSettings WithDecimal(char sep)
{
    TFormatSettings fs = InvariantFormatSettings();
    fs.DecimalSeparator = sep;
    return fs;
}

}  // namespace

TEST(StrToCurr, ParsesWithTheSettingsSeparatorAndRoundsBeyondFourDecimals)
{
    struct Case { const char* text; char sep; bool ok; int64_t raw; };
    // The raw value is the text times 10000. "1.00005" gives 10000.5 and goes to the even 10000,
    // "1.00015" gives 10001.5 and goes to 10002, while "1.000051" is past the half and goes up to
    // 10001. The longest texts sit on the two 64-bit limits, and one ten-thousandth above the
    // upper one is refused.
    const Case cases[] = {
        {"1.5", '.', true, 15000}, {"1,5", ',', true, 15000}, {"1,5", '.', false, 0}, {"1.5", ',', false, 0},
        {"  2.25  ", '.', true, 22500}, {"+3", '.', true, 30000}, {"-0.0001", '.', true, -1}, {"12", '.', true, 120000},
        {".5", '.', true, 5000}, {"5.", '.', true, 50000}, {"999999.99", '.', true, 9999999900},
        // five and more decimals: the exact decimal value rounded to four places, halves to even
        {"1.00004", '.', true, 10000}, {"1.00005", '.', true, 10000}, {"1.00015", '.', true, 10002},
        {"1.000051", '.', true, 10001}, {"-1.00015", '.', true, -10002}, {"0.00005", '.', true, 0},
        {"0.000050001", '.', true, 1}, {"0.99995", '.', true, 10000}, {"0.000000000000000000009", '.', true, 0},
        {"1e2", '.', true, 1000000}, {"1.5E-4", '.', true, 2}, {"1e-5", '.', true, 0},
        {"922337203685477.5807", '.', true, std::numeric_limits<int64_t>::max()},
        {"-922337203685477.5808", '.', true, std::numeric_limits<int64_t>::min()},
        {"922337203685477.5808", '.', false, 0}, {"1e15", '.', false, 0}, {"99999999999999999999", '.', false, 0},
        {"", '.', false, 0}, {" ", '.', false, 0}, {"abc", '.', false, 0}, {"1 000", '.', false, 0},
        {"1.5e", '.', false, 0}, {"1..5", '.', false, 0}, {"-", '.', false, 0}, {"$10", '.', false, 0},
        {"1.5x", '.', false, 0},
    };
    for (const auto& c : cases) {
        // A value that no case expects, so it shows both that a success writes the result and that
        // a failure leaves it alone.
        Currency v = Currency::FromRaw(-42);
        EXPECT_EQ(TryStrToCurr(c.text, v, WithDecimal(c.sep)), c.ok) << c.text << " sep " << c.sep;
        EXPECT_EQ(v.Raw(), c.ok ? c.raw : -42) << c.text;
    }
}

TEST(StrToCurr, RaisesWithTheFloatingPointTextAndReadsGlobalSettings)
{
    // The calls below read the global settings. They must be put back at the end or later tests
    // would parse with a comma; EXPECT does not return early, so a failed check still reaches the
    // restore.
    const TFormatSettings saved = FormatSettings;
    FormatSettings.DecimalSeparator = ',';
    EXPECT_EQ(StrToCurr("0,5").Raw(), 5000);
    // The text is invalid under the comma setting, so the default 7 comes back, as raw 70000.
    EXPECT_EQ(StrToCurrDef("0.5", Currency(7)).Raw(), 70000);
    try {
        StrToCurr("0.5");
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'0.5' is not a valid floating point value");
    }
    FormatSettings = saved;
}

TEST(Currency, ArithmeticIsExactAndRoundsProductsAndQuotientsToEven)
{
    const auto raw = [](int64_t r) { return Currency::FromRaw(r); };
    EXPECT_EQ((Currency(1) + raw(2500)).Raw(), 12500);
    EXPECT_EQ((raw(1000) + raw(2000)).Raw(), 3000);   // 0.1 + 0.2 == 0.3 exactly
    EXPECT_EQ((raw(1000) - Currency(1)).Raw(), -9000);
    // A product is the two raw counts multiplied and divided by 10000: 30000 * 3333 / 10000 =
    // 9999. For 3 * 5000 that is 1.5, which rounds to 2.
    EXPECT_EQ((Currency(3) * raw(3333)).Raw(), 9999);
    EXPECT_EQ((raw(1) * raw(5000)).Raw(), 0);          // 0.00005 -> even 0
    EXPECT_EQ((raw(3) * raw(5000)).Raw(), 2);          // 0.00015 -> even 0.0002
    EXPECT_EQ((raw(-3) * raw(5000)).Raw(), -2);
    // A quotient scales the dividend first: 10000 * 10000 / 30000 = 3333.3, so 3333. For two
    // thirds it is 6666.7, so 6667, and the sign does not change the size of the result.
    EXPECT_EQ((Currency(1) / Currency(3)).Raw(), 3333);
    EXPECT_EQ((Currency(2) / Currency(3)).Raw(), 6667);
    EXPECT_EQ((Currency(-2) / Currency(3)).Raw(), -6667);
    EXPECT_EQ((Currency(2) / Currency(-3)).Raw(), -6667);
    EXPECT_EQ((raw(1) / Currency(2)).Raw(), 0);
    EXPECT_EQ((raw(3) / Currency(2)).Raw(), 2);
    EXPECT_EQ((raw(999999999) * Currency(1000)).Raw(), 999999999000LL);
    EXPECT_LT(raw(-1), raw(0));
    EXPECT_EQ(Currency(5), raw(50000));
    // Round goes to a whole number with halves to even, so 2.5 gives 2 and 3.5 gives 4. Trunc cuts
    // toward zero, so -2.5001 gives -2.
    EXPECT_EQ(raw(25000).Round(), 2);
    EXPECT_EQ(raw(35000).Round(), 4);
    EXPECT_EQ(raw(-25001).Trunc(), -2);
}

TEST(Currency, OverflowAndDivisionByZeroRaise)
{
    const Currency max = Currency::FromRaw(std::numeric_limits<int64_t>::max());
    const Currency min = Currency::FromRaw(std::numeric_limits<int64_t>::min());
    EXPECT_THROW(max + Currency::FromRaw(1), ERangeError);
    EXPECT_THROW(min - Currency::FromRaw(1), ERangeError);
    // The negative range reaches one further than the positive, so the minimum has no counterpart.
    EXPECT_THROW(-min, ERangeError);
    EXPECT_THROW(max * Currency(2), ERangeError);
    EXPECT_THROW(Currency(1) / Currency(), EIntError);
    // Scaling 10^15 by 10000 gives 10^19, above the limit of about 9.22 * 10^18, so the
    // constructor itself must raise.
    EXPECT_THROW(Currency(1000000000000000LL), ERangeError);
    EXPECT_EQ((max - max).Raw(), 0);
}

TEST(Currency, FromDoubleRoundsToTheNearestTenThousandthAndChecksRange)
{
    struct Case { double value; int64_t raw; };
    // 1.23456 scales to about 12345.6 and rounds to 12346; -1.23454 scales to about -12345.4 and
    // rounds to -12345.
    const Case cases[] = {
        {0.1, 1000}, {1.23456, 12346}, {-1.23454, -12345}, {999999.99, 9999999900}, {0, 0}, {-0.0, 0},
        {0.00004, 0}, {123456789.0123, 1234567890123},
    };
    for (const auto& c : cases) EXPECT_EQ(Currency(c.value).Raw(), c.raw) << c.value;
    EXPECT_DOUBLE_EQ(Currency::FromRaw(12345).ToDouble(), 1.2345);
    // A double that is out of range, infinite or not a number raises EConvertError, whereas the
    // integer constructor raises ERangeError.
    EXPECT_THROW(Currency(1e300), EConvertError);
    EXPECT_THROW(Currency(-1e300), EConvertError);
    EXPECT_THROW(Currency(std::nan("")), EConvertError);
    EXPECT_THROW(Currency(std::numeric_limits<double>::infinity()), EConvertError);
}

TEST(CurrToStr, ShortestFormWithTheSettingsSeparator)
{
    struct Case { int64_t raw; const char* text; };
    // Trailing zeros are dropped, and the separator with them when no decimals are left: 30000 is
    // "3". The sign must survive a zero whole part, as in "-0.5".
    const Case cases[] = {
        {15000, "1.5"}, {-1, "-0.0001"}, {30000, "3"}, {0, "0"}, {-5000, "-0.5"}, {12345678, "1234.5678"},
        {std::numeric_limits<int64_t>::min(), "-922337203685477.5808"},
    };
    for (const auto& c : cases) EXPECT_EQ(CurrToStr(Currency::FromRaw(c.raw), InvariantFormatSettings()), c.text);
    EXPECT_EQ(CurrToStr(Currency::FromRaw(15000), WithDecimal(',')), "1,5");
}

/*
 * Checks the conversions between TDateTime, a number of days since 1899-12-30 with the time as the
 * fraction, and its two text forms: hexadecimal seconds since 1970 and plain dates and times.
 * Expected values come from a day number and a clock time, and most are compared within 1e-9 of a
 * day, under a tenth of a millisecond, because a second is no exact binary fraction of a day.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "csv/CsvDataTime.h"
#include "platform/rtl/FormatSettings.h"

namespace {

// 2020-09-13 is day 44087 after 1899-12-30.
constexpr double Sep13 = 44087.0;
// A second is 1/86400 of a day: 10:11:12 is 36672 seconds and adds about 0.42444.
double At(double day, int h, int n, int s) { return day + (h * 3600 + n * 60 + s) / 86400.0; }
constexpr double Jan05 = 43835.0;  // 2020-01-05

}  // namespace

TEST(CsvTime, HexSecondsSince1970Read)
{
    struct Case {
        const char* text;
        // Seconds added to the number when reading and taken off when writing, so the same
        // correction both ways gives the starting value back.
        int32_t correction;
        bool ok;
        double value;
    };
    // The digits are a signed 32-bit number, and the correction is added before the result is
    // judged. FFFFFFFF is -1 and reads as 0, but with a correction of 2 it becomes second 1 of
    // 1970-01-01, which is day 25569.
    const Case cases[] = {
        {"5F5E1000", 0, true, At(Sep13, 12, 26, 40)},
        {"5F5E1000", 3600, true, At(Sep13, 13, 26, 40)},
        {"5f5e1000", 0, true, At(Sep13, 12, 26, 40)},
        {"00000000", 0, true, 0},
        {"FFFFFFFF", 0, true, 0},       // -1 second: before 1970
        {"FFFFFFFF", 2, true, 25569.0 + 1 / 86400.0},
        {"xyz", 0, false, 0},           // not hexadecimal: null, not 1899-12-30
        {"", 0, false, 0},
        {"5F5E1000Z", 0, false, 0},
        {"100000000", 0, false, 0},     // beyond 32 bits
    };
    for (const auto& c : cases) {
        TDateTime v = -1;
        EXPECT_EQ(TryTimeTHexToDateTime(c.text, c.correction, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_NEAR(v, c.value, 1e-9) << c.text;
        }
        // This form returns 0 for bad text as well as for a zero count, so a caller who must tell
        // the two apart needs the Try form.
        EXPECT_NEAR(TimeTHexToDateTime(c.text, c.correction), c.value, 1e-9) << c.text;
    }
}

TEST(CsvTime, HexSecondsWrittenRoundToTheNearestSecond)
{
    struct Case {
        double value;
        int32_t correction;
        const char* text;
    };
    // Four tenths of a second to either side still round to the same second. A value too large for
    // the digits, or not a number, gives an empty text. One second before 1970 is written as
    // FFFFFFFF, although reading that gives 0.
    const Case cases[] = {
        {At(Sep13, 12, 26, 40), 0, "5F5E1000"},
        {At(Sep13, 12, 26, 40), 3600, "5F5E01F0"},
        {25569.0, 0, "00000000"},
        {At(Sep13, 12, 26, 40) - 0.4 / 86400, 0, "5F5E1000"},
        {At(Sep13, 12, 26, 40) + 0.4 / 86400, 0, "5F5E1000"},
        {25569.0 - 1 / 86400.0, 0, "FFFFFFFF"},
        {1e300, 0, ""},
        {NAN, 0, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(DateTimeToTimeTHex(c.correction, c.value), c.text) << c.value;

    // Every second of a day survives the round trip.
    for (int s = 0; s < 86400; s += 7) {
        // The step of 7 has no factor in common with 60, so the samples meet all values of the
        // seconds from 0 to 59.
        const double v = At(Sep13, 0, 0, s);
        EXPECT_NEAR(TimeTHexToDateTime(DateTimeToTimeTHex(0, v), 0), v, 1e-9) << s;
    }
}

TEST(CsvTime, TextFormsParse)
{
    struct Case {
        const char* text;
        double dateTime;  // 0: fails
        double date;      // 0: fails
        double time;      // -1: fails
    };
    // The date reader refuses a text with a clock part, and the time reader one with a date. One
    // stray character at the end is let through, two are not. Day 1, 1899-12-31, is refused, and
    // so are years from 4000 on. An empty text is midnight to the time reader, not a failure.
    const Case cases[] = {
        {"2020-01-05", Jan05, Jan05, -1},
        {"2020/01/05 10-11-12", At(Jan05, 10, 11, 12), 0, -1},
        {"2020-01-05 10:11:12", At(Jan05, 10, 11, 12), 0, -1},
        {"2020-01-05 10", At(Jan05, 10, 0, 0), 0, -1},
        {"2020-1-05", 0, 0, -1},
        {"2020-01-05T10:11:12", 0, 0, -1},
        {"2021-02-30 00:00:00", 0, 0, -1},
        {"1899-12-31 00:00:00", 0, 0, -1},
        {"2020-01-05 10:11:12X", At(Jan05, 10, 11, 12), 0, -1},
        {"2020-01-05 10:11:12XY", 0, 0, -1},
        {"2020-01-05X", Jan05, Jan05, -1},
        {"2020-13-01", 0, 0, -1},
        {"2020-01", 0, 0, -1},
        {"23:59:59", 0, 0, 86399 / 86400.0},
        {"10:11", 0, 0, At(0, 10, 11, 0)},
        {"10-11-12", 0, 0, At(0, 10, 11, 12)},
        {"24:00:00", 0, 0, -1},
        {"10:60:00", 0, 0, -1},
        {"1:30:00", 0, 0, -1},
        {"", 0, 0, 0},
        {"2024-02-29", At(45351, 0, 0, 0), 45351, -1},
        {"3999-12-31", 767010, 767010, -1},
        {"4000-01-01", 0, 0, -1},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(AsciiDateTimeToDateTime(c.text), c.dateTime, 1e-9) << c.text;
        EXPECT_NEAR(AsciiDateToDateTime(c.text), c.date, 1e-9) << c.text;
        EXPECT_NEAR(AsciiTimeToDateTime(c.text), c.time, 1e-9) << c.text;
    }
}

TEST(CsvTime, TextFormsWrittenAndReadBack)
{
    struct Case {
        double value;
        const char* dateTime;
        const char* date;
        const char* time;
    };
    const Case cases[] = {
        {At(Jan05, 10, 11, 12), "2020-01-05 10:11:12", "2020-01-05", "10:11:12"},
        {At(Sep13, 23, 59, 59), "2020-09-13 23:59:59", "2020-09-13", "23:59:59"},
        {0, "1899-12-30 00:00:00", "1899-12-30", "00:00:00"},
        {36526.5, "2000-01-01 12:00:00", "2000-01-01", "12:00:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DateTimeToAsciiDateTime(c.value), c.dateTime);
        EXPECT_EQ(DateTimeToAsciiDate(c.value), c.date);
        EXPECT_EQ(DateTimeToAsciiTime(c.value), c.time);
        // Day 0 is written but not read back, since 0 is also the readers' answer for failure and
        // would prove nothing.
        if (c.value > 1) {
            EXPECT_NEAR(AsciiDateTimeToDateTime(c.dateTime), c.value, 1e-9);
            EXPECT_NEAR(AsciiDateToDateTime(c.date), std::floor(c.value), 1e-9);
        }
        // The text holds the time alone, so just the fraction of the day can come back.
        EXPECT_NEAR(AsciiTimeToDateTime(c.time), c.value - std::floor(c.value), 1e-9);
    }
}

TEST(CsvTime, TimeSeparatorOfTheFormatSettingsIsUsedForWriting)
{
    const auto saved = FormatSettings.TimeSeparator;
    FormatSettings.TimeSeparator = '.';
    EXPECT_EQ(DateTimeToAsciiTime(At(0, 10, 11, 12)), "10.11.12");
    EXPECT_EQ(DateTimeToAsciiDateTime(At(Jan05, 10, 11, 12)), "2020-01-05 10.11.12");
    FormatSettings.TimeSeparator = saved;
    // The saved separator is back in place here, and the reader answers -1, its failure value, for
    // a time with points.
    EXPECT_DOUBLE_EQ(AsciiTimeToDateTime("10.11.12"), -1);
}

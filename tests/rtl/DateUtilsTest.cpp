/*
 * Checks date and time handling on TDateTime, a double that counts days from 1899-12-30 and keeps
 * the time of day as a fraction. Encoding, decoding, formatting and parsing are set against each
 * other, so the encode functions, tied to known day numbers in the first test, give the expected
 * values for most later ones. Formatting and parsing take their order, separators and names from a
 * settings object passed in. The Try functions report failure by their result, while the plain
 * ones raise EConvertError with the refused text in the message.
 */
#include <gtest/gtest.h>

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FormatSettings.h"

TEST(EncodeDate, KnownDaysAndRefusedDates)
{
    EXPECT_DOUBLE_EQ(EncodeDate(1899, 12, 30), 0);
    EXPECT_DOUBLE_EQ(EncodeDate(1970, 1, 1), 25569);
    EXPECT_DOUBLE_EQ(EncodeDate(2020, 1, 5), 43835);
    EXPECT_DOUBLE_EQ(EncodeDate(1899, 12, 29), -1);
    EXPECT_DOUBLE_EQ(EncodeDate(2000, 2, 29), 36585);
    struct Bad { int y, m, d; };
    // 2100 is divisible by 100 but not by 400, so it has no 29 February, while 2000 above has one.
    // Years run from 1 to 9999.
    const Bad bad[] = {{2021, 2, 29}, {2100, 2, 29}, {2020, 4, 31}, {2020, 13, 1}, {2020, 0, 1}, {2020, 1, 0},
                       {0, 1, 1}, {10000, 1, 1}};
    for (const auto& b : bad) {
        // A marker value: a refused date must leave the output as it was.
        TDateTime v = 123;
        EXPECT_FALSE(TryEncodeDate(b.y, b.m, b.d, v)) << b.y << "-" << b.m << "-" << b.d;
        EXPECT_DOUBLE_EQ(v, 123);
        EXPECT_THROW(EncodeDate(b.y, b.m, b.d), EConvertError);
    }
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
    EXPECT_THROW(EncodeTime(0, 60, 0, 0), EConvertError);
}

TEST(DecodeDate, RoundTripsEveryFewDaysOverTheWholeRange)
{
    const auto first = static_cast<int64_t>(EncodeDate(1, 1, 1));
    const auto last = static_cast<int64_t>(EncodeDate(9999, 12, 31));
    int prevY = 0, prevM = 0, prevD = 0;
    // Steps of 13 days hit each month at least twice, as the shortest has 28 days, and keep the
    // loop to about 281,000 rounds.
    for (int64_t day = first; day <= last; day += 13) {
        int y, m, d;
        DecodeDate(static_cast<double>(day), y, m, d);
        ASSERT_DOUBLE_EQ(EncodeDate(y, m, d), static_cast<double>(day)) << y << "-" << m << "-" << d;
        // Decoded dates must strictly increase. This catches a decoder and an encoder that are
        // wrong in the same way and so still pass the round trip; the zeros set at the start let
        // the first date through.
        ASSERT_TRUE(y > prevY || (y == prevY && (m > prevM || (m == prevM && d > prevD))));
        prevY = y;
        prevM = m;
        prevD = d;
    }
}

TEST(DecodeTime, FractionOfTheDayIncludingNegativeDates)
{
    int h, n, s, ms;
    // The last millisecond of the day must survive being stored as a fraction and not spill into
    // the next day.
    DecodeTime(EncodeTime(23, 59, 59, 999), h, n, s, ms);
    EXPECT_EQ(std::make_tuple(h, n, s, ms), std::make_tuple(23, 59, 59, 999));
    // -1.25 is 1899-12-29 06:00: the date counts back, the time of day stays positive
    int y, m, d;
    DecodeDateTime(-1.25, y, m, d, h, n, s, ms);
    EXPECT_EQ(std::make_tuple(y, m, d, h, n), std::make_tuple(1899, 12, 29, 6, 0));
    // The fraction is taken away from a negative day number: day -1 at 06:00 is -1 - 0.25. Such
    // values do not sort by time, as -1.25 is less than -1 yet six hours later.
    EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), -1.25);
    EXPECT_EQ(DayOfWeek(EncodeDate(2026, 12, 21)), 2);   // a Monday
    EXPECT_EQ(DayOfWeek(EncodeDate(2020, 9, 13)), 1);    // a Sunday
}

TEST(FormatDateTime, TokensOfTheClassLibrary)
{
    const TFormatSettings inv = InvariantFormatSettings();
    const TDateTime v = EncodeDateTime(2020, 9, 13, 12, 26, 40, 5);
    const TDateTime morning = EncodeDateTime(2020, 1, 5, 0, 30, 7, 0);
    struct Case { const char* format; TDateTime value; const char* text; };
    // The tokens depend on context. "mm" is the month, but after an hour it means minutes. An
    // am/pm marker turns the hour to 12-hour form even when it comes later in the format, so half
    // past midnight gives 12. "z" is not padded while "zzz" is, a slash prints the date separator
    // of the settings, and "c" leaves the time out at midnight.
    const Case cases[] = {
        {"yyyy-mm-dd hh:nn:ss", v, "2020-09-13 12:26:40"},
        {"dd.mm.yy", v, "13.09.20"},
        {"d/m/yyyy", v, "13.9.2020"},
        {"hh:mm", v, "12:26"},
        {"h:n:s.zzz", morning, "0:30:7.000"},
        {"hh:nn:ss.z", v, "12:26:40.5"},
        {"mmm mmmm", v, "Sep September"},
        {"ddd dddd", v, "Sun Sunday"},
        {"hh:nn am/pm", v, "12:26 pm"},
        {"h AM/PM", morning, "12 AM"},
        {"h a/p", EncodeTime(15, 0, 0, 0), "3 p"},
        {"hh ampm", EncodeTime(15, 0, 0, 0), "03 PM"},
        {"\"at\" hh", v, "at 12"},
        {"'yy'yy", v, "yy20"},
        {"c", v, "13.09.2020 12:26:40"},
        {"c", EncodeDate(2020, 9, 13), "13.09.2020"},
        {"ddddd", v, "13.09.2020"},
        {"tt", v, "12:26:40"},
        {"t", v, "12:26"},
        {"YYYY-MM-DD", v, "2020-09-13"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.format, c.value, inv), c.text) << c.format;

    // The colon in a format is a placeholder for the time separator, not a literal character.
    TFormatSettings dots = inv;
    dots.TimeSeparator = '.';
    EXPECT_EQ(FormatDateTime("hh:nn:ss", EncodeTime(10, 11, 12, 0), dots), "10.11.12");
    EXPECT_EQ(DateTimeToStr(EncodeDate(2020, 9, 13), inv), "13.09.2020");
    EXPECT_EQ(DateToStr(v, inv), "13.09.2020");
    EXPECT_EQ(TimeToStr(v, inv), "12:26:40");
}

TEST(StrToDate, OrderAndSeparatorOfTheSettings)
{
    const TFormatSettings inv = InvariantFormatSettings();
    struct Case { const char* text; bool ok; int y, m, d; };
    // Two-digit years are placed in a century: 20 becomes 2020 and 99 becomes 1999. Blanks around
    // the text are accepted, but trailing characters, a foreign separator or a day the month does
    // not have are refused.
    const Case cases[] = {
        {"13.09.2020", true, 2020, 9, 13}, {" 5.1.2020 ", true, 2020, 1, 5}, {"13.09.20", true, 2020, 9, 13},
        {"13.09.99", true, 1999, 9, 13}, {"31.02.2020", false, 0, 0, 0}, {"2020-09-13", false, 0, 0, 0},
        {"13/09/2020", false, 0, 0, 0}, {"13.09.2020x", false, 0, 0, 0}, {"", false, 0, 0, 0}, {"13.", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        TDateTime v = -7;
        EXPECT_EQ(TryStrToDate(c.text, v, inv), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, EncodeDate(c.y, c.m, c.d)) << c.text;
        }
    }
    try {
        StrToDate("31.02.2020", inv);
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'31.02.2020' is not a valid date");
    }
    // The order of day, month and year comes from ShortDateFormat and the character between them
    // from DateSeparator, so the two are changed together.
    TFormatSettings us = inv;
    us.ShortDateFormat = "MM/dd/yyyy";
    us.DateSeparator = '/';
    EXPECT_DOUBLE_EQ(StrToDate("09/13/2020", us), EncodeDate(2020, 9, 13));
    TFormatSettings iso = inv;
    iso.ShortDateFormat = "yyyy-MM-dd";
    iso.DateSeparator = '-';
    EXPECT_DOUBLE_EQ(StrToDate("2020-09-13", iso), EncodeDate(2020, 9, 13));
}

TEST(StrToTime, HoursMinutesSecondsAndMarkers)
{
    const TFormatSettings inv = InvariantFormatSettings();
    struct Case { const char* text; bool ok; int h, n, s; };
    // Seconds are optional. With a marker, 12 AM is hour 0 and 12 PM stays 12, while an hour above
    // 12, as in "13:00 pm", is refused.
    const Case cases[] = {
        {"12:26:40", true, 12, 26, 40}, {"7:05", true, 7, 5, 0}, {"1:00 pm", true, 13, 0, 0}, {"12:00 AM", true, 0, 0, 0},
        {"12:30 PM", true, 12, 30, 0}, {"24:00", false, 0, 0, 0}, {"13:00 pm", false, 0, 0, 0}, {"10:60", false, 0, 0, 0},
        {"10:", false, 0, 0, 0}, {"ab", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // Not a time of day, so a success that forgot to write its result would fail the
        // comparison below.
        TDateTime v = -7;
        EXPECT_EQ(TryStrToTime(c.text, v, inv), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, EncodeTime(c.h, c.n, c.s, 0)) << c.text;
        }
    }
    try {
        StrToTime("24:00", inv);
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'24:00' is not a valid time");
    }
}

TEST(StrToDateTime, DateWithOptionalTime)
{
    const TFormatSettings inv = InvariantFormatSettings();
    EXPECT_DOUBLE_EQ(StrToDateTime("13.09.2020 12:26:40", inv), EncodeDateTime(2020, 9, 13, 12, 26, 40, 0));
    EXPECT_DOUBLE_EQ(StrToDateTime("13.09.2020", inv), EncodeDate(2020, 9, 13));
    // A time alone falls on day 0, so the result is the bare fraction.
    EXPECT_DOUBLE_EQ(StrToDateTime("12:26", inv), EncodeTime(12, 26, 0, 0));
    try {
        // The date part is valid, but a bad time refuses the whole text, and the message quotes
        // all of it.
        StrToDateTime("13.09.2020 25:00", inv);
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'13.09.2020 25:00' is not a valid date and time");
    }
}

TEST(UnixTime, SecondsSince1970)
{
    EXPECT_EQ(DateTimeToUnix(EncodeDateTime(2020, 9, 13, 12, 26, 40, 0)), 1600000000);
    // 25569 is the day number of 1970-01-01, as the first test shows. Earlier moments count below
    // zero, so the last second of 1969 is -1.
    EXPECT_EQ(DateTimeToUnix(25569), 0);
    EXPECT_EQ(DateTimeToUnix(EncodeDateTime(1969, 12, 31, 23, 59, 59, 0)), -1);
    int y, m, d, h, n, s, ms;
    DecodeDateTime(UnixToDateTime(1600000000), y, m, d, h, n, s, ms);
    // The milliseconds are decoded but left out of the comparison.
    EXPECT_EQ(std::make_tuple(y, m, d, h, n, s), std::make_tuple(2020, 9, 13, 12, 26, 40));
}

TEST(LocaleSettings, ReadsANamedLocaleAndRefusesAnUnknownOne)
{
    TFormatSettings fs = InvariantFormatSettings();
    // Differs from what the locale holds, so the point seen below must have come from the load.
    fs.DecimalSeparator = ',';
    // ASSERT, since the checks that follow mean nothing if the locale could not be loaded.
    ASSERT_TRUE(LoadFormatSettingsFromLocale("C.UTF-8", fs));
    EXPECT_EQ(fs.DecimalSeparator, '.');
    EXPECT_EQ(fs.ThousandSeparator, ',');
    EXPECT_EQ(fs.ShortDateFormat, "MM/dd/yy");
    EXPECT_EQ(fs.DateSeparator, '/');
    EXPECT_EQ(fs.LongTimeFormat, "hh:nn:ss");
    EXPECT_EQ(fs.ShortTimeFormat, "hh:nn");
    EXPECT_EQ(fs.LongMonthNames[0], "January");

    TFormatSettings untouched = InvariantFormatSettings();
    // A refused locale must change nothing, so this unusual separator has to be there afterwards.
    untouched.DecimalSeparator = ';';
    EXPECT_FALSE(LoadFormatSettingsFromLocale("xx_NO.NONE", untouched));
    EXPECT_EQ(untouched.DecimalSeparator, ';');
}

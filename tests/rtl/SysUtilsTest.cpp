/*
 * Checks the basic conversions and text helpers of the runtime: numbers from and to text,
 * trimming, letter case, UTF-16 lengths, path splitting and file tests. The number parsers come in
 * forms that must agree on what they accept: the Try form returns false and leaves the variable
 * alone, StrToIntDef gives its fallback, and the plain form throws EConvertError quoting the text.
 * Float conversions go by the settings passed in, or by the global ones when none are given.
 * Strings are UTF-8, so non-ASCII text is mostly spelled as bytes.
 */
#include <gtest/gtest.h>

#include <climits>

#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Keeps the two separators different: with a comma for decimals, thousands get a blank.
TFormatSettings WithDecimal(char sep)
{
    TFormatSettings fs = InvariantFormatSettings();
    fs.DecimalSeparator = sep;
    fs.ThousandSeparator = sep == ',' ? ' ' : ',';
    return fs;
}

}  // namespace

TEST(StrToInt, AcceptsBlanksSignsAndBothHexForms)
{
    struct Case { const char* text; int value; };
    // Hex digits fill the 32 bits as a pattern, so $80000000 is INT_MIN and $FFFFFFFF is -1, while
    // the same sizes in decimal are refused as overflow. A sign stands before the prefix: -$10 is
    // -16.
    const Case cases[] = {
        {"0", 0}, {"123", 123}, {"   42", 42}, {"\t7", 7}, {"+7", 7}, {"-7", -7}, {"007", 7},
        {"$1F", 31}, {"$1f", 31}, {"0x1f", 31}, {"0X1F", 31}, {"-$10", -16}, {"-0x10", -16},
        {"2147483647", INT_MAX}, {"-2147483648", INT_MIN},
        {"$7FFFFFFF", INT_MAX}, {"$80000000", INT_MIN}, {"$FFFFFFFF", -1},
    };
    for (const auto& c : cases) {
        // Starts from a value that no row expects, so a parser that reports success without
        // storing anything is caught.
        int v = 12345;
        EXPECT_TRUE(TryStrToInt(c.text, v)) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
        EXPECT_EQ(StrToInt(c.text), c.value) << c.text;
    }
}

TEST(StrToInt, RefusesJunkOverflowAndEmptyWithTheClassLibraryText)
{
    // Blanks are taken in front but not behind, so "12 " fails. $100000000 needs 33 bits and
    // overflows. The last entry is a digit outside ASCII, which does not count as one.
    const char* bad[] = {"", " ", "12 ", "12a", "a12", "1.5", "1e3", "--1", "+", "-", "$", "0x", "$G",
                         "2147483648", "-2147483649", "$100000000", "99999999999999999999", "1 2", "\xD9\xA3"};
    for (const char* text : bad) {
        int v = 77;
        EXPECT_FALSE(TryStrToInt(text, v)) << text;
        EXPECT_EQ(v, 77) << "a refused text leaves the value alone: " << text;
        EXPECT_EQ(StrToIntDef(text, -3), -3) << text;
        try {
            StrToInt(text);
            ADD_FAILURE() << "no exception for " << text;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), std::string("'") + text + "' is not a valid integer value");
        }
    }
}

TEST(StrToInt64, CoversTheFullSixtyFourBitRange)
{
    struct Case { const char* text; bool ok; int64_t value; };
    // The same pattern rule holds at 64 bits: sixteen F digits are -1, and a 1 with sixteen zeros
    // is one bit too long. 0x100000000, too long for an int, is 4294967296 here.
    const Case cases[] = {
        {"9223372036854775807", true, INT64_MAX}, {"-9223372036854775808", true, INT64_MIN},
        {"9223372036854775808", false, 0}, {"-9223372036854775809", false, 0},
        {"$FFFFFFFFFFFFFFFF", true, -1}, {"0x100000000", true, 4294967296LL}, {"$10000000000000000", false, 0},
        {"4294967296", true, 4294967296LL}, {"12x", false, 0},
    };
    for (const auto& c : cases) {
        int64_t v = 0;
        EXPECT_EQ(TryStrToInt64(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        } else {
            EXPECT_THROW(StrToInt64(c.text), EConvertError) << c.text;
        }
    }
    try {
        StrToInt64("1z");
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'1z' is not a valid integer value");
    }
}

TEST(StrToFloat, FollowsTheDecimalSeparatorOfTheSettings)
{
    struct Case { const char* text; char sep; bool ok; double value; };
    // Blanks are allowed at both ends here, unlike for integers. Digits may be missing on one side
    // of the separator but not on both. Thousands separators are refused, as are inf, nan and hex,
    // which the C function strtod would take. Too large a number fails, but 1e-400 is too small
    // for a double and becomes 0.
    const Case cases[] = {
        {"1.5", '.', true, 1.5}, {"1,5", ',', true, 1.5}, {"1,5", '.', false, 0}, {"1.5", ',', false, 0},
        {"  -2.25  ", '.', true, -2.25}, {"+3", '.', true, 3}, {"1e3", '.', true, 1000}, {"2.5E-2", '.', true, 0.025},
        {"1.", '.', true, 1}, {".5", '.', true, 0.5}, {"", '.', false, 0}, {" ", '.', false, 0}, {".", '.', false, 0},
        {"1e", '.', false, 0}, {"1e+", '.', false, 0}, {"1.2.3", '.', false, 0}, {"1,000.5", '.', false, 0},
        {"1 000", ',', false, 0}, {"1e400", '.', false, 0}, {"1e-400", '.', true, 0}, {"0x10", '.', false, 0},
        {"inf", '.', false, 0}, {"nan", '.', false, 0}, {"12abc", '.', false, 0},
    };
    for (const auto& c : cases) {
        const TFormatSettings fs = WithDecimal(c.sep);
        // A refused text must leave this value as it is; no row expects -99, so a stray write
        // shows.
        double v = -99;
        EXPECT_EQ(TryStrToFloat(c.text, v, fs), c.ok) << c.text << " sep " << c.sep;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        } else {
            EXPECT_DOUBLE_EQ(v, -99) << c.text;
        }
    }
}

TEST(StrToFloat, ReadsTheGlobalSettingsAndReportsTheText)
{
    // The form without settings reads the global, so the change has to be undone before other
    // tests run.
    const TFormatSettings saved = FormatSettings;
    FormatSettings.DecimalSeparator = ',';
    EXPECT_DOUBLE_EQ(StrToFloat("2,5"), 2.5);
    try {
        StrToFloat("2.5");
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'2.5' is not a valid floating point value");
    }
    FormatSettings = saved;
}

TEST(FloatToStr, GivesTheShortestGeneralFormOfFifteenDigits)
{
    struct Case { double value; const char* text; };
    // Fifteen significant digits hide the binary error: 0.1 + 0.2 is a little over 0.3 and still
    // prints "0.3". A whole part of up to fifteen digits is written out, so 1e14 is plain and 1e15
    // becomes "1E15". On the small side 0.00001 is the last plain form listed, and 0.000001 turns
    // into "1E-6".
    const Case cases[] = {
        {0, "0"}, {1.5, "1.5"}, {-2.5, "-2.5"}, {0.1, "0.1"}, {0.1 + 0.2, "0.3"}, {1.0 / 3, "0.333333333333333"},
        {100, "100"}, {1e14, "100000000000000"}, {1e15, "1E15"}, {1.5e20, "1.5E20"}, {0.00001, "0.00001"},
        {0.000001, "1E-6"}, {-1.25e-7, "-1.25E-7"}, {999999999999999.0, "999999999999999"}, {123456.789, "123456.789"},
    };
    for (const auto& c : cases) EXPECT_EQ(FloatToStr(c.value, InvariantFormatSettings()), c.text) << c.text;
    EXPECT_EQ(FloatToStr(123456.789, WithDecimal(',')), "123456,789");
}

TEST(Trim, RemovesControlsAndBlanksOnly)
{
    struct Case { const char* text; const char* both; const char* left; const char* right; };
    // Bytes up to the blank are cut, control characters included. Those of a UTF-8 letter lie
    // above that range, so trimming cannot cut into one.
    const Case cases[] = {
        {" \t a b \r\n", "a b", "a b \r\n", " \t a b"},
        {"\x01x\x1f", "x", "x\x1f", "\x01x"},
        {"", "", "", ""},
        {"   ", "", "", ""},
        {"\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0"},   // no-break space stays
        {" \xD0\x81 ", "\xD0\x81", "\xD0\x81 ", " \xD0\x81"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Trim(c.text), c.both) << c.text;
        EXPECT_EQ(TrimLeft(c.text), c.left) << c.text;
        EXPECT_EQ(TrimRight(c.text), c.right) << c.text;
    }
}

TEST(CaseMapping, AsciiFormsLeaveCyrillicAloneAnsiFormsMapIt)
{
    EXPECT_EQ(UpperCase("abc \xD1\x91\xD0\xB6"), "ABC \xD1\x91\xD0\xB6");
    EXPECT_EQ(AnsiUpperCase("\xD1\x91\xD0\xBB\xD0\xBA\xD0\xB0 abc"), "\xD0\x81\xD0\x9B\xD0\x9A\xD0\x90 ABC");   // ёлка -> ЁЛКА
    EXPECT_EQ(AnsiLowerCase("\xD0\x81\xD0\x96 \xC3\x84"), "\xD1\x91\xD0\xB6 \xC3\xA4");                     // ЁЖ Ä -> ёж ä
    EXPECT_TRUE(SameText("Config.INI", "config.ini"));
    // SameText folds ASCII letters only, so a Cyrillic pair that differs just in case is unequal
    // here; the Ansi form below does match such pairs.
    EXPECT_FALSE(SameText("\xD0\x81", "\xD1\x91"));
    EXPECT_TRUE(AnsiSameText("\xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2", "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"));
    EXPECT_FALSE(AnsiSameText("abc", "abcd"));
    // By code point the small letter comes after the capital one, so the result is negative only
    // if case is folded before comparing.
    EXPECT_LT(AnsiCompareText("\xD0\xB0", "\xD0\x91"), 0);   // а < Б ignoring case
    EXPECT_LT(CompareText("abc", "ABD"), 0);
    EXPECT_GT(CompareText("b", "A"), 0);
    EXPECT_EQ(CompareText("", ""), 0);
}

TEST(Utf16, CountsAndCutsInCodeUnitsWithoutSplittingACodePoint)
{
    const std::string grin = "\xF0\x9F\x98\x80";   // U+1F600, two UTF-16 units
    const std::string privet = "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";
    EXPECT_EQ(Utf16Length(""), 0u);
    EXPECT_EQ(Utf16Length("abc"), 3u);
    EXPECT_EQ(Utf16Length(privet), 6u);
    // The emoji counts as two units, so the length is 1 + 2 + 1 = 4, although it takes four bytes
    // in UTF-8.
    EXPECT_EQ(Utf16Length("a" + grin + "b"), 4u);
    struct Case { std::string text; size_t units; std::string left; };
    // A cut that would fall inside a pair drops the whole character: two units of "a" plus the
    // emoji give "a", and three give both. A limit beyond the end returns the text unchanged.
    const Case cases[] = {
        {privet, 3, "\xD0\xBF\xD1\x80\xD0\xB8"}, {privet, 0, ""}, {privet, 99, privet},
        {"a" + grin + "b", 1, "a"}, {"a" + grin + "b", 2, "a"}, {"a" + grin + "b", 3, "a" + grin},
        {"a" + grin + "b", 4, "a" + grin + "b"},
    };
    for (const auto& c : cases) EXPECT_EQ(Utf16Left(c.text, c.units), c.left) << c.text << " " << c.units;
}

TEST(Paths, SplitAtTheLastSlash)
{
    EXPECT_EQ(ExtractFilePath("/a/b/c.txt"), "/a/b/");
    EXPECT_EQ(ExtractFilePath("c.txt"), "");
    EXPECT_EQ(ExtractFileDir("/a/b/c.txt"), "/a/b");
    EXPECT_EQ(ExtractFileName("/a/b/c.txt"), "c.txt");
    EXPECT_EQ(ExtractFileName("/a/b/"), "");
    EXPECT_EQ(ExtractFileExt("/a/b/c.tar.gz"), ".gz");
    // A dot counts only after the last slash, so a folder named a.b gives no extension, and
    // ChangeFileExt below appends one instead of cutting the folder's name.
    EXPECT_EQ(ExtractFileExt("/a.b/c"), "");
    EXPECT_EQ(ChangeFileExt("/a/b.csv", ".bak"), "/a/b.bak");
    EXPECT_EQ(ChangeFileExt("/a.b/c", ".x"), "/a.b/c.x");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/a"), "/a/");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/a/"), "/a/");
}

TEST(Paths, ApplicationExeNameIsThisProgram)
{
    const String exe = ApplicationExeName();
    // Ties the test to the name of its own program: a renamed test binary fails here.
    EXPECT_EQ(ExtractFileName(exe), "test_rtl");
    EXPECT_TRUE(FileExists(exe));
    EXPECT_FALSE(FileExists(ExtractFilePath(exe)));   // a folder is no file
    EXPECT_TRUE(DirectoryExists(ExtractFilePath(exe)));
}

TEST(IntToHex, PadsAndShowsTheWidthOfItsArgument)
{
    EXPECT_EQ(IntToHex(255, 4), "00FF");
    EXPECT_EQ(IntToHex(0, 0), "0");
    // The digit count is a minimum, so 2 does not shorten the result. The argument's type sets the
    // width of a negative number: 8 digits for an int, 16 for an int64_t.
    EXPECT_EQ(IntToHex(-1, 2), "FFFFFFFF");
    EXPECT_EQ(IntToHex(int64_t{-1}, 2), "FFFFFFFFFFFFFFFF");
    EXPECT_EQ(IntToHex(0x5F5E1000, 8), "5F5E1000");
}

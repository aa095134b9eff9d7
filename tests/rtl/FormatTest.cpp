/*
 * Checks number and text formatting by running calls and comparing the results with expected
 * strings. The Format tables keep a lambda per row, because argument lists differ in length and
 * type, while the FormatFloat table needs a picture and a value. Most calls get explicit settings,
 * so the global FormatSettings has no say in them; the error rows and one check of the global form
 * leave them out. The loops use non-fatal checks and add the row's format or picture to the
 * message, so a failing row names itself and the later rows still run.
 */
#include <gtest/gtest.h>

#include <functional>

#include "platform/rtl/Format.h"
#include "platform/rtl/FormatSettings.h"

namespace {

// Starts from the invariant settings and changes the fields that the tests look at. Currency forms
// 3 and 8 both put the number first, then a blank and the currency text, the second with a leading
// minus: -2.0 becomes "-2,00 р.".
TFormatSettings Russian()
{
    TFormatSettings fs = InvariantFormatSettings();
    fs.DecimalSeparator = ',';
    fs.ThousandSeparator = ' ';
    fs.CurrencyString = "\xD1\x80.";   // "р."
    fs.CurrencyFormat = 3;
    fs.NegCurrFormat = 8;
    return fs;
}

}  // namespace

TEST(Format, FormsTheSystemUses)
{
    // The first field is a label for the failure message; the format that runs is the one inside
    // the lambda, and the two may differ, as in the "reuse" row. The lambdas hold the settings by
    // reference, so both must stay in the same scope.
    struct Case { const char* format; std::function<String()> run; const char* text; };
    const TFormatSettings inv = InvariantFormatSettings();
    // An index picks an argument, and a form without one goes on after it. In "%2:d %0:s %s" the
    // forms take arguments 2, 0 and then 1, which gives "3 a b". A doubled percent sign takes no
    // argument, so it works with an empty list.
    const Case cases[] = {
        {"%s", [&] { return Format("%s", {"abc"}, inv); }, "abc"},
        {"%d", [&] { return Format("Ошибка подключения %d", {-3}, inv); }, "Ошибка подключения -3"},
        {"%i", [&] { return Format("%i", {8080}, inv); }, "8080"},
        {"%.2f", [&] { return Format("%.2f", {3.14159}, inv); }, "3.14"},
        {"%.2f%%", [&] { return Format("%.2f%%", {12.5}, inv); }, "12.50%"},
        {"%0:s: %1:s", [&] { return Format("%0:s: %1:s", {"goods", "TableName not specified"}, inv); },
         "goods: TableName not specified"},
        {"%0:s: %1:s (%2:d)", [&] { return Format("%0:s: %1:s (%2:d)", {"t", "bad row", 7}, inv); }, "t: bad row (7)"},
        {"%2:d first", [&] { return Format("%2:d %0:s %s", {"a", "b", 3}, inv); }, "3 a b"},
        {"reuse", [&] { return Format("%0:s-%0:s", {String("x")}, inv); }, "x-x"},
        {"%s - Key", [&] { return Format("%s - Key is not unique ", {std::string_view("k1")}, inv); }, "k1 - Key is not unique "},
        {"%%", [&] { return Format("100%%", {}, inv); }, "100%"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.run(), c.text) << c.format;
}

TEST(Format, WidthPrecisionAndJustification)
{
    // Width is a minimum: 12345 under %2d stays whole. It counts characters and not bytes, so six
    // Cyrillic letters in a width of 8 get two blanks. A star takes its number from the argument
    // list before the value, so {4, 7} prints 7 in four places.
    const TFormatSettings inv = InvariantFormatSettings();
    struct Case { const char* format; std::function<String()> run; const char* text; };
    // Precision means least digits for integers, with the minus not counted (-12 becomes "-0012"),
    // decimals for %f and most characters for %s. Ties go away from zero: 0.125 is exact in binary
    // and gives "0.13". A negative int shows its 32-bit pattern under %x and %u. Raw currency
    // counts ten-thousandths, so 12350 is 1.2350 and rounds to "1.24".
    const Case cases[] = {
        {"%5d", [&] { return Format("%5d", {42}, inv); }, "   42"},
        {"%-5d|", [&] { return Format("%-5d|", {42}, inv); }, "42   |"},
        {"%2d", [&] { return Format("%2d", {12345}, inv); }, "12345"},
        {"%.4d", [&] { return Format("%.4d", {12}, inv); }, "0012"},
        {"%.4d neg", [&] { return Format("%.4d", {-12}, inv); }, "-0012"},
        {"%6.4d", [&] { return Format("%6.4d", {12}, inv); }, "  0012"},
        {"%*d", [&] { return Format("%*d", {4, 7}, inv); }, "   7"},
        {"%.*f", [&] { return Format("%.*f", {1, 2.25}, inv); }, "2.3"},
        {"%x", [&] { return Format("%x", {255}, inv); }, "FF"},
        {"%.4x", [&] { return Format("%.4x", {255}, inv); }, "00FF"},
        {"%x neg", [&] { return Format("%x", {-1}, inv); }, "FFFFFFFF"},
        {"%u neg", [&] { return Format("%u", {-1}, inv); }, "4294967295"},
        {"%d int64", [&] { return Format("%d", {int64_t{-9000000000}}, inv); }, "-9000000000"},
        {"%d unsigned", [&] { return Format("%d", {4000000000u}, inv); }, "4000000000"},
        {"%.3s", [&] { return Format("%.3s", {"abcdef"}, inv); }, "abc"},
        {"%8s cyrillic", [&] { return Format("%8s|", {"привет"}, inv); }, "  привет|"},
        {"%-8s cyrillic", [&] { return Format("%-8s|", {"привет"}, inv); }, "привет  |"},
        {"%.2f half away", [&] { return Format("%.2f", {0.125}, inv); }, "0.13"},
        {"%.0f", [&] { return Format("%.0f", {2.5}, inv); }, "3"},
        {"%f default", [&] { return Format("%f", {1.0}, inv); }, "1.00"},
        {"%e", [&] { return Format("%e", {1234.5}, inv); }, "1.23450000000000E+003"},
        {"%.3e", [&] { return Format("%.3e", {-0.00012345}, inv); }, "-1.23E-004"},
        {"%g", [&] { return Format("%g", {0.5}, inv); }, "0.5"},
        {"%n", [&] { return Format("%n", {1234567.891}, inv); }, "1,234,567.89"},
        {"%f currency", [&] { return Format("%.2f", {Currency::FromRaw(12350)}, inv); }, "1.24"},
        {"%.4f currency", [&] { return Format("%.4f", {Currency::FromRaw(-1)}, inv); }, "-0.0001"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.run(), c.text) << c.format;
}

TEST(Format, FloatFormsUseTheSeparatorsOfTheSettings)
{
    const TFormatSettings ru = Russian();
    EXPECT_EQ(Format("%.2f", {1.5}, ru), "1,50");
    EXPECT_EQ(Format("%n", {1234567.5}, ru), "1 234 567,50");
    EXPECT_EQ(Format("%m", {1234.5}, ru), "1 234,50 р.");
    EXPECT_EQ(Format("%m", {-2.0}, ru), "-2,00 р.");
    EXPECT_EQ(Format("%d", {1234567}, ru), "1234567");   // integers never take separators

    // The form of Format without a settings argument reads the global, so the global is swapped
    // for one call and then put back. Without the last step, later code in this process would go
    // on with the comma.
    const TFormatSettings saved = FormatSettings;
    FormatSettings = ru;
    EXPECT_EQ(Format("%.1f", {0.25}), "0,3");
    FormatSettings = saved;
}

TEST(Format, MismatchOrMissingArgumentRaisesTheClassLibraryError)
{
    // Here the first field must equal the format inside the lambda, because the expected message
    // is built from it.
    struct Case { const char* format; std::function<void()> run; };
    // No conversion between kinds takes place: %f refuses an integer, and %d refuses a double or a
    // currency value. An index past the end, an unknown letter, a lone percent sign and a star fed
    // with text end in the same error. "%s %s" shows that one filled form does not save the call.
    const Case cases[] = {
        {"%d", [] { Format("%d", {"abc"}); }},
        {"%s", [] { Format("%s", {1}); }},
        {"%d", [] { Format("%d", {}); }},
        {"%f", [] { Format("%f", {1}); }},
        {"%.2f", [] { Format("%.2f", {"x"}); }},
        {"%d", [] { Format("%d", {1.5}); }},
        {"%d", [] { Format("%d", {Currency(1)}); }},
        {"%3:d", [] { Format("%3:d", {1}); }},
        {"%s %s", [] { Format("%s %s", {"one"}); }},
        {"%", [] { Format("%", {1}); }},
        {"%k", [] { Format("%k", {1}); }},
        {"%*d", [] { Format("%*d", {"w", 1}); }},
        {"%x", [] { Format("%x", {2.0}); }},
    };
    for (const auto& c : cases) {
        try {
            c.run();
            ADD_FAILURE() << "no exception for " << c.format;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), std::string("Format '") + c.format + "' invalid or incompatible with argument");
        }
    }
}

TEST(FormatFloat, PicturesWithSectionsDigitsAndThousands)
{
    const TFormatSettings inv = InvariantFormatSettings();
    struct Case { const char* picture; double value; const char* text; };
    // Semicolons part the sections for positive, negative and zero. The choice follows the rounded
    // value: 0.001 under "0.00" rounds to zero and takes the third section. A negative section
    // brings its own sign or brackets, while a single section gets the minus added. Rounding may
    // carry past the picture's digits, as 999.5 under "0" gives "1000".
    const Case cases[] = {
        {",0.00;-,0.00", 1234.5, "1,234.50"},
        {",0.00;-,0.00", -1234.5, "-1,234.50"},
        {",0.00;-,0.00", 0, "0.00"},
        {",0.00;-,0.00", 1234567.891, "1,234,567.89"},
        {",0.00;-,0.00", 0.5, "0.50"},
        {"0.00", 0.125, "0.13"},
        {"0.00", -0.125, "-0.13"},
        {"#.##", 0.5, ".5"},
        {"0.##", 1.5, "1.5"},
        {"0.##", 2, "2"},
        {"0.0#", 2, "2.0"},
        {"#,##0", 1234567, "1,234,567"},
        {"#,##0", 12, "12"},
        {"000", 7, "007"},
        {"0", 2.5, "3"},
        {"0", -2.5, "-3"},
        {"0", 999.5, "1000"},
        {"0.00;(0.00)", -3, "(3.00)"},
        {"0.00;(0.00);zero", 0, "zero"},
        {"0.00;(0.00);zero", 0.001, "zero"},
        {"0.0E+00", 12345, "1.2E+04"},
        {"0.00E-0", 0.000123, "1.23E-4"},
        {"\"$\"0.00", 5, "$5.00"},
        {"0.00' kg'", 5, "5.00 kg"},
        {"", 1.5, "1.5"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatFloat(c.picture, c.value, inv), c.text) << c.picture << " " << c.value;
    // In a picture the comma asks for grouping and the dot marks the decimals whatever the
    // settings say; the characters printed come from the settings.
    EXPECT_EQ(FormatFloat(",0.00;-,0.00", -1234.5, Russian()), "-1 234,50");
}

TEST(FormatCurr, RoundsTheExactDecimalValue)
{
    const TFormatSettings inv = InvariantFormatSettings();
    EXPECT_EQ(FormatCurr(",0.00;-,0.00", Currency::FromRaw(12345000), inv), "1,234.50");
    EXPECT_EQ(FormatCurr(",0.00;-,0.00", Currency::FromRaw(-12345000), inv), "-1,234.50");
    // As a decimal this is 922337203685477.5807, more digits than a double can hold, so the result
    // is right only if the integer itself is rounded. The next value has no positive counterpart
    // in int64_t, so dropping its sign within that type would overflow.
    EXPECT_EQ(FormatCurr(",0.00;-,0.00", Currency::FromRaw(INT64_MAX), inv), "922,337,203,685,477.58");
    EXPECT_EQ(FormatCurr("0.0000", Currency::FromRaw(INT64_MIN), inv), "-922337203685477.5808");
    // 1.0005 is an exact tie as currency but lies below the tie as a double
    EXPECT_EQ(FormatCurr("0.000", Currency::FromRaw(10005), inv), "1.001");
    EXPECT_EQ(FormatFloat("0.000", 1.0005, inv), "1.000");
    EXPECT_EQ(FormatCurr("", Currency::FromRaw(15000), inv), "1.5");
}

TEST(FloatToStrF, FixedNumberAndExponentForms)
{
    const TFormatSettings inv = InvariantFormatSettings();
    // The first number is the count of significant digits; the second is the decimals, or the
    // least exponent digits for ffExponent. With 4 and 2, 1234.5678 becomes "1.235E+03". Under
    // ffGeneral with 3 digits the four-digit whole part does not fit, so the exponent form
    // "1.23E3" is used.
    EXPECT_EQ(FloatToStrF(1234.5678, TFloatFormat::ffFixed, 15, 2, inv), "1234.57");
    EXPECT_EQ(FloatToStrF(1234.5678, TFloatFormat::ffNumber, 15, 1, inv), "1,234.6");
    EXPECT_EQ(FloatToStrF(1234.5678, TFloatFormat::ffExponent, 4, 2, inv), "1.235E+03");
    EXPECT_EQ(FloatToStrF(1234.5678, TFloatFormat::ffGeneral, 3, 0, inv), "1.23E3");
}

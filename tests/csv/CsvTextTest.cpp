/*
 * Checks the text layer under the CSV data set: TCsvStream, which cuts a file into lines, and the
 * free functions that split, strip, quote and convert text. Stream tests put raw bytes into a
 * temporary folder, run them through TCsvStream and compare lines, file bytes or the exact error
 * text. The function tests are mostly tables of cases walked by one loop, with the input streamed
 * into the failure message so that a broken row can be found. Several tables are run twice, once
 * forward and once back, to hold the writing and reading routines to the same rules.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sys/stat.h>
#include <vector>

#include "csv/CsvDataText.h"
#include "platform/rtl/FormatSettings.h"
#include "tests/csv/CsvTestFiles.h"

namespace {

std::vector<std::string> ReadAllLines(const std::string& file)
{
    // Eof is asked before each read, so an empty file gives one empty line and not an empty list:
    // the end is not reported until a read has been tried.
    TCsvStream s(file, csvFmOpenRead | csvFmShareDenyWrite, 0);
    std::vector<std::string> lines;
    while (!s.Eof()) lines.push_back(s.ReadLine());
    return lines;
}

using Lines = std::vector<std::string>;

}  // namespace

TEST(CsvStream, LineEndsAndQuotesGiveTheLinesTheFormatDefines)
{
    struct Case {
        const char* name;
        std::string bytes;
        Lines lines;
    };
    // The lengths are set against a buffer of 8192 bytes. After 8191 letters a CR is the buffer's
    // last byte and an LF comes with the next refill; after 8190 letters a quote and one more
    // letter fill it up.
    const std::string a8191(8191, 'a');
    const std::string a8190(8190, 'a');
    // A line end that closes the file normally adds no line, as the 20000 letters with CR LF show.
    // A file that fills the buffer exactly differs: after its LF the end is not yet known, so one
    // more empty line is read. In the doubled quote case three quotes stand before the LF, an odd
    // number, so it lies inside the quotes.
    const Case cases[] = {
        {"CR LF, LF, CR, none", "a;b\r\nc;d\ne;f\rg;h", {"a;b", "c;d", "e;f", "g;h"}},
        {"LF CR is two line ends", "x\n\ry", {"x", "", "y"}},
        {"line end inside quotes", "\"a\r\nb\";c\r\nd", {"\"a\r\nb\";c", "d"}},
        {"doubled quote keeps quoting balanced", "\"a\"\"\nb\"\nc", {"\"a\"\"\nb\"", "c"}},
        {"CR LF split across refills", a8191 + "\r\nb", {a8191, "b"}},
        {"CR ends the buffer, next byte is data", a8191 + "\rb", {a8191, "b"}},
        {"quote opens before a refill, closes after", a8190 + "\"x\r\ny\"\nz", {a8190 + "\"x\r\ny\"", "z"}},
        {"line longer than the buffer", std::string(20000, 'q') + "\r\n", {std::string(20000, 'q')}},
        {"file of exactly one buffer", a8191 + "\n", {a8191, ""}},
        {"empty file", "", {""}},
    };
    CsvTempDir dir;
    for (const auto& c : cases) {
        const std::string file = dir.File("lines.csv");
        // One file name serves all cases, because WriteBytes truncates and the stream of the case
        // before was destroyed when ReadAllLines returned.
        WriteBytes(file, c.bytes);
        EXPECT_EQ(ReadAllLines(file), c.lines) << c.name;
    }
}

TEST(CsvStream, EofIsTrueAfterTheLastLineWithoutLineEnd)
{
    CsvTempDir dir;
    WriteBytes(dir.File("f.csv"), "a\r\nb");
    TCsvStream s(dir.File("f.csv"), csvFmOpenRead, 0);
    EXPECT_EQ(s.ReadLine(), "a");
    EXPECT_FALSE(s.Eof());
    EXPECT_EQ(s.ReadLine(), "b");
    EXPECT_TRUE(s.Eof());
    // A read past the end gives an empty line and raises nothing, so callers have to ask Eof to
    // tell it from a real empty line.
    EXPECT_EQ(s.ReadLine(), "");
}

namespace {

// Reads the good lines of the bytes, then expects the next line to be refused with "CSV file <name>" and the text.
void ExpectLineRefused(const std::string& bytes, int goodLines, const std::string& text)
{
    CsvTempDir dir;
    const std::string file = dir.File("refused.csv");
    WriteBytes(file, bytes);
    TCsvStream s(file, csvFmOpenRead, 0);
    // An error in one of these reads is not caught here and fails the test, so the refusal must
    // come exactly at the read after goodLines lines.
    for (int i = 0; i < goodLines; ++i) s.ReadLine();
    try {
        s.ReadLine();
        ADD_FAILURE() << "no error:" << text;
    } catch (const ECsvDataSetError& e) {
        // The whole message is compared, path included, so a change of wording in the stream shows
        // up here.
        EXPECT_EQ(std::string(e.what()), "CSV file " + file + text);
    }
}

}  // namespace

TEST(CsvStream, FileEndingInsideAQuoteIsRefusedNamingTheLineWhereTheQuoteOpened)
{
    struct Case {
        std::string bytes;
        int goodLines;
        int quoteLine;
    };
    const Case cases[] = {
        {"a;b\r\nc;\"d\r\ne;f\r\n", 1, 2},
        {"\"x\ny\"\n\"open\nrest", 1, 3},
        {"\"x\r\ny\"\r\nz\r\n\"", 2, 4},
        {std::string(9000, 'a') + "\n\"" + std::string(9000, 'b'), 1, 2},
    };
    for (const auto& c : cases)
        ExpectLineRefused(c.bytes, c.goodLines, " ends inside a double quote opened at line " + std::to_string(c.quoteLine));
}

TEST(CsvStream, BackslashEscapesInsideQuotesFollowTheDataSetsSetting)
{
    CsvTempDir dir;
    const std::string file = dir.File("escape.csv");
    // A backslash-escaped quote does not end the quotes, so the separator and the line end after it
    // stay inside; the rows of the file read the same way (one definition of the quoting rules).
    WriteBytes(file, "\"a\\\";b\r\nc\";x\r\n2;y\r\n");
    // By default a backslash is plain text: the quote after it closes the value, and the CR LF
    // behind b ends the line.
    TCsvStream plain(file, csvFmOpenRead, 0);
    EXPECT_EQ(plain.ReadLine(), "\"a\\\";b");
    TCsvStream escaped(file, csvFmOpenRead, 0);
    // The setting is made before the first read, so the first line is already cut by it.
    escaped.SetEnquoteBackslash(true);
    EXPECT_EQ(escaped.ReadLine(), "\"a\\\";b\r\nc\";x");
    EXPECT_EQ(escaped.ReadLine(), "2;y");
}

TEST(CsvStream, NulByteIsRefusedNamingItsLine)
{
    // Built by count, because a literal holding just a NUL would convert to an empty string.
    const std::string nul(1, '\0');
    struct Case {
        std::string bytes;
        int goodLines;
        int nulLine;
    };
    const Case cases[] = {
        {"a;b\r\n1;ab" + nul + "cd;x\r\n", 1, 2},
        {"a\r\n\"ab" + nul + "cd\";x\r\n", 1, 2},        // inside quotes
        {"\"multi\r\nline" + nul + "\";x\r\n", 0, 2},     // on the second line of a quoted value
        {std::string(9000, 'a') + "\r\n" + nul, 1, 2},      // in a later read of the buffer
    };
    for (const auto& c : cases) ExpectLineRefused(c.bytes, c.goodLines, " holds a NUL byte at line " + std::to_string(c.nulLine));
}

TEST(CsvStream, AppendAddsAtTheEndAndRewriteEmptiesFirst)
{
    CsvTempDir dir;
    const std::string file = dir.File("w.csv");
    WriteBytes(file, "one\r\n");
    {
        // Each stream lives in its own block, so the file is closed before its bytes are compared.
        TCsvStream s(file, csvFmOpenReadWrite | csvModeAppend, 0);
        s.WriteLine("two");
    }
    EXPECT_EQ(ReadBytes(file), "one\r\ntwo\r\n");
    {
        TCsvStream s(file, csvFmCreate | csvModeRewrite, 0);
        EXPECT_EQ(s.Size(), 0);
        s.Write("thre");
        s.WriteChar('e');
        s.WriteCrLf();
    }
    EXPECT_EQ(ReadBytes(file), "three\r\n");
    {
        TCsvStream s(file, csvFmOpenReadWrite, 0);
        // Without emptying, x and its CR LF would overwrite the first three of the seven bytes of
        // "three" and its line end, leaving "ee" and CR LF behind and a Size of 7.
        s.Rewrite();
        s.WriteLine("x");
        EXPECT_EQ(s.Size(), 3);
    }
    EXPECT_EQ(ReadBytes(file), "x\r\n");
}

TEST(CsvStream, NewFilesTakeMode0666BeforeTheUmask)
{
    CsvTempDir dir;
    struct Case {
        mode_t umask;
        mode_t expected;
    };
    // The expected mode is 0666 without the umask's bits: 022 takes write from group and others
    // and leaves 0644, 077 takes all their rights and leaves 0600.
    const Case cases[] = {{0, 0666}, {022, 0644}, {077, 0600}};
    // umask hands back the previous mask while setting a new one, so this call also fetches the
    // value that is put back after the loop.
    const mode_t saved = ::umask(0);
    for (const auto& c : cases) {
        ::umask(c.umask);
        // A mode is given when a file is created, so each case needs a name of its own; an
        // existing file would keep the mode it had.
        const std::string file = dir.File("mode" + std::to_string(c.umask) + ".csv");
        { TCsvStream s(file, csvFmCreate | csvModeRewrite, 0); }
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        // st_mode also carries the file type, which the mask 0777 cuts off.
        EXPECT_EQ(st.st_mode & 0777, c.expected) << "umask " << c.umask;
    }
    ::umask(saved);
}

TEST(CsvStream, FailuresOfOpenReadAndWriteRaise)
{
    CsvTempDir dir;
    EXPECT_THROW(TCsvStream(dir.File("missing.csv"), csvFmOpenRead, 0), EInOutError);
    // Creating makes the file but not the folders on the way to it.
    EXPECT_THROW(TCsvStream(dir.File("no/such/folder/x.csv"), csvFmCreate, 0), EInOutError);

    // A directory opens but yields no bytes before its reported end.
    TCsvStream folder(dir.Path().string(), csvFmOpenRead, 0);
    // A failed read raises ECsvDataSetError with the path in its text, while failures to open or
    // write raise EInOutError; handlers need to expect both.
    try {
        folder.ReadLine();
        ADD_FAILURE() << "reading a folder did not fail";
    } catch (const ECsvDataSetError& e) {
        EXPECT_EQ(std::string(e.what()), "Can't read CSV file " + dir.Path().string());
    }

    // On Linux this device answers each write with a full disk error. Where it does not exist the
    // step is left out.
    if (std::filesystem::exists("/dev/full")) {
        TCsvStream full("/dev/full", csvFmOpenWrite, 0);
        // The error has to come out of WriteLine itself, not be put off until the stream is
        // closed.
        EXPECT_THROW(full.WriteLine("goods"), EInOutError);
    }
}

TEST(CsvText, SplitTextCutsAtUnquotedSeparators)
{
    struct Case {
        std::string text;
        // A zero means that no character quotes, so the separators between double quotes cut as
        // well.
        char quote;
        int count;
        Lines values;
        bool backslash = false;
    };
    // Twenty separators make 21 values, which fill indexes 0 to 20 of the vector. One more
    // separator would need index 21, and SplitText then returns -1 with the 21 values it could
    // place.
    const std::string twenty(20, ',');
    const Case cases[] = {
        {"a,b,,c", 0, 4, {"a", "b", "", "c"}},
        {"", 0, 1, {""}},
        {"a,", 0, 2, {"a", ""}},
        {"a,\"b,c\",d", '"', 3, {"a", "\"b,c\"", "d"}},
        {"a,\"b,c\",d", 0, 4, {"a", "\"b", "c\"", "d"}},
        {twenty, 0, 21, Lines(21, "")},
        {twenty + ",", 0, -1, Lines(21, "")},
        {"\"a\\\",b\",c", '"', 2, {"\"a\\\"", "b\",c"}},          // without backslash escapes
        {"\"a\\\",b\",c", '"', 2, {"\"a\\\",b\"", "c"}, true},   // with them, as rows and lines read it
        {"a\\\",b", '"', 1, {"a\\\",b"}, true},                      // outside quotes a backslash is plain
    };
    for (const auto& c : cases) {
        // The stale text proves that SplitText also clears the slots behind the last value, so a
        // caller can reuse the vector from row to row.
        std::vector<String> values(21, "stale");
        EXPECT_EQ(SplitText(c.text, ',', c.quote, values, 20, c.backslash), c.count) << c.text;
        Lines got(values.begin(), values.begin() + static_cast<long>(c.values.size()));
        EXPECT_EQ(got, c.values) << c.text;
        for (size_t i = c.values.size(); i < values.size(); ++i) EXPECT_EQ(values[i], "") << c.text << " #" << i;
    }
}

TEST(CsvText, StripRoutinesRemoveBlanksAndLineEnds)
{
    struct Case {
        // blanks is what StripBlanks and StripBlanksBufA should give, shortBlanks what
        // StripBlanksShort gives, and lineEnd what both line end routines give. Blanks are spaces
        // and tabs; CR and LF are not among them, so the blank routines leave "ab" with its line
        // ends alone.
        std::string text, blanks, shortBlanks, lineEnd;
    };
    // This letter takes two bytes in UTF-8, so a limit of 1024 bytes would turn away a text that a
    // limit of 1024 characters lets through. With one blank more the text has 1025 characters and
    // StripBlanksShort returns it unchanged.
    const std::string cyr1022 = [] { std::string s; for (int i = 0; i < 1022; ++i) s += "ж"; return s; }();
    const Case cases[] = {
        {" ab\t", "ab", "ab", " ab\t"},
        {" \t ", "", "", " \t "},
        {"ab\r\n\r", "ab\r\n\r", "ab\r\n\r", "ab"},
        {"a\rb", "a\rb", "a\rb", "a\rb"},
        {std::string(1024, ' '), "", "", std::string(1024, ' ')},
        {std::string(1025, ' '), "", std::string(1025, ' '), std::string(1025, ' ')},
        // 1024 characters in 2046 bytes: short enough, counted in characters.
        {" " + cyr1022 + " ", cyr1022, cyr1022, " " + cyr1022 + " "},
        {"  " + cyr1022 + " ", cyr1022, "  " + cyr1022 + " ", "  " + cyr1022 + " "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StripBlanks(c.text), c.blanks) << c.text.size();
        EXPECT_EQ(StripBlanksShort(c.text), c.shortBlanks) << c.text.size();
        EXPECT_EQ(StripLineEnd(c.text), c.lineEnd) << c.text.size();
        EXPECT_EQ(StripLineEndA(c.text), c.lineEnd) << c.text.size();
        // The Buf routines work in place and mark the new end with a NUL. The string object keeps
        // its old size, so the result is read through c_str.
        std::string buf = c.text;
        StripBlanksBufA(buf.data());
        EXPECT_EQ(std::string(buf.c_str()), c.blanks) << c.text.size();
    }
    std::u16string w = u"\t x y \t";
    StripBlanksBufW(w.data());
    EXPECT_EQ(std::u16string(w.c_str()), u"x y");
    std::u16string blanks = u"   ";
    StripBlanksBufW(blanks.data());
    EXPECT_EQ(std::u16string(blanks.c_str()), u"");
}

TEST(CsvText, BoundedLengthStopsAtNulOrLimit)
{
    // The bytes behind the NUL must not count: with a limit of 5 the length is still 2.
    const char bytes[] = {'a', 'b', 0, 'c', 'd'};
    EXPECT_EQ(BoundedLength(bytes, 5), 2);
    EXPECT_EQ(BoundedLength(bytes, 1), 1);
    EXPECT_EQ(BoundedLength("abcd", 3), 3);
    // A null pointer counts as an empty text, whatever the limit.
    EXPECT_EQ(BoundedLength(nullptr, 3), 0);
}

TEST(CsvText, FilteredFloatParse)
{
    struct Case {
        const char* text;
        char16_t sep;
        bool ok;
        double value;
    };
    // Blanks are dropped wherever they stand. With a point as separator one comma is taken as the
    // decimal sign, while two are dropped as grouping. A lone minus reads as 0, but an exponent
    // without digits, a second point, a sign after the first character and a number too large for
    // a double all fail.
    const Case cases[] = {
        {"12.5", u'.', true, 12.5},
        {"12,5", u'.', true, 12.5},      // a lone comma is the decimal separator
        {"12,50", u'.', true, 12.5},
        {"1,234,5", u'.', true, 12345},  // two commas: dropped
        {"1 234.5", u'.', true, 1234.5},
        {" 35.50 ", u'.', true, 35.5},
        {"5.", u'.', true, 5},
        {"-", u'.', true, 0},
        {"+7", u'.', true, 7},
        {"-3.25", u'.', true, -3.25},
        {"1E15", u'.', true, 1e15},
        {"1e-6", u'.', true, 1e-6},
        {".5", u'.', true, 0.5},
        {"1,5", u',', true, 1.5},
        {"1.5", u',', true, 1.5},        // a point where the separator is absent
        {"12.5 руб.", u'.', false, 0},
        {"abc", u'.', false, 0},
        {"1.2.3", u'.', false, 0},
        {"", u'.', false, 0},
        {"1e", u'.', false, 0},
        {"--1", u'.', false, 0},
        {"1-2", u'.', false, 0},
        {"1e999", u'.', false, 0},
    };
    for (const auto& c : cases) {
        double v = -99;
        EXPECT_EQ(FilteredTextToFloat(c.text, c.sep, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
        // No case has the value -99, so getting it back shows that the default was used and that
        // this routine fails on the same texts as FilteredTextToFloat.
        EXPECT_DOUBLE_EQ(ParseFloatTextDef(c.text, c.sep, -99), c.ok ? c.value : -99) << c.text;
    }
}

TEST(CsvText, BlankDecimalSeparatorMeansTheSystemOne)
{
    const auto saved = FormatSettings.DecimalSeparator;
    // A semicolon is neither of the usual separators, so "2;5" can give 2.5 only if a blank
    // separator is looked up here. The second text has no semicolon and falls back to the point.
    FormatSettings.DecimalSeparator = ';';
    EXPECT_DOUBLE_EQ(ParseFloatText("2;5", u' '), 2.5);
    EXPECT_DOUBLE_EQ(ParseFloatText("2.5", u' '), 2.5);
    // FormatSettings is shared by the whole program, so tests running later would otherwise see
    // the semicolon.
    FormatSettings.DecimalSeparator = saved;
}

TEST(CsvText, ParseFloatTextRaisesAConversionError)
{
    try {
        ParseFloatText("abc", u'.');
        ADD_FAILURE() << "no error";
    } catch (const EConvertError& e) {
        // Caught by its base class, the error reaches code that handles EConvertError; the cast
        // shows that it is still the CSV kind.
        EXPECT_NE(dynamic_cast<const ECsvConvertError*>(&e), nullptr);
        EXPECT_EQ(std::string(e.what()), "'abc' is not a valid floating point value");
    }
}

TEST(CsvText, LeadingCharsCountsCharactersNotBytes)
{
    EXPECT_EQ(CsvLeadingChars("Хлеб белый", 4), "Хлеб");
    EXPECT_EQ(CsvLeadingChars("ab", 40), "ab");
    // The four-byte character counts as two, as in UTF-16. With the letter a it would make three,
    // over the limit of 2, so it is left out whole and not cut in half. The literal is split
    // because b would be read as another hex digit.
    EXPECT_EQ(CsvLeadingChars("a\xF0\x9F\x98\x80" "b", 2), "a");  // a surrogate pair is two
}

TEST(CsvText, GeneralFloatTextWith15SignificantDigits)
{
    struct Case {
        double value;
        char16_t sep;
        const char* text;
    };
    // 999999999999999 has 15 digits and is written plainly, while 1e15 needs 16 and changes to the
    // exponent form. At the small end 0.00001 is still plain and 0.000001 becomes 1E-6. The sum
    // 0.1 + 0.2 is slightly above 0.3 as a double, and rounding to 15 digits hides that.
    const Case cases[] = {
        {12.5, u'.', "12.5"},
        {12.5, u',', "12,5"},
        {3, u'.', "3"},
        {-0.25, u'.', "-0.25"},
        {100, u'.', "100"},
        {0, u'.', "0"},
        {0.1 + 0.2, u'.', "0.3"},
        {1.0 / 3, u'.', "0.333333333333333"},
        {999999999999999.0, u'.', "999999999999999"},
        {1e15, u'.', "1E15"},
        {1.5e20, u'.', "1.5E20"},
        {123456789012345678.0, u'.', "1.23456789012346E17"},
        {0.00001, u'.', "0.00001"},
        {0.000001, u'.', "1E-6"},
        {-1.25e-7, u'.', "-1.25E-7"},
        {35.5, u'.', "35.5"},
    };
    for (const auto& c : cases) EXPECT_EQ(FloatToGeneralText(c.value, c.sep), c.text) << c.text;
    for (const auto& c : cases) {
        double back = 0;
        ASSERT_TRUE(FilteredTextToFloat(FloatToGeneralText(c.value, c.sep), c.sep, back)) << c.text;
        // Fifteen digits leave a relative error of up to 5e-15, which the tolerance of 1e-14
        // covers. For 0 the tolerance is 0 too, so it must come back exactly.
        EXPECT_NEAR(back, c.value, std::fabs(c.value) * 1e-14) << c.text;
    }
}

TEST(CsvText, QuotedFormAndUnquotingAreInverse)
{
    struct Case {
        std::string value;
        // crlf writes line ends as the letters \r and \n, which keeps a value on one line of the
        // file; backslash doubles each backslash. Inner quotes are doubled under either setting.
        bool crlf, backslash;
        std::string quoted;
    };
    const Case cases[] = {
        {"Хлеб; белый", false, false, "\"Хлеб; белый\""},
        {"say \"hi\"", false, false, "\"say \"\"hi\"\"\""},
        {"a\r\nb", false, false, "\"a\r\nb\""},
        {"a\r\nb", true, false, "\"a\\r\\nb\""},
        {"c:\\dir", false, true, "\"c:\\\\dir\""},
        {"c:\\dir", false, false, "\"c:\\dir\""},
        {"say \"c:\\\"", false, true, "\"say \"\"c:\\\\\"\"\""},
        {"tab\there", false, false, "\"tab\there\""},
        {"", false, false, "\"\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CsvQuote(c.value, c.crlf, c.backslash), c.quoted) << c.value;
        // Backslash escapes decode \r and \n; without them the texts come back as written.
        if (!c.crlf || c.backslash) {
            EXPECT_EQ(CsvUnquote(c.quoted, c.backslash), c.value) << c.value;
        }
    }
    struct Unq {
        std::string text;
        bool backslash;
        std::string value;
    };
    // The first character is dropped even when it is no quote, as xab shows. A lone quote and an
    // empty text both give an empty value, and the escape \s stands for a space.
    const Unq unq[] = {
        {"\"", false, ""},
        {"", false, ""},
        {"\"a\\nb\\tc\\sd\\re\"", true, "a\nb\tc d\re"},
        {"\"a\"\"b\"", true, "a\"b"},  // with backslash escapes too a doubled quote is one quote
        {"\"a\\\"b\"", true, "a\"b"},
        {"\"a\"\"\"", false, "a\""},
        {"\"ab\"\"", false, "ab\""},     // the last quote is the closing one
        {"xab\"", false, "ab"},
    };
    for (const auto& u : unq) EXPECT_EQ(CsvUnquote(u.text, u.backslash), u.value) << u.text;
}

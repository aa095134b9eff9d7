/*
 * Checks pattern matching, row filters, the next free number of a column, typed reads of row text,
 * and Locate and Lookup. Filters hide rows without removing them: the row list keeps its count,
 * while RecordCount, the cursor and the searches see only visible rows. Column filters add up
 * until they are cleared, so the tests with tables of filters clear them before each case.
 * Expected results are mostly lists of INTCODE values, which identify the rows.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <regex>

#include "tests/csv/CsvGoodsRows.h"

using ::testing::HasSubstr;
using Names = std::vector<std::string>;

namespace {

// The rows cover the edge cases of the filters: row 2 has a barcode of two quotes, row 4 an empty
// name, row 5 a quoted name with the separator inside and no price, and row 6 Cyrillic letters and
// a price that is no number.
struct CsvFilterFixture : ::testing::Test {
    CsvProbeDataSet ds;
    CsvFilterFixture()
    {
        CsvGoodsSettings(ds);
        CsvFill(ds, {"1;Abc;;3;12", "2;aBx;\"\";7;12.5", "3;xab;;;12.99", "4;;;10;13", "5;\"Ab;c\";;;", "6;Хлеб ab;;;x"});
    }
};

}  // namespace

TEST(CsvPattern, WildcardsMatchTheWholeValue)
{
    struct Case {
        const char* value;
        const char* pattern;
        bool match;
    };
    // "|" binds tighter than "&": "A%|B%&%C" means (A% or B%) and %C, so AB fails for want of the
    // final C. "?" counts whole characters and not bytes, as the Cyrillic cases show. An empty
    // value matches an empty pattern or a single "%", but not "%%".
    const Case cases[] = {
        {"ABC", "A?C", true},     {"AB", "A?C", false},     {"ABCD", "A?C", false},  // "?" is exactly one character
        {"AB", "A%AB", false},    {"ABAB", "A%AB", true},   {"AAB", "A%AB", true},   // "%" any run, also none
        {"ABC", "AB%", true},     {"AB", "AB%", true},      {"XAB", "%AB", true},     {"XABY", "%AB", false},
        {"XABY", "%AB%", true},   {"ABC", "A%%C", true},    {"ABC", "ABC", true},     {"ABC", "AB", false},
        {"A?", "A?", true},       {"AB", "?", false},       {"X", "", true},          {"", "", true},
        {"", "%", true},          {"", "%%", false},        {"", "A%", false},        {"", "?", false},
        {"ХЛЕБ", "ХЛ??", true},   {"ХЛЕБ", "ХЛ?", false},   {"ХЛЕБ", "?ЛЕБ", true},   {"ХЛЕБ", "%Б", true},
        {"ABC", "A%|B%", true},   {"BCD", "A%|B%", true},   {"CAB", "A%|B%", false},  // alternatives
        {"XAYB", "%A%&%B%", true}, {"XAY", "%A%&%B%", false},
        {"AC", "A%|B%&%C", true}, {"BC", "A%|B%&%C", true}, {"AB", "A%|B%&%C", false}, {"CC", "A%|B%&%C", false},
        {"X", "A||B", true},  // an empty alternative matches everything
    };
    for (const auto& c : cases) EXPECT_EQ(MatchPattern(c.value, c.pattern), c.match) << c.value << " ~ " << c.pattern;

    std::string parts = "A";
    // The string already holds one A, so twenty more make 21 alternatives, the largest number
    // accepted. One more gives no match, although each part alone would match.
    for (int i = 1; i < 21; ++i) parts += "|A";
    EXPECT_TRUE(MatchPattern("A", parts));            // 21 alternatives
    EXPECT_FALSE(MatchPattern("A", parts + "|A"));    // 22 are too many
    EXPECT_TRUE(MatchAlternatives("B", "A|B", '|'));
    // With "&" as the divider all parts must match, and B does not match A.
    EXPECT_FALSE(MatchAlternatives("B", "A&B", '&'));
}

TEST(CsvPattern, WildcardsAgreeWithARegularExpressionOnManyPatterns)
{
    // "?" is ".", "%" is ".*", anchored at both ends; values are not empty (an empty value has its own rule).
    std::mt19937 random(20261226);
    // The generator has a fixed seed, so a failing pair turns up again on the next run.
    const auto text = [&](const char* alphabet, size_t n, size_t length) {
        std::string t;
        for (size_t i = 0; i < length; ++i) t.push_back(alphabet[random() % n]);
        return t;
    };
    for (int i = 0; i < 3000; ++i) {
        // Values have 1 to 7 letters and patterns 0 to 6 characters. Two letters are enough and
        // make matches frequent.
        const std::string value = text("AB", 2, 1 + random() % 7);
        const std::string pattern = text("AB?%", 4, random() % 7);
        std::string expression;
        for (char c : pattern) expression += c == '?' ? "." : c == '%' ? ".*" : std::string(1, c);
        // An empty pattern matches any value, whereas an empty regular expression matches only
        // empty text, so that case is decided before the expression is tried.
        EXPECT_EQ(MatchPattern(value, pattern), pattern.empty() || std::regex_match(value, std::regex(expression)))
            << value << " ~ " << pattern;
    }
}

TEST_F(CsvFilterFixture, SetFilterKeepsTheRowsWhoseTextMatchesCaseBlind)
{
    struct Case {
        const char* pattern;
        Names visible;
    };
    // An empty pattern keeps just the empty names, although MatchPattern lets it match everything,
    // so SetFilter gives it a meaning of its own. "%%" hides row 4, because an empty value does
    // not match it.
    const Case cases[] = {
        {"ab%", {"1", "2", "5"}},                 // begins with AB, Ab, aB or ab; quoted text unquoted
        {"%AB", {"3", "6"}},                      // ends with AB; Cyrillic keeps its case, "ab" folds
        {"%AB%", {"1", "2", "3", "5", "6"}},
        {"", {"4"}},                              // only the empty names
        {"%", {"1", "2", "3", "4", "5", "6"}},
        {"%%", {"1", "2", "3", "5", "6"}},
        {"a?c", {"1"}},
        {"a%|x%", {"1", "2", "3", "5"}},
        {"%b%&x%", {"3"}},
        {"хлеб%", {}},                            // only a to z fold
    };
    for (const auto& c : cases) {
        ds.ClearPreviousFilter();
        ds.SetFilter("name", c.pattern);
        EXPECT_TRUE(ds.IsFiltered());
        EXPECT_EQ(CsvVisible(ds), c.visible) << c.pattern;
        EXPECT_EQ(CsvVisibleBackwards(ds), c.visible) << c.pattern;
        EXPECT_EQ(ds.RecordCount(), static_cast<int>(c.visible.size())) << c.pattern;
        // Hiding leaves the row list itself alone, so its count is 6 for every pattern.
        EXPECT_EQ(ds.Rows().Count(), 6);
    }
}

TEST_F(CsvFilterFixture, SetFilterNumComparesTheColumnsNumber)
{
    struct Case {
        TCsvFilterNumCompare op;
        double value;
        Names visible;
    };
    // For jfIntEqual 12.9 becomes 12, and so do the prices 12, 12.5 and 12.99. The less and
    // greater comparisons keep the fraction and are strict: 12.5 is neither below nor above 12.5,
    // so row 2 is missing from both results.
    const Case cases[] = {
        {jfIntEqual, 12.9, {"1", "2", "3"}},   // both cut to integers
        {jfIntNotEqual, 12.9, {"4"}},          // empty and non-numeric texts are hidden always
        {jfLessThan, 12.5, {"1"}},
        {jfGreaterThan, 0, {"1", "2", "3", "4"}},
        {jfGreaterThan, 12.5, {"3", "4"}},
        {jfIntEqual, -1e300, {}},              // no overflow when cutting
    };
    for (const auto& c : cases) {
        ds.ClearPreviousFilter();
        ds.SetFilterNum("PRICE", c.op, c.value);
        EXPECT_EQ(CsvVisible(ds), c.visible) << int(c.op) << " " << c.value;
    }
}

// The two settings split the rows without overlap: 3, 5 and 6 have no DEPT text, and 1, 2 and 4
// have one.
TEST_F(CsvFilterFixture, SetFilterOnNullTellsEmptyTextsWithoutUnquoting)
{
    ds.SetFilterOnNull("DEPT", true);
    EXPECT_EQ(CsvVisible(ds), (Names{"3", "5", "6"}));
    ds.ClearPreviousFilter();
    ds.SetFilterOnNull("DEPT", false);
    EXPECT_EQ(CsvVisible(ds), (Names{"1", "2", "4"}));
    ds.ClearPreviousFilter();
    ds.SetFilterOnNull("BARCODE", false);  // two quotes are not empty
    EXPECT_EQ(CsvVisible(ds), (Names{"2"}));
}

TEST_F(CsvFilterFixture, ColumnFiltersCombineAndClearingShowsEveryRowWhereTheCursorIs)
{
    ds.SetFilter("NAME", "ab%");
    ds.SetFilterNum("PRICE", jfLessThan, 12.6);
    // The name filter leaves 1, 2 and 5. Row 5 has no price, so the number filter hides it as
    // well, which makes four hidden rows and two visible ones.
    EXPECT_EQ(CsvVisible(ds), (Names{"1", "2"}));
    EXPECT_EQ(ds.RecordCount(), 2);
    EXPECT_EQ(ds.Rows().FilteredCount(), 4);
    ds.Last();
    ds.ClearPreviousFilter();
    EXPECT_FALSE(ds.IsFiltered());
    EXPECT_EQ(ds.RecordCount(), 6);
    EXPECT_EQ(ds.Rows().FilteredCount(), 0);
    EXPECT_EQ(ds.FieldByName("INTCODE")->AsString(), "2");  // the position stays
    EXPECT_EQ(CsvVisible(ds).size(), 6u);
}

// An unknown column is passed over without an error: no filter is set and the cursor does not
// move. Locate and GetAutoincrement raise for an unknown name instead.
TEST_F(CsvFilterFixture, UnknownColumnChangesNothing)
{
    ds.Next();
    ds.SetFilter("NOPE", "x");
    ds.SetFilterNum("NOPE", jfIntEqual, 1);
    ds.SetFilterOnNull("NOPE", true);
    EXPECT_FALSE(ds.IsFiltered());
    EXPECT_EQ(ds.RecordCount(), 6);
    EXPECT_EQ(ds.FieldByName("INTCODE")->AsString(), "2");
}

// The callback gets the position of each row in the list, hidden rows included, and its answer
// replaces the earlier state. Column filters differ in that they only hide further rows. Positions
// 0, 2 and 4 are the rows with INTCODE 1, 3 and 5.
TEST_F(CsvFilterFixture, CustomFilterDecidesEveryRowAnew)
{
    ds.SetFilter("NAME", "xab");
    std::vector<int32_t> asked;
    ds.CustomFilter([&](int32_t recNo) {
        asked.push_back(recNo);
        return recNo % 2 == 0;
    });
    EXPECT_EQ(asked, (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(CsvVisible(ds), (Names{"1", "3", "5"}));  // rows hidden before come back when kept
    ds.CustomFilter([](int32_t) { return true; });
    EXPECT_EQ(ds.RecordCount(), 6);
    // A filter that keeps every row still counts as a filter, so IsFiltered does not tell whether
    // a row is hidden.
    EXPECT_TRUE(ds.IsFiltered());
    EXPECT_THROW(ds.CustomFilter(nullptr), EAssertionFailed);
}

TEST_F(CsvFilterFixture, ClearFilterGoesBackToTheCurrentRecord)
{
    ds.SetFilter("NAME", "ab%");
    // The filter shows rows 1, 2 and 5, so Next lands on row 2, and clearing must stay on that
    // record.
    ds.Next();
    ASSERT_EQ(ds.FieldByName("INTCODE")->AsString(), "2");
    ds.ClearFilter();
    EXPECT_EQ(ds.FieldByName("INTCODE")->AsString(), "2");
    EXPECT_EQ(ds.RecordCount(), 6);
    ds.SetFilter("NAME", "nothing");  // no current record: back to the first
    EXPECT_TRUE(ds.IsEmpty());
    ds.ClearFilter();
    EXPECT_EQ(ds.FieldByName("INTCODE")->AsString(), "1");
}

TEST_F(CsvFilterFixture, HiddenRowsAreWrittenToTheFile)
{
    ds.SetFilter("NAME", "xab");
    TStringList lines;
    ds.AssignToStrings(lines);
    // Seven lines are the header and all six rows, though only one row is visible.
    EXPECT_EQ(lines.Count(), 7);
}

TEST(CsvAutoincrement, NextFreeNumberOfTheVisibleRows)
{
    struct Case {
        std::vector<std::string> depts;
        const char* field;
        int32_t next;
    };
    // The result is the largest value plus one. Where the largest is -2 that would be -1, the
    // value that says there is no next number, but 0 comes back, so negative values cannot be
    // mistaken for a failure.
    const std::vector<Case> cases = {
        {{"3", "7", ""}, "DEPT", 8},     // an empty text counts as 0
        {{}, "DEPT", 0},
        {{"-5", "-2"}, "DEPT", 0},
        {{"3", "x"}, "DEPT", 4},         // no number: read as empty
        {{"2147483646"}, "DEPT", 2147483647},
        {{"2147483647"}, "DEPT", -1},    // no next number
        {{"3"}, "NAME", -1},             // not an integer column
    };
    for (const auto& c : cases) {
        TCsvDataSet ds;
        CsvGoodsSettings(ds);
        ds.Open();
        for (const auto& d : c.depts) ds.AppendRowString("1;n;;" + d + ";");
        EXPECT_EQ(ds.GetAutoincrement(c.field), c.next) << c.field << " " << c.depts.size();
    }
    TCsvDataSet ds;
    CsvGoodsSettings(ds);
    CsvFill(ds, {"1;a;;3;", "2;b;;7;"});
    ds.CustomFilter([](int32_t recNo) { return recNo != 1; });
    EXPECT_EQ(ds.GetAutoincrement("DEPT"), 4);  // the hidden 7 does not count
    EXPECT_THROW(ds.GetAutoincrement("NOPE"), EDatabaseError);
}

TEST(CsvReadRowValue, ColumnTextAsTypedValue)
{
    CsvProbeDataSet ds;
    CsvGoodsSettings(ds, "S:$10,I:%,B:!,F:&");
    // The last row tests the limits: 2147483648 is one above the largest 32-bit integer and reads
    // as empty, blanks around the text are trimmed, 2 counts as true, and 1e3 is read as 1000.
    CsvFill(ds, {"\"a;b\";12;1;\"1.5\"", "x;x;x;x", ";;0;", " pad ;2147483648;2;1e3"});
    const char* names[] = {"S", "I", "B", "F"};
    const std::vector<std::vector<std::string>> expected = {
        {"a;b", "12", "True", "1.5"},
        {"x", "<empty>", "False", "<empty>"},
        {"", "<empty>", "False", "<empty>"},
        {"pad", "<empty>", "True", "1000"},
    };
    for (int row = 0; row < 4; ++row) {
        for (int f = 0; f < 4; ++f) {
            TField* field = ds.FieldByName(names[f]);
            // Starting from 99 shows that the call really sets the variable: had it been left
            // alone for an unreadable text, 99 would appear in place of "<empty>".
            Variant v = 99;
            ds.ReadRowValue(ds.Columns().FindByFieldNo(field->FieldNo()), field, v, row);
            EXPECT_EQ(CsvShow(v), expected[static_cast<size_t>(row)][static_cast<size_t>(f)]) << row << " " << names[f];
        }
    }
    Variant v;
    // A null column is reported by an exception that names the field, and is not read.
    EXPECT_EQ(CsvErrorOf([&] { ds.ReadRowValue(nullptr, ds.FieldByName("S"), v, 0); }),
              "goods.csv: Unable to locate CSV file information for field S");
}

namespace {

struct CsvLocateFixture : ::testing::Test {
    CsvProbeDataSet ds;
    int before = 0, after = 0;
    CsvLocateFixture()
    {
        CsvGoodsSettings(ds);
        CsvFill(ds, {"1;ABC;;3;", "2;abd;;7;", "3;Xyz;;;"});
        // The handlers are attached after the rows are loaded, so scrolling during the fill is not
        // counted.
        ds.BeforeScroll = [this](TDataSet*) { ++before; };
        ds.AfterScroll = [this](TDataSet*) { ++after; };
    }
    std::string Current() { return ds.FieldByName("INTCODE")->AsString(); }
};

}  // namespace

TEST_F(CsvLocateFixture, LocateFindsTheFirstVisibleMatchWithItsOptions)
{
    struct Case {
        const char* fields;
        Variant values;
        TLocateOptions options;
        const char* found;  // INTCODE, nullptr: not found
    };
    // The option set decides between exact, case-blind and prefix matching. Two field names need
    // an array of two values, so a single value finds nothing. DEPT is compared as a number, so 7
    // and "7" find the same row.
    const Case cases[] = {
        {"NAME", "abc", {loCaseInsensitive}, "1"},
        {"NAME", "abc", {}, nullptr},
        {"NAME", "AB", {loPartialKey}, "1"},
        {"NAME", "ab", {loPartialKey}, "2"},
        {"NAME", "ab", {loCaseInsensitive, loPartialKey}, "1"},
        {"NAME", "Xyz", {}, "3"},
        {"INTCODE;NAME", "1", {}, nullptr},                        // one value for two fields
        {"INTCODE;NAME", VarArrayOf({"3", "Xyz"}), {}, "3"},
        {"INTCODE,NAME", VarArrayOf({"2", "abd"}), {}, "2"},       // a comma list
        {"INTCODE;NAME", VarArrayOf({"3", "abd"}), {}, nullptr},
        {"DEPT", 7, {}, "2"},
        {"DEPT", "7", {}, "2"},
        {"DEPT", "x", {loCaseInsensitive}, nullptr},               // text that is no number: no match
        {";NAME", VarArrayOf({"1", "ABC"}), {}, nullptr},          // empty first name
    };
    for (const auto& c : cases) {
        // Each search starts on the last record, so finding row 1 shows that the scan begins at
        // the top, and a failed search must leave the cursor on 3.
        ds.Last();
        before = after = 0;
        EXPECT_EQ(ds.Locate(c.fields, c.values, c.options), c.found != nullptr) << c.fields << " " << CsvShow(c.values);
        EXPECT_EQ(Current(), c.found ? c.found : "3") << c.fields << " " << CsvShow(c.values);
        // BeforeScroll runs once even when nothing is found, while AfterScroll runs only after a
        // match. A BeforeScroll handler therefore cannot assume that the record will change.
        EXPECT_EQ(before, 1);
        EXPECT_EQ(after, c.found ? 1 : 0);
    }
}

// Row 1 is hidden, so its exact name is not found, and the case-blind prefix search goes on to row
// 2.
TEST_F(CsvLocateFixture, SearchPassesOverHiddenRowsAndRaisesForUnknownFields)
{
    ds.CustomFilter([](int32_t recNo) { return recNo != 0; });
    EXPECT_FALSE(ds.Locate("NAME", "ABC", {}));
    EXPECT_TRUE(ds.Locate("NAME", "ab", {loCaseInsensitive, loPartialKey}));
    EXPECT_EQ(Current(), "2");
    EXPECT_THROW(ds.Locate("NOPE", "x", {}), EDatabaseError);
    std::string keys;
    for (int i = 0; i < 22; ++i) keys += i ? ";NAME" : "NAME";
    // A list of 22 names and a closed data set both give false, without an exception.
    EXPECT_FALSE(ds.LocateRow(keys, "ABC", {}));  // more than 21 names
    ds.Close();
    EXPECT_FALSE(ds.LocateRow("NAME", "ABC", {}));
}

// Lookup returns the fields of the first match and leaves the cursor on row 2, whether it finds
// something or not. One result field gives a plain value, several give an array, and no match
// gives null.
TEST_F(CsvLocateFixture, LookupReadsTheMatchingRecordAndLeavesTheCursor)
{
    ds.Next();
    before = after = 0;
    EXPECT_EQ(CsvShow(ds.Lookup("NAME", "Xyz", "INTCODE")), "3");
    EXPECT_EQ(Current(), "2");
    EXPECT_EQ(CsvShow(ds.Lookup("NAME", "ABC", "INTCODE;DEPT")), "[1,3]");
    EXPECT_EQ(Current(), "2");
    EXPECT_EQ(CsvShow(ds.Lookup("NAME", "abc", "INTCODE")), "<null>");  // no options: exact
    EXPECT_EQ(Current(), "2");
    // Both counters only go up, so a sum of zero shows that neither scroll event ran during the
    // lookups.
    EXPECT_EQ(before + after, 0);
}

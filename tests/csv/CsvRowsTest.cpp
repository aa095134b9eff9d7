/*
 * Checks how one CSV row is held in memory and how a list of such rows behaves. A row keeps its
 * text together with a table of the byte positions where its fields start, closed by CsvEndMarker,
 * so the tests compare text, starts and field values side by side after a parse or a change. The
 * fixture's list allocates the rows, and a row takes its buffer size and separator from the list
 * at that moment, which is why sizes are set before parsing. Refused input is followed by checks
 * that the old row is still whole.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "csv/CsvDataRows.h"
#include "csv/CsvDataText.h"

using ::testing::HasSubstr;

namespace {

const char* const MaxColumnsText =
    "CsvData - Internal Limit of MAXCOLUMNS (120) reached. CSV Data has too many columns";

struct CsvRowsFixture : ::testing::Test {
    TCsvRows rows;
    CsvRowsFixture() { rows.SetSeparator(u';'); }

    // The caller owns the returned row, which is not part of the list until it is moved there with
    // AddRow or InsertRow.
    TCsvRowPtr Parse(const std::string& text, bool quotes = true, bool backslash = false)
    {
        TCsvRowPtr row = rows.AllocRecordBuffer();
        StringToCsvRow(text, u';', row.get(), quotes, backslash);
        return row;
    }
};

std::vector<int> Starts(TCsvRow* row)
{
    std::vector<int> s;
    // The loop includes index MAXCOLUMNS because a row with all 120 columns filled has its end
    // marker after start 119, at index 120.
    for (int k = 0; k <= MAXCOLUMNS; ++k) {
        const int v = GetCsvRowColumnStart(row, k);
        s.push_back(v);
        if (v == CsvEndMarker) break;
    }
    return s;
}

std::vector<std::string> Fields(TCsvRow* row)
{
    std::vector<std::string> f;
    for (int k = 0; k < row->Columns; ++k) f.push_back(GetCsvRowItem(row, k));
    return f;
}

}  // namespace

TEST_F(CsvRowsFixture, ParsingFindsTheFieldStartsOutsideQuotes)
{
    struct Case {
        std::string text;
        bool quotes, backslash;
        std::vector<int> starts;
        std::vector<std::string> fields;
    };
    const int E = CsvEndMarker;
    // In a;"b;c";d the separators are at bytes 1, 4 and 7. The one at 4 lies inside quotes, so the
    // starts are 0, 2 and 8; with quotes off it counts too and adds start 5. A doubled quote does
    // not end the quoted field.
    const Case cases[] = {
        {";;", true, false, {0, 1, 2, E}, {"", "", ""}},
        {"", true, false, {0, E}, {""}},
        {"a;\"b;c\";d", true, false, {0, 2, 8, E}, {"a", "\"b;c\"", "d"}},
        {"a;\"b;c\";d", false, false, {0, 2, 5, 8, E}, {"a", "\"b", "c\"", "d"}},
        {"\"a\"\";b\";c", true, false, {0, 8, E}, {"\"a\"\";b\"", "c"}},
        {"\"a\\\";b\"", true, true, {0, E}, {"\"a\\\";b\""}},
        {"\"a\\\";b\"", true, false, {0, 5, E}, {"\"a\\\"", "b\""}},
        {"x\\;y", true, true, {0, 3, E}, {"x\\", "y"}},  // outside quotes a backslash is ordinary
        {" ab\t;  ", true, false, {0, 5, E}, {"ab", ""}},
    };
    // Blanks around a value are cut from the field that is read, not from the row: the last case
    // gives "ab" and an empty field, while its text comes back byte for byte.
    for (const auto& c : cases) {
        TCsvRowPtr row = Parse(c.text, c.quotes, c.backslash);
        EXPECT_EQ(Starts(row.get()), c.starts) << c.text;
        EXPECT_EQ(Fields(row.get()), c.fields) << c.text;
        EXPECT_EQ(CsvRowToString(row.get()), c.text);
    }
}

TEST_F(CsvRowsFixture, LimitsOf120FieldsAnd16383Bytes)
{
    // The buffer is made larger than 16383 bytes so that the parser's own limit is met before the
    // buffer limit, which raises a different error.
    rows.SetTextBufferSize(20000);
    std::string fields119;
    for (int i = 0; i < 119; ++i) fields119 += std::to_string(i) + ";";
    fields119 += "last";
    TCsvRowPtr row = Parse(fields119);
    EXPECT_EQ(row->Columns, 120);
    EXPECT_EQ(GetCsvRowItem(row.get(), 119), "last");
    EXPECT_EQ(GetCsvRowItem(row.get(), 118), "118");

    struct Case {
        std::string text;
        bool fails;
    };
    // 120 separators would make 121 fields. A text of 16384 bytes fails with the same column
    // message although it holds a single field.
    const Case cases[] = {
        {std::string(119, ';'), false},
        {std::string(120, ';'), true},
        {"\"" + std::string(200, ';') + "\"", false},  // quoted separators do not count
        {std::string(16383, 'a'), false},
        {std::string(16384, 'a'), true},
    };
    for (const auto& c : cases) {
        TCsvRowPtr r = rows.AllocRecordBuffer();
        StringToCsvRow("kept;text", u';', r.get(), true, false);
        try {
            StringToCsvRow(c.text, u';', r.get(), true, false);
            EXPECT_FALSE(c.fails) << c.text.size();
            EXPECT_EQ(CsvRowToString(r.get()), c.text);
        } catch (const ERangeError& e) {
            EXPECT_TRUE(c.fails) << c.text.size();
            EXPECT_EQ(std::string(e.what()), MaxColumnsText);
            EXPECT_EQ(CsvRowToString(r.get()), "kept;text");  // a failed parse keeps the row
            EXPECT_EQ(r->Columns, 2);
            EXPECT_EQ(GetCsvRowItem(r.get(), 1), "text");
        }
    }
}

TEST_F(CsvRowsFixture, RowLongerThanTheRowBufferIsRefusedAndTheRowKept)
{
    rows.SetTextBufferSize(16);
    TCsvRowPtr row = Parse("ab;cd");
    // The text has 10 + 1 + 10 = 21 bytes against a buffer of 16. The last parse below shows that
    // exactly 16 still fit.
    const std::string tooLong = "0123456789;ABCDEFGHIJ";
    try {
        StringToCsvRow(tooLong, u';', row.get(), true, false);
        ADD_FAILURE() << "a row over the buffer was accepted";
    } catch (const ECsvDataSetError& e) {
        EXPECT_EQ(std::string(e.what()), "CSV row does not fit the row buffer of 16 bytes: " + tooLong + "...");
    }
    EXPECT_EQ(CsvRowToString(row.get()), "ab;cd");
    EXPECT_EQ(GetCsvRowItem(row.get(), 1), "cd");
    EXPECT_NO_THROW(StringToCsvRow(std::string(16, 'x'), u';', row.get(), true, false));
    EXPECT_EQ(CsvRowToString(row.get()), std::string(16, 'x'));
}

TEST_F(CsvRowsFixture, CyrillicNameTakesTwoBytesPerLetter)
{
    rows.AddRowStr("Хлеб");
    PCsvRow row = rows.GetRowPtr(0);
    EXPECT_EQ(BoundedLength(row->Text(), row->TextMaxLen), 8);
    EXPECT_EQ(rows.GetRowAnsiStr(0), "Хлеб");
    EXPECT_EQ(row->TextMaxLen, 2048);
}

TEST_F(CsvRowsFixture, ReadingAFieldOutsideTheRow)
{
    // The row has fields 0 to 4. Indexes 5 and 7 are past them but within the column limit and
    // read as empty, while 121 and -1 give an error text instead of an exception.
    TCsvRowPtr row = Parse("a;b;c;d;e");
    EXPECT_EQ(GetCsvRowItem(row.get(), 7), "");
    EXPECT_EQ(GetCsvRowItem(row.get(), 5), "");
    EXPECT_EQ(GetCsvRowItem(row.get(), 121), "<ERROR>");
    EXPECT_EQ(GetCsvRowItem(row.get(), -1), "<ERROR>");
    EXPECT_EQ(GetCsvRowItem(row.get(), 4), "e");
}

TEST_F(CsvRowsFixture, FieldStartsOutOfOrderAreReportedNotRead)
{
    TCsvRowPtr row = Parse("aaaa;bb;c");
    // The starts are 0, 5 and 8. Moving the third to 1 puts the end of field 1 before its
    // beginning at 5, so its length would be negative.
    SetCsvRowColumnStart(row.get(), 2, 1);
    try {
        GetCsvRowItem(row.get(), 1);
        ADD_FAILURE() << "corrupt starts were read";
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()), "GetCsvRowItemData: Column index values are corrupt.");
    }
    // A start past the kept text reads as empty rather than past the text.
    TCsvRowPtr other = Parse("a;b;c");
    SetCsvRowColumnStart(other.get(), 2, 3000);
    EXPECT_EQ(GetCsvRowItem(other.get(), 2), "");
}

TEST_F(CsvRowsFixture, ReplacingAFieldRebuildsTheTextAndShiftsLaterStarts)
{
    struct Case {
        std::string row;
        int column;
        std::string value;
        std::string text;
        std::vector<int> starts;
        int columns;
    };
    const int E = CsvEndMarker;
    // The starts of a;bb;c are 0, 2 and 5. Putting xyz in column 1 adds one byte, so the start
    // after it moves from 5 to 6. A column past the end is reached by adding separators: column 4
    // of a;b gives a;b;;;e with five columns. Columns 120 and -1 are ignored without an error.
    const Case cases[] = {
        {"a;bb;c", 1, "xyz", "a;xyz;c", {0, 2, 6, E}, 3},
        {"a;bb;c", 2, "", "a;bb;", {0, 2, 5, E}, 3},
        {"a;bb;c", 0, "", ";bb;c", {0, 1, 4, E}, 3},
        {"a;b", 2, "c", "a;b;c", {0, 2, 4, E}, 3},
        {"a;b", 4, "e", "a;b;;;e", {0, 2, 4, 5, 6, E}, 5},
        {"", 0, "x", "x", {0, E}, 1},
        {"a;b", 120, "z", "a;b", {0, 2, E}, 2},
        {"a;b", -1, "z", "a;b", {0, 2, E}, 2},
    };
    for (const auto& c : cases) {
        TCsvRowPtr row = Parse(c.row);
        SetCsvRowItem(row.get(), c.column, c.value);
        EXPECT_EQ(CsvRowToString(row.get()), c.text) << c.row << " #" << c.column;
        EXPECT_EQ(Starts(row.get()), c.starts) << c.row << " #" << c.column;
        EXPECT_EQ(row->Columns, c.columns) << c.row << " #" << c.column;
        if (c.column >= 0 && c.column < 120) {
            EXPECT_EQ(GetCsvRowItem(row.get(), c.column), c.value);
        }
    }
}

TEST_F(CsvRowsFixture, ShiftedStartsKeepTheirChangedBit)
{
    TCsvRowPtr row = Parse("a;bb;c;d");
    SetCsvRowColumnDirty(row.get(), 2);
    EXPECT_EQ(row->IsDirty, 1);
    // The value grows from 2 to 6 bytes, so the start of column 2 moves from 5 to 9 and that of
    // column 3 from 7 to 11.
    SetCsvRowItem(row.get(), 1, "longer");
    EXPECT_TRUE(GetCsvRowColumnDirty(row.get(), 2));
    EXPECT_FALSE(GetCsvRowColumnDirty(row.get(), 3));
    EXPECT_EQ(GetCsvRowColumnStart(row.get(), 2), 9);
    EXPECT_EQ(GetCsvRowItem(row.get(), 2), "c");
    EXPECT_EQ(GetCsvRowItem(row.get(), 3), "d");
    // A parse clears the changed bits.
    StringToCsvRow("p;q;r", u';', row.get(), true, false);
    EXPECT_FALSE(GetCsvRowColumnDirty(row.get(), 2));
}

TEST_F(CsvRowsFixture, ReplacingAFieldThatWouldOverflowTheRowIsRefused)
{
    rows.SetTextBufferSize(10);
    // The row uses 9 of its 10 bytes. Six letters in column 0 would need 11, and an x in column 3
    // would need 12, as two separators come with it. Five letters make exactly 10 and are
    // accepted.
    TCsvRowPtr row = Parse("aaaa;bbbb");
    EXPECT_THROW(SetCsvRowItem(row.get(), 0, "aaaaaa"), ECsvDataSetError);
    EXPECT_THROW(SetCsvRowItem(row.get(), 3, "x"), ECsvDataSetError);
    EXPECT_EQ(CsvRowToString(row.get()), "aaaa;bbbb");
    EXPECT_EQ(Starts(row.get()), (std::vector<int>{0, 5, CsvEndMarker}));
    EXPECT_EQ(row->Columns, 2);
    SetCsvRowItem(row.get(), 0, "aaaaa");
    EXPECT_EQ(CsvRowToString(row.get()), "aaaaa;bbbb");
}

TEST_F(CsvRowsFixture, RowsKeepTheSeparatorTheyWereAllocatedWith)
{
    TCsvRowPtr semi = rows.AllocRecordBuffer();
    // Changing the list's separator affects rows allocated afterwards. The first row already holds
    // its semicolon, and SetCsvRowItem pads with the separator of the row itself.
    rows.SetSeparator(u'\t');
    TCsvRowPtr tab = rows.AllocRecordBuffer();
    SetCsvRowItem(semi.get(), 1, "b");
    SetCsvRowItem(tab.get(), 1, "b");
    EXPECT_EQ(CsvRowToString(semi.get()), ";b");
    EXPECT_EQ(CsvRowToString(tab.get()), "\tb");
}

TEST_F(CsvRowsFixture, RowListCountsFilteredRowsAndRefusesBadIndexes)
{
    rows.AddRowStr("a");
    TCsvRowPtr hidden = Parse("b");
    // The flag is set before the row is added, so the list has to count it on entry. After the
    // move the list owns the row.
    hidden->Filtered = true;
    rows.AddRow(std::move(hidden));
    rows.InsertRow(0, Parse("c"));
    EXPECT_EQ(rows.Count(), 3);
    EXPECT_EQ(rows.FilteredCount(), 1);
    EXPECT_EQ(rows.GetRowAnsiStr(0), "c");
    EXPECT_THROW(rows.InsertRow(5, Parse("d")), EListError);

    rows.DeleteRow(2);
    EXPECT_EQ(rows.FilteredCount(), 0);
    EXPECT_THROW(rows.DeleteRow(2), EListError);
    try {
        rows.GetRowPtr(rows.Count());
        ADD_FAILURE() << "no error";
    } catch (const ECsvDataSetError& e) {
        EXPECT_EQ(std::string(e.what()), "No database record");
    }
    EXPECT_THROW(rows.GetARowItem(-1, 0), ECsvDataSetError);

    rows.SetRowFiltered(0, true);
    rows.SetRowFiltered(0, true);
    EXPECT_EQ(rows.FilteredCount(), 1);
    rows.SetRowStr(1, "x;y");
    EXPECT_EQ(rows.GetARowItem(1, 1), "y");
    rows.SetARowItem(1, 0, "z");
    EXPECT_EQ(rows.GetRowAnsiStr(1), "z;y");
    rows.Clear();
    EXPECT_EQ(rows.Count(), 0);
    EXPECT_EQ(rows.FilteredCount(), 0);
}

TEST_F(CsvRowsFixture, UserValuesBelongToRowPositions)
{
    for (int i = 0; i < 3; ++i) rows.AddRowStr("r");
    rows.SetUserTag(5, 7);
    EXPECT_EQ(rows.GetUserTag(5), 0);
    EXPECT_EQ(rows.UserLength(), 0);

    for (int i = 0; i < 7; ++i) rows.AddRowStr("r");
    int marker = 0;
    rows.SetUserTag(5, 7);
    rows.SetUserData(2, &marker);
    // Storage reaches up to the highest position set: index 5 gives length 6. Positions in between
    // that were not set read as 0 or null.
    EXPECT_EQ(rows.UserLength(), 6);
    EXPECT_EQ(rows.GetUserTag(5), 7);
    EXPECT_EQ(rows.GetUserTag(4), 0);
    EXPECT_EQ(rows.GetUserData(5), nullptr);
    EXPECT_EQ(rows.GetUserData(2), &marker);
    EXPECT_EQ(rows.GetUserTag(-1), 0);

    // The values are tied to positions and not to rows, so deleting row 0 does not move the tag
    // from 5 to 4.
    rows.DeleteRow(0);
    rows.Clear();
    EXPECT_EQ(rows.GetUserTag(5), 7);  // clearing rows does not reset them
    EXPECT_EQ(rows.GetUserData(2), &marker);
}

TEST_F(CsvRowsFixture, DamagedRowBlocksAreReported)
{
    TCsvRowPtr row = Parse("a;b");
    // Reading a start and parsing both check Magic but raise different errors: ECsvDataSetError
    // from the first, EAssertionFailed from the second.
    row->Magic = 0;
    try {
        GetCsvRowColumnStart(row.get(), 0);
        ADD_FAILURE() << "no error";
    } catch (const ECsvDataSetError& e) {
        EXPECT_EQ(std::string(e.what()), "Internal error. Memory corruption suspected in CsvRow memory area");
    }
    try {
        StringToCsvRow("x", u';', row.get(), true, false);
        ADD_FAILURE() << "no error";
    } catch (const EAssertionFailed& e) {
        EXPECT_THAT(std::string(e.what()), HasSubstr("Internal data corruption in CsvRow data storage area"));
        EXPECT_THAT(std::string(e.what()), HasSubstr("CsvData"));
    }
    // Magic is restored so that the next read gets past that check and meets the zeroed beginning
    // of the start table.
    row->Magic = CsvRowMagic;
    std::memset(row->Block() + row->WordFieldsAddr, 0, 4);
    try {
        GetCsvRowItem(row.get(), 0);
        ADD_FAILURE() << "no error";
    } catch (const ECsvDataSetError& e) {
        EXPECT_EQ(std::string(e.what()), "Memory Corruption Suspected in WordFields area of CsvRow memory");
    }
}

TEST_F(CsvRowsFixture, RowBlockLayout)
{
    const int32_t header = static_cast<int32_t>(sizeof(TCsvRow));
    struct Case {
        int32_t textBufferSize, margin, allocSize;
    };
    // The size adds up the header, the text buffer with 2 more bytes, 248 bytes for the field
    // starts, 256 for the calculated area, and the margin. A buffer of 2048 with margin 2 gives
    // header + 2050 + 248 + 256 + 2; a margin of -300 counts as 0.
    const Case cases[] = {
        {2048, 2, header + 2050 + 248 + 256 + 2},
        {10, 0, header + 12 + 248 + 256},
        {10, -300, header + 12 + 248 + 256},  // a negative margin never shrinks the areas
    };
    for (const auto& c : cases) {
        rows.SetTextBufferSize(c.textBufferSize);
        rows.SetMarginSize(c.margin);
        EXPECT_EQ(rows.GetRowAllocSize(), c.allocSize);
        TCsvRowPtr row = rows.AllocRecordBuffer();
        EXPECT_EQ(row->AllocSize, c.allocSize);
        EXPECT_EQ(row->WordFieldsAddr, header + c.textBufferSize + 2);
        EXPECT_EQ(RowCalcAreaOffset(row.get()), row->WordFieldsAddr + 248);
        EXPECT_LE(RowCalcAreaOffset(row.get()) + CsvCalcAreaSize, row->AllocSize);
        EXPECT_EQ(row->Columns, 0);
        EXPECT_EQ(CsvRowToString(row.get()), "");
        EXPECT_EQ(row->Separator, ';');
    }
    EXPECT_TRUE(rows.RecordsValid());
    // Setting a size of 9 is accepted; the refusal comes when a row is allocated. The cases above
    // show that 10 is enough.
    rows.SetTextBufferSize(9);
    EXPECT_THROW(rows.AllocRecordBuffer(), EAssertionFailed);
}

TEST_F(CsvRowsFixture, EmptyRowTemplateHasOneSeparatorBetweenColumns)
{
    const int E = CsvEndMarker;
    struct Case {
        int columns;
        std::string text;
        std::vector<int> starts;
    };
    const Case cases[] = {
        {5, ";;;;", {0, 1, 2, 3, 4, E}},
        {10, ";;;;;;;;;", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, E}},
        {1, "", {0, E}},
    };
    for (const auto& c : cases) {
        TCsvRowPtr row = Parse("a;much;longer;text;than;the;template;x;y;z;w");
        // InitEmptyCsvRow leaves Columns alone, so the count of 11 from the parse is cleared by
        // hand before the template is written over the longer text.
        row->Columns = 0;
        InitEmptyCsvRow(row.get(), c.columns);
        EXPECT_EQ(CsvRowToString(row.get()), c.text);
        EXPECT_EQ(Starts(row.get()), c.starts);
        SetCsvRowItem(row.get(), c.columns - 1, "v");
        EXPECT_EQ(GetCsvRowItem(row.get(), c.columns - 1), "v");
        EXPECT_EQ(CsvRowToString(row.get()), c.text + "v");
    }
    // A stale column count past the template's end reads as empty, not as old starts.
    TCsvRowPtr row = Parse("a;b;c;d;e;f;g");
    InitEmptyCsvRow(row.get(), 3);
    EXPECT_EQ(row->Columns, 7);
    EXPECT_EQ(GetCsvRowItem(row.get(), 5), "");
    rows.SetTextBufferSize(10);
    TCsvRowPtr small = rows.AllocRecordBuffer();
    EXPECT_THROW(InitEmptyCsvRow(small.get(), 11), EAssertionFailed);
}

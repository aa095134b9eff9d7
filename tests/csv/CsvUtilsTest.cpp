/*
 * Checks the operations that change a whole TCsvDataSet: deleting a range of rows, cloning the
 * current row of another set, copying the records of a TMemTable, and taking a column out of a row
 * or out of the file on disk. Each test prepares rows in memory or a file of known bytes, runs the
 * operation and compares rows, cursor, Changed flag or file bytes. Refusals get the same care:
 * besides the error text, the tests check that rows or file are as they were.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/db/MemTable.h"
#include "platform/rtl/Cp1251.h"
#include "tests/csv/CsvGoodsRows.h"
#include "tests/csv/CsvTestFiles.h"
#include "tests/rtl/SaveConditions.h"

using Names = std::vector<std::string>;

namespace {

Names Codes(std::initializer_list<int> codes)
{
    Names out;
    for (int c : codes) out.push_back(std::to_string(c));
    return out;
}

void FillTen(TCsvDataSet& ds)
{
    ds.Close();
    CsvFill(ds, {});
    // Each row's code equals its index, so the codes left over tell exactly which rows went.
    for (int i = 0; i < 10; ++i) ds.AppendRowString(std::to_string(i) + ";n;;;");
    // Appending marks the set as changed; clearing the mark lets the test see whether DeleteRows
    // sets it.
    ds.SetChanged(false);
}

}  // namespace

TEST(CsvDeleteRows, RangesAndWhereTheCursorEnds)
{
    struct Case {
        // Both ends belong to the range: 2 to 4 takes three rows. An end beyond the last row is
        // cut back, so 8 to 20 takes rows 8 and 9.
        int32_t from, to;
        bool cursorAtEnd;  // else on the first row
        Names left;
        const char* current;
    };
    const Case cases[] = {
        {2, 4, true, Codes({0, 1, 5, 6, 7, 8, 9}), "9"},  // the cursor's row moved below the end: the new last
        {2, 4, false, Codes({0, 1, 5, 6, 7, 8, 9}), "0"},
        {8, 20, true, Codes({0, 1, 2, 3, 4, 5, 6, 7}), "7"},
        {5, 4, true, Codes({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), "0"},  // nothing deleted, still to the first
        {0, 9, true, {}, ""},
    };
    for (const auto& c : cases) {
        TCsvDataSet ds;
        CsvGoodsSettings(ds);
        FillTen(ds);
        if (c.cursorAtEnd) ds.Last();
        else ds.First();
        ds.DeleteRows(c.from, c.to);
        // This holds even for 5 to 4, where no row goes.
        EXPECT_TRUE(ds.Changed()) << c.from << "-" << c.to;
        // With all rows gone the field reads as an empty text and raises nothing.
        EXPECT_EQ(ds.FieldByName("INTCODE")->AsString(), c.current) << c.from << "-" << c.to;
        EXPECT_EQ(CsvVisible(ds), c.left) << c.from << "-" << c.to;
    }
    TCsvDataSet ds;
    CsvGoodsSettings(ds);
    FillTen(ds);
    // A negative start is refused before any row goes, as the count of ten shows.
    EXPECT_THROW(ds.DeleteRows(-1, 3), EListError);
    EXPECT_EQ(ds.Rows().Count(), 10);
}

namespace {

struct CsvCloneFixture : ::testing::Test {
    TCsvDataSet target, source;
    CsvCloneFixture()
    {
        CsvGoodsSettings(target);
        CsvGoodsSettings(source);
        CsvFill(target, {"1;a;;;", "2;b;;;"});
        CsvFill(source, {"9;zz;460;3;1.5"});
        // CloneRow overwrites the row under the cursor. Standing on index 1, a clone into the
        // wrong row would show in row 0.
        target.Last();
    }
};

}  // namespace

TEST_F(CsvCloneFixture, CloneRowCopiesTheOtherCurrentRowAndMarksItChanged)
{
    target.CloneRow(&source);
    EXPECT_EQ(CsvRowTexts(target), (Names{"1;a;;;", "9;zz;460;3;1.5"}));
    EXPECT_EQ(target.FieldByName("NAME")->AsString(), "zz");
    EXPECT_TRUE(target.Changed());
    EXPECT_EQ(target.Rows()[1]->IsDirty, 1);
    // The source row stands at index 0 in its own set. Index has to remain the target's position
    // and must not come along with the copied data.
    EXPECT_EQ(target.Rows()[1]->Index, 1);
}

TEST_F(CsvCloneFixture, CloneRowKeepsTheTargetsVisibilityAndHiddenCount)
{
    source.Rows().SetRowFiltered(0, true);  // the source's current row is hidden
    target.CloneRow(&source);
    EXPECT_FALSE(target.Rows()[1]->Filtered);
    // The hidden flag of the row and the count of hidden rows have to agree; taking over the
    // source's flag would hide the row without counting it.
    EXPECT_EQ(target.Rows().FilteredCount(), 0);
    EXPECT_EQ(target.RecordCount(), 2);
}

TEST_F(CsvCloneFixture, CloneRowRefusesDataSetsWhoseRowsDiffer)
{
    // Makes a set with the common settings and lets the given function change one of them. A
    // function that opens the set itself keeps its own rows; passing false for fill leaves the set
    // closed.
    const auto other = [](auto set, bool fill = true) {
        auto ds = std::make_unique<TCsvDataSet>();
        CsvGoodsSettings(*ds);
        set(*ds);
        if (fill && !ds->Active()) CsvFill(*ds, {"9;zz;460;3;1.5"});
        return ds;
    };
    struct Case {
        const char* what;
        std::unique_ptr<TCsvDataSet> ds;
        std::string message;
    };
    Case cases[] = {
        {"definition", other([](TCsvDataSet& d) { d.SetCsvFieldDef("INTCODE:$5,NAME:$84,BARCODE:$13,DEPT:%,PRICE:$9"); }),
         "Problem reading row 1"},
        {"separator", other([](TCsvDataSet& d) { d.SetSeparator(u','); }), "Problem reading row 1"},
        {"positions", other([](TCsvDataSet& d) {
             // The names are the same, but NAME comes first in this header, so equal names stand
             // at different places in the row.
             TStringList lines;
             lines.Add("NAME;INTCODE;BARCODE;DEPT;PRICE");
             lines.Add("zz;9;460;3;1.5");
             d.OpenWith(&lines);
             d.Open();
         }),
         "Problem reading row 1"},
        {"block size", other([](TCsvDataSet& d) { d.SetTextBufferSize(4096); }),
         "TCustomCsvDataSet Internal Error. GetRowAllocSize mismatch."},
        {"closed source", other([](TCsvDataSet&) {}, false), "Problem reading row 1"},
    };
    for (auto& c : cases) {
        // The row number in the message is the target's current row, 1, and not the source's.
        EXPECT_EQ(CsvErrorOf([&] { target.CloneRow(c.ds.get()); }), c.message) << c.what;
        EXPECT_EQ(CsvRowTexts(target), (Names{"1;a;;;", "2;b;;;"})) << c.what;
        EXPECT_FALSE(target.Changed()) << c.what;
    }
    TCsvDataSet empty;
    CsvGoodsSettings(empty);
    CsvFill(empty, {});
    // An empty target has no row to overwrite, and the message then names row 0.
    EXPECT_EQ(CsvErrorOf([&] { empty.CloneRow(&source); }), "Problem reading row 0");
    target.Close();
    EXPECT_NO_THROW(target.CloneRow(&source));  // a closed data set does nothing
}

TEST(CsvCopyFromDataset, AppendsEveryRecordByFieldNameIntoAClosedDataSet)
{
    TMemTable goods;
    goods.SetName("dsMemTable");
    goods.FieldDefs().Add("INTCODE", ftString, 5);
    goods.FieldDefs().Add("NAME", ftString, 84);
    goods.FieldDefs().Add("BARCODE", ftString, 13);
    goods.FieldDefs().Add("DEPT", ftInteger);
    goods.FieldDefs().Add("PRICE", ftFloat);
    goods.FieldDefs().Add("VALID", ftInteger);
    goods.Open();
    goods.AppendRecord({"1", "Хлеб", Null, 3, 12.5, 0});
    goods.AppendRecord({"2", "Сок", "460", Null, Null, 4});

    TCsvDataSet ds;
    CsvGoodsSettings(ds);  // closed: its fields exist only once it is open
    EXPECT_EQ(ds.CopyFromDataset(&goods), 2);
    EXPECT_TRUE(ds.Active());
    // Copying walks the source to its end and leaves the cursor there.
    EXPECT_TRUE(goods.Eof());
    // Nulls become empty fields, so the second record ends in two separators with nothing after
    // them.
    EXPECT_EQ(CsvRowTexts(ds), (Names{"1;Хлеб;;3;12.5", "2;Сок;460;;"}));  // VALID has no counterpart
    // The cursor ends on the record appended last.
    EXPECT_EQ(ds.FieldByName("INTCODE")->AsString(), "2");
    EXPECT_TRUE(ds.Changed());

    TMemTable other;
    other.SetName("dsOther");
    other.FieldDefs().Add("X", ftString, 5);
    other.Open();
    other.AppendRecord({"x"});
    // Without a common field name there is nothing to copy; the error comes before an empty row is
    // appended, so the count below is still 2.
    EXPECT_EQ(CsvErrorOf([&] { ds.CopyFromDataset(&other); }),
              "dsOther: No field names match in these datasets. CopyFromDataset failed.");
    EXPECT_EQ(ds.Rows().Count(), 2);
}

TEST(CsvRowDeleteColumn, FieldGoesWithItsSeparator)
{
    struct Case {
        const char* text;
        int32_t column, count;
        const char* left;
    };
    // The first field goes with the separator after it and the last with the one before it, so
    // neither leaves an empty field behind. A column beyond the end changes nothing, a separator
    // inside quotes does not cut, and the blanks around the remaining fields are kept.
    const Case cases[] = {
        {"a;b;c", 1, 3, "a;c"},  {"a;b;c", 0, 3, "b;c"},      {"a;b;c", 2, 3, "a;b"},
        {"a", 0, 1, ""},         {"a;b", 5, 2, "a;b"},        {"1;\"x;y\";3", 1, 3, "1;3"},
        {";;", 1, 3, ";"},       {" a ; \"b\" ;c", 0, 3, " \"b\" ;c"},
    };
    TCsvRows rows;
    rows.SetSeparator(u';');
    for (const auto& c : cases) {
        TCsvRowPtr row = rows.AllocRecordBuffer();
        StringToCsvRow(c.text, u';', row.get(), true, false);
        EXPECT_EQ(CsvRowDeleteColumn(row.get(), c.column, c.count), c.left) << c.text << " " << c.column;
    }
    TCsvRowPtr row = rows.AllocRecordBuffer();
    EXPECT_THROW(CsvRowDeleteColumn(row.get(), -1, 1), EAssertionFailed);
}

namespace {

struct CsvDeleteColumnFixture : ::testing::Test {
    // Members are built in this order and destroyed in reverse: file needs dir to exist, and ds is
    // gone before the folder is removed.
    CsvTempDir dir;
    std::string file = dir.File("table.csv");
    TCsvDataSet ds;
    CsvDeleteColumnFixture()
    {
        ds.SetSeparator(u';');
        ds.SetFileName(file);
        ds.SetSavesChanges(false);
    }
};

}  // namespace

TEST_F(CsvDeleteColumnFixture, RewritesTheFileWithoutTheColumn)
{
    const std::string table = "INTCODE;NAME;PRICE\r\n1;a;1.5\r\n2;\"b;c\";2\r\n3\r\n";
    struct Case {
        const char* column;
        std::string bytes;
    };
    // Column names match without regard to case. The short last row has just INTCODE, so taking
    // that column leaves an empty line and the number of rows stays the same.
    const Case cases[] = {
        {"NAME", "INTCODE;PRICE\r\n1;1.5\r\n2;2\r\n3\r\n"},
        {"intcode", "NAME;PRICE\r\na;1.5\r\n\"b;c\";2\r\n\r\n"},
        {"PRICE", "INTCODE;NAME\r\n1;a\r\n2;\"b;c\"\r\n3\r\n"},  // a row without the field stays as it is
    };
    for (const auto& c : cases) {
        WriteBytes(file, table);
        ds.DeleteCsvColumn(c.column);
        EXPECT_EQ(ReadBytes(file), c.bytes) << c.column;
        // DeleteCsvColumn requires a closed set without a CsvFieldDef. Leaving that state behind
        // is what lets the loop call it again on the same object.
        EXPECT_FALSE(ds.Active());
        EXPECT_EQ(ds.FieldDefs().Count(), 0);
        EXPECT_EQ(ds.Columns().Count(), 0);
        EXPECT_EQ(ds.Rows().Count(), 0);
        EXPECT_EQ(ds.HeaderRow(), "");
        EXPECT_EQ(ds.CsvFieldDef(), "");
        ds.Open();  // the new file reads afresh
        EXPECT_EQ(ds.FieldCount(), 2) << c.column;
        ds.Close();
    }
}

TEST_F(CsvDeleteColumnFixture, KeepsTheFilesEncodingAndEachLinesQuoting)
{
    struct Case {
        std::string bytes;
        bool backslash;
        const char* column;
        std::string result;
    };
    // The byte order mark stays in front, and the Cp1251 bytes are carried over without conversion
    // to UTF-8. In the last case the escaped quote keeps the semicolon inside column B; read
    // without escapes, that value would be cut in two.
    const Case cases[] = {
        {"\xEF\xBB\xBFINTCODE;NAME;PRICE\r\n1;Хлеб;2\r\n", false, "PRICE", "\xEF\xBB\xBFINTCODE;NAME\r\n1;Хлеб\r\n"},
        {"INTCODE;NAME;PRICE\r\n1;" + Utf8ToCp1251("Хлеб") + ";2\r\n", false, "INTCODE", "NAME;PRICE\r\n" + Utf8ToCp1251("Хлеб") + ";2\r\n"},
        {"A;B;C\r\n1;\"x\\\";y\";3\r\n", true, "B", "A;C\r\n1;3\r\n"},
    };
    for (const auto& c : cases) {
        WriteBytes(file, c.bytes);
        // Set for each case because all of them share one data set.
        ds.SetEnquoteBackslash(c.backslash);
        ds.DeleteCsvColumn(c.column);
        EXPECT_EQ(ReadBytes(file), c.result) << c.column;
    }
}

TEST_F(CsvDeleteColumnFixture, AHeaderOfDefinitionsKeepsTheOtherColumnsKinds)
{
    struct Case {
        std::string header;
        const char* column;
        std::string kept;
    };
    const Case cases[] = {
        {"A:$5;B:%;C:&", "B", "A:$5;C:&"},
        {"A:$5,B:%,C:&", "B", "A:$5,C:&"},  // definitions apart by commas, fields by the separator
        {"A:$5,B:%,C:&", "A", "B:%,C:&"},
    };
    ds.SetExtendedHeaderInfo(true);
    for (const auto& c : cases) {
        WriteBytes(file, c.header + "\r\n1;2;3.5\r\n");
        ds.DeleteCsvColumn(c.column);
        // The two extra characters take in the CR LF, so a header with something left over at its
        // end would not pass.
        EXPECT_EQ(ReadBytes(file).substr(0, c.kept.size() + 2), c.kept + "\r\n") << c.header;
        ds.Open();
        EXPECT_EQ(ds.FieldCount(), 2) << c.header;
        // Field 1 is C in all three cases, since one of the two columns before it was deleted.
        EXPECT_EQ(ds.Fields()[1]->DataType(), ftFloat) << c.header;  // still a number column
        ds.Close();
    }
}

TEST_F(CsvDeleteColumnFixture, RefusalsLeaveTheFileAndTheDataSetAsTheyWere)
{
    const std::string table = "INTCODE;NAME;PRICE\r\n1;a;1.5\r\n2;b;2\r\n";
    WriteBytes(file, table);
    // The column is looked up in the file's own header, and the message starts with the file's
    // path.
    EXPECT_EQ(CsvErrorOf([&] { ds.DeleteCsvColumn("NOPE"); }), file + ": Field NOPE not found in the data file");
    EXPECT_EQ(ReadBytes(file), table);
    EXPECT_EQ(ds.Rows().Count(), 0);
    ds.Open();  // nothing left behind: the rows are read once
    EXPECT_EQ(ds.RecordCount(), 2);
    // The same text covers both forbidden states, an open table and a set CsvFieldDef, and both
    // are tried below.
    const std::string refused =
        "This special method DeleteCsvColumn cannot be called except when CsvFieldDef is not set, and no table is currently open!";
    EXPECT_EQ(CsvErrorOf([&] { ds.DeleteCsvColumn("NAME"); }), refused);
    ds.Close();
    ds.SetCsvFieldDef("INTCODE:$5,NAME:$84,PRICE:&");
    EXPECT_EQ(CsvErrorOf([&] { ds.DeleteCsvColumn("NAME"); }), refused);
    EXPECT_EQ(ReadBytes(file), table);
    // Clearing the definition removes the earlier ground for refusal, so the missing file is what
    // raises the assertion.
    ds.SetCsvFieldDef("");
    ds.SetFileName(dir.File("missing.csv"));
    EXPECT_THROW(ds.DeleteCsvColumn("NAME"), EAssertionFailed);
}

TEST_F(CsvDeleteColumnFixture, AFileThatMayNotBeWrittenIsRefusedAndKept)
{
    const std::string table = "A;B\r\n1;2\r\n";
    WriteBytes(file, table);
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    // The other user must be able to enter the folder and read the file, so that the refusal comes
    // from the file's own mode.
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    // Root may write to a file whatever its mode, so the call runs as an ordinary user. An empty
    // result means that no such user could be used, and the test is skipped.
    const auto result = AsUnprivileged([&] { return CsvErrorOf([&] { ds.DeleteCsvColumn("B"); }); });
    if (!result) GTEST_SKIP() << "no unprivileged user to try it as";
    EXPECT_EQ(*result, "Unable to write to CSV file.");
    EXPECT_EQ(ReadBytes(file), table);
}

TEST_F(CsvDeleteColumnFixture, ARowTooLongStopsBeforeTheFileChanges)
{
    // The buffer is made larger than the long row, so it is not the buffer size that stops it.
    ds.SetTextBufferSize(20000);
    // The long row comes last, after a header and a row that can be rewritten. The unchanged file
    // shows that nothing is written before all rows have been gone through.
    const std::string table = "A;B\r\n1;2\r\n" + std::string(16383, 'x') + "\r\n";
    WriteBytes(file, table);
    // The message carries text of the row itself, so just its beginning is compared.
    EXPECT_THAT(CsvErrorOf([&] { ds.DeleteCsvColumn("B"); }), ::testing::StartsWith("CSV string is too long: xxxx"));
    EXPECT_EQ(ReadBytes(file), table);
}

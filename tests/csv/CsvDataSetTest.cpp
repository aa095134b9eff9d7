/*
 * Checks the CSV data set and its row list: defaults, which settings may change and when, values
 * kept per row position, opening, closing and destroying, and how row buffers are laid out, copied
 * and grown. Many tests call GoodsSettings, which keeps the data set off the disk, then open it
 * and feed it rows as text. Field definition, separator and buffer sizes go in before Open,
 * because some of them are refused afterwards. ProbeCsvDataSet opens up the buffer calls, and two
 * tests that need a real file write one into a CsvTempDir.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "csv/CsvData.h"
#include "platform/rtl/FormatSettings.h"
#include "tests/csv/CsvTestFiles.h"

using ::testing::HasSubstr;

namespace {

// The items are parted by commas although the data rows use semicolons, so the definition has to
// be split at commas whatever separator the data set has.
const char* const GoodsDef = "INTCODE:$5,NAME:$84,BARCODE:$13,DEPT:%,PRICE:&";

// Reaches the record-buffer operations that the framework calls.
class ProbeCsvDataSet : public TCsvDataSet {
public:
    using TCsvDataSet::ActiveBuffer;
    using TCsvDataSet::AllocRecordBuffer;
    using TCsvDataSet::ClearCalcFields;
    using TCsvDataSet::FreeRecordBuffer;
    using TCsvDataSet::GetActiveRecordBuffer;
    using TCsvDataSet::InternalInitRecord;
};

// The main window's goods-file data set settings.
void GoodsSettings(TCustomCsvDataSet& ds)
{
    ds.SetCsvFieldDef(GoodsDef);
    ds.SetSeparator(u';');
    // Open then finds nothing to read, so the rows of a test are just those it appends itself, and
    // counts such as Rows().Count() can be stated exactly.
    ds.SetLoadsFromFile(false);
    ds.SetSavesChanges(false);
    ds.SetStoreDefs(true);
}

// Lists the start offset of each column up to and including the end marker. An empty row of five
// columns, ";;;;", gives 0, 1, 2, 3, 4 and the marker. The loop goes to MAXCOLUMNS inclusive, so a
// row with that many columns can still show its marker, and a row without one cannot make the loop
// run on.
std::vector<int> Starts(TCsvRow* row)
{
    std::vector<int> s;
    for (int k = 0; k <= MAXCOLUMNS; ++k) {
        s.push_back(GetCsvRowColumnStart(row, k));
        if (s.back() == CsvEndMarker) break;
    }
    return s;
}

// A bookmark holds the raw bytes of a 32-bit row index. The bytes are copied with memcpy, so the
// byte vector needs no particular alignment.
TBookmark BookmarkOf(int32_t index)
{
    TBookmark b(sizeof index);
    std::memcpy(b.data(), &index, sizeof index);
    return b;
}

}  // namespace

// The data set is neither configured nor opened here. Other tests rely on some of these values:
// RowBufferSizeCannotChangeWhileRowsExist expects 2048 and 2 to be still there after a refused
// change.
TEST(CsvDataSet, NewDataSetHasTheDefaults)
{
    TCsvDataSet ds;
    EXPECT_EQ(ds.Separator(), u',');
    EXPECT_EQ(ds.DecimalSeparator(), u'.');
    EXPECT_EQ(ds.TextBufferSize(), 2048);
    EXPECT_EQ(ds.MarginSize(), 2);
    EXPECT_TRUE(ds.HasHeaderRow());
    EXPECT_TRUE(ds.ValidateHeaderRow());
    EXPECT_TRUE(ds.LoadsFromFile());
    EXPECT_TRUE(ds.SavesChanges());
    EXPECT_FALSE(ds.Changed());
    EXPECT_FALSE(ds.ReadOnly());
    EXPECT_FALSE(ds.ExtendedHeaderInfo());
    EXPECT_FALSE(ds.EnquoteBackslash());
    EXPECT_FALSE(ds.UseSystemDecimalSeparator());
    EXPECT_EQ(ds.AutoBackupCount(), 0);
    EXPECT_EQ(ds.TimeZoneCorrection(), 0);
    EXPECT_EQ(ds.CsvFieldDef(), "");
    EXPECT_EQ(ds.FileName(), "");
    EXPECT_EQ(ds.HeaderRow(), "");
    EXPECT_FALSE(ds.Active());
    EXPECT_FALSE(ds.IsKeyUnique());
}

// The text between the parentheses of the message shows a control code as # with two decimal
// digits, so 8 gives #08, and other characters as UTF-8, so 0x80 gives the two bytes C2 80.
TEST(CsvDataSet, SeparatorRefusesTheForbiddenCharacters)
{
    struct Case {
        char16_t c;
        const char* shown;  // nullptr: accepted
    };
    const Case cases[] = {
        {u';', nullptr}, {u'\t', nullptr}, {u'|', nullptr}, {u' ', nullptr}, {u'~', nullptr},
        {0, "#00"}, {8, "#08"}, {10, "#10"}, {12, "#12"}, {13, "#13"},
        {u'!', "!"}, {u'"', "\""}, {u'#', "#"}, {u'$', "$"}, {u'%', "%"}, {u'&', "&"}, {u'\'', "'"},
        {u'*', "*"}, {u'-', "-"}, {u'/', "/"}, {u'@', "@"}, {u'\\', "\\"}, {u'^', "^"},
        {u'é', "é"}, {u'ж', "ж"}, {0x80, "\xC2\x80"},  // rows compare one byte: nothing from 128 on
    };
    for (const auto& c : cases) {
        TCsvDataSet ds;
        // A known separator goes in first, so that a refusal can be seen to leave the old one in
        // place.
        ds.SetSeparator(u':');
        try {
            ds.SetSeparator(c.c);
            // Reached only when the setter did not throw, so a character that should have been
            // refused fails here.
            EXPECT_EQ(c.shown, nullptr) << int(c.c);
            EXPECT_EQ(ds.Separator(), c.c);
        } catch (const ECsvDataSetError& e) {
            // This must stop the test when the message is unexpected: the next line would
            // otherwise build a string from a null pointer.
            ASSERT_NE(c.shown, nullptr) << int(c.c);
            EXPECT_EQ(std::string(e.what()), std::string("Invalid separator character (") + c.shown + ")");
            EXPECT_EQ(ds.Separator(), u':');
        }
    }
    TCsvDataSet ds;
    ds.SetSeparator(u',');  // unchanged: nothing happens
    EXPECT_EQ(ds.Separator(), u',');
}

// A row takes a copy of the separator when it is allocated. Changing the data set's separator
// later does not reach rows that already exist, so their text is still split at the character it
// was written with.
TEST(CsvDataSet, RowsKeepTheSeparatorOfTheirAllocation)
{
    TCsvDataSet ds;
    ds.SetSeparator(u';');
    TCsvRowPtr before = ds._AllocateRow();
    ds.SetSeparator(u'\t');
    TCsvRowPtr after = ds._AllocateRow();
    EXPECT_EQ(before->Separator, ';');
    EXPECT_EQ(after->Separator, '\t');
}

TEST(CsvDataSet, MemoryPropertiesChangeOnlyWhileClosed)
{
    TCsvDataSet ds;
    ds.SetTextBufferSize(5);  // stored unchecked while closed
    ds.SetMarginSize(-1);
    EXPECT_EQ(ds.TextBufferSize(), 5);
    EXPECT_EQ(ds.MarginSize(), -1);
    // Usable sizes replace the odd ones before Open, since both setters refuse once the data set
    // is active.
    ds.SetTextBufferSize(4096);
    ds.SetMarginSize(8);
    GoodsSettings(ds);
    ds.Open();
    for (int which = 0; which < 2; ++which) {
        try {
            if (which == 0) ds.SetTextBufferSize(100);
            else ds.SetMarginSize(100);
            ADD_FAILURE() << "changed while active";
        } catch (const ECsvDataSetError&) {
            // This type is caught ahead of Exception so that the two can be told apart: the
            // refusal must not be an ECsvDataSetError, and a handler that expects one would miss
            // it.
            ADD_FAILURE() << "raised as a data set error";
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()), "Can't change memory properties on an active data set");
        }
    }
    EXPECT_EQ(ds.TextBufferSize(), 4096);
    EXPECT_EQ(ds.MarginSize(), 8);
    ds.SetDecimalSeparator(u',');  // allowed at any time
    EXPECT_EQ(ds.DecimalSeparator(), u',');
}

// A refused call must change nothing: definition, file name and the appended row are all checked
// after the exceptions.
TEST(CsvDataSet, DefinitionAndFileNameAreRefusedWhileOpen)
{
    TCsvDataSet ds;
    GoodsSettings(ds);
    ds.Open();
    ds.AppendRowString("1;a;;;");
    // Setting the text that is already there is no change, so it passes even while the data set is
    // open.
    EXPECT_NO_THROW(ds.SetCsvFieldDef(GoodsDef));
    EXPECT_THROW(ds.SetCsvFieldDef("A:$5"), EDatabaseError);
    EXPECT_THROW(ds.SetFileName("x.csv"), EDatabaseError);
    EXPECT_EQ(ds.CsvFieldDef(), GoodsDef);
    EXPECT_EQ(ds.Rows().Count(), 1);
    EXPECT_EQ(ds.FileName(), "");
    ds.Close();
    ds.SetCsvFieldDef("A:$5");
    // After a different definition is set on the closed data set, neither field definitions nor
    // header text of the goods columns remain.
    EXPECT_EQ(ds.FieldDefs().Count(), 0);
    EXPECT_EQ(ds.HeaderRow(), "");
}

// Tags and data pointers are looked up by position in the row list and outlive the row that stood
// there, so code that deletes rows cannot take a value at a position as proof that a row exists.
TEST(CsvDataSet, UserValuesBelongToRowPositions)
{
    TCsvDataSet ds;
    GoodsSettings(ds);
    ds.Open();
    for (int i = 0; i < 3; ++i) ds.AppendRowString(std::to_string(i) + ";n;;;");
    // With three rows, position 5 does not exist: the call raises nothing and the tag reads back
    // as 0. After ten rows are there, the same call holds.
    ds.SetUserTag(5, 7);
    EXPECT_EQ(ds.GetUserTag(5), 0);
    for (int i = 3; i < 10; ++i) ds.AppendRowString(std::to_string(i) + ";n;;;");
    ds.SetUserTag(5, 7);
    EXPECT_EQ(ds.GetUserTag(5), 7);
    EXPECT_EQ(ds.GetUserTag(4), 0);
    int marker = 0;
    ds.SetUserData(2, &marker);
    EXPECT_EQ(ds.GetUserData(2), &marker);
    EXPECT_EQ(ds.GetUserData(3), nullptr);

    ds.EmptyTable();
    for (int i = 0; i < 4; ++i) ds.AppendRowString(std::to_string(i) + ";n;;;");
    ds.SetAllUserTags(9);
    ds.SetAllUserData(&marker);
    // Four rows become three, positions 0 to 2, yet position 3 still answers with its old tag and
    // pointer.
    ds.Rows().DeleteRow(0);
    EXPECT_EQ(ds.GetUserTag(0), 9);
    EXPECT_EQ(ds.GetUserTag(3), 9);  // no row stands there any more
    EXPECT_EQ(ds.GetUserData(3), &marker);

    ds.First();
    ds.Next();
    // The overload without a position works on the current record. First and Next have put the
    // cursor on position 1, which is where the tag is then found.
    ds.SetUserTag(11);
    EXPECT_EQ(ds.GetUserTag(1), 11);
    EXPECT_EQ(ds.UserTag(), 11);
    ds.Close();
    // Without a position the getters need a current record, so on a closed data set they raise
    // instead of returning 0 or null.
    EXPECT_THROW(ds.UserTag(), EDatabaseError);
    EXPECT_THROW(ds.UserData(), EDatabaseError);
}

TEST(CsvDataSet, OpeningTakesTheSystemDecimalSeparatorWhenAsked)
{
    // FormatSettings is shared by the whole process, so the old value is put back at the end for
    // the tests that follow. The checks are EXPECT and not ASSERT, so a failed one still reaches
    // that line.
    const char saved = FormatSettings.DecimalSeparator;
    FormatSettings.DecimalSeparator = ',';
    TCsvDataSet plain, system;
    GoodsSettings(plain);
    GoodsSettings(system);
    system.SetUseSystemDecimalSeparator(true);
    // The two data sets differ only in the switch, and Open is where it takes effect: the number
    // 12.5 is then written as 12.5 by one and as 12,5 by the other.
    plain.Open();
    system.Open();
    EXPECT_EQ(plain.DecimalSeparator(), u'.');
    EXPECT_EQ(system.DecimalSeparator(), u',');
    EXPECT_EQ(system.FloatToCsvText(12.5), "12,5");
    EXPECT_EQ(plain.FloatToCsvText(12.5), "12.5");
    FormatSettings.DecimalSeparator = saved;
}

// The mark is cleared even when the assigned value is the one the data set already has. Code that
// needs to know about unsaved rows must read Changed before it assigns Active.
TEST(CsvDataSet, ChangedIsClearedByEveryAssignmentToActive)
{
    TCsvDataSet ds;
    GoodsSettings(ds);
    ds.Open();
    ds.AppendRowString("1;a;;;");
    EXPECT_TRUE(ds.Changed());
    ds.SetActive(true);
    EXPECT_FALSE(ds.Changed());
}

// An exception that leaves a destructor ends the program, so a failed write during destruction has
// to be swallowed. A caller that must know whether the file was written has to close the data set
// before destroying it.
TEST(CsvDataSet, DestroyingAnOpenDataSetWhoseWriteBackFailsRaisesNothing)
{
    CsvTempDir dir;
    std::filesystem::create_directories(dir.File("sub"));
    const std::string file = dir.File("sub/goods.csv");
    WriteBytes(file, "INTCODE;NAME;BARCODE;DEPT;PRICE\r\n1;a;;;\r\n");
    {
        auto ds = std::make_unique<TCsvDataSet>();
        ds->SetCsvFieldDef(GoodsDef);
        ds->SetSeparator(u';');
        ds->SetFileName(file);
        ds->Open();
        // The new row marks the data set as changed, which gives the destructor something to write
        // back.
        ds->AppendRowString("2;b;;;");
        std::filesystem::remove_all(dir.File("sub"));  // the write-back has nowhere to go
        EXPECT_NO_THROW(ds.reset());
    }
}

// An empty row has one separator fewer than columns: five goods columns give four semicolons. The
// second case has no definition and is never opened, and its buffer is laid out with nine
// separators, that is ten columns.
TEST(CsvDataSet, InitialisedBufferIsAnEmptyRowOfTheColumns)
{
    struct Case {
        const char* def;
        std::string text;
        std::vector<int> starts;
    };
    const int E = CsvEndMarker;
    const Case cases[] = {
        {GoodsDef, ";;;;", {0, 1, 2, 3, 4, E}},
        {nullptr, ";;;;;;;;;", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, E}},
    };
    for (const auto& c : cases) {
        ProbeCsvDataSet ds;
        ds.SetSeparator(u';');
        ds.SetLoadsFromFile(false);
        if (c.def) {
            ds.SetCsvFieldDef(c.def);
            ds.Open();
        }
        TRecordBuffer buffer = ds.AllocRecordBuffer();
        ds.InternalInitRecord(buffer);
        auto* row = reinterpret_cast<TCsvRow*>(buffer);
        EXPECT_EQ(CsvRowToString(row), c.text);
        EXPECT_EQ(Starts(row), c.starts);
        // The buffer stands for no row of the list yet, so its index and bookmark are -1, which
        // BookmarkValid refuses, and the flag says end of file.
        EXPECT_EQ(row->Index, -1);
        EXPECT_EQ(row->Bookmark.Flag, bfEOF);
        EXPECT_EQ(row->Bookmark.Data, -1);
        EXPECT_EQ(row->Magic, CsvRowMagic);

        // The area for calculated fields lies inside the row's own block, at an offset worked out
        // from the row. Filling it with 0x5A makes the clearing visible, and the text and column
        // starts are checked again afterwards to show that the clearing stays within its area.
        std::byte* calc = row->Block() + RowCalcAreaOffset(row);
        std::memset(calc, 0x5A, CsvCalcAreaSize);
        ds.ClearCalcFields(buffer);
        for (int i = 0; i < CsvCalcAreaSize; ++i) ASSERT_EQ(calc[i], std::byte{0}) << i;
        EXPECT_EQ(CsvRowToString(row), c.text);
        EXPECT_EQ(Starts(row), c.starts);
        // The pointer is passed by reference and set to null, so it cannot be used again by
        // mistake.
        ds.FreeRecordBuffer(buffer);
        EXPECT_EQ(buffer, nullptr);
    }
}

// The index is compared with the number of all rows, hidden ones included: row 0 is filtered out
// and still valid, while 3 is one past the last of three rows.
TEST(CsvDataSet, BookmarkValidityCountsFilteredRows)
{
    TCsvDataSet ds;
    GoodsSettings(ds);
    ds.Open();
    EXPECT_FALSE(ds.BookmarkValid(BookmarkOf(0)));
    for (int i = 0; i < 3; ++i) ds.AppendRowString(std::to_string(i) + ";n;;;");
    ds.Rows().SetRowFiltered(0, true);
    struct Case {
        int32_t index;
        bool valid;
    };
    const Case cases[] = {{0, true}, {2, true}, {3, false}, {-1, false}};
    for (const auto& c : cases) EXPECT_EQ(ds.BookmarkValid(BookmarkOf(c.index)), c.valid) << c.index;
    // An empty bookmark has no bytes to hold an index, so it has to be refused before anything is
    // read from it.
    EXPECT_FALSE(ds.BookmarkValid(TBookmark{}));
}

// Browsing an empty data set gives no active buffer. Append switches to the insert state, and the
// buffer is then the same one that ActiveBuffer returns, so edits and field reads meet in one
// place. After Cancel and Close it is null again, so callers must check for null.
TEST(CsvDataSet, ActiveRecordBufferFollowsTheState)
{
    ProbeCsvDataSet ds;
    GoodsSettings(ds);
    ds.Open();
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(ds.GetActiveRecordBuffer(), nullptr);
    ds.Append();
    EXPECT_EQ(ds.State(), dsInsert);
    EXPECT_NE(ds.GetActiveRecordBuffer(), nullptr);
    EXPECT_EQ(ds.GetActiveRecordBuffer(), ds.ActiveBuffer());
    ds.Cancel();
    ds.Close();
    EXPECT_EQ(ds.GetActiveRecordBuffer(), nullptr);
}

// A data set can hold rows before Open is called, because the three calls tried here fill it from
// strings. A change of size is refused then too, with a message of its own. The second line is 69
// bytes long, far more than the 20 bytes the test asks for.
TEST(CsvDataSet, RowBufferSizeCannotChangeWhileRowsExist)
{
    TCsvDataSet ds;
    GoodsSettings(ds);
    TStringList lines;
    lines.Add("INTCODE;NAME;BARCODE;DEPT;PRICE");
    lines.Add("1;" + std::string(60, 'n') + ";;3;1.5");
    // The unary plus turns each lambda into a plain function pointer. Without it the three would
    // have different types and the list could not be looped over.
    for (auto* add : {+[](TCsvDataSet& d, TStringList& l) { d.OpenWith(&l); },
                      +[](TCsvDataSet& d, TStringList& l) { d.AssignFromStrings(&l); },
                      +[](TCsvDataSet& d, TStringList& l) { d.AppendWith(&l); }}) {
        add(ds, lines);
        ASSERT_GT(ds.Rows().Count(), 0);
        for (int which = 0; which < 2; ++which) {
            try {
                if (which == 0) ds.SetTextBufferSize(20);
                else ds.SetMarginSize(0);
                ADD_FAILURE() << "changed while rows exist";
            } catch (const Exception& e) {
                EXPECT_EQ(std::string(e.what()), "Can't change memory properties while the data set holds rows");
            }
        }
        EXPECT_EQ(ds.TextBufferSize(), 2048);
        EXPECT_EQ(ds.MarginSize(), 2);
        // Opening keeps the rows that came from the strings, and the name of 60 letters comes back
        // whole, so the refused calls did not touch them.
        ds.Open();
        EXPECT_EQ(ds.FieldByName("NAME")->AsString(), std::string(60, 'n'));
        // Closing drops the rows, which lets the next round start from nothing and the last size
        // change succeed.
        ds.Close();
        EXPECT_EQ(ds.Rows().Count(), 0);
    }
    ds.SetTextBufferSize(20);  // no rows: allowed again
    EXPECT_EQ(ds.TextBufferSize(), 20);
}

// CopyCsvRow carries over text, column starts, filter mark and calculated area, but not the size
// of the block. The target keeps its own AllocSize and TextMaxLen, since those describe memory the
// copy does not change.
TEST(CsvDataSet, RowCopiesFitTheTargetBlock)
{
    TCsvRows big, small;
    big.SetSeparator(u';');
    small.SetSeparator(u';');
    // The size is set before the buffers are allocated, because a row takes its limit from the
    // list at that moment.
    small.SetTextBufferSize(20);
    TCsvRowPtr wide = big.AllocRecordBuffer(), narrow = small.AllocRecordBuffer();
    StringToCsvRow("1;abc;;3;1.5", u';', wide.get(), true, false);
    // The calculated area has to be copied to the target's own offset, as the two blocks have
    // different text sizes. The first and last byte are checked for that.
    std::memset(wide->Block() + RowCalcAreaOffset(wide.get()), 0x5A, CsvCalcAreaSize);
    wide->Filtered = true;
    CopyCsvRow(narrow.get(), wide.get());
    EXPECT_EQ(narrow->AllocSize, small.GetRowAllocSize());
    EXPECT_EQ(narrow->TextMaxLen, 20);
    EXPECT_EQ(CsvRowToString(narrow.get()), "1;abc;;3;1.5");
    EXPECT_EQ(GetCsvRowItem(narrow.get(), 3), "3");
    EXPECT_TRUE(narrow->Filtered);
    const std::byte* calc = narrow->Block() + RowCalcAreaOffset(narrow.get());
    EXPECT_EQ(calc[0], std::byte{0x5A});
    EXPECT_EQ(calc[CsvCalcAreaSize - 1], std::byte{0x5A});

    // This text has 32 bytes against a limit of 20. The length is checked before anything is
    // written, so the target still holds its earlier row.
    StringToCsvRow("1;" + std::string(30, 'x'), u';', wide.get(), true, false);
    EXPECT_THAT([&] { CopyCsvRow(narrow.get(), wide.get()); },
                ::testing::ThrowsMessage<ECsvDataSetError>(HasSubstr("does not fit the row buffer of 20 bytes")));
    EXPECT_EQ(CsvRowToString(narrow.get()), "1;abc;;3;1.5");
    CopyCsvRow(wide.get(), narrow.get());  // and back into the larger block
    EXPECT_EQ(wide->TextMaxLen, 2048);
    EXPECT_EQ(GetCsvRowItem(wide.get(), 1), "abc");
}

// No field definition is set, so the columns come from the first line of the file. Close must drop
// them again: they belong to that file and would otherwise stand in the way of a header read at
// the next Open.
TEST(CsvDataSet, ClosingADataSetDefinedByItsHeaderForgetsTheColumns)
{
    CsvTempDir dir;
    const std::string file = dir.File("header.csv");
    WriteBytes(file, "A;B\r\n1;2\r\n");
    TCsvDataSet ds;
    ds.SetSeparator(u';');
    ds.SetFileName(file);
    ds.Open();
    EXPECT_EQ(ds.GetColumnsAsString(), "A;B");
    ds.Close();
    EXPECT_EQ(ds.GetColumnsAsString(), "");
    EXPECT_EQ(ds.Columns().FindByName("A"), nullptr);
    ds.Open();  // and opening again reads them anew
    EXPECT_EQ(ds.GetColumnsAsString(), "A;B");
    EXPECT_EQ(ds.FieldByName("B")->AsString(), "2");
}

// Both directions must raise the general error for a closed data set, so callers get the same
// message as from other record calls and not a complaint about the number.
TEST(CsvDataSet, RecNoOfAClosedDataSetRaisesTheNotOpenError)
{
    TCsvDataSet ds;
    GoodsSettings(ds);
    EXPECT_THAT([&] { ds.SetRecNo(0); },
                ::testing::ThrowsMessage<EDatabaseError>(HasSubstr("Cannot perform this operation on a closed dataset")));
    EXPECT_THAT([&] { (void)ds.RecNo(); },
                ::testing::ThrowsMessage<EDatabaseError>(HasSubstr("Cannot perform this operation on a closed dataset")));
}

TEST(CsvDataSet, DestroyingAnOpenDataSetRunsNoCloseEvents)
{
    // Declared outside the block because the handlers hold a reference to it, and it is read after
    // the data set is gone.
    int events = 0;
    {
        auto ds = std::make_unique<TCsvDataSet>();
        GoodsSettings(*ds);
        ds->Open();
        ds->AppendRowString("1;a;;;");
        // This handler would refuse a normal close. In a destructor its exception could not be
        // passed on, so destruction frees the buffers without calling either handler.
        ds->BeforeClose = [&](TDataSet*) { ++events; throw Exception("refused"); };
        ds->AfterClose = [&](TDataSet*) { ++events; };
        EXPECT_NO_THROW(ds.reset());  // the leak checker sees the record buffers freed
    }
    EXPECT_EQ(events, 0);
}

// A row of the list grows on an edit up to the row buffer and no further, with the limit and the
// message of the text buffer size, whatever size the row is held at.
TEST(CsvDataSet, AnEditGrowsARowUpToTheRowBufferAndNoFurther)
{
    constexpr int32_t bufferSize = 64;
    const std::string start = "1;ab;;3;1.5";
    const std::string refused = "CSV row does not fit the row buffer of 64 bytes: ";
    struct Case {
        int32_t length;  // of the row text the edit would make
        bool posted;
    };
    // The limit is inclusive: 63 and 64 bytes are stored, and 65 is refused.
    const Case cases[] = {{bufferSize - 1, true}, {bufferSize, true}, {bufferSize + 1, false}};
    for (const auto& c : cases) {
        TCsvRows rows;
        rows.SetSeparator(u';');
        rows.SetTextBufferSize(bufferSize);
        rows.AddRowStr(start);
        rows.AddRowStr("2;cd;;4;2.5");
        // The name replaces the two letters "ab" in a text of 11 bytes, hence the plus two. For a
        // row of 64 bytes that makes 64 - 11 + 2 = 55 letters, and 11 - 2 + 55 is 64 again.
        const std::string name(static_cast<size_t>(c.length) - start.size() + 2, 'n');
        const std::string grown = "1;" + name + ";;3;1.5";
        std::string error;
        try {
            rows.SetARowItem(0, 1, name);
        } catch (const ECsvDataSetError& e) {
            error = e.what();
        }
        EXPECT_EQ(error.empty(), c.posted) << c.length << ": " << error;
        if (!c.posted) {
            // Only the beginning is compared, since the message goes on after the colon.
            EXPECT_EQ(error.substr(0, refused.size()), refused) << c.length;
        }
        EXPECT_EQ(rows.GetRowAnsiStr(0), c.posted ? grown : start) << c.length;
        EXPECT_EQ(rows.GetARowItem(0, 1), c.posted ? name : "ab") << c.length;
        EXPECT_EQ(rows.GetARowItem(0, 3), "3") << c.length;
        EXPECT_EQ(rows[0]->TextMaxLen, bufferSize) << "a row keeps the limit of its edits";
        // The neighbouring row must come through the growth, or the refusal, unchanged.
        EXPECT_EQ(rows.GetRowAnsiStr(1), "2;cd;;4;2.5");
        // The grown row comes back whole into a record buffer, and shrinks again.
        TCsvRowPtr buffer = rows.AllocRecordBuffer();
        CopyCsvRow(buffer.get(), rows[0]);
        EXPECT_EQ(CsvRowToString(buffer.get()), rows.GetRowAnsiStr(0)) << c.length;
        rows.SetARowItem(0, 1, "x");
        EXPECT_EQ(rows.GetRowAnsiStr(0), "1;x;;3;1.5") << c.length;
    }
}

/*
 * Runs the main window's open, save and save-as commands from end to end. Rows go into the
 * in-memory table or a file is written to disk, an action is triggered, and the tests compare the
 * file's bytes, the table, the window caption and the remembered file name. DialogAnswers gives
 * the name or cancels in place of the dialog, so its answer has to be set before the command.
 * ScopedMessageRecorder collects messages, which also lets a test show that none came. The fixture
 * gives each test its own folder and window, and some tests need POSIX links and permissions or a
 * python3 program.
 */
#include <QAction>
#include <QMenu>
#include <QProcess>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include "csv/CsvData.h"
#include "device/Uparams.h"
#include "main/Fmain.h"
#include "platform/db/MemTable.h"
#include "platform/grid/cxGridDBTableView.h"
#include "platform/rtl/Cp1251.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/Messages.h"
#include "tests/grid/GridTestSupport.h"
#include "tests/rtl/SaveConditions.h"
#include "tests/rtl/TempFolder.h"

namespace {

// What a saved file begins with. VALID is a field of the table but not a column of the file.
const char* const GoodsHeader = "INTCODE;NAME;BARCODE;DEPT;PRICE\r\n";

// One goods row as the table holds it; null values are std::nullopt.
struct Goods {
    std::optional<String> intcode, name, barcode;
    std::optional<int> dept;
    // A whole number keeps comparisons exact, which a double would not: 12345 is a price of
    // 1.2345.
    std::optional<long long> priceRaw;   // in 1/10000
    // Table() reports a null here as -1, so that it cannot pass for a valid row's 0.
    int valid = 0;
    // Compares member by member. A null differs from an empty string, so a test notices when one
    // turns into the other.
    bool operator==(const Goods&) const = default;
};

// GoogleTest uses this to print rows when a comparison fails. Strings are quoted, which makes
// blanks at their ends visible and tells the text 'null' from a null value.
std::ostream& operator<<(std::ostream& out, const Goods& g)
{
    auto text = [](const auto& v) {
        if (!v) return String("null");
        if constexpr (std::is_same_v<std::decay_t<decltype(*v)>, String>) return "'" + *v + "'";
        else return std::to_string(*v);
    };
    return out << "{" << text(g.intcode) << " " << text(g.name) << " " << text(g.barcode) << " " << text(g.dept) << " "
               << text(g.priceRaw) << " valid " << g.valid << "}";
}

// Answers the file dialogs as the user would, and counts how often one was shown.
class DialogAnswers {
public:
    // Answers from construction to destruction. The answer is read anew for each dialog, so a test
    // can change it between commands, and cancelled dialogs are counted too.
    DialogAnswers()
        : hook_([this](TOpenDialog& d) {
              ++shown;
              lastWasSave = d.IsSaveDialog();
              if (!answer) return false;
              d.FileName = *answer;
              return true;
          })
    {
    }
    std::optional<String> answer;   // nullopt: the dialog is cancelled
    int shown = 0;
    bool lastWasSave = false;

private:
    // Declared last, so the members its callback uses are set up before it and outlive it. The
    // callback holds a pointer to this object.
    TOpenDialog::ScopedExecuteHook hook_;
};

class GoodsFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must come before the window is made, so that the window is built with the test's own
        // empty folder as its configuration folder.
        SetConfigFolder(dir.path());
        form = std::make_unique<TFmMain>();
        form->show();
        Settle();
        // The caption before any file is opened; a failed open has to leave exactly this.
        addressCaption = Caption();
    }
    void TearDown() override
    {
        // The window goes first, while the configuration still points to the test's folder and
        // that folder still exists.
        form.reset();
        SetConfigFolder("");
    }

    // Appends one row with its values in the order of the table's fields, VALID last. The price
    // goes in through its raw number, so no rounding can creep into the expected values.
    void Add(const Goods& g)
    {
        auto v = [](const auto& x) { return x ? Variant(*x) : Variant::Null(); };
        form->dsMemTable->AppendRecord({v(g.intcode), v(g.name), v(g.barcode), v(g.dept),
                                        g.priceRaw ? Variant(Currency::FromRaw(*g.priceRaw)) : Variant::Null(), g.valid});
    }
    // Every row of the table, in its own order.
    std::vector<Goods> Table() const
    {
        std::vector<Goods> rows;
        TMemTable& t = *form->dsMemTable;
        // Walks with the table's own cursor, so the current record moves and ends up behind the
        // last row. A sort in the grid does not affect the order read here.
        for (t.First(); !t.Eof(); t.Next()) {
            // Asks for null first, so that a null and an empty string come out as different
            // values.
            auto text = [](TField* f) { return f->IsNull() ? std::nullopt : std::optional<String>(f->AsString()); };
            Goods g{text(form->dsMemTableINTCODE), text(form->dsMemTableNAME), text(form->dsMemTableBARCODE),
                    std::nullopt, std::nullopt, form->dsMemTableVALID->IsNull() ? -1 : form->dsMemTableVALID->AsInteger()};
            if (!form->dsMemTableDEPT->IsNull()) g.dept = form->dsMemTableDEPT->AsInteger();
            if (!form->dsMemTablePRICE->IsNull()) g.priceRaw = form->dsMemTablePRICE->AsCurrency().Raw();
            rows.push_back(g);
        }
        return rows;
    }
    String Caption() const { return form->windowTitle().toStdString(); }
    String FileCaption(const String& fileName) const { return "Kestrel Utility v2 [" + fileName + "]"; }

    TempFolder dir;
    std::unique_ptr<TFmMain> form;
    String addressCaption;
};

// Each of these rows carries something a CSV file can spoil: leading zeros in the code here, the
// separator inside Bread's name, and quotes inside Juice's. Juice's raw price is 999999.99.
const Goods Tea{"00012", "Чай", "4006381333931", 1, 1250000, 0};
const Goods Bread{"7", "Хлеб; белый", std::nullopt, 16, 355000, 0};
const Goods Juice{"99999", "Сок \"Добрый\"", "96385074", 2, 9999999900, 0};

TEST_F(GoodsFiles, OpenAndSaveShowTheFilesFullNameInTheCaption)
{
    Add(Tea);
    DialogAnswers dialogs;
    const String saved = dir.file("shop.csv");
    dialogs.answer = saved;
    ScopedMessageRecorder recorder;
    form->cmSaveFileAs->trigger();
    EXPECT_EQ(Caption(), FileCaption(saved));
    EXPECT_EQ(form->FFileName, saved);

    // Takes the file caption away again, so that the caption checked after the open can only have
    // come from the open.
    form->ShowAddressCaption();
    const String other = dir.file("other.csv");
    // The empty BARCODE has to be read as null, and the price 2 as 20000 raw.
    dir.write("other.csv", std::string(GoodsHeader) + "5;Milk;;3;2\r\n");
    dialogs.answer = other;
    form->cmOpenFile->trigger();
    EXPECT_FALSE(dialogs.lastWasSave);
    EXPECT_EQ(Caption(), FileCaption(other));
    EXPECT_EQ(form->FFileName, other);
    EXPECT_EQ(Table(), (std::vector<Goods>{{"5", "Milk", std::nullopt, 3, 20000, 0}}));
    EXPECT_TRUE(recorder.Texts().empty());
}

TEST_F(GoodsFiles, SaveBeforeAnyFileAsksForANameAndAfterwardsWritesThatFileWithoutAsking)
{
    Add(Tea);
    DialogAnswers dialogs;
    dialogs.answer = dir.file("goods");   // typed without an extension
    form->cmSaveFile->trigger();
    EXPECT_EQ(dialogs.shown, 1);
    EXPECT_TRUE(dialogs.lastWasSave);
    const String saved = dir.file("goods.csv");
    EXPECT_EQ(form->FFileName, saved);
    // Text is written in code page 1251, and the price without trailing zeros: raw 1250000 becomes
    // 125, and 5000 in the next save becomes 0.5.
    EXPECT_EQ(dir.read("goods.csv"), std::string(GoodsHeader) + "00012;" + Utf8ToCp1251("Чай") + ";4006381333931;1;125\r\n");

    Add({"3", "Salt", std::nullopt, 4, 5000, 0});
    // Bait for a dialog that should not come: a second question would be answered with this name
    // and leave the file behind.
    dialogs.answer = dir.file("never.csv");
    form->cmSaveFile->trigger();
    EXPECT_EQ(dialogs.shown, 1);
    EXPECT_FALSE(std::filesystem::exists(dir.file("never.csv")));
    EXPECT_EQ(dir.read("goods.csv"),
              std::string(GoodsHeader) + "00012;" + Utf8ToCp1251("Чай") + ";4006381333931;1;125\r\n3;Salt;;4;0.5\r\n");
    EXPECT_EQ(Caption(), FileCaption(saved));
}

TEST_F(GoodsFiles, CancelledDialogsChangeNothing)
{
    Add(Tea);
    DialogAnswers dialogs;
    const String first = dir.file("first.csv");
    dialogs.answer = first;
    form->cmSaveFileAs->trigger();
    const std::string bytes = dir.read("first.csv");
    const auto table = Table();

    dialogs.answer.reset();
    ScopedMessageRecorder recorder;
    // Now the table and the file differ, so an unwanted save would change the file's bytes and an
    // unwanted open would change the number of rows.
    Add(Bread);
    for (QAction* command : {form->cmSaveFileAs, form->cmOpenFile}) {
        const int shownBefore = dialogs.shown;
        command->trigger();
        EXPECT_EQ(dialogs.shown, shownBefore + 1) << command->text().toStdString();
        EXPECT_EQ(Caption(), FileCaption(first));
        EXPECT_EQ(form->FFileName, first);
        EXPECT_EQ(dir.entries(), 1u);
        EXPECT_EQ(dir.read("first.csv"), bytes);
        EXPECT_EQ(Table().size(), table.size() + 1);
    }
    EXPECT_TRUE(recorder.Texts().empty());
}

TEST_F(GoodsFiles, SaveAsOntoAnExistingFileReplacesItWithoutAQuestion)
{
    // If the save did not cut the file to its new length, the tail of this text would follow the
    // new rows.
    dir.write("old.csv", "whatever was here before, and longer than the new contents of the file\r\n");
    Add({"1", "A", std::nullopt, 1, 10000, 0});
    DialogAnswers dialogs;
    dialogs.answer = dir.file("old.csv");
    ScopedMessageRecorder recorder;
    form->cmSaveFileAs->trigger();
    EXPECT_TRUE(recorder.Texts().empty());
    EXPECT_EQ(dir.read("old.csv"), std::string(GoodsHeader) + "1;A;;1;1\r\n");
}

TEST_F(GoodsFiles, SaveWritesTheRowsTheGridListsInItsOrderAndNotTheHiddenOnes)
{
    Add({"1", "Apple", std::nullopt, 1, 30000, 0});
    Add({"2", "Hidden pear", std::nullopt, 1, 50000, 0});
    Add({"3", "Cherry", std::nullopt, 2, 10000, 0});
    Add({"4", "Date", "96385074", 3, 20000, 0});
    TMemTable& t = *form->dsMemTable;
    // rfind with position 0 looks at the start of the name only, so this hides the names that
    // begin with "Hidden".
    t.SetOnFilterRecord([this](TDataSet*, bool& accept) { accept = form->dsMemTableNAME->AsString().rfind("Hidden", 0) != 0; });
    t.SetFiltered(true);
    // By falling price the order is Apple 3, Date 2, Cherry 1, while the table holds Cherry before
    // Date. The expected file can therefore only come from the grid's order.
    form->uiViewPRICE->SetSortOrder(soDescending);
    ASSERT_EQ(form->uiView->DataController().RowCount(), 3);

    DialogAnswers dialogs;
    dialogs.answer = dir.file("sorted.csv");
    form->cmSaveFileAs->trigger();
    EXPECT_EQ(dir.read("sorted.csv"), std::string(GoodsHeader) + "1;Apple;;1;3\r\n4;Date;96385074;3;2\r\n3;Cherry;;2;1\r\n");
    // The save reads the grid; it neither moves the sort nor drops the hidden row from the table.
    EXPECT_EQ(form->uiView->DataController().SortOrder(), soDescending);
    t.SetFiltered(false);
    EXPECT_EQ(t.RecordCount(), 4);
}

TEST_F(GoodsFiles, SaveLeavesOutTheRowsTheGridsFilterHides)
{
    Add({"1", "Apple", std::nullopt, 1, 30000, 0});
    Add({"2", "Pear", std::nullopt, 2, 50000, 0});
    Add({"3", "Cherry", std::nullopt, 1, 10000, 0});
    // The user picks department 1 from the value list of the column's filter button.
    std::unique_ptr<QMenu> values = form->uiView->CreateFilterDropDown(form->uiViewDEPT);
    // The entry is found by its text. If none matches, nothing is filtered, and the row count
    // checked below stops the test.
    for (QAction* a : values->actions())
        if (a->text() == "1") a->trigger();
    // Turns the table's order round, Cherry at 1 before Apple at 3, so that filter and sort are
    // tested together.
    form->uiViewPRICE->SetSortOrder(soAscending);
    ASSERT_EQ(form->uiView->DataController().RowCount(), 2);

    DialogAnswers dialogs;
    dialogs.answer = dir.file("dept1.csv");
    form->cmSaveFileAs->trigger();
    EXPECT_EQ(dir.read("dept1.csv"), std::string(GoodsHeader) + "3;Cherry;;1;1\r\n1;Apple;;1;3\r\n");
    EXPECT_EQ(form->dsMemTable->RecordCount(), 3) << "the hidden row stays in the table";
}

TEST_F(GoodsFiles, ReopenedFileGivesTheSameRowsWithValidZeroAndNoMarkedCells)
{
    const std::vector<Goods> rows = {
        Tea, Bread, Juice,
        {"0", "  blanks at the ends  ", "123", 17, 0, 0},   // fails every check it can
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0},
    };
    for (const Goods& g : rows) Add(g);
    EXPECT_FALSE(form->ValidateTable());
    // At least this row must be marked before the save; otherwise the zeros found after reopening
    // would prove nothing.
    ASSERT_NE(Table()[3].valid, 0);

    DialogAnswers dialogs;
    dialogs.answer = dir.file("round.csv");
    form->cmSaveFileAs->trigger();
    EXPECT_EQ(dir.read("round.csv").find("VALID"), std::string::npos);
    // Empties the table, so that the rows compared below can only come from the file.
    form->dsMemTable->EmptyTable();
    dialogs.answer = dir.file("round.csv");
    ScopedMessageRecorder recorder;
    form->cmOpenFile->trigger();
    EXPECT_TRUE(recorder.Texts().empty());

    std::vector<Goods> expected = rows;
    expected[3].name = "blanks at the ends";   // blanks at a field's ends are not part of its value
    EXPECT_EQ(Table(), expected);
    // No mark of the validation that ran before the save may remain on any cell after the file is
    // read back.
    for (int record = 0; record < int(rows.size()); ++record)
        for (int bit : {1, 2, 4, 8, 16}) EXPECT_TRUE(form->IsCellValid(record, bit)) << record << " " << bit;
}

TEST_F(GoodsFiles, AnEmptyTableSavesTheHeaderAloneAndOpeningThatEmptiesTheTable)
{
    DialogAnswers dialogs;
    dialogs.answer = dir.file("empty.csv");
    form->cmSaveFileAs->trigger();
    EXPECT_EQ(dir.read("empty.csv"), GoodsHeader);

    // Added after the save, so the open has to remove rows and not merely add none.
    Add(Tea);
    Add(Bread);
    form->cmOpenFile->trigger();
    EXPECT_TRUE(form->dsMemTable->IsEmpty());
    EXPECT_EQ(Caption(), FileCaption(dir.file("empty.csv")));
}

TEST_F(GoodsFiles, OpenTakesTheColumnsByTheirHeaderNames)
{
    // The names match whatever their case and order. The missing DEPT column gives null in every
    // row, and the blank line between the two rows makes no row.
    dir.write("mixed.csv", "name;PRICE;IntCode;BARCODE\r\nTea;1.5;12;4006381333931\n\r\nMilk;;13;\r\n");
    DialogAnswers dialogs;
    dialogs.answer = dir.file("mixed.csv");
    form->cmOpenFile->trigger();
    EXPECT_EQ(Table(), (std::vector<Goods>{{"12", "Tea", "4006381333931", std::nullopt, 15000, 0},
                                           {"13", "Milk", std::nullopt, std::nullopt, std::nullopt, 0}}));
}

TEST_F(GoodsFiles, AFileTheDataSetRefusesShowsItsErrorAndLeavesTableAndCaptionAsTheyWere)
{
    struct Case { const char* file; std::string contents; std::string message; };
    const String extra = dir.file("extra.csv"), open = dir.file("open.csv"), price = dir.file("price.csv"),
                 nul = dir.file("nul.csv");
    const Case cases[] = {
        {"extra.csv", "INTCODE;NAME;BARCODE;DEPT;PRICE;EXTRA\r\n1;A;;1;1;x\r\n",
         extra + ": ProcessCsvHeaderRow: Field EXTRA found in file, but not in field definitions"},
        {"open.csv", "INTCODE;NAME;BARCODE;DEPT;PRICE;\r\n1;A;;1;1\r\n", open + ": Error processing first line of CSV file"},
        // Rows before the one no goods price can hold are not left behind in the table.
        {"price.csv", std::string(GoodsHeader) + "1;A;;1;1\r\n2;B;;1;2\r\n3;C;;1;1E300\r\n",
         "Variant overflow"},
        // A NUL would cut its row: read short, and saved back short.
        {"nul.csv", std::string(GoodsHeader) + "1;A;;1;1\r\n1;ab" + std::string(1, '\0') + "cd;4600000000001;3;12.5\r\n",
         "CSV file " + nul + " holds a NUL byte at line 3"},
    };
    // Rows already in the table show up an open that empties it before it has found the fault.
    Add(Tea);
    Add(Bread);
    const auto table = Table();
    DialogAnswers dialogs;
    for (const Case& c : cases) {
        dir.write(c.file, c.contents);
        dialogs.answer = dir.file(c.file);
        // Made anew for each case, so the single message expected below belongs to this file.
        ScopedMessageRecorder recorder;
        form->cmOpenFile->trigger();
        ASSERT_EQ(recorder.sink().messages.size(), 1u) << c.file;
        EXPECT_EQ(recorder.sink().messages[0].kind, RecordedMessage::Exception) << c.file;
        EXPECT_EQ(recorder.sink().messages[0].text, c.message) << c.file;
        EXPECT_EQ(Table(), table) << c.file;
        EXPECT_EQ(Caption(), addressCaption) << c.file;
        EXPECT_EQ(form->FFileName, "") << c.file;
        // The data set has to be closed after a failure too, since the next open uses the same
        // one.
        EXPECT_FALSE(form->dsCsvFile->Active()) << c.file;
    }
    // The next open works as usual.
    dialogs.answer = dir.file("good.csv");
    dir.write("good.csv", std::string(GoodsHeader) + "9;Z;;1;1\r\n");
    form->cmOpenFile->trigger();
    EXPECT_EQ(Table(), (std::vector<Goods>{{"9", "Z", std::nullopt, 1, 10000, 0}}));
}

TEST_F(GoodsFiles, AMissingFileGivenToLoadCsvIsIgnoredSilently)
{
    Add(Tea);
    // Its name looks like a file's and it exists, but it is a folder, so it has to be passed over
    // like a missing file.
    std::filesystem::create_directory(dir.file("folder.csv"));
    ScopedMessageRecorder recorder;
    for (const String& name : {dir.file("absent.csv"), dir.file("folder.csv"), String()}) {
        form->LoadCsv(name);
        EXPECT_EQ(Table(), std::vector<Goods>{Tea}) << name;
        EXPECT_EQ(Caption(), addressCaption) << name;
        EXPECT_EQ(form->FFileName, "") << name;
    }
    EXPECT_TRUE(recorder.Texts().empty());
}

TEST_F(GoodsFiles, AFailedSaveShowsTheErrorAndKeepsTheFileNameAndCaption)
{
    Add(Tea);
    DialogAnswers dialogs;
    const String first = dir.file("first.csv");
    dialogs.answer = first;
    form->cmSaveFileAs->trigger();
    dir.write("plain", "a file, not a folder");
    // The parent of this path is a plain file, so the save fails for any user, even for root, whom
    // a folder without write permission would not stop.
    dialogs.answer = dir.file("plain/goods.csv");
    ScopedMessageRecorder recorder;
    form->cmSaveFileAs->trigger();
    ASSERT_EQ(recorder.sink().messages.size(), 1u);
    EXPECT_EQ(recorder.sink().messages[0].kind, RecordedMessage::Exception);
    EXPECT_FALSE(recorder.sink().messages[0].text.empty());
    // The failed save must not take over the new name; the next plain save would otherwise go
    // there.
    EXPECT_EQ(form->FFileName, first);
    EXPECT_EQ(Caption(), FileCaption(first));
    EXPECT_FALSE(form->dsCsvFile->Active());
    EXPECT_EQ(Table(), std::vector<Goods>{Tea});
}

TEST_F(GoodsFiles, SavingFollowsALinkAndAFailedWriteKeepsTheOldFileNamingTheUsersFile)
{
    Add(Tea);
    DialogAnswers dialogs;
    dir.write("target.csv", "old");
    const String link = dir.file("link.csv");
    // The target is relative, so it is resolved from the folder that holds the link.
    ASSERT_EQ(::symlink("target.csv", link.c_str()), 0);
    dialogs.answer = link;
    form->cmSaveFileAs->trigger();
    struct stat st {};
    // lstat looks at the link itself where stat would follow it. A save that renamed a new file
    // onto this name would leave a regular file here.
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    const std::string saved = dir.read("target.csv");
    EXPECT_EQ(saved.rfind(GoodsHeader, 0), 0u);
    EXPECT_EQ(form->FFileName, link);

    // Makes the new contents far longer than the limit below, which lies only 10 bytes above the
    // size of the first save, so the write has to fail partway.
    for (int i = 0; i < 40; ++i) Add(Bread);
    ScopedMessageRecorder recorder;
    {
        // Ends with the block, so the limit is lifted before the results are checked.
        ScopedFileSizeLimit limit(saved.size() + 10);
        form->cmSaveFile->trigger();
    }
    // The message names the link, which the user chose, and not the target behind it.
    EXPECT_EQ(recorder.Texts(), std::vector<std::string>{"Cannot create file \"" + link + "\". File too large"});
    EXPECT_EQ(dir.read("target.csv"), saved);
    // The link and its target, so the failed write has left no temporary file behind.
    EXPECT_EQ(dir.entries(), 2u);
}

TEST_F(GoodsFiles, AReadOnlyFileIsRefusedAndAReadOnlyFolderGetsItsFileWrittenInPlace)
{
    Add(Tea);
    const String locked = dir.file("locked.csv");
    const String open = dir.file("open.csv");
    dir.write("locked.csv", "old");
    dir.write("open.csv", "old");
    // The file is read-only while open.csv can be written by everyone. With the folder closed to
    // others, open.csv can only be saved by writing into the file itself.
    ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
    ASSERT_EQ(::chmod(open.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);   // no new file, not even a temporary one
    // The outcome of both saves and the file name kept at the end come back as one string and are
    // compared outside. The result is empty where no such user is available, and the test is then
    // skipped.
    const auto result = AsUnprivileged([&] {
        DialogAnswers dialogs;
        ScopedMessageRecorder recorder;
        std::string seen;
        for (const String& name : {locked, open}) {
            dialogs.answer = name;
            form->cmSaveFileAs->trigger();
            seen += (recorder.Texts().empty() ? "saved" : recorder.Texts().back()) + " | ";
            // Without this the second save, which succeeds, would report the message of the first.
            recorder.sink().messages.clear();
        }
        return seen + form->FFileName;
    });
    if (!result) GTEST_SKIP() << "no unprivileged user to try it as";
    EXPECT_EQ(*result, "Cannot create file \"" + locked + "\". Permission denied | saved | " + open);
    EXPECT_EQ(dir.read("locked.csv"), "old");
    EXPECT_EQ(dir.read("open.csv").rfind(GoodsHeader, 0), 0u);
    EXPECT_EQ(dir.entries(), 2u);
}

TEST_F(GoodsFiles, OpeningAFileLeavesItsBytesAsTheyWere)
{
    // The data set neither writes back on closing nor reads on a plain open.
    const std::string contents = "intcode ; name;PRICE\n1;A;  2.50 \n\n";
    // The bare line feeds, the blanks around names and values and the empty last line are all
    // things a rewrite would tidy up, so any write shows in the bytes.
    dir.write("kept.csv", contents);
    DialogAnswers dialogs;
    dialogs.answer = dir.file("kept.csv");
    form->cmOpenFile->trigger();
    ASSERT_EQ(Table(), (std::vector<Goods>{{"1", "A", std::nullopt, std::nullopt, 25000, 0}}));
    EXPECT_EQ(dir.read("kept.csv"), contents);
    EXPECT_EQ(dir.entries(), 1u);
    form->dsCsvFile->Open();
    EXPECT_TRUE(form->dsCsvFile->IsEmpty());
    form->dsCsvFile->Close();
    EXPECT_EQ(dir.read("kept.csv"), contents);
}

// Python's own csv reader, the way a spreadsheet user's script would read the file.
std::vector<std::vector<String>> ReadWithPython(const String& path)
{
    // The empty newline setting passes line ends to the csv reader untouched. Fields are joined
    // with 0x1F and records with 0x1E, which the test's rows do not contain, so separators and
    // quotes inside a value need no escaping on the way back. Writing encoded bytes keeps the
    // output independent of the machine's locale.
    const char* script =
        "import csv, sys\n"
        "rows = csv.reader(open(sys.argv[1], encoding='cp1251', newline=''), delimiter=';')\n"
        "sys.stdout.buffer.write('\\x1e'.join('\\x1f'.join(r) for r in rows).encode('utf-8'))\n";
    QProcess python;
    python.start("python3", {"-c", script, QString::fromStdString(path)});
    // Waits at most 30 seconds. A script that hangs or cannot start is reported as a failure here,
    // and the function still returns what it has read.
    EXPECT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    std::vector<std::vector<String>> rows;
    // Splitting empty output still yields one part, so the result then is one record with one
    // empty field, not an empty list.
    for (const QByteArray& line : python.readAllStandardOutput().split('\x1e')) {
        std::vector<String> fields;
        for (const QByteArray& f : line.split('\x1f')) fields.push_back(f.toStdString());
        rows.push_back(fields);
    }
    return rows;
}

TEST_F(GoodsFiles, ASavedFileReadsBackWithPythonsCsvReader)
{
    Add(Tea);
    Add(Bread);
    Add(Juice);
    // Separator, quotes and a comma in one name: the reader returns it whole only if the field is
    // quoted and its inner quotes are doubled.
    Add({"5", "Вода \"Ключ\"; 0,5 л", std::nullopt, 3, 12345, 0});
    // The file itself keeps the blanks at the ends of a name; the main window drops them when it
    // opens a file.
    Add({"6", "  Мёд  ", std::nullopt, std::nullopt, std::nullopt, 0});
    DialogAnswers dialogs;
    dialogs.answer = dir.file("python.csv");
    form->cmSaveFileAs->trigger();
    // Nulls arrive as empty fields, since CSV has no other sign for them, and prices in their
    // shortest form: raw 355000 is 35.5 and 12345 is 1.2345.
    EXPECT_EQ(ReadWithPython(dir.file("python.csv")), (std::vector<std::vector<String>>{
                                                           {"INTCODE", "NAME", "BARCODE", "DEPT", "PRICE"},
                                                           {"00012", "Чай", "4006381333931", "1", "125"},
                                                           {"7", "Хлеб; белый", "", "16", "35.5"},
                                                           {"99999", "Сок \"Добрый\"", "96385074", "2", "999999.99"},
                                                           {"5", "Вода \"Ключ\"; 0,5 л", "", "3", "1.2345"},
                                                           {"6", "  Мёд  ", "", "", ""},
                                                       }));
}

}  // namespace

/*
 * Drives a CSV data set from end to end: bytes or string lists go in, rows are read, edited and
 * searched through fields, and what is saved is compared byte for byte. The goods tests share a
 * fixture of one private folder and one data set with five fields; the others build a data set of
 * their own. Two switches decide the traffic with the disk: LoadsFromFile makes opening read the
 * named file, and SavesChanges makes closing or flushing write changes back. Literals here are
 * UTF-8 while the files are CP1251, so expected file bytes with Cyrillic text pass through Cp.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

#include "csv/CsvData.h"
#include "platform/rtl/Cp1251.h"
#include "tests/csv/CsvTestFiles.h"
#include "tests/rtl/SaveConditions.h"

using ::testing::HasSubstr;

namespace {

// The mark after the colon gives the type: $n is a string of n characters, % an integer and & a
// float, as the first test checks. The definition is split by commas even though the rows use a
// semicolon.
const char* const GoodsDef = "INTCODE:$5,NAME:$84,BARCODE:$13,DEPT:%,PRICE:&";
const std::string GoodsHeader = "INTCODE;NAME;BARCODE;DEPT;PRICE";

// Variants keep a null apart from an empty text and from zero. The members stand in the order of
// GoodsDef, which AppendGoods relies on when it goes by position.
struct Goods {
    Variant intcode, name, barcode, dept, price;
};

// A data set with the main window's goods-file settings, in a private folder.
struct CsvGoodsFixture : ::testing::Test {
    // Declared before the data set, so it is destroyed after it: the folder object outlives
    // whatever the data set does in its own destructor.
    CsvTempDir dir;
    TCsvDataSet ds;

    // With loading and saving both off, Open needs no file name and starts without rows, and Close
    // leaves the disk alone. Tests of the write-back turn the two on themselves.
    CsvGoodsFixture()
    {
        ds.SetCsvFieldDef(GoodsDef);
        ds.SetSeparator(u';');
        ds.SetLoadsFromFile(false);
        ds.SetSavesChanges(false);
        ds.SetStoreDefs(true);
    }

    std::string File(const std::string& name = "goods.csv") { return dir.File(name); }

    // Loads the bytes as a goods file and returns every row's values.
    std::vector<Goods> Load(const std::string& bytes, const std::string& name = "goods.csv")
    {
        // Writing the file first lets a test call this repeatedly under the same name; a new load
        // replaces the rows of the one before, also while the data set is still open.
        WriteBytes(File(name), bytes);
        ds.LoadFromFile(File(name));
        return ReadAll();
    }

    // Reads by field name, so the values come out in definition order whatever the column order of
    // the file. The walk leaves the cursor at the end: go back with First before reading or
    // editing a row.
    std::vector<Goods> ReadAll()
    {
        std::vector<Goods> rows;
        for (ds.First(); !ds.Eof(); ds.Next())
            rows.push_back({ds.FieldByName("INTCODE")->Value(), ds.FieldByName("NAME")->Value(),
                            ds.FieldByName("BARCODE")->Value(), ds.FieldByName("DEPT")->Value(),
                            ds.FieldByName("PRICE")->Value()});
        return rows;
    }

    // Adds one row through the fields, as a user's entry would. When Post throws, for instance on
    // a duplicate key, the new row is still being edited, and the caller has to Cancel it before
    // going on.
    void AppendGoods(const Goods& g)
    {
        ds.Append();
        const Variant* values[] = {&g.intcode, &g.name, &g.barcode, &g.dept, &g.price};
        for (int i = 0; i < 5; ++i) {
            TField* f = ds.Fields()[i];
            // A clear value has to go through Clear to leave the field null, rather than be set as
            // a value.
            if (values[i]->IsClear()) f->Clear();
            else f->SetValue(*values[i]);
        }
        ds.Post();
    }

    // Saves under a name of its own, so goods.csv stays as the test wrote it, and returns raw
    // bytes so that line ends and encoding are compared too.
    std::string Saved()
    {
        ds.SaveToFile(File("saved.csv"));
        return ReadBytes(File("saved.csv"));
    }
};

std::string Cp(const std::string& utf8) { return Utf8ToCp1251(utf8); }

// Null and empty get marks of their own, because as plain text both could look like nothing at all
// in a failed comparison.
std::string Show(const Variant& v) { return v.IsNull() ? "<null>" : v.IsEmpty() ? "<empty>" : v.AsString(); }

// A row of "1", "a", null, 2 and 12.5 becomes "1|a|<null>|2|12.5".
std::string ShowRow(const Goods& g)
{
    return Show(g.intcode) + "|" + Show(g.name) + "|" + Show(g.barcode) + "|" + Show(g.dept) + "|" + Show(g.price);
}

// Goods has no equality operator; vectors of strings can be compared directly and are printed
// readably when a check fails.
std::vector<std::string> ShowRows(const std::vector<Goods>& rows)
{
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(ShowRow(r));
    return out;
}

// Returns the message so that its exact wording can be checked, or "<no error>" when f comes back
// normally. Something thrown that is not a std::exception passes through and fails the test.
std::string ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<no error>";
}

// Linux lists the open descriptors of the process in this folder. The count includes the one the
// iterator itself holds, so a single number means little; compare two calls.
int OpenDescriptors()
{
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) (void)e, ++n;
    return n;
}

}  // namespace

TEST_F(CsvGoodsFixture, DefinitionGivesTheGoodsFields)
{
    ds.Open();
    ASSERT_EQ(ds.FieldDefs().Count(), 5);
    struct Expect {
        const char* name;
        TFieldType type;
        int size;
    };
    // The size counts for strings alone; the integer and float fields report 0.
    const Expect expect[] = {{"INTCODE", ftString, 5}, {"NAME", ftString, 84}, {"BARCODE", ftString, 13},
                             {"DEPT", ftInteger, 0}, {"PRICE", ftFloat, 0}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(ds.FieldDefs()[i]->Name(), expect[i].name);
        EXPECT_EQ(ds.FieldDefs()[i]->DataType(), expect[i].type);
        EXPECT_EQ(ds.FieldDefs()[i]->Size(), expect[i].size);
    }
    // With nothing loaded, the header is built from the definition: the names without their type
    // marks, joined with the data set's separator.
    EXPECT_EQ(ds.HeaderRow(), GoodsHeader);
    EXPECT_EQ(ds.RecordCount(), 0);
}

TEST_F(CsvGoodsFixture, AppendedGoodsAreWrittenAsTheFormatSays)
{
    ds.Open();
    ds.EmptyTable();
    AppendGoods({"1", "Хлеб", "4600000000001", 3, 12.5});
    AppendGoods({"2", "Хлеб; белый", Variant::Null(), 0, 35.5});
    // An empty text and a null are both saved as nothing between two separators, so this BARCODE
    // comes back as null.
    AppendGoods({"3", "Сок \"Яблоко\"", "", -1, 0.1});
    AppendGoods({"4", "  с пробелами  ", "", Variant::Null(), Variant::Null()});
    AppendGoods({Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null()});
    AppendGoods({"5", "две\r\nстроки", "", 1, 1e15});
    // The row in memory is still UTF-8 and compares with a plain literal; the bytes become CP1251
    // on saving.
    EXPECT_EQ(ds.Rows().GetRowAnsiStr(0), "1;Хлеб;4600000000001;3;12.5");
    // A separator, a quote or a line break in a value brings quotes round it, and inner quotes are
    // doubled. Blanks alone do not, so the fourth row goes out bare. A row of five nulls is four
    // separators, and 1e15 is written as 1E15.
    EXPECT_EQ(Saved(), Cp(GoodsHeader + "\r\n"
                          "1;Хлеб;4600000000001;3;12.5\r\n"
                          "2;\"Хлеб; белый\";;0;35.5\r\n"
                          "3;\"Сок \"\"Яблоко\"\"\";;-1;0.1\r\n"
                          "4;  с пробелами  ;;;\r\n"
                          ";;;;\r\n"
                          "5;\"две\r\nстроки\";;1;1E15\r\n"));

    ds.Close();
    const auto rows = Load(ReadBytes(File("saved.csv")));
    // Two things change on the way back: empty texts have become nulls, and the unquoted blanks
    // round the fourth name are trimmed.
    EXPECT_EQ(ShowRows(rows), (std::vector<std::string>{
                                  "1|Хлеб|4600000000001|3|12.5",
                                  "2|Хлеб; белый|<null>|0|35.5",
                                  "3|Сок \"Яблоко\"|<null>|-1|0.1",
                                  "4|с пробелами|<null>|<null>|<null>",
                                  "<null>|<null>|<null>|<null>|<null>",
                                  "5|две\r\nстроки|<null>|1|1E15",
                              }));
}

TEST_F(CsvGoodsFixture, FieldsReadAsTheFormatSays)
{
    struct Case {
        std::string line;
        std::string values;
    };
    // Bad numbers give null instead of an error: 1.0 and x are no integers, and 2147483648 is one
    // above the 32-bit maximum. A lone minus as PRICE reads as 0, though. Text is cut to the field
    // size, so 1234567 in a $5 field gives 12345. Blanks outside quotes are dropped and those
    // inside kept. Missing columns read as null, and extra ones have no field to show them.
    const Case cases[] = {
        {"1;a;b;2;12,5", "1|a|b|2|12.5"},           // a lone comma is the decimal separator
        {"1;a;b;2; 35.50 ", "1|a|b|2|35.5"},
        {"1;a;b;2;", "1|a|b|2|<null>"},
        {"1;a;b;1.0;3", "1|a|b|<null>|3"},
        {"1;a;b;x;12.5 руб.", "1|a|b|<null>|<null>"},
        {"1234567;a;b;2;1", "12345|a|b|2|1"},
        {"1;\"ab\";b;2;1", "1|ab|b|2|1"},
                {"1;  \"x; y \"  ;b;2;1", "1|x; y |b|2|1"},
        {"1;a", "1|a|<null>|<null>|<null>"},
        {"1;a;b;2;3;extra;more", "1|a|b|2|3"},
        {"1;a;b;+7;-", "1|a|b|7|0"},
        {"1;a;b;2147483648;1", "1|a|b|<null>|1"},
    };
    std::string file = GoodsHeader + "\r\n";
    for (const auto& c : cases) file += Cp(c.line) + "\r\n";
    const auto rows = ShowRows(Load(file));
    // Must stop here on a mismatch, since the loop below indexes cases by row number.
    ASSERT_EQ(rows.size(), std::size(cases));
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], cases[i].values) << cases[i].line;

    // A quote inside an unquoted field stays; in a file it would leave a quote open to the end.
    ds.AppendRowString("9;a\"b");
    // The field can be read at once because appending leaves the cursor on the new row.
    EXPECT_EQ(ds.FieldByName("NAME")->AsString(), "a\"b");

    const std::string longName(100, 'n');
    // NAME is $84, so 84 of the 100 letters remain.
    EXPECT_EQ(ShowRows(Load(GoodsHeader + "\r\n1;" + longName + ";;;\r\n"))[0], "1|" + std::string(84, 'n') + "|<null>|<null>|<null>");
}

TEST_F(CsvGoodsFixture, ExtraFieldsOfARowAreWrittenBackUnchanged)
{
    // The first row has seven columns for five fields and the second just two, so the edits below
    // meet a row that is too long and one that is too short.
    Load(GoodsHeader + "\r\n1;a;b;2;3;extra;\"more;x\"\r\n2;c\r\n");
    ds.First();
    ds.Edit();
    ds.FieldByName("NAME")->SetAsString("z");
    ds.Post();
    ds.Next();
    ds.Edit();
    ds.FieldByName("PRICE")->SetAsFloat(4);
    ds.Post();
    // Setting NAME replaces that column alone; the extra ones keep even their quotes. Setting
    // PRICE, the fifth column, in a row of two fills the gap with empty columns: 2;c becomes
    // 2;c;;;4.
    EXPECT_EQ(Saved(), GoodsHeader + "\r\n1;z;b;2;3;extra;\"more;x\"\r\n2;c;;;4\r\n");
}

TEST_F(CsvGoodsFixture, HeaderLineMayComeInAnyOrderAndCase)
{
    struct Case {
        std::string header;
        std::string line;
        std::string values;
    };
    // Columns are matched by name: case and blanks round the name do not count, and a type mark
    // such as :$84 is ignored. A defined column that the file lacks reads as null. If a name comes
    // twice the later column wins, so INTCODE is 2 and not 1 in the last case.
    const Case cases[] = {
        {"NAME;PRICE;INTCODE;DEPT;BARCODE", "Хлеб;12.5;7;3;460", "7|Хлеб|460|3|12.5"},
        {"intcode;Name;BARCODE;DEPT;PRICE", "7;Хлеб;460;3;12.5", "7|Хлеб|460|3|12.5"},
        {"INTCODE;NAME;BARCODE;PRICE", "7;Хлеб;460;12.5", "7|Хлеб|460|<null>|12.5"},
        {" INTCODE ; NAME:$84 ;BARCODE;DEPT;PRICE", "7;Хлеб;460;3;1", "7|Хлеб|460|3|1"},
        {"NAME;INTCODE;INTCODE", "Хлеб;1;2", "2|Хлеб|<null>|<null>|<null>"},
    };
    for (const auto& c : cases) {
        const auto rows = Load(Cp(c.header + "\r\n" + c.line + "\r\n"));
        ASSERT_EQ(rows.size(), 1u) << c.header;
        EXPECT_EQ(ShowRow(rows[0]), c.values) << c.header;
    }
    // The three defined columns the file lacks are added behind its own, in definition order, and
    // counted by AppendedFieldCount.
    Load("NAME;INTCODE\r\nn;1\r\n");
    EXPECT_EQ(ds.HeaderRow(), "NAME;INTCODE;BARCODE;DEPT;PRICE");
    EXPECT_EQ(ds.AppendedFieldCount(), 3);
}

TEST_F(CsvGoodsFixture, FailingHeaderLinesStopTheOpening)
{
    struct Case {
        std::string header;
        std::string message;
    };
    // Unlike a data row, which may have extra or empty columns, a header may hold neither an
    // unknown name nor an empty one, not even the empty name after a trailing separator.
    const Case cases[] = {
        {GoodsHeader + ";EXTRA", "ProcessCsvHeaderRow: Field EXTRA found in file, but not in field definitions"},
        {GoodsHeader + ";", "Error processing first line of CSV file"},
        {"INTCODE;;NAME", "Error processing first line of CSV file"},
    };
    // Each failure has to leave the data set closed and without rows, so that the next case can
    // open the same file name again.
    for (const auto& c : cases) {
        WriteBytes(File(), c.header + "\r\n1;a;;;\r\n");
        EXPECT_EQ(ErrorOf([&] { ds.LoadFromFile(File()); }), File() + ": " + c.message) << c.header;
        EXPECT_FALSE(ds.Active());
        EXPECT_FALSE(ds.LoadsFromFile());  // put back also when the opening fails
        EXPECT_EQ(ds.Rows().Count(), 0);
    }
}

TEST_F(CsvGoodsFixture, LineEndsBlankLinesAndEncodings)
{
    const std::string cyr = Cp("Хлеб");
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> rows;
    };
    // The files differ in line ends, blank lines and encoding but mostly describe the same two
    // rows. The CR case also has no line end after its last row. In the BOM case the name stays in
    // UTF-8, since the mark decides how the bytes are read, while the others use the CP1251 bytes
    // in cyr.
    const Case cases[] = {
        {"CR LF", GoodsHeader + "\r\n1;" + cyr + ";;;\r\n2;b;;;\r\n", {"1|Хлеб|<null>|<null>|<null>", "2|b|<null>|<null>|<null>"}},
        {"LF", GoodsHeader + "\n1;" + cyr + ";;;\n2;b;;;\n", {"1|Хлеб|<null>|<null>|<null>", "2|b|<null>|<null>|<null>"}},
        {"CR", GoodsHeader + "\r1;" + cyr + ";;;\r2;b;;;", {"1|Хлеб|<null>|<null>|<null>", "2|b|<null>|<null>|<null>"}},
        {"blank lines", GoodsHeader + "\r\n\r\n1;" + cyr + ";;;\n\n\r\n2;b;;;\r\n\r\n",
         {"1|Хлеб|<null>|<null>|<null>", "2|b|<null>|<null>|<null>"}},
        {"UTF-8 with BOM", "\xEF\xBB\xBF" + GoodsHeader + "\r\n1;Хлеб;;;\r\n2;b;;;\r\n",
         {"1|Хлеб|<null>|<null>|<null>", "2|b|<null>|<null>|<null>"}},
        {"quoted line break", GoodsHeader + "\r\n1;\"a\r\nb\";;;\r\n", {"1|a\r\nb|<null>|<null>|<null>"}},
        {"header only", GoodsHeader + "\r\n", {}},
        {"zero bytes", "", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShowRows(Load(c.bytes)), c.rows) << c.name;
        // Holds for the empty file as well: the fields come from the definition, not from the
        // file.
        EXPECT_EQ(ds.FieldDefs().Count(), 5) << c.name;
    }
    Load("\xEF\xBB\xBF" + GoodsHeader + "\r\n1;Хлеб;;;\r\n");
    EXPECT_EQ(Saved(), GoodsHeader + "\r\n1;" + cyr + ";;;\r\n");  // ANSI, no byte-order mark
}

TEST_F(CsvGoodsFixture, RowLimitsOfLengthAndColumns)
{
    struct Case {
        size_t length;
        int32_t textBufferSize;
        const char* message;  // nullptr: read; else the text before the row's first 40 characters
    };
    // Pairs on both sides of two limits. A row of 16382 characters is read and one of 16383
    // refused, whatever the buffer; a row of exactly 2048 bytes fits a buffer of 2048 and one of
    // 2049 does not.
    const Case cases[] = {
        {16382, 20000, nullptr},
        {16383, 20000, "CSV string is too long: "},
        {2048, 2048, nullptr},
        {2049, 2048, ": CSV row 1 does not fit the row buffer of 2048 bytes: "},
    };
    for (const auto& c : cases) {
        // A case that succeeds leaves the data set open, so it is closed before the buffer size is
        // changed.
        ds.Close();
        ds.SetTextBufferSize(c.textBufferSize);
        // The prefix 1; takes two characters, so the row is exactly c.length long.
        const std::string row = "1;" + std::string(c.length - 2, 'x');
        // The short row in front makes the long one row 1, as the message counts rows from 0
        // without the header.
        WriteBytes(File(), GoodsHeader + "\r\n0;short;;;\r\n" + row + "\r\n");
        const std::string error = ErrorOf([&] { ds.LoadFromFile(File()); });
        if (!c.message) {
            EXPECT_EQ(error, "<no error>") << c.length;
            EXPECT_EQ(ds.Rows().Count(), 2);
            EXPECT_EQ(ds.Rows().GetRowAnsiStr(1), row);
        } else {
            // A message that begins with a colon follows the file name; the other one stands
            // without it.
            const std::string prefix = c.message[0] == ':' ? File() : "";
            EXPECT_EQ(error, prefix + c.message + row.substr(0, 40) + "...") << c.length;
            EXPECT_FALSE(ds.Active());
        }
    }
    ds.SetTextBufferSize(2048);
    // 120 separators make 121 columns, one more than the limit; the 119 further down make exactly
    // 120 and are read.
    WriteBytes(File(), GoodsHeader + "\r\n1" + std::string(120, ';') + "\r\n");
    EXPECT_EQ(ErrorOf([&] { ds.LoadFromFile(File()); }),
              "CsvData - Internal Limit of MAXCOLUMNS (120) reached. CSV Data has too many columns");
    // A header of 16384 letters without a separator is refused with the same message as too many
    // columns.
    WriteBytes(File(), std::string(16384, 'N') + "\r\n1;a;;;\r\n");
    EXPECT_EQ(ErrorOf([&] { ds.LoadFromFile(File()); }),
              "CsvData - Internal Limit of MAXCOLUMNS (120) reached. CSV Data has too many columns");
    WriteBytes(File(), GoodsHeader + "\r\n1" + std::string(119, ';') + "\r\n");
    EXPECT_EQ(ErrorOf([&] { ds.LoadFromFile(File()); }), "<no error>");
    EXPECT_EQ(ds.Rows()[0]->Columns, 120);
}

TEST_F(CsvGoodsFixture, FileEndingInsideAQuoteIsRefused)
{
    // The open quote swallows the rest of the file, so the error names the line where it began,
    // counted from 1 with the header. The good row before it is not kept either.
    WriteBytes(File(), GoodsHeader + "\r\n1;a;;;\r\n2;\"open;;;\r\n3;c;;;\r\n");
    EXPECT_EQ(ErrorOf([&] { ds.LoadFromFile(File()); }),
              "CSV file " + File() + " ends inside a double quote opened at line 3");
    EXPECT_FALSE(ds.Active());
    EXPECT_EQ(ds.Rows().Count(), 0);
}

TEST_F(CsvGoodsFixture, NulByteRefusesTheWholeFileOrStringList)
{
    // The zero byte is added as a string of length one, because a \0 inside a literal would end
    // the text there.
    WriteBytes(File(), GoodsHeader + "\r\n1;a;;;\r\n1;ab" + std::string(1, '\0') + "cd;4600000000001;3;12.5\r\n");
    EXPECT_EQ(ErrorOf([&] { ds.LoadFromFile(File()); }), "CSV file " + File() + " holds a NUL byte at line 3");
    EXPECT_FALSE(ds.Active());
    EXPECT_EQ(ds.Rows().Count(), 0);

    // Gives the message its prefix; with loading off, no file of that name is looked for.
    ds.SetFileName("goods");
    TStringList lines;
    lines.Add(GoodsHeader);
    lines.Add("1;a;;;");
    lines.Add("2;\"ab" + std::string(1, '\0') + "cd\";;;");
    // String lists are counted differently from files: rows from 0 without the header, so the
    // third line of the list is row 1. The zero byte is refused inside quotes too.
    EXPECT_EQ(ErrorOf([&] { ds.AssignFromStrings(&lines); }), "goods: CSV row 1 holds a NUL byte");
}

TEST(CsvBackslashQuoting, WhatIsSavedOpensAgainAsItWas)
{
    CsvTempDir dir;
    struct Case {
        std::string bytes;
        std::vector<std::string> a, b;  // empty: the file is refused
    };
    const Case cases[] = {
        {"A;B\r\n\"a\\\"b;c\";x\r\n2;y\r\n", {"a\"b;c", "2"}, {"x", "y"}},
        {"A;B\r\n\"a\\\"b\";x\"\r\n", {}, {}},  // the last quote opens a value the file never closes
        {"A;B\r\n\"c:\\\\\";\"q\"\"r\"\r\n", {"c:\\"}, {"q\"r"}},
    };
    for (const auto& c : cases) {
        // A new data set for each case, so a refused file leaves nothing behind for the next one.
        TCsvDataSet ds;
        ds.SetCsvFieldDef("A:$20,B:$20");
        ds.SetSeparator(u';');
        ds.SetEnquoteBackslash(true);
        ds.SetLoadsFromFile(false);
        ds.SetSavesChanges(false);
        WriteBytes(dir.File("in.csv"), c.bytes);
        // Returns columns A and B as two lists, in row order, so that a whole file is compared at
        // once.
        const auto read = [&](const std::string& file) {
            std::vector<std::string> a, b;
            ds.LoadFromFile(file);
            for (ds.First(); !ds.Eof(); ds.Next()) {
                a.push_back(ds.FieldByName("A")->AsString());
                b.push_back(ds.FieldByName("B")->AsString());
            }
            return std::make_pair(a, b);
        };
        if (c.a.empty()) {
            EXPECT_THAT([&] { read(dir.File("in.csv")); },
                        ::testing::ThrowsMessage<ECsvDataSetError>(HasSubstr("ends inside a double quote opened at line 2")));
            continue;
        }
        EXPECT_EQ(read(dir.File("in.csv")), std::make_pair(c.a, c.b)) << c.bytes;
        // Every value written anew, and one edited to a quote and a backslash of its own.
        ds.First();
        ds.Edit();
        // The value ends in a backslash. Written unescaped before the closing quote, it would turn
        // that quote into a part of the value, and the file would no longer read back.
        ds.FieldByName("A")->SetAsString("z\"\\");
        ds.Post();
        ds.SaveToFile(dir.File("out.csv"));
        std::vector<std::string> a = c.a;
        a[0] = "z\"\\";
        // Only A of the first row may differ from the first reading; the untouched values must
        // survive the saving as well.
        EXPECT_EQ(read(dir.File("out.csv")), std::make_pair(a, c.b)) << c.bytes;
    }
}

TEST_F(CsvGoodsFixture, FailedOpeningsReleaseTheFile)
{
    const int before = OpenDescriptors();
    // The two failures come at different points, one at the header check and one at the open
    // quote, and a successful load follows. None of them may leave a descriptor behind.
    WriteBytes(File(), GoodsHeader + ";EXTRA\r\n1;a;;;\r\n");
    EXPECT_THROW(ds.LoadFromFile(File()), ECsvDataSetError);
    WriteBytes(File(), GoodsHeader + "\r\n1;\"a;;;\r\n");
    EXPECT_THROW(ds.LoadFromFile(File()), ECsvDataSetError);
    EXPECT_EQ(OpenDescriptors(), before);
    Load(GoodsHeader + "\r\n1;a;;;\r\n");
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(CsvGoodsFixture, OpeningWithoutAFileName)
{
    ds.SetLoadsFromFile(true);
    // A name is required when opening is to read a file; with loading off, the same data set opens
    // empty with the header from its definition.
    EXPECT_EQ(ErrorOf([&] { ds.Open(); }), "TableName not specified: LoadFromFile = True, so a TableName is required");
    ds.SetLoadsFromFile(false);
    ds.Open();
    EXPECT_EQ(ds.HeaderRow(), GoodsHeader);
    EXPECT_TRUE(ds.IsEmpty());
}

TEST_F(CsvGoodsFixture, SavingWritesHeaderAndCreatesFolders)
{
    ds.Open();
    EXPECT_EQ(Saved(), GoodsHeader + "\r\n");
    // SaveToFile makes the missing folders on the way. The write-back does not, as the test of
    // failing saves shows.
    ds.SaveToFile(File("new/folder/goods.csv"));
    EXPECT_EQ(ReadBytes(File("new/folder/goods.csv")), GoodsHeader + "\r\n");
    ds.Close();
    // From here on the header line is the whole definition, with type marks and commas, while the
    // rows keep the semicolon.
    ds.SetExtendedHeaderInfo(true);
    ds.Open();
    EXPECT_EQ(Saved(), std::string(GoodsDef) + "\r\n");
}

TEST_F(CsvGoodsFixture, SavesThatFailKeepTheOldFileAndNameTheUsersFile)
{
    // Part-way: a file-size limit below the new contents, through SaveToFile and through the
    // write-back on close; the write-back keeps its changes for the next try.
    const std::string old = GoodsHeader + "\r\n1;old;;;\r\n";
    WriteBytes(File(), old);
    ds.Open();
    // Fifty rows of more than 80 bytes come to over 4000, far above the limit of about 140 set
    // below, so the save is sure to fail.
    for (int i = 0; i < 50; ++i) ds.AppendRowString(std::to_string(i) + ";" + std::string(80, 'n') + ";;;");
    {
        // The limit lives in an inner block so that it is gone before the test reads the file back
        // and goes on.
        ScopedFileSizeLimit limit(old.size() + 100);
        EXPECT_EQ(ErrorOf([&] { ds.SaveToFile(File()); }), "Cannot create file \"" + File() + "\". File too large");
    }
    EXPECT_EQ(ReadBytes(File()), old);
    // SavesChanges is still off, so the fifty rows are dropped here and the file keeps its old
    // contents for the second half.
    ds.Close();

    ds.SetSavesChanges(true);
    ds.SetLoadsFromFile(true);
    ds.SetFileName(File());
    ds.Open();
    for (int i = 0; i < 50; ++i) ds.AppendRowString(std::to_string(i) + ";" + std::string(80, 'n') + ";;;");
    {
        ScopedFileSizeLimit limit(old.size() + 100);
        EXPECT_EQ(ErrorOf([&] { ds.Flush(); }), "Cannot create file \"" + File() + "\". File too large");
    }
    EXPECT_EQ(ReadBytes(File()), old);
    EXPECT_TRUE(ds.Changed());
    // A file that cannot even be opened for writing gives the data set's own error.
    std::filesystem::remove_all(dir.Path());
    EXPECT_EQ(ErrorOf([&] { ds.Flush(); }), "Unable to write to csv file " + File());
    // Without this, Close would try again to write the changes that are still waiting.
    ds.SetSavesChanges(false);
    ds.Close();
    // Neither Flush nor Close may have made the removed folder anew.
    EXPECT_FALSE(std::filesystem::exists(dir.Path()));
}

TEST_F(CsvGoodsFixture, WriteBackOnCloseWithBackupsAndExtendedHeader)
{
    WriteBytes(File(), GoodsHeader + "\r\n1;a;;;\r\n");
    ds.SetSavesChanges(true);
    ds.SetLoadsFromFile(true);
    ds.SetAutoBackupCount(3);
    ds.SetExtendedHeaderInfo(true);
    ds.SetFileName(File());
    ds.Open();
    ds.AppendRowString("2;b;;;");
    ds.Close();
    // The 3 set above reads back as 10.
    EXPECT_EQ(ds.AutoBackupCount(), 10);
    EXPECT_EQ(ReadBytes(File()), std::string(GoodsDef) + "\r\n1;a;;;\r\n2;b;;;\r\n");
    // The backup is taken before writing, so it holds the file as it was, still with the plain
    // header.
    EXPECT_EQ(ReadBytes(dir.File("Backup/goods.csv.0.bak")), GoodsHeader + "\r\n1;a;;;\r\n");

    // A backup that cannot be made stops the write before the file is touched.
    std::filesystem::remove_all(dir.File("Backup"));
    // A plain file of that name keeps the backup folder from being made.
    WriteBytes(dir.File("Backup"), "not a folder");
    ds.Open();
    ds.AppendRowString("3;c;;;");
    EXPECT_EQ(ErrorOf([&] { ds.Flush(); }), "Unable to back up csv file " + File());
    EXPECT_EQ(ReadBytes(File()), std::string(GoodsDef) + "\r\n1;a;;;\r\n2;b;;;\r\n");
    EXPECT_TRUE(ds.Changed());
    // A count of 0 turns backups off, so Close can now write the row that the failed Flush left
    // waiting.
    ds.SetAutoBackupCount(0);
    ds.Close();
    EXPECT_EQ(ReadBytes(File()), std::string(GoodsDef) + "\r\n1;a;;;\r\n2;b;;;\r\n3;c;;;\r\n");
}

TEST_F(CsvGoodsFixture, EmptyTableWithSavesChangesDeletesTheFile)
{
    WriteBytes(File(), GoodsHeader + "\r\n1;a;;;\r\n");
    ds.SetSavesChanges(true);
    ds.SetLoadsFromFile(true);
    ds.SetFileName(File());
    ds.Open();
    ds.EmptyTable();
    // The file goes at once with EmptyTable, not first on closing, and Close must not bring it
    // back.
    EXPECT_FALSE(std::filesystem::exists(File()));
    ds.Close();
    EXPECT_FALSE(std::filesystem::exists(File()));
}

TEST_F(CsvGoodsFixture, RelativeNameResolvesUnderTheFolderCurrentAtCreation)
{
    // The current folder belongs to the whole process, so it is put back at the end for the tests
    // that follow.
    const auto saved = std::filesystem::current_path();
    std::filesystem::create_directories(dir.File("a"));
    std::filesystem::create_directories(dir.File("b"));
    std::filesystem::current_path(dir.File("a"));
    // Created while folder a is current; the later change to b must not affect it. Both folders
    // hold a goods.csv, and the name in the row tells which one was read.
    auto early = std::make_unique<TCsvDataSet>();
    std::filesystem::current_path(dir.File("b"));
    WriteBytes(dir.File("a/goods.csv"), GoodsHeader + "\r\n1;from a;;;\r\n");
    WriteBytes(dir.File("b/goods.csv"), GoodsHeader + "\r\n1;from b;;;\r\n");
    early->SetCsvFieldDef(GoodsDef);
    early->SetSeparator(u';');
    early->SetSavesChanges(false);
    early->LoadFromFile("./goods.csv");
    EXPECT_EQ(early->FieldByName("NAME")->AsString(), "from a");
    // The name is joined to the folder as it stands, so the ./ stays in the path.
    EXPECT_EQ(early->OpenFileName(), dir.File("a") + "/./goods.csv");
    early.reset();
    std::filesystem::current_path(saved);
}

TEST_F(CsvGoodsFixture, UniqueKeysRefuseEveryDuplicate)
{
    ds.SetCsvKeyDef("INTCODE");
    ds.SetCsvUniqueKeys(true);
    ds.Open();
    AppendGoods({"1", "a", "", 1, 1});
    AppendGoods({"2", "b", "", 1, 1});
    const std::string dup = std::string(" - Key is not unique ");
    // The key is checked on three ways in: an appended row, an inserted one and an edited one.
    // After each refusal Cancel drops the row, as it is still being edited.
    EXPECT_THROW(AppendGoods({"1", "c", "", 1, 1}), ECsvKeyError);
    ds.Cancel();
    ds.First();
    ds.Insert();
    ds.FieldByName("INTCODE")->SetAsString("2");
    EXPECT_EQ(ErrorOf([&] { ds.Post(); }), dup);
    ds.Cancel();
    ds.First();
    ds.Edit();
    ds.FieldByName("INTCODE")->SetAsString("2");
    EXPECT_THROW(ds.Post(), ECsvKeyError);
    ds.Cancel();
    ds.First();
    ds.Edit();
    ds.FieldByName("NAME")->SetAsString("own key unchanged");
    // A row is not compared with itself, so posting it with its own key is no duplicate.
    EXPECT_NO_THROW(ds.Post());
    AppendGoods({"3", "c", "", 1, 1});
    EXPECT_EQ(ds.RecordCount(), 3);
}

TEST_F(CsvGoodsFixture, OpenWithKeepsItsHeaderLine)
{
    TStringList lines;
    lines.Add("NAME;INTCODE;BARCODE;DEPT;PRICE");
    lines.Add("Хлеб;7;460;3;12.5");
    lines.Add("");
    lines.Add("Сок;8;;;");
    // Takes over the lines but leaves the data set closed; the Open that follows turns them into
    // rows.
    ds.OpenWith(&lines);
    EXPECT_FALSE(ds.Active());
    ds.Open();
    EXPECT_EQ(ds.HeaderRow(), "NAME;INTCODE;BARCODE;DEPT;PRICE");
    EXPECT_EQ(ShowRows(ReadAll()), (std::vector<std::string>{"7|Хлеб|460|3|12.5", "8|Сок|<null>|<null>|<null>"}));
    EXPECT_EQ(ds.Rows()[1]->Index, 2);  // the empty line counts
}

TEST_F(CsvGoodsFixture, AbsentStringListsAddNoRows)
{
    ds.Open();
    ds.AppendRowString("1;a;;;");
    // A null list leaves the present rows alone in AppendWith, whereas in OpenWith it closes the
    // data set and drops them.
    ds.AppendWith(nullptr);
    EXPECT_EQ(ds.RecordCount(), 1);
    EXPECT_EQ(ds.HeaderRow(), GoodsHeader);
    ds.OpenWith(nullptr);
    EXPECT_FALSE(ds.Active());
    ds.Open();
    EXPECT_EQ(ds.RecordCount(), 0);
    EXPECT_EQ(ds.HeaderRow(), GoodsHeader);
}

TEST_F(CsvGoodsFixture, NavigationAndDeletion)
{
    ds.Open();
    for (int i = 0; i < 3; ++i) AppendGoods({std::to_string(i), "n", "", i, i});
    ds.Last();
    // Record numbers count from 0, so the last of three is 2.
    EXPECT_EQ(ds.RecNo(), 2);
    ds.Next();
    EXPECT_TRUE(ds.Eof());
    // Going past the end left the cursor on the last row, so one step back reaches row 1.
    ds.Prior();
    EXPECT_EQ(ds.FieldByName("INTCODE")->AsString(), "1");
    // There is no record 3, so the cursor stays where it is and no error is raised.
    ds.SetRecNo(3);
    EXPECT_EQ(ds.RecNo(), 1);
    ds.SetRecNo(0);
    EXPECT_EQ(ds.FieldByName("INTCODE")->AsString(), "0");
    ds.Next();
    // Writes to column 1, NAME, of row 1 without going through the fields; Refresh makes the
    // current row show it and keeps the position.
    ds.Rows().SetARowItem(1, 1, "changed behind the cursor");
    ds.Refresh();
    EXPECT_EQ(ds.RecNo(), 1);
    EXPECT_EQ(ds.FieldByName("NAME")->AsString(), "changed behind the cursor");
    ds.EmptyTable();
    AppendGoods({"9", "only", "", 1, 1});
    ds.Delete();
    EXPECT_TRUE(ds.IsEmpty());
    EXPECT_EQ(ds.Rows().Count(), 0);
}

TEST_F(CsvGoodsFixture, SavedFileReadsBackWithPythonsCsvModule)
{
    if (std::system("python3 -c 'import csv' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
    ds.Open();
    AppendGoods({"1", "Хлеб; белый", "4600000000001", 3, 12.5});
    AppendGoods({"2", "Сок \"Яблоко\"", "", 0, 0.25});
    AppendGoods({"3", "две\r\nстроки", "", -4, 1e15});
    AppendGoods({Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null()});
    ds.SaveToFile(File());
    const std::string script = dir.File("read.py");
    // With newline='' the csv module gets the line breaks inside quotes unchanged. They are then
    // printed as marks, so that each record takes one line of output.
    WriteBytes(script,
               "import csv, sys\n"
               "with open(sys.argv[1], newline='', encoding='cp1251') as f:\n"
               "    for row in csv.reader(f, delimiter=';'):\n"
               "        print('|'.join(row).replace('\\r', '<CR>').replace('\\n', '<LF>'))\n");
    const std::string out = dir.File("out.txt");
    ASSERT_EQ(std::system(("python3 " + script + " " + File() + " > " + out).c_str()), 0);
    EXPECT_EQ(ReadBytes(out), "INTCODE|NAME|BARCODE|DEPT|PRICE\n"
                              "1|Хлеб; белый|4600000000001|3|12.5\n"
                              "2|Сок \"Яблоко\"||0|0.25\n"
                              "3|две<CR><LF>строки||-4|1E15\n"
                              "||||\n");
}

TEST_F(CsvGoodsFixture, ExportAndRowGetters)
{
    ds.Open();
    // The quotes round these names are not needed, which shows below that export and the row
    // getters hand out a row's own text instead of writing it anew.
    for (int i = 0; i < 3; ++i) ds.AppendRowString(std::to_string(i) + ";\"n " + std::to_string(i) + "\";;;");
    struct Case {
        int from, to;
        std::string bytes;  // empty: "No database record" and no file
    };
    // Both ends are included. A start behind the end gives just the header, while an end beyond
    // the last row is an error and leaves no file.
    const Case cases[] = {
        {0, 2, GoodsHeader + "\r\n0;\"n 0\";;;\r\n1;\"n 1\";;;\r\n2;\"n 2\";;;\r\n"},
        {1, 1, GoodsHeader + "\r\n1;\"n 1\";;;\r\n"},
        {2, 1, GoodsHeader + "\r\n"},
        {1, 3, ""},
    };
    for (const auto& c : cases) {
        const std::string file = File("rows" + std::to_string(c.from) + std::to_string(c.to) + ".csv");
        const std::string error = ErrorOf([&] { ds.ExportRows(file, c.from, c.to); });
        if (c.bytes.empty()) {
            EXPECT_EQ(error, "No database record");
            EXPECT_FALSE(std::filesystem::exists(file));
        } else {
            EXPECT_EQ(ReadBytes(file), c.bytes);
        }
    }
    // Row -1 gives the last of the three rows here; in an empty table it raises an error like any
    // row that does not exist.
    EXPECT_EQ(ds.GetRowAsString(-1), "2;\"n 2\";;;");
    EXPECT_EQ(ds.GetRowAsString(0), "0;\"n 0\";;;");
    // Rows and columns count from 0, and the text comes with its quotes. A column the row does not
    // have gives an empty text, but 121 gives <ERROR>.
    EXPECT_EQ(ds.GetAsString(1, 1), "\"n 1\"");
    EXPECT_EQ(ds.GetAsString(-1, 121), "<ERROR>");
    EXPECT_EQ(ds.GetAsString(0, 7), "");
    EXPECT_EQ(ErrorOf([&] { ds.GetRowAsString(3); }), "No database record");
    EXPECT_EQ(ds.GetColumnsAsString(), GoodsHeader);
    ds.SetRecNo(1);
    EXPECT_EQ(ds.CurrentRowAsString(), "1;\"n 1\";;;");
    TStringList lines;
    ds.AssignToStrings(lines);
    EXPECT_EQ(lines.Count(), 4);
    EXPECT_EQ(lines[0], GoodsHeader);
    ds.EmptyTable();
    EXPECT_EQ(ErrorOf([&] { ds.GetRowAsString(-1); }), "No database record");
    ds.Close();
    EXPECT_EQ(ErrorOf([&] { ds.AppendRowString("1;a;;;"); }),
              ": AppendRowString: DataSet is not open (active not set to true)");
}

TEST_F(CsvGoodsFixture, HeaderValidationOffAndHeaderlessFiles)
{
    ds.SetValidateHeaderRow(false);
    // Without validation the columns are taken by position, so the first value becomes INTCODE
    // although the file calls it NAME. The file's header line is kept as it was read.
    EXPECT_EQ(ShowRows(Load("NAME;PRICE;INTCODE;DEPT;BARCODE\r\n1;n;b;2;3\r\n")),
              (std::vector<std::string>{"1|n|b|2|3"}));
    EXPECT_EQ(ds.HeaderRow(), "NAME;PRICE;INTCODE;DEPT;BARCODE");
}

TEST_F(CsvGoodsFixture, FilesWithoutAHeaderLine)
{
    ds.SetHasHeaderRow(false);
    // The first line is already a row, so the header comes from the definition.
    EXPECT_EQ(ShowRows(Load("1;n;b;2;3\r\n4;m;c;5;6\r\n")), (std::vector<std::string>{"1|n|b|2|3", "4|m|c|5|6"}));
    EXPECT_EQ(ds.HeaderRow(), GoodsHeader);
    ds.Close();
    TStringList lines;
    lines.Add("7;x;;;");
    ds.OpenWith(&lines);  // without a header line every line is a row
    ds.Open();
    EXPECT_EQ(ShowRows(ReadAll()), (std::vector<std::string>{"7|x|<null>|<null>|<null>"}));
}

TEST_F(CsvGoodsFixture, WriteBackIncludesHiddenRowsAndSkipsWhenUnchanged)
{
    // Bare LF line ends serve as a tell-tale: a save writes CR LF, so a file rewritten without
    // need would differ.
    WriteBytes(File(), GoodsHeader + "\n1;a;;;\n2;b;;;\n");
    ds.SetSavesChanges(true);
    ds.SetLoadsFromFile(true);
    ds.SetFileName(File());
    ds.Open();
    ds.Close();
    EXPECT_EQ(ReadBytes(File()), GoodsHeader + "\n1;a;;;\n2;b;;;\n");  // nothing changed: not rewritten
    ds.Open();
    // A filtered row no longer counts in RecordCount, but the write-back must still save it.
    ds.Rows().SetRowFiltered(0, true);
    EXPECT_EQ(ds.RecordCount(), 1);
    ds.AppendRowString("3;c;;;");
    ds.Close();
    EXPECT_EQ(ReadBytes(File()), GoodsHeader + "\r\n1;a;;;\r\n2;b;;;\r\n3;c;;;\r\n");
}

TEST_F(CsvGoodsFixture, LoadFromFileLeavesTheCursorOnTheFirstRowAndLoadsFromFileAsItWas)
{
    Load(GoodsHeader + "\r\n1;a;;;\r\n2;b;;;\r\n");
    // Moves away from the first row, so that the check below proves the second load put the cursor
    // back.
    ds.Last();
    WriteBytes(File(), GoodsHeader + "\r\n5;e;;;\r\n6;f;;;\r\n");
    ds.LoadFromFile(File());
    EXPECT_TRUE(ds.Active());
    EXPECT_FALSE(ds.LoadsFromFile());
    EXPECT_EQ(ds.FieldByName("INTCODE")->AsString(), "5");
    EXPECT_EQ(ds.TableName(), File());
    EXPECT_EQ(ds.GetCsvHeader(), "");  // only with LoadsFromFile on
    ds.Close();
    ds.SetLoadsFromFile(true);
    ds.SetFileName(File());
    // The data set is closed here, so the header comes from the file itself.
    EXPECT_EQ(ds.GetCsvHeader(), GoodsHeader);
}

TEST(CsvFieldKinds, EveryKindIsWrittenAndReadInItsTextForm)
{
    TCsvDataSet ds;
    // No separator is set, so the rows use a comma, and the comma in the value of W forces quotes.
    ds.SetCsvFieldDef("W:~10,B:!,D:/,T:*,DT:@,G:#,Z:-,F:&");
    ds.SetLoadsFromFile(false);
    ds.SetSavesChanges(false);
    ds.SetTimeZoneCorrection(3600);
    ds.Open();
    const TDateTime when = EncodeDateTime(2020, 9, 13, 12, 26, 40, 0);
    ds.Append();
    ds.FieldByName("W")->SetAsString("Жук, \"x\"");
    ds.FieldByName("B")->SetAsBoolean(true);
    ds.FieldByName("D")->SetAsDateTime(EncodeDate(2020, 1, 5));
    ds.FieldByName("T")->SetAsDateTime(EncodeTime(10, 11, 12, 0));
    ds.FieldByName("DT")->SetAsDateTime(when);
    ds.FieldByName("G")->SetAsDateTime(when);
    ds.FieldByName("Z")->SetAsDateTime(when);
    ds.FieldByName("F")->SetAsFloat(-0.5);
    ds.Post();
    // G holds the seconds since 1970 in hexadecimal: 2020-09-13 12:26:40 is 1600000000, or
    // 5F5E1000. Z is written with the correction of 3600 seconds taken off, which gives 5F5E01F0,
    // and reading adds it again, so both fields return the same time.
    EXPECT_EQ(ds.GetRowAsString(0),
              "\"Жук, \"\"x\"\"\",1,2020-01-05,10:11:12,2020-09-13 12:26:40,5F5E1000,5F5E01F0,-0.5");

    ds.First();
    EXPECT_EQ(ds.FieldByName("W")->AsString(), "Жук, \"x\"");
    EXPECT_TRUE(ds.FieldByName("B")->AsBoolean());
    EXPECT_DOUBLE_EQ(ds.FieldByName("D")->AsDateTime(), EncodeDate(2020, 1, 5));
    // Times are fractions of a day and not exact after the way through text, hence a tolerance:
    // 1e-8 of a day is just under a millisecond.
    EXPECT_NEAR(ds.FieldByName("T")->AsDateTime(), EncodeTime(10, 11, 12, 0), 1e-9);
    for (const char* name : {"DT", "G", "Z"}) EXPECT_NEAR(ds.FieldByName(name)->AsDateTime(), when, 1e-8) << name;
    EXPECT_DOUBLE_EQ(ds.FieldByName("F")->AsFloat(), -0.5);

    // Bad contents read as null, never as an error; a boolean that is no number reads false.
    struct Case {
        const char* row;
        const char* nullFields;
    };
    // The first row has a day that does not exist, an hour of 24, a T between date and time, and
    // letters that are no hexadecimal digits. Its B holds x, which is not null but reads false; in
    // the second row B is null and reads false as well.
    const Case cases[] = {
        {"\"\",x,2021-02-30,24:00:00,2020-01-05T10:11:12,xyz,G,abc", "D,T,DT,G,Z,F"},
        {",,,,,,,", "B,D,T,DT,G,Z,F"},
    };
    for (const auto& c : cases) {
        ds.EmptyTable();
        ds.AppendRowString(c.row);
        ds.First();
        for (int i = 0; i < ds.FieldCount(); ++i) {
            TField* f = ds.Fields()[i];
            if (f->FieldName() == "W") continue;
            // Commas on both sides keep D from being found inside DT.
            const std::string nulls = std::string(",") + c.nullFields + ",";
            const bool expectNull = nulls.find("," + f->FieldName() + ",") != std::string::npos;
            EXPECT_EQ(f->Value().IsNull(), expectNull) << c.row << " " << f->FieldName();
        }
        EXPECT_FALSE(ds.FieldByName("B")->AsBoolean());
    }
}

TEST(CsvFieldKinds, HooksSeeTheRowsUserValuesAndMayChangeTheText)
{
    TCsvDataSet ds;
    ds.SetCsvFieldDef("A:$10,N:%");
    ds.SetLoadsFromFile(false);
    ds.SetSavesChanges(false);
    std::vector<std::string> seen;
    // Gets the stored text and the row's user tag when a field is read, and may replace the text
    // by changing value.
    ds.SetOnGetFieldData([&](TCustomCsvDataSet*, int32_t tag, void*, const String& name, String& value) {
        seen.push_back(name + "=" + value + "#" + std::to_string(tag));
        if (name == "A") value = "hooked";
    });
    std::vector<std::string> written;
    ds.SetOnSetFieldData([&](TCustomCsvDataSet*, int32_t tag, void*, const String& name, const String& value) {
        written.push_back(name + "=" + value + "#" + std::to_string(tag));
    });
    std::vector<std::string> special;
    // A line that begins with the marker goes to the special-data hook instead of becoming a row.
    // The hook gets its position in the list, where the header is 0, hence 2 here.
    ds.SetSpecialDataMarker("##");
    ds.SetOnSpecialData([&](TCustomCsvDataSet*, int32_t index, const std::string& line) {
        special.push_back(std::to_string(index) + ":" + line);
    });
    ds.Open();
    TStringList lines;
    lines.Add("A,N");
    lines.Add("x,1");
    lines.Add("## not a row");
    lines.Add("y,2");
    ds.AssignFromStrings(&lines);
    EXPECT_EQ(special, (std::vector<std::string>{"2:## not a row"}));
    ASSERT_EQ(ds.Rows().Count(), 2);
    // Set before a field is read, as the first call recorded in seen must already carry the 42.
    ds.SetUserTag(0, 42);
    ds.First();
    EXPECT_EQ(ds.FieldByName("A")->AsString(), "hooked");
    EXPECT_EQ(ds.FieldByName("N")->AsInteger(), 1);
    EXPECT_EQ(seen.front(), "A=x#42");
    ds.Edit();
    ds.FieldByName("N")->SetAsInteger(5);
    ds.Post();
    EXPECT_EQ(written, (std::vector<std::string>{"N=5#42"}));
    // The text put in by the reading hook is now in the row itself, although just N went through
    // the writing hook.
    EXPECT_EQ(ds.GetRowAsString(0), "hooked,5");
}

TEST(CsvFieldKinds, WholeRecordsBookmarksAndCalculatedFields)
{
    TCsvDataSet ds;
    ds.SetCsvFieldDef("A:$10,N:%");
    ds.SetLoadsFromFile(false);
    ds.SetSavesChanges(false);
    // The fields are added by hand here so that a calculated one can stand beside those of the
    // definition.
    ds.AddField<TStringField>("A", 10);
    ds.AddField<TIntegerField>("N");
    auto* twice = ds.AddField<TIntegerField>("TWICE");
    twice->SetFieldKind(fkCalculated);
    ds.OnCalcFields = [](TDataSet* d) {
        const int n = d->FieldByName("N")->AsInteger();
        if (n > 1) d->FieldByName("TWICE")->SetAsInteger(2 * n);  // left unset, it stays null
    };
    ds.Open();
    ds.AppendRecord({"b", 3});
    ds.AppendRecord({"c", 1});
    ds.First();
    // Inserts before the current row, so a comes ahead of b.
    ds.InsertRecord({"a", 2});
    // The row text has two columns: the calculated field is never part of it.
    EXPECT_EQ(ds.GetRowAsString(0), "a,2");
    EXPECT_EQ(ds.GetRowAsString(1), "b,3");
    EXPECT_EQ(ds.GetRowAsString(2), "c,1");
    EXPECT_TRUE(ds.Changed());

    std::vector<std::string> seen;
    for (ds.First(); !ds.Eof(); ds.Next())
        seen.push_back(ds.FieldByName("A")->AsString() + "=" + Show(ds.FieldByName("TWICE")->Value()));
    // N is 2, 3 and 1, so the handler sets 4 and 6 and skips the last row, which must not show the
    // value of the row before.
    EXPECT_EQ(seen, (std::vector<std::string>{"a=4", "b=6", "c=<null>"}));

    ds.First();
    const TBookmark first = ds.GetBookmark();
    ds.Last();
    const TBookmark last = ds.GetBookmark();
    EXPECT_EQ(ds.CompareBookmarks(first, last), -1);
    EXPECT_EQ(ds.CompareBookmarks(last, first), 1);
    EXPECT_EQ(ds.CompareBookmarks(last, last), 0);
    EXPECT_EQ(ds.CompareBookmarks(TBookmark{}, first), -1);  // a missing bookmark is the smallest
    ds.GotoBookmark(first);
    EXPECT_EQ(ds.FieldByName("A")->AsString(), "a");
}

TEST_F(CsvGoodsFixture, AppendWithAddsRowsBehindAndGoesToTheLast)
{
    ds.Open();
    ds.AppendRowString("1;a;;;");
    TStringList lines;
    lines.Add(GoodsHeader);
    lines.Add("2;b;;;");
    lines.Add("3;c;;;");
    // The first line of the list is taken as its header and gives no row, so two rows are added to
    // the one present.
    ds.AppendWith(&lines);
    EXPECT_EQ(ds.RecordCount(), 3);
    EXPECT_EQ(ds.FieldByName("INTCODE")->AsString(), "3");
    EXPECT_EQ(ds.Rows()[1]->Index, 0);  // numbered from 0 again
}

// A file larger than one write of the save: the lines go out whole and in order across the pieces,
// by SaveToFile and by the write-back alike; a write failing after the first pieces leaves the old file.
TEST_F(CsvGoodsFixture, ASaveOfManyPiecesWritesEveryLineOnce)
{
    std::string bytes = GoodsHeader + "\r\n";
    // Built exactly as a save writes it, so the same bytes serve as input and as expected output.
    // The name length changes with i % 97, so the piece ends fall at different places within the
    // lines.
    for (int i = 0; i < 3000; ++i)
        bytes += std::to_string(i) + ";" + Cp("Товар ") + std::string(static_cast<size_t>(i % 97), 'n') + ";" +
                 std::to_string(4600000000000LL + i) + ";" + std::to_string(i % 16) + ";1.5\r\n";
    // Makes sure the file is longer than three pieces of 64 KiB; a shorter one would not test the
    // joins.
    ASSERT_GT(bytes.size(), 3 * 64 * 1024u);
    Load(bytes);
    EXPECT_EQ(Saved(), bytes);

    ds.Close();
    ds.SetSavesChanges(true);
    ds.SetLoadsFromFile(true);
    ds.SetFileName(File());
    ds.Open();
    ds.AppendRowString("3000;last;;;");
    ds.Flush();
    EXPECT_EQ(ReadBytes(File()), bytes + "3000;last;;;\r\n");
    ds.AppendRowString("3001;more;;;");
    {
        // At 100 KiB the failure comes after part of the contents has been written, not at the
        // first byte.
        ScopedFileSizeLimit limit(100 * 1024);
        EXPECT_EQ(ErrorOf([&] { ds.Flush(); }), "Cannot create file \"" + File() + "\". File too large");
    }
    EXPECT_EQ(ReadBytes(File()), bytes + "3000;last;;;\r\n");
    // Row 3001 is still waiting to be written; this keeps it from being saved when the data set
    // goes away.
    ds.SetSavesChanges(false);
}

// A file of many rows is converted in several ranges at once: every line once and in order across
// the ranges' ends.
TEST_F(CsvGoodsFixture, ASaveOfManyRowsWritesEveryLineOnceInOrder)
{
    std::string bytes = GoodsHeader + "\r\n";
    for (int i = 0; i < 70001; ++i)
        bytes += std::to_string(i) + ";" + Cp(i % 3 == 0 ? "Хлеб ё" : "Товар ") + std::string(static_cast<size_t>(i % 7), 'n') + ";" +
                 std::to_string(4600000000000LL + i) + ";" + std::to_string(i % 16) + ";1.5\r\n";
    Load(bytes);
    ASSERT_EQ(ds.RecordCount(), 70001);
    // The bytes match although some names end in a blank, such as that of row 7, which a field
    // would trim: rows that were not edited go out as their own text.
    EXPECT_EQ(Saved(), bytes);
}

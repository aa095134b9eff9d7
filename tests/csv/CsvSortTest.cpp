/*
 * Checks how the data set orders, compares and finds its rows: sorting by a field list, the
 * comparison of two rows, the key search and moves by record number. The data set lives in memory
 * with five goods columns. The fixture applies the settings while it is closed, and each test then
 * opens it, adds rows and compares what the cursor visits with what the row list holds. A key
 * definition is checked on opening, so it is set before the rows are filled in.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/csv/CsvGoodsRows.h"

using Names = std::vector<std::string>;

namespace {

struct CsvSortFixture : ::testing::Test {
    CsvProbeDataSet ds;
    CsvSortFixture() { CsvGoodsSettings(ds); }
    // Filling appends, so a test that fills more than once closes the data set first to start
    // without rows. Rows 3 and 4 have no number in DEPT, 2 and 5 share 9, and 1 and 6 share 10.
    void Fill()
    {
        CsvFill(ds, {"1;b;;10;", "2;a;;9;", "3;Z;;x;", "4;Б;;y;", "5;б;;9;", "6;\"q\";;10;", "7;A;;1;"});
    }
    // DEPT in row order, the two values that are no numbers (equal to each other) shown as "?".
    Names Depts()
    {
        Names out;
        for (const auto& d : CsvVisible(ds, "DEPT")) out.push_back(d.empty() ? "?" : d);
        return out;
    }
};

}  // namespace

TEST_F(CsvSortFixture, SortOrdersByTheListedColumnsAndDirections)
{
    struct Case {
        const char* fields;
        bool ascending;
        bool caseInsensitive;
        const char* column;  // compared in full, or DEPT with its unordered ties
        Names order;
    };
    // An exclamation mark turns one column round and a false ascending turns them all, so both
    // together give ascending order again. For DEPT;NAME the rows without a number come first, Z
    // before Б, then 7 with 1, then 2 and 5 with 9, then 6 and 1 with 10, where the quote sorts
    // before b. With case ignored a equals A, and DEPT decides: 7 with 1 comes before 2 with 9.
    const Case cases[] = {
        {"DEPT", true, false, "DEPT", {"?", "?", "1", "9", "9", "10", "10"}},   // numeric; no number is -99999.9
        {"!DEPT", true, false, "DEPT", {"10", "10", "9", "9", "1", "?", "?"}},
        {"DEPT", false, false, "DEPT", {"10", "10", "9", "9", "1", "?", "?"}},
        {"!DEPT", false, false, "DEPT", {"?", "?", "1", "9", "9", "10", "10"}},
        {"DEPT;NAME", true, false, "INTCODE", {"3", "4", "7", "2", "5", "6", "1"}},
        {"DEPT;!NAME", true, false, "INTCODE", {"4", "3", "7", "5", "2", "1", "6"}},
        {"NAME", true, false, "INTCODE", {"6", "7", "3", "2", "1", "4", "5"}},  // quote, A, Z, a, b, Б, б
        {"name;DEPT", true, true, "INTCODE", {"6", "7", "2", "1", "3", "4", "5"}},  // a = A; Cyrillic still differs
    };
    for (const auto& c : cases) {
        ds.Close();
        ds.SetCaseInsensitive(c.caseInsensitive);
        Fill();
        ds.Last();
        ds.Sort(c.fields, c.ascending);
        EXPECT_EQ(std::string(c.column) == "DEPT" ? Depts() : CsvVisible(ds, c.column), c.order) << c.fields;
        EXPECT_TRUE(ds.Changed());
        ds.First();
        EXPECT_EQ(ds.Rows().Count(), 7);
    }
}

TEST_F(CsvSortFixture, SortLeavesTheCursorOnTheFirstRowAndKeepsRowIndexes)
{
    Fill();
    ds.Last();
    ds.Sort("INTCODE", false);
    EXPECT_EQ(ds.FieldByName("INTCODE")->AsString(), "7");
    EXPECT_EQ(ds.RecNo(), 0);
    // Index is still the zero-based position at which the row was added, so it no longer matches
    // the place in the list: code 7 came in at position 6 and now stands at 0.
    EXPECT_EQ(ds.Rows()[0]->Index, 6);
}

TEST_F(CsvSortFixture, FailedSortsNameTheProblemAndKeepTheOrder)
{
    Fill();
    const Names before = CsvRowTexts(ds);
    struct Case {
        const char* fields;
        std::string message;
    };
    // A name must match in full, so PRIC does not find PRICE, and the message gives it without the
    // exclamation mark. Six names for five columns break the range even though each of them
    // exists.
    const Case cases[] = {
        {"NAME;;DEPT", "goods.csv: Sort failed. Unable to parse field names. "},
        {"NAME;PRIC", "goods.csv: Sort failed. Invalid field name in list: PRIC"},
        {"!PRIC", "goods.csv: Sort failed. Invalid field name in list: PRIC"},
        {"", "goods.csv: Sort failed. You must give a comma separated list of field names"},
        {"NAME;DEPT;PRICE;BARCODE;INTCODE;NAME", "Range check error"},  // more names than columns
    };
    for (const auto& c : cases) {
        ds.SetChanged(false);
        EXPECT_EQ(CsvErrorOf([&] { ds.Sort(c.fields, true); }), c.message) << c.fields;
        EXPECT_EQ(CsvRowTexts(ds), before) << c.fields;
        EXPECT_FALSE(ds.Changed()) << c.fields;
    }
    EXPECT_THROW(ds.Sort("NAME;DEPT;PRICE;BARCODE;INTCODE;NAME", true), ERangeError);
}

TEST_F(CsvSortFixture, InternalCompareOfRows)
{
    CsvFill(ds, {"1;a;;;12.50", "2;a;;;12.51", "3;a;;;12.53", "4;B;;;"});
    const auto& cols = ds.Columns();
    TCsvRow* r[4] = {ds.Rows()[0], ds.Rows()[1], ds.Rows()[2], ds.Rows()[3]};
    const std::vector<PCsvColumn> price{cols.FindByName("PRICE")}, nameThenPrice{cols.FindByName("NAME"), cols.FindByName("PRICE")};
    // Prices 0.01 apart compare as equal, so 12.50 ties with 12.51, while 12.53 is 0.03 away and
    // counts as greater.
    EXPECT_EQ(ds.InternalCompare(price, 1, r[0], r[1], {true}), 0);  // within 0.02
    EXPECT_LT(ds.InternalCompare(price, 1, r[0], r[2], {true}), 0);
    EXPECT_GT(ds.InternalCompare(price, 1, r[0], r[2], {false}), 0);
    EXPECT_LT(ds.InternalCompare(price, 1, r[3], r[0], {true}), 0);  // empty counts as -99999.9
    EXPECT_GT(ds.InternalCompare(nameThenPrice, 2, r[0], r[3], {true, true}), 0);  // a after B
    EXPECT_LT(ds.InternalCompare(nameThenPrice, 2, r[0], r[2], {true, true}), 0);  // names tie, prices decide
    EXPECT_EQ(ds.InternalCompare(nameThenPrice, 0, r[0], r[3], {}), 0);
    // Each compared column needs its own direction, so one direction for two columns fails the
    // assertion. With a count of 0, as above, nothing is compared and the rows are equal.
    EXPECT_THROW(ds.InternalCompare(nameThenPrice, 2, r[0], r[3], {true}), EAssertionFailed);
    EXPECT_EQ(CsvErrorOf([&] { ds.InternalCompare(price, 1, r[0], nullptr, {true}); }),
              "goods.csv: InternalCompare. Nil value detected");
    EXPECT_EQ(CsvErrorOf([&] { ds.InternalCompare({nullptr}, 1, r[0], r[1], {true}); }),
              "goods.csv: InternalCompare. Nil value detected");
}

TEST_F(CsvSortFixture, FindByCsvKeyStopsOnlyOnVisibleRows)
{
    ds.SetCsvKeyDef("INTCODE");
    CsvFill(ds, {"1;a;;;", " 12345 ;b;;;", "7;c;;;", "12345;d;;;"});
    const auto current = [&] { return ds.FieldByName("NAME")->AsString(); };
    EXPECT_TRUE(ds.FindByCsvKey("12345"));  // blanks around the stored value do not matter
    EXPECT_EQ(current(), "b");
    ds.First();
    EXPECT_FALSE(ds.FindByCsvKey("999"));
    EXPECT_EQ(current(), "a");
    // The filter gets record numbers from 0, so hiding 1 removes the first match and the search
    // goes on to row 3. With both hidden there is no match left.
    ds.CustomFilter([](int32_t recNo) { return recNo != 1; });
    EXPECT_TRUE(ds.FindByCsvKey("12345"));
    EXPECT_EQ(current(), "d");
    ds.CustomFilter([](int32_t recNo) { return recNo != 1 && recNo != 3; });
    EXPECT_FALSE(ds.FindByCsvKey("12345"));
    EXPECT_EQ(current(), "a");

    // The unique-key check still sees the hidden rows.
    ds.SetCsvUniqueKeys(true);
    ds.Append();
    ds.FieldByName("INTCODE")->SetAsString("12345");
    EXPECT_THROW(ds.Post(), ECsvKeyError);
    ds.Cancel();
    EXPECT_EQ(ds.Rows().FilteredCount(), 2);
}

TEST_F(CsvSortFixture, FindByCsvKeyWithTwoKeysOrNone)
{
    ds.SetCsvKeyDef("INTCODE;NAME");
    CsvFill(ds, {"7;c;;;", "7;x;;;", "8;;;;"});
    EXPECT_TRUE(ds.FindByCsvKey("7;x"));
    EXPECT_EQ(ds.RecNo(), 1);
    EXPECT_FALSE(ds.FindByCsvKey("7;y"));
    EXPECT_TRUE(ds.FindByCsvKey("8"));  // the missing key value is empty
    EXPECT_EQ(ds.RecNo(), 2);

    // Closing lets the changed key definition take effect on the next opening. CsvFill with no
    // rows just opens the data set, and the second call finds it open and appends.
    ds.Close();
    ds.SetCsvKeyDef("");
    CsvFill(ds, {});
    EXPECT_FALSE(ds.FindByCsvKey("1"));  // no rows
    CsvFill(ds, {"5;e;;;", "6;f;;;"});
    ds.Last();
    EXPECT_TRUE(ds.FindByCsvKey("anything"));  // without keys every row is equal: the first
    EXPECT_EQ(ds.RecNo(), 0);
}

TEST_F(CsvSortFixture, FindByCsvKeyRefusesMoreValuesThanARowHolds)
{
    ds.SetCsvKeyDef("INTCODE");
    CsvFill(ds, {"1;a;;;", ";b;;;"});
    std::string values;
    // 200 values with a separator after each split into 201 fields, over the limit of 120 for a
    // row. The 102 fields in the later call stay under it.
    for (int i = 0; i < 200; ++i) values += "9;";
    // Not read as a list of empty values, which the row with the empty key would match.
    EXPECT_THROW(ds.FindByCsvKey(values), ERangeError);
    EXPECT_EQ(ds.RecNo(), 0);
    EXPECT_TRUE(ds.FindByCsvKey("1;" + std::string(100, ';')));  // the values past the keys do not matter
    EXPECT_EQ(ds.RecNo(), 0);
}

TEST(CsvKeyDef, BadKeyDefinitionsFailTheOpening)
{
    struct Case {
        const char* keys;
        std::string message;
    };
    // The first definition has more names than the five columns, the second an empty name, the
    // third an unknown one; the last shows that case does not matter in names. A failed opening
    // must leave the data set inactive.
    const Case cases[] = {
        {"INTCODE;NAME;BARCODE;DEPT;PRICE;INTCODE", "goods.csv: Invalid CsvKeyDef property. InternalInitFieldDefs failed"},
        {"INTCODE;;NAME", "goods.csv: Internal Error parsing CsvKeyDef. InternalInitFieldDefs failed"},
        {"INTCODE;NOPE", "goods.csv: CsvKeyDef contains field 'NOPE' which is not defined. InternalInitFieldDefs failed"},
        {"intcode;Name", "<no error>"},
    };
    for (const auto& c : cases) {
        TCsvDataSet ds;
        CsvGoodsSettings(ds);
        ds.SetCsvKeyDef(c.keys);
        EXPECT_EQ(CsvErrorOf([&] { ds.Open(); }), c.message) << c.keys;
        EXPECT_EQ(ds.Active(), c.message == "<no error>") << c.keys;
    }
}

TEST_F(CsvSortFixture, RecNoCountsFromZeroAndSettingItOutsideIsIgnored)
{
    Fill();
    ds.Next();
    ds.Next();
    EXPECT_EQ(ds.RecNo(), 2);
    struct Case {
        int set;
        int recNo;
    };
    // The cases build on each other: 7 and -1 are outside the rows 0 to 6, so the 5 set before
    // them stays.
    const Case cases[] = {{5, 5}, {7, 5}, {-1, 5}, {0, 0}, {6, 6}};
    for (const auto& c : cases) {
        ds.SetRecNo(c.set);
        EXPECT_EQ(ds.RecNo(), c.recNo) << c.set;
    }
    ds.CustomFilter([](int32_t recNo) { return recNo != 3; });
    ds.SetRecNo(3);  // a hidden row: the next visible one
    EXPECT_EQ(ds.RecNo(), 4);
}

TEST_F(CsvSortFixture, APendingEditIsPostedToItsOwnRowBeforeRowsMove)
{
    struct Case {
        const char* what;
        std::function<void()> move;
    };
    // If a move ran before the post, the edited text could land on whichever row then stood at the
    // old position. The edit belongs to record 1 with INTCODE 2, so it is looked up by that code
    // afterwards. DeleteRows(0, 0) removes just row 0, which leaves 6.
    const Case cases[] = {
        {"Sort", [&] { ds.Sort("NAME", true); }},
        {"DeleteRows", [&] { ds.DeleteRows(0, 0); }},
        {"FindByCsvKey", [&] { ds.FindByCsvKey(""); }},
        {"SetRecNo", [&] { ds.SetRecNo(3); }},
    };
    for (const auto& c : cases) {
        ds.Close();
        Fill();
        ds.SetRecNo(1);
        ds.Edit();
        ds.FieldByName("NAME")->SetAsString("edited");
        c.move();
        EXPECT_EQ(ds.State(), dsBrowse) << c.what;
        EXPECT_TRUE(ds.Locate("INTCODE", "2", {})) << c.what;
        EXPECT_EQ(ds.FieldByName("NAME")->AsString(), "edited") << c.what;
        EXPECT_EQ(ds.Rows().Count(), c.what == std::string("DeleteRows") ? 6 : 7) << c.what;
    }
}

// Names that share a long beginning and then differ before, at and after their eighth byte, that begin
// one another, that differ only in case or only past the first eight bytes: every pair of neighbours
// after the sort must compare in order, by one, two and three columns, either case rule and direction.
TEST_F(CsvSortFixture, SortedNeighboursCompareInOrderWhereNamesShareLongBeginnings)
{
    const std::vector<std::string> rests = {"",          "a",         "A",         "ab",        "abcdefg",  "abcdefgh",
                                            "abcdefghi", "abcdefghj", "ABCDEFGHJ", "abcdefgI",  "b",        "Б",
                                            "бa",        "zzzzzzzzz", "zzzzzzzzzA", "zzzzzzzzza", " padded", "1"};
    // With one beginning the rests are what decides; with two, the shorter beginning is all they share.
    const auto makeRows = [&](bool twoBeginnings) {
        std::vector<std::string> rows;
        // A fixed seed makes the same 600 rows on every call with the same argument, and unsigned
        // overflow wraps by definition, so a failure can be repeated.
        uint32_t x = 7;
        for (int i = 0; i < 600; ++i) {
            x = x * 1103515245u + 12345u;
            const std::string& rest = rests[(x >> 8) % rests.size()];
            const std::string begin = twoBeginnings && (x >> 20) % 9 == 0 ? "Товар" : "Товар номер ";
            // The first column is the unique row number. BARCODE, DEPT and PRICE take at most 5, 3
            // and 7 different values, so many ties reach the later columns. Different prices are
            // at least 1 apart, well beyond the comparison's tolerance.
            rows.push_back(std::to_string(i) + ";" + begin + rest + ";" + std::to_string((x >> 12) % 5) + ";" +
                           std::to_string((x >> 16) % 3) + ";" + std::to_string((x >> 4) % 7) + ".5");
        }
        return rows;
    };
    struct Case {
        const char* fields;
        std::vector<const char*> columns;
    };
    const Case cases[] = {{"NAME", {"NAME"}},
                          {"NAME;DEPT", {"NAME", "DEPT"}},
                          {"DEPT;!NAME;PRICE", {"DEPT", "NAME", "PRICE"}},
                          {"BARCODE;NAME;!DEPT", {"BARCODE", "NAME", "DEPT"}}};
    for (const bool twoBeginnings : {false, true})
    for (const bool caseInsensitive : {false, true})
        for (const bool ascending : {true, false})
            for (const auto& c : cases) {
                const std::vector<std::string> rows = makeRows(twoBeginnings);
                ds.Close();
                ds.SetCaseInsensitive(caseInsensitive);
                if (!ds.Active()) ds.Open();
                for (const auto& r : rows) ds.AppendRowString(r);
                ds.Sort(c.fields, ascending);
                std::vector<PCsvColumn> columns;
                std::vector<bool> up;
                for (const char* name : c.columns) {
                    columns.push_back(ds.Columns().FindByName(name));
                    up.push_back(ascending);
                }
                // The directions must be worked out the way Sort reads its list: a marked column
                // gets the opposite of ascending. DEPT;!NAME;PRICE sorted descending gives false,
                // true, false.
                if (std::string(c.fields).find('!') != std::string::npos)
                    for (size_t k = 0; k < c.columns.size(); ++k)
                        up[k] = ascending != (std::string(c.fields).find(std::string("!") + c.columns[k]) != std::string::npos);
                ASSERT_EQ(ds.Rows().Count(), static_cast<int>(rows.size()));
                // Ties may stand in either order, so a pair of neighbours passes with 0 or less
                // and fails when the earlier row compares as greater.
                for (int i = 1; i < ds.Rows().Count(); ++i)
                    ASSERT_LE(ds.InternalCompare(columns, static_cast<int32_t>(columns.size()), ds.Rows()[i - 1], ds.Rows()[i], up), 0)
                        << c.fields << (twoBeginnings ? " two beginnings" : "") << (caseInsensitive ? " case-insensitive" : "") << (ascending ? "" : " descending")
                        << " at row " << i << ": " << CsvRowTextView(ds.Rows()[i - 1]) << " | " << CsvRowTextView(ds.Rows()[i]);
            }
}

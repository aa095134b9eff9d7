/*
 * These tests drive an in-memory data set through its public interface and compare the current
 * name, record number, state and row list after each operation. The Goods fixture gives each test
 * its own open, empty table, which Fill or AppendGoods then loads. Fields have to exist before
 * Open, because opening without fields or definitions throws, and Close drops the rows while the
 * fields stay. Many tests are a sequence on one cursor, so a step starts from wherever the step
 * before it left the table. Edits reach the rows through Post, which moving away from a changed
 * row also triggers.
 */
#include <gtest/gtest.h>

#include "platform/db/MemTable.h"
#include "tests/db/DbTestUtil.h"

namespace {

using Strings = std::vector<std::string>;

// Holds one table per test. Sharing it between tests would carry rows, filters and handlers from
// one into the next.
class Goods : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fields go in before Open, which needs them to build the table.
        AddGoodsFields(t);
        t.SetName("dsMemTable");
        // The default is written through the data set passed in, so the handler needs nothing from
        // the fixture. Rows from Fill also pass through it and start with VALID at 0 instead of
        // null.
        t.OnNewRecord = [](TDataSet* ds) { ds->FieldByName("VALID")->SetAsInteger(0); };
        t.Open();
    }
    // Five rows: A..E with INTCODE 1..5 and DEPT 10..50.
    void Fill()
    {
        // The cursor ends on E, the last row appended. Tests that care about the position set it
        // themselves, except ValidatingEveryRowByEditAndNext, which bookmarks E and expects to
        // return there.
        AppendGoods(t, {{"1", "A", 10}, {"2", "B", 20}, {"3", "C", 30}, {"4", "D", 40}, {"5", "E", 50}});
    }
    std::string Name() { return t.FieldByName("NAME")->AsString(); }
    TMemTable t;
};

// Records the data set's events by name.
void RecordEvents(TDataSet& ds, Strings& log)
{
    // Each handler holds log by reference, so clearing the vector between two runs is enough to
    // start afresh. The name is a pointer to a string literal and stays valid.
    auto on = [&log](const char* name) { return [&log, name](TDataSet*) { log.push_back(name); }; };
    ds.BeforeOpen = on("BeforeOpen");
    ds.AfterOpen = on("AfterOpen");
    ds.BeforeClose = on("BeforeClose");
    ds.AfterClose = on("AfterClose");
    ds.BeforeInsert = on("BeforeInsert");
    ds.AfterInsert = on("AfterInsert");
    ds.BeforeEdit = on("BeforeEdit");
    ds.AfterEdit = on("AfterEdit");
    ds.BeforePost = on("BeforePost");
    ds.AfterPost = on("AfterPost");
    ds.BeforeCancel = on("BeforeCancel");
    ds.AfterCancel = on("AfterCancel");
    ds.BeforeDelete = on("BeforeDelete");
    ds.AfterDelete = on("AfterDelete");
    ds.BeforeScroll = on("BeforeScroll");
    ds.AfterScroll = on("AfterScroll");
    // The earlier handler is copied out first and then called from the new one. Without this the
    // recorder would replace the fixture's VALID default, and rows made during recording would
    // differ from those in other tests.
    auto previous = ds.OnNewRecord;
    ds.OnNewRecord = [&log, previous](TDataSet* d) {
        log.push_back("OnNewRecord");
        if (previous) previous(d);
    };
}

}  // namespace

TEST_F(Goods, OpenEmptyTableIsAtBothEnds)
{
    EXPECT_TRUE(t.Active());
    EXPECT_EQ(t.State(), dsBrowse);
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_TRUE(t.Bof());
    EXPECT_TRUE(t.Eof());
    EXPECT_EQ(t.RecordCount(), 0);
    // RecNo counts from 1, so 0 stands for no current row. A new unposted row reports -1 instead.
    EXPECT_EQ(t.RecNo(), 0);
    EXPECT_TRUE(t.FieldByName("NAME")->IsNull());
    EXPECT_TRUE(t.GetBookmark().empty());
    // MoveBy returns the distance actually covered, here 0, while Delete with no row is an error.
    EXPECT_EQ(t.MoveBy(1), 0);
    EXPECT_THROW(t.Delete(), EDatabaseError);
}

TEST_F(Goods, NavigationMovesAndReportsTheEnds)
{
    Fill();
    struct Step { const char* op; int arg; const char* name; int recNo; bool bof; bool eof; int moved; };
    // The steps share one cursor, so their order matters. Reaching A by stepping back from B
    // leaves Bof false; only the next attempt to go before A sets it. Likewise a move of 10 from D
    // covers one row, returns 1 and sets Eof, whereas a move of 3 from A lands on D with neither
    // flag. First and Last set their flag at once.
    const Step steps[] = {
        {"first", 0, "A", 1, true, false, 0},
        {"next", 0, "B", 2, false, false, 1},
        {"prior", 0, "A", 1, false, false, -1},
        {"prior", 0, "A", 1, true, false, 0},
        {"moveby", 3, "D", 4, false, false, 3},
        {"moveby", 10, "E", 5, false, true, 1},
        {"next", 0, "E", 5, false, true, 0},
        {"prior", 0, "D", 4, false, false, -1},
        {"last", 0, "E", 5, false, true, 0},
        {"moveby", -10, "A", 1, true, false, -4},
        {"recno", 3, "C", 3, false, false, 0},
        {"recno", 9, "C", 3, false, false, 0},   // outside the table: ignored
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.op) + " " + std::to_string(s.arg));
        // Stays 0 for first, last and recno, which report no distance, and the table expects 0
        // there.
        int moved = 0;
        const std::string op = s.op;
        if (op == "first") t.First();
        else if (op == "last") t.Last();
        else if (op == "next") moved = t.MoveBy(1);
        else if (op == "prior") moved = t.MoveBy(-1);
        else if (op == "moveby") moved = t.MoveBy(s.arg);
        else t.SetRecNo(s.arg);
        EXPECT_EQ(Name(), s.name);
        EXPECT_EQ(t.RecNo(), s.recNo);
        EXPECT_EQ(t.Bof(), s.bof);
        EXPECT_EQ(t.Eof(), s.eof);
        EXPECT_EQ(moved, s.moved);
    }
}

TEST_F(Goods, InsertGoesBeforeTheCurrentRowAndAppendToTheEnd)
{
    Fill();
    // Inserting while on C, row 3, gives X number 3 after posting and pushes C to 4.
    t.SetRecNo(3);
    t.Insert();
    EXPECT_EQ(t.RecNo(), -1) << "a new row has no number yet";
    t.FieldByName("NAME")->SetAsString("X");
    t.Post();
    EXPECT_EQ(Name(), "X");
    EXPECT_EQ(t.RecNo(), 3);
    t.Append();
    t.FieldByName("NAME")->SetAsString("Z");
    t.Post();
    // Five rows from Fill, X and Z make seven, and the appended row is the last of them, wherever
    // the cursor stood before.
    EXPECT_EQ(t.RecNo(), 7);
    t.First();
    t.Insert();
    t.FieldByName("NAME")->SetAsString("0");
    t.Post();
    EXPECT_EQ(Names(t), (Strings{"0", "A", "B", "X", "C", "D", "E", "Z"}));
}

TEST_F(Goods, CancelReturnsToWhereTheEditBegan)
{
    Fill();
    struct Case { const char* what; int startRecNo; const char* expectName; };
    // The append case starts on B but ends on E: Append goes to the end of the table first, and
    // Cancel returns to the row that was current there. Edit and insert come back to their
    // starting row.
    const Case cases[] = {{"edit", 2, "B"}, {"insert", 4, "D"}, {"append", 2, "E"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        t.SetRecNo(c.startRecNo);
        const std::string w = c.what;
        if (w == "edit") t.Edit();
        else if (w == "insert") t.Insert();
        else t.Append();
        t.FieldByName("NAME")->SetAsString("changed");
        t.Cancel();
        EXPECT_EQ(t.State(), dsBrowse);
        EXPECT_EQ(Name(), c.expectName);
        EXPECT_EQ(t.RecordCount(), 5);
    }
    // The text "changed" was typed in each case, so this shows that no cancelled value reached a
    // stored row.
    EXPECT_EQ(Names(t), (Strings{"A", "B", "C", "D", "E"}));
}

TEST_F(Goods, InsertIntoAnEmptyTableAndCancelLeavesItEmpty)
{
    // The pending row already counts against IsEmpty, although it has not been posted. Cancelling
    // it must bring back both the empty state and Eof.
    t.Insert();
    EXPECT_FALSE(t.IsEmpty());
    t.Cancel();
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_TRUE(t.Eof());
    t.Edit();   // edit of an empty table inserts
    EXPECT_EQ(t.State(), dsInsert);
    t.FieldByName("NAME")->SetAsString("only");
    t.Post();
    EXPECT_EQ(t.RecordCount(), 1);
    EXPECT_EQ(Name(), "only");
}

TEST_F(Goods, DeleteMovesToTheNextRowOrTheNewLast)
{
    Fill();
    // Deleting B, row 2, brings C into its place. Deleting E has no following row, so the cursor
    // falls back to D.
    t.SetRecNo(2);
    t.Delete();
    EXPECT_EQ(Name(), "C");
    t.Last();
    t.Delete();
    EXPECT_EQ(Name(), "D");
    EXPECT_EQ(t.RecordCount(), 3);
    t.Insert();
    t.Delete();   // deleting an unsaved row cancels it
    EXPECT_EQ(t.RecordCount(), 3);
    while (!t.IsEmpty()) t.Delete();
    // Removing the last remaining row must give the same state as a freshly opened table: both
    // ends set and record number 0.
    EXPECT_TRUE(t.Bof());
    EXPECT_TRUE(t.Eof());
    EXPECT_EQ(t.RecNo(), 0);
}

TEST_F(Goods, MovingAwayPostsAChangedRowAndDropsAnUntouchedNewOne)
{
    Fill();
    t.First();
    t.Edit();
    t.FieldByName("NAME")->SetAsString("a");
    // Next posts the edit before it moves, so the table is back in browse state with "a" stored.
    t.Next();
    EXPECT_EQ(t.State(), dsBrowse);
    t.Append();   // OnNewRecord's defaults do not count as a change
    // The new row holds nothing but the VALID default and Modified is still false, so First drops
    // it instead of posting, and the count stays at 5.
    t.First();
    EXPECT_EQ(t.RecordCount(), 5);
    EXPECT_EQ(Names(t), (Strings{"a", "B", "C", "D", "E"}));
}

TEST_F(Goods, NewRowsGetTheDefaultsOfOnNewRecord)
{
    t.Append();
    EXPECT_EQ(t.FieldByName("VALID")->AsInteger(), 0);
    // The null check shows that a 0 was really stored, which the integer comparison alone leaves
    // open.
    EXPECT_FALSE(t.FieldByName("VALID")->IsNull());
    EXPECT_FALSE(t.Modified());
    t.FieldByName("NAME")->SetAsString("x");
    // Only an assignment made after the handler has finished marks the row as changed. Moving away
    // relies on this to tell a row worth posting from an untouched one.
    EXPECT_TRUE(t.Modified());
    t.Post();
    // Insert is checked as well as Append, so both ways of starting a row run the handler.
    t.Insert();
    EXPECT_FALSE(t.FieldByName("VALID")->IsNull());
}

TEST_F(Goods, AFailingOnNewRecordLeavesBrowseState)
{
    Fill();
    t.SetRecNo(2);
    t.OnNewRecord = [](TDataSet*) { throw EDatabaseError("no"); };
    // The exception passes out of Append, but the half-started row must be gone by then. Otherwise
    // the table would stay in insert state with a record the caller never obtained.
    EXPECT_THROW(t.Append(), EDatabaseError);
    EXPECT_EQ(t.State(), dsBrowse);
    EXPECT_EQ(t.RecordCount(), 5);
}

TEST_F(Goods, EventsComeInTheClassLibrarysOrder)
{
    Strings log;
    RecordEvents(t, log);
    struct Case { const char* what; std::function<void()> run; Strings events; };
    // The cases depend on each other. The first creates the only row, the next two edit it, delete
    // removes it, and the last runs on an empty table. Scroll events come even when the cursor has
    // nowhere to go: Next on the single row and First on no rows both fire the pair.
    const Case cases[] = {
        {"append and post", [&] { t.Append(); t.FieldByName("NAME")->SetAsString("a"); t.Post(); },
         {"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll", "BeforePost", "AfterPost"}},
        {"edit and cancel", [&] { t.Edit(); t.FieldByName("NAME")->SetAsString("b"); t.Cancel(); },
         {"BeforeEdit", "AfterEdit", "BeforeCancel", "AfterCancel"}},
        {"edit, then next posts", [&] { t.Edit(); t.FieldByName("NAME")->SetAsString("c"); t.Next(); },
         {"BeforeEdit", "AfterEdit", "BeforePost", "AfterPost", "BeforeScroll", "AfterScroll"}},
        {"delete", [&] { t.Delete(); }, {"BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"}},
        {"close and open", [&] { t.Close(); t.Open(); }, {"BeforeClose", "AfterClose", "BeforeOpen", "AfterOpen"}},
        {"first on empty", [&] { t.First(); }, {"BeforeScroll", "AfterScroll"}},
    };
    for (const Case& c : cases) {
        // Clearing before each run keeps the events of earlier cases out of the comparison.
        log.clear();
        c.run();
        EXPECT_EQ(log, c.events) << c.what;
    }
}

TEST_F(Goods, AMissingRequiredValueKeepsTheInsert)
{
    t.FieldByName("NAME")->SetRequired(true);
    t.Append();
    try {
        t.Post();
        // FAIL returns from the test here. It is reached only when Post did not throw.
        FAIL() << "posted without a required value";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Field 'NAME' must have a value");
    }
    // The failed Post keeps the row pending, so the missing value can be filled in and the same
    // row posted again.
    EXPECT_EQ(t.State(), dsInsert);
    t.FieldByName("NAME")->SetAsString("n");
    t.Post();
    EXPECT_EQ(t.RecordCount(), 1);
}

TEST_F(Goods, BookmarksSurviveInsertsAndDieWithTheirRow)
{
    Fill();
    t.SetRecNo(4);
    // A bookmark follows its row, not its number. D is row 4 here and row 5 after "new" is
    // inserted in front, yet the same bookmark still finds it.
    const TBookmark d = t.GetBookmark();
    t.SetRecNo(2);
    const TBookmark b = t.GetBookmark();
    EXPECT_LT(t.CompareBookmarks(b, d), 0);
    EXPECT_GT(t.CompareBookmarks(d, b), 0);
    EXPECT_EQ(t.CompareBookmarks(b, t.GetBookmark()), 0);
    // An empty bookmark, which is what an empty table returns, sorts before that of a real row.
    EXPECT_LT(t.CompareBookmarks(TBookmark{}, b), 0);
    t.First();
    t.Insert();
    t.FieldByName("NAME")->SetAsString("new");
    t.Post();
    t.GotoBookmark(d);
    EXPECT_EQ(Name(), "D");
    EXPECT_EQ(t.RecNo(), 5);
    t.GotoBookmark(b);
    EXPECT_EQ(Name(), "B");
    t.Delete();
    // Deleting B ends only its own bookmark. Going to it throws, so callers that may have lost the
    // row can ask BookmarkValid first.
    EXPECT_FALSE(t.BookmarkValid(b));
    EXPECT_TRUE(t.BookmarkValid(d));
    EXPECT_THROW(t.GotoBookmark(b), EDatabaseError);
    EXPECT_FALSE(t.BookmarkValid(TBookmark{std::byte{1}}));
}

TEST_F(Goods, LocateFindsTheFirstMatchingRow)
{
    // Rows 4 and 5 share DEPT 4 and differ in NAME only by case, which lets a case show which of
    // two candidates is taken. BARCODE is left unset for the null cases.
    AppendGoods(t, {{"1", "Молоко", 1}, {"2", "молоко 2.5%", 2}, {"3", "Хлеб", 3}, {"12", "abc", 4}, {"5", "ABC", 4}});
    struct Case { const char* fields; Variant values; TLocateOptions opts; bool found; const char* name; };
    // Without options the whole text must match with its case, so "молоко" fits neither "Молоко"
    // nor the longer "молоко 2.5%". Ignoring case makes "ABC" stop at the earlier "abc". Several
    // fields need an array with one value for each, and field names may differ in case and have
    // blanks after the semicolon.
    const Case cases[] = {
        {"NAME", Variant("молоко"), {}, false, ""},
        {"NAME", Variant("молоко"), {loCaseInsensitive}, true, "Молоко"},
        {"NAME", Variant("молоко 2"), {loPartialKey}, true, "молоко 2.5%"},
        {"NAME", Variant("МОЛ"), {loCaseInsensitive, loPartialKey}, true, "Молоко"},
        {"NAME", Variant("ABC"), {}, true, "ABC"},
        {"NAME", Variant("ABC"), {loCaseInsensitive}, true, "abc"},
        {"DEPT", Variant(4), {}, true, "abc"},
        {"DEPT", Variant("3"), {}, true, "Хлеб"},          // text key converts to the field's number
        {"DEPT", Variant("x"), {}, false, ""},             // no number: no match, no error
        {"INTCODE", Variant(12), {}, true, "abc"},         // number key against a text field
        {"DEPT;NAME", VarArrayOf({4, "ABC"}), {}, true, "ABC"},
        {"dept; name", VarArrayOf({4, "abc"}), {}, true, "abc"},
        {"DEPT;NAME", VarArrayOf({4}), {}, false, ""},     // count mismatch
        {"DEPT;NAME", Variant(4), {}, false, ""},
        {"NAME", Null, {}, false, ""},                     // null matches nothing
        {"BARCODE", Null, {}, false, ""},
        {"BARCODE", Variant(""), {loCaseInsensitive}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fields) + " = " + (c.values.IsArray() ? "array" : VarToStr(c.values)));
        // Every case starts on "Хлеб", in the middle. A hit on row 1 shows that the search covers
        // rows before the cursor, and a miss has a known position to keep.
        t.SetRecNo(3);
        EXPECT_EQ(t.Locate(c.fields, c.values, c.opts), c.found);
        EXPECT_EQ(Name(), c.found ? c.name : "Хлеб") << "a miss leaves the position";
    }
    // An unknown field is an error, unlike a value that cannot be converted, which is simply not
    // found.
    EXPECT_THROW(t.Locate("NOPE", Variant(1), {}), EDatabaseError);
}

TEST_F(Goods, LookupReadsWithoutMoving)
{
    Fill();
    t.SetRecNo(2);
    Strings scrolls;
    // Attached after the positioning above, so the list can only fill if a lookup itself moves the
    // cursor.
    t.AfterScroll = [&](TDataSet*) { scrolls.push_back("scroll"); };
    EXPECT_EQ(t.Lookup("INTCODE", Variant("4"), "NAME").AsString(), "D");
    // Naming several result fields returns an array counted from 0 in the order of the names. A
    // single name returns the plain value.
    const Variant both = t.Lookup("DEPT", Variant(30), "NAME;INTCODE");
    ASSERT_TRUE(both.IsArray());
    EXPECT_EQ(both[0].AsString(), "C");
    EXPECT_EQ(both[1].AsString(), "3");
    // A key without a matching row and a null key both give null instead of an exception.
    EXPECT_TRUE(t.Lookup("DEPT", Variant(31), "NAME").IsNull());
    EXPECT_TRUE(t.Lookup("DEPT", Null, "NAME").IsNull());
    EXPECT_EQ(Name(), "B");
    EXPECT_TRUE(scrolls.empty());
}

TEST_F(Goods, OnFilterRecordHidesRowsFromNavigationAndCounting)
{
    Fill();
    // DEPT 10, 30 and 50 leave a remainder and pass, while 20 and 40 are hidden. That keeps A, C
    // and E.
    t.SetOnFilterRecord([](TDataSet* ds, bool& accept) { accept = ds->FieldByName("DEPT")->AsInteger() % 20 != 0; });
    EXPECT_EQ(t.RecordCount(), 5) << "the handler acts only while Filtered is on";
    t.SetFiltered(true);
    EXPECT_EQ(t.RecordCount(), 3);
    EXPECT_EQ(Names(t), (Strings{"A", "C", "E"}));
    // Record numbers and indexes count visible rows only, so number 2 is C and index 2 below is E.
    t.SetRecNo(2);
    EXPECT_EQ(Name(), "C");
    EXPECT_EQ(t.GetValue(2, t.FieldByName("NAME")->Index()).AsString(), "E");
    EXPECT_FALSE(t.Locate("NAME", Variant("B"), {}));
    // A row edited out of the filter disappears after posting.
    t.Edit();
    // 60 divides by 20, so posting hides C. The cursor moves on to E, the next visible row, and
    // two rows remain.
    t.FieldByName("DEPT")->SetAsInteger(60);
    t.Post();
    EXPECT_EQ(Name(), "E");
    EXPECT_EQ(t.RecordCount(), 2);
    // Hidden rows were never removed, so switching the filter off brings back all five.
    t.SetFiltered(false);
    EXPECT_EQ(t.RecordCount(), 5);
}

TEST_F(Goods, CalculatedFieldsAreComputedForEveryRecordRead)
{
    // The extra field is added while the table is closed and takes part from the next Open.
    t.Close();
    auto* calc = t.AddField<TStringField>("LABEL", 20);
    calc->SetFieldKind(fkCalculated);
    // Only checked to be above zero, as the number of recalculations is no part of what callers
    // may rely on.
    int calls = 0;
    t.OnCalcFields = [&](TDataSet* ds) {
        ++calls;
        // C, with DEPT 30, gets no label. Its null result below shows that a label computed for
        // another record does not leak into it.
        if (ds->FieldByName("DEPT")->AsInteger() != 30)
            ds->FieldByName("LABEL")->SetAsString(ds->FieldByName("NAME")->AsString() + "!");
    };
    t.Open();
    Fill();
    t.SetRecNo(2);
    EXPECT_EQ(calc->AsString(), "B!");
    // Index 0 is read while the cursor stands on B, so the value has to be computed for A and not
    // taken from the current record.
    EXPECT_EQ(t.GetValue(0, calc->Index()).AsString(), "A!");
    EXPECT_TRUE(t.GetValue(2, calc->Index()).IsNull()) << "a calculated field the handler leaves alone reads as null";
    EXPECT_GT(calls, 0);
    t.Edit();
    t.FieldByName("NAME")->SetAsString("Q");
    EXPECT_EQ(calc->AsString(), "Q!") << "recomputed when a data field changes";
    EXPECT_TRUE(t.Modified());
    t.Post();
    // Lookup returns calculated fields too, computed for the row it finds.
    EXPECT_EQ(t.Lookup("NAME", Variant("Q"), "LABEL").AsString(), "Q!");
    EXPECT_THROW(calc->SetAsString("x"), EDatabaseError) << "a calculated field is written only while calculating";
}

TEST_F(Goods, DirectReadsByRecordIndex)
{
    Fill();
    const int name = t.FieldByName("NAME")->Index();
    const int barcode = t.FieldByName("BARCODE")->Index();
    // Indexes here count from 0, one less than RecNo, so 4 is E and 5 is already out of range.
    EXPECT_EQ(t.GetValue(4, name).AsString(), "E");
    EXPECT_TRUE(t.GetValue(4, barcode).IsNull());
    EXPECT_EQ(t.GetValue(1, t.FieldByName("DEPT")->Index()).AsInteger(), 20);
    EXPECT_THROW(t.GetValue(5, name), EListError);
    EXPECT_THROW(t.GetValue(-1, name), EListError);
    const TBookmark c = t.BookmarkOfRecord(2);
    EXPECT_EQ(t.RecordIndexOf(c), 2);
    t.First();
    t.Delete();
    // C was at index 2. Deleting A in front of it shifts the index to 1, while the bookmark stays
    // good.
    EXPECT_EQ(t.RecordIndexOf(c), 1);
    t.GotoBookmark(c);
    EXPECT_EQ(Name(), "C");
    EXPECT_EQ(t.ActiveRecordIndex(), 1);
    t.Append();
    // A pending row has no index yet, matching the -1 of RecNo in that state.
    EXPECT_EQ(t.ActiveRecordIndex(), -1);
    t.Cancel();
}

TEST_F(Goods, SortedOrderIsStableWithNullsFirst)
{
    AppendGoods(t, {{"1", "b", 2}, {"2", "A", 1}, {"3", "c", 2}, {"4", "B", 3}});
    // The fifth row leaves NAME and DEPT null, giving index 4 in the expected orders.
    t.Append();
    t.FieldByName("INTCODE")->SetAsString("5");
    t.Post();
    EXPECT_EQ(t.SortedOrder(t.FieldByName("DEPT")->Index(), true), (std::vector<int>{4, 1, 0, 2, 3}));
    // Descending is not the ascending list reversed. Rows 0 and 2 both have DEPT 2 and keep their
    // original order either way, where a plain reversal would give 2 before 0. The null row comes
    // last here.
    EXPECT_EQ(t.SortedOrder(t.FieldByName("DEPT")->Index(), false), (std::vector<int>{3, 0, 2, 1, 4}));
    // Case is ignored: "b" at index 0 and "B" at index 3 count as equal and keep their order.
    EXPECT_EQ(t.SortedOrder(t.FieldByName("NAME")->Index(), true), (std::vector<int>{4, 1, 0, 3, 2}));
}

TEST_F(Goods, EmptyTableRemovesEveryRowAndTellsTheViews)
{
    Fill();
    TDataSource src;
    src.SetDataSet(&t);
    // Declared after the source and the table, so the link is destroyed first.
    RecordingLink link;
    link.SetDataSource(&src);
    link.log.clear();
    t.Edit();
    t.FieldByName("NAME")->SetAsString("x");
    // Cleared a second time because Edit and the assignment notify the link too, and only the
    // messages of EmptyTable are compared.
    link.log.clear();
    t.EmptyTable();
    EXPECT_EQ(t.State(), dsBrowse);
    EXPECT_EQ(t.RecordCount(), 0);
    EXPECT_TRUE(t.IsEmpty());
    // The open edit is given up first, which is why the link hears "not editing" before the
    // changes.
    EXPECT_EQ(link.log, (Strings{"not editing", "changed", "changed"}));
    AppendGoods(t, {{"9", "after", 1}});
    EXPECT_EQ(Names(t), (Strings{"after"}));
}

TEST_F(Goods, ClosingDiscardsTheRows)
{
    Fill();
    t.Close();
    EXPECT_EQ(t.RecordCount(), 0);
    t.Open();
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_EQ(t.FieldCount(), 6) << "fields added before opening stay";
}

TEST_F(Goods, ValidatingEveryRowByEditAndNext)
{
    Fill();
    // Attached controls stay quiet for the whole walk, including the jump back to the bookmark,
    // and are released only afterwards.
    t.DisableControls();
    const TBookmark here = t.GetBookmark();
    t.First();
    while (!t.Eof()) {
        t.Edit();
        t.FieldByName("VALID")->SetAsInteger(t.FieldByName("DEPT")->AsInteger() > 30 ? 8 : 0);
        // Next posts each edit. On E it posts, finds no further row and sets Eof, which ends the
        // loop with the last row saved.
        t.Next();
    }
    t.GotoBookmark(here);
    t.EnableControls();
    std::vector<int> valid;
    for (int i = 0; i < t.RecordCount(); ++i) valid.push_back(t.GetValue(i, t.FieldByName("VALID")->Index()).AsInteger());
    // DEPT 40 and 50 exceed 30 and get 8, while 10 to 30 get 0.
    EXPECT_EQ(valid, (std::vector<int>{0, 0, 0, 8, 8}));
    EXPECT_EQ(Name(), "E");
}

TEST(MemTableOpen, WithoutFieldsOpeningFailsAndLeavesItClosed)
{
    TMemTable t;
    EXPECT_THROW(t.Open(), EDatabaseError);
    EXPECT_FALSE(t.Active());
    EXPECT_EQ(t.State(), dsInactive);
    // The failed Open leaves the object usable: one definition is enough for the next attempt to
    // succeed.
    t.FieldDefs().Add("A", ftInteger);
    t.Open();
    EXPECT_TRUE(t.Active());
}

TEST(MemTableOpen, PersistentFieldsRedefineTheTable)
{
    TMemTable t;
    t.FieldDefs().Add("A", ftInteger);
    t.Open();
    t.Close();
    auto* f = t.AddField<TStringField>("A", 10);   // a text field against an integer definition is rebuilt
    t.Open();
    // FieldNo counts from 1, whereas the definitions are indexed from 0, so both lines speak of
    // the same column.
    EXPECT_EQ(f->FieldNo(), 1);
    EXPECT_EQ(t.FieldDefs()[0]->DataType(), ftString);
}

TEST(MemTableLookupFields, ReadTheResultOfTheMatchingRecordElsewhere)
{
    // Declared before the goods table, which keeps a pointer to it, so it is destroyed after that
    // table.
    TMemTable depts;
    depts.AddField<TIntegerField>("NUMBER");
    depts.AddField<TStringField>("TITLE", 20);
    depts.Open();
    depts.AppendRecord({1, "Бакалея"});
    depts.AppendRecord({2, "Молочный"});

    TMemTable goods;
    AddGoodsFields(goods);
    auto* title = goods.AddField<TStringField>("DEPT_TITLE", 20);
    title->SetFieldKind(fkLookup);
    // For each goods record the value of DEPT is searched in NUMBER, and TITLE of the row found
    // becomes the value. DEPT 2 gives "Молочный".
    title->LookupDataSet = &depts;
    title->KeyFields = "DEPT";
    title->LookupKeyFields = "NUMBER";
    title->LookupResultField = "TITLE";
    goods.Open();
    AppendGoods(goods, {{"1", "a", 2}, {"2", "b", 3}});
    goods.First();
    EXPECT_EQ(title->AsString(), "Молочный");
    goods.Next();
    EXPECT_TRUE(title->IsNull()) << "no department 3";
    // Reads row 0 while the cursor is on the second row, so the key must come from the record
    // asked for.
    EXPECT_EQ(goods.GetValue(0, title->Index()).AsString(), "Молочный");
    EXPECT_EQ(depts.RecNo(), 2) << "the lookup does not move the other table";
}

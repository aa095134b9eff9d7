/*
 * Tests sorting from the bare ordering function up to the view. The first two tests give
 * SortedRecordIndexes a list of values and compare the record numbers it returns; the others sort
 * through columns or header clicks and follow rows, focus, selection and scrolling. Two numberings
 * run through all of it: a row is a place in the view, a record is a place in the table, and
 * GetRowRecordIndex leads from the first to the second. Sorting changes only the rows, so the
 * fixtures fill their tables in an order that differs from the sorted one.
 */
#include <QHeaderView>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "platform/db/MemTable.h"
#include "platform/grid/cxGridDBTableView.h"
#include "platform/grid/cxGridHeader.h"
#include "platform/grid/cxGridSort.h"
#include "tests/grid/GridTestSupport.h"

namespace {

TEST(GridSort, OrdersNullsFirstThenNumbersThenTextsAndKeepsTiesInRecordOrder)
{
    // expected lists record indexes in shown order. In the descending case c, b, A, a, null give
    // {4, 0, 2, 3, 1}: A (2) stays ahead of a (3), so descending is not simply the ascending list
    // reversed.
    struct Case { const char* what; std::vector<Variant> values; TcxDataSortOrder order; std::vector<int> expected; };
    const Case cases[] = {
        {"texts ignore case, ties stay", {"b", Null, "A", "a", "c"}, soAscending, {1, 2, 3, 0, 4}},
        {"descending keeps ties too", {"b", Null, "A", "a", "c"}, soDescending, {4, 0, 2, 3, 1}},
        {"numbers by value", {3, 10, 2, Variant(int64_t(-1))}, soAscending, {3, 2, 0, 1}},
        {"currency exactly", {Currency::FromRaw(10001), Currency::FromRaw(10000), Null}, soAscending, {2, 1, 0}},
        {"Cyrillic", {"Яблоко", "арбуз", "Банан"}, soAscending, {1, 2, 0}},
        {"Ё with Е", {"Яблоко", "Ёлка", "ель", "Жук"}, soAscending, {1, 2, 3, 0}},
        {"no sort is record order", {"b", "a"}, soNone, {0, 1}},
        {"empty", {}, soAscending, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(SortedRecordIndexes(c.values, c.order), c.expected) << c.what;
}

// The keys of ASCII and Cyrillic texts are folded without Qt; every text sorts exactly as the general
// folding orders it, and equal keys stay in record order.
TEST(GridSort, EveryTextSortsAsTheGeneralFoldingOrdersIt)
{
    // Besides plain words the list holds what a shortcut in folding could get wrong: letters
    // outside the basic Cyrillic range, text cut off in the middle of a UTF-8 character, embedded
    // zero bytes and strings that are prefixes of others. The explicit lengths keep the zero
    // bytes, which a plain literal would end at.
    const std::vector<std::string> texts = {
        "Apple", "apple", "APPLE", "apples", "appl", "", "Яблоко", "яблоко", "ЯБЛОКО", "Ёлка", "ёлка", "Елка",
        "ель", "Ѐ", "ѐ", "Ђак", "ђак", "Џ", "џ", "Ѳ", "ѳ", "É", "é", "Zebra", "zebra", "Ωmega", "ωmega", "\xD0",
        "a\xD1", "ab", std::string("ab\0", 3), std::string("ab\0c", 4), "abcd", "abcde", "abcd\xE2\x82\xAC",
        "Товар 10", "товар 9", "Товар 100", "Straße", "STRASSE", "1", "10", "9", "a b", "a\tb", "~", "\x7F",
        // Longer than the part of a key compared first: the rest decides.
        "Молоко пастеризованное 1 л", "молоко пастеризованное 0,5 л", "МОЛОКО ПАСТЕРИЗОВАННОЕ 1 Л",
        "abcdefghijklmnop", "ABCDEFGHIJKLMNOQ", "abcdefghijkl", "abcdefghijklm", "abcdefghijk",
        std::string("abcdefghijkl\0", 13), "abcdefghijkl\xC3\x89", "abcdefghijkl\xC3\xA9z",
    };
    std::vector<Variant> values;
    for (const auto& t : texts) values.emplace_back(t);
    for (TcxDataSortOrder order : {soAscending, soDescending}) {
        std::vector<int> expected(texts.size());
        std::iota(expected.begin(), expected.end(), 0);
        // The reference order: a stable sort over the fully folded texts. Descending turns the
        // comparison round instead of reversing the result, so equal texts keep their record order
        // both ways.
        std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
            const int c = cxFoldText(texts[size_t(a)]).compare(cxFoldText(texts[size_t(b)]));
            return order == soDescending ? c > 0 : c < 0;
        });
        EXPECT_EQ(SortedRecordIndexes(values, order), expected) << (order == soAscending ? "ascending" : "descending");
    }
}

class GridSorting : public ::testing::Test {
protected:
    void SetUp() override
    {
        name = table.AddField<TStringField>("NAME", 10);
        qty = table.AddField<TIntegerField>("QTY");
        table.Open();
        // "apple" and "Apple" are equal when case is ignored but have different quantities, so a
        // sort by name shows how ties fall and a sort by quantity separates them.
        for (auto [n, q] : {std::pair{"pear", 3}, {"apple", 10}, {"fig", 2}, {"Apple", 7}}) table.AppendRecord({n, q});
        source.SetDataSet(&table);
        cName = view.CreateColumn("cName");
        cName->SetFieldName("NAME");
        cQty = view.CreateColumn("cQty");
        cQty->SetFieldName("QTY");
        view.SetDataSource(&source);
        view.show();
    }

    // What a command walking the grid sees: record index and the value of each column, in the view's order.
    std::vector<std::pair<int, String>> Visit()
    {
        std::vector<std::pair<int, String>> seen;
        auto& dc = view.DataController();
        // ForEachRow hands out rows, while GetValue wants a record, hence the translation in
        // between.
        dc.ForEachRow(false, [&](int row) {
            int record = dc.GetRowRecordIndex(row);
            seen.emplace_back(record, VarToStr(dc.GetValue(record, cName->Index())) + "/" + VarToStr(dc.GetValue(record, cQty->Index())));
        });
        return seen;
    }

    // Walks the table itself and leaves its cursor at the end, so a test that checks the focus
    // must do so before calling this.
    std::vector<String> TableOrder()
    {
        std::vector<String> names;
        for (table.First(); !table.Eof(); table.Next()) names.push_back(name->AsString());
        return names;
    }

    TMemTable table;
    TStringField* name = nullptr;
    TIntegerField* qty = nullptr;
    TDataSource source;
    TcxGridDBTableView view;
    TcxGridDBColumn* cName = nullptr;
    TcxGridDBColumn* cQty = nullptr;
};

TEST_F(GridSorting, TheDataControllerVisitsRowsInTheViewsOrderAndTheTableKeepsItsOwn)
{
    using Seen = std::vector<std::pair<int, String>>;
    EXPECT_EQ(Visit(), (Seen{{0, "pear/3"}, {1, "apple/10"}, {2, "fig/2"}, {3, "Apple/7"}}));

    cQty->SetSortOrder(soAscending);
    EXPECT_EQ(Visit(), (Seen{{2, "fig/2"}, {0, "pear/3"}, {3, "Apple/7"}, {1, "apple/10"}}));

    cName->SetSortOrder(soDescending);
    EXPECT_EQ(cQty->SortOrder(), soNone) << "one sort column at a time";
    // The two apples tie and stay in record order, 1 before 3, although the sort is descending.
    EXPECT_EQ(Visit(), (Seen{{0, "pear/3"}, {2, "fig/2"}, {1, "apple/10"}, {3, "Apple/7"}}));

    EXPECT_EQ(TableOrder(), (std::vector<String>{"pear", "apple", "fig", "Apple"}));
    // The four records are numbered 0 to 3, so 4 is the first index past the end; it yields null.
    EXPECT_EQ(view.DataController().GetValue(4, cName->Index()).IsNull(), true) << "outside the records";

    view.DataController().ClearSorting();
    EXPECT_EQ(Visit().front().first, 0);
}

TEST_F(GridSorting, HeaderClicksSortAscendingThenDescending)
{
    TcxGridHeader* header = view.Header();
    EXPECT_TRUE(header->SortArrowRect(cQty->Index()).isEmpty());
    // The signal is emitted directly, so the test depends neither on a mouse position nor on where
    // the filter button lies.
    emit header->sectionClicked(cQty->Index());
    EXPECT_EQ(cQty->SortOrder(), soAscending);
    EXPECT_EQ(view.DataController().GetRowRecordIndex(0), 2);
    EXPECT_FALSE(header->SortArrowRect(cQty->Index()).isEmpty());
    EXPECT_TRUE(header->SortArrowRect(cName->Index()).isEmpty());
    emit header->sectionClicked(cQty->Index());
    EXPECT_EQ(cQty->SortOrder(), soDescending);
    EXPECT_EQ(view.DataController().GetRowRecordIndex(0), 1);
}

TEST_F(GridSorting, AnEditedRowMovesToItsPlaceAndKeepsTheFocusAndSelection)
{
    cQty->SetSortOrder(soAscending);   // fig pear Apple apple
    // A cancelled edit must leave both the value and the row's place alone: record 2, fig, stays
    // in row 0.
    TypeIntoCell(view, 0, cQty->Index(), "99", Qt::Key_Escape);
    EXPECT_EQ(view.DataController().GetRowRecordIndex(0), 2) << "Escape writes nothing";

    TypeIntoCell(view, 0, cQty->Index(), "99", Qt::Key_Return);
    EXPECT_EQ(view.DataController().GetRowRecordIndex(3), 2) << "fig, now 99, sorts last";
    EXPECT_EQ(view.DataController().FocusedRecordIndex(), 2) << "the focus stays on the edited record";
    // The selection must move along with the record from row 0 to row 3, not stay on the row
    // number.
    EXPECT_TRUE(view.selectionModel()->isRowSelected(3, QModelIndex()));
    EXPECT_EQ(TableOrder(), (std::vector<String>{"pear", "apple", "fig", "Apple"}));
}


TEST_F(GridSorting, AHeaderClickThatResortsKeepsTheFocusedRowInSight)
{
    // The 200 extra records make the list far longer than the 200 pixel view, so the first and the
    // last row can't be in sight together.
    for (int q = 100; q < 300; ++q) table.AppendRecord({"bulk", q});
    view.resize(300, 200);
    QHeaderView* header = view.horizontalHeader();
    const QPoint qtyHeader(header->sectionViewportPosition(cQty->Index()) + 10, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, qtyHeader);
    ASSERT_EQ(cQty->SortOrder(), soAscending);
    view.setCurrentIndex(view.model()->index(0, cName->Index()));   // fig, the smallest
    // Starts with fig in sight at row 0. The descending sort takes it to row 203 of 204, which is
    // visible only if the view scrolls after it.
    view.scrollToTop();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, qtyHeader);
    ASSERT_EQ(cQty->SortOrder(), soDescending);
    EXPECT_EQ(view.currentIndex().row(), view.model()->rowCount() - 1) << "the focus stayed on fig, now last";
    EXPECT_TRUE(view.viewport()->rect().contains(view.visualRect(view.currentIndex())))
        << "typing goes to the focused row, so it must be where the user sees it";
}

TEST_F(GridSorting, RowsReadAnewIntoASortedViewShowTheFocusedRowWhole)
{
    view.SetShowGroupByBox(true);
    view.resize(300, 200);
    ASSERT_TRUE(ActivateWindow(&view));
    struct Case { const char* what; TcxDataSortOrder order; int rows; };
    const Case cases[] = {
        {"many rows, the last read sorts near the end", soAscending, 300},
        {"many rows, the last read sorts first", soDescending, 300},
        {"a few rows", soAscending, 12},
    };
    for (const Case& c : cases) {
        cQty->SetSortOrder(c.order);
        // The table is emptied and refilled between DisableControls and EnableControls, so that
        // the view takes the new rows in one go instead of one by one.
        table.DisableControls();
        table.EmptyTable();
        // The last record read carries the second largest quantity.
        for (int q = 0; q < c.rows; ++q) table.AppendRecord({"bulk", q == c.rows - 1 ? c.rows - 2 : q == c.rows - 2 ? c.rows - 1 : q});
        table.EnableControls();
        Settle();
        ASSERT_TRUE(view.currentIndex().isValid()) << c.what;
        // The focus must be on the last record read. With 300 rows its quantity is 298, which puts
        // it on row 298 when ascending and on row 1 when descending; with 12 rows it is 10, on row
        // 10.
        EXPECT_EQ(VarToStr(view.DataController().GetValue(view.DataController().FocusedRecordIndex(), cQty->Index())), std::to_string(c.rows - 2)) << c.what;
        const QRect cell = view.visualRect(view.currentIndex());
        EXPECT_TRUE(view.viewport()->rect().contains(cell)) << c.what << ": row at " << cell.top() << ".." << cell.bottom()
                                                              << " of " << view.viewport()->height();
    }
}

// A sorted list of numbered goods, filled in the reverse of its shown order, so the table's own order
// and the view's differ everywhere.
class GridSortedDeletion : public ::testing::Test {
protected:
    void SetUp() override
    {
        code = table.AddField<TIntegerField>("CODE");
        table.Open();
        // Counts down, so code c is record 19 - c. A row number mistaken for a record index would
        // therefore hit another code.
        for (int c = rows - 1; c >= 0; --c) table.AppendRecord({c});
        source.SetDataSet(&table);
        cCode = view.CreateColumn("cCode");
        cCode->SetFieldName("CODE");
        view.SetMultiSelect(true);
        view.SetDataSource(&source);
        // The height is meant to keep the rows on screen, because the clicks are aimed at their
        // visible rectangles.
        view.resize(300, 600);
        cCode->SetSortOrder(soAscending);
    }
    // Reads the code by way of the row's record, independently of the table's cursor.
    int CodeAt(int row) { return view.DataController().GetValue(view.DataController().GetRowRecordIndex(row), cCode->Index()).AsInteger(); }
    void CtrlClick(int row)
    {
        const QRect cell = view.visualRect(view.model()->index(row, 0));
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ControlModifier, cell.center());
    }

    static constexpr int rows = 20;
    TMemTable table;
    TIntegerField* code = nullptr;
    TDataSource source;
    TcxGridDBTableView view;
    TcxGridDBColumn* cCode = nullptr;
};

TEST_F(GridSortedDeletion, TheFocusTakesThePlaceOfTheFirstDeletedRowOrTheLastRow)
{
    ASSERT_TRUE(ActivateWindow(&view));
    // The cases run one after another on the same table, so the row numbers in clicked refer to
    // what the earlier cases left. The first removes codes 14, 16, 17 and 18 and the second code
    // 3. In the third, rows 14 and 7 are then codes 19 and 8, and row 7 passes to code 9. In the
    // last, rows 12 and 11 are codes 15 and 13, which leaves code 12 at the end.
    struct Case { const char* what; std::vector<int> clicked; int focusedCode; };
    const Case cases[] = {
        {"rows clicked from the bottom up, one left between", {18, 17, 16, 14}, 15},
        {"a single row", {3}, 4},
        {"the last row and one inside", {14, 7}, 9},
        {"the last two rows: the new last row", {12, 11}, 12},
    };
    int deleted = 0;
    for (const Case& c : cases) {
        // The plain click starts a new selection with one row, dropping the row that the previous
        // case left selected; the Ctrl clicks then add to it.
        ClickCell(view, c.clicked.front(), 0);
        for (size_t k = 1; k < c.clicked.size(); ++k) CtrlClick(c.clicked[k]);
        PressKey(&view, Qt::Key_Delete, Qt::ControlModifier);
        // The total runs on over the cases: 4, 5, 7 and 9 deleted leave 16, 15, 13 and 11 rows.
        deleted += int(c.clicked.size());
        ASSERT_EQ(view.model()->rowCount(), rows - deleted) << c.what;
        const int focused = view.currentIndex().row();
        // Without a current row the index would be -1, and CodeAt must not be asked for that.
        ASSERT_GE(focused, 0) << c.what;
        EXPECT_EQ(CodeAt(focused), c.focusedCode) << c.what;
        EXPECT_EQ(code->AsInteger(), c.focusedCode) << "the table's cursor is on the focused row: " << c.what;
        // Exactly one selected row means that a second delete would take only the focused record.
        EXPECT_EQ(view.selectionModel()->selectedRows().size(), 1) << c.what;
        EXPECT_TRUE(view.selectionModel()->isRowSelected(focused, QModelIndex())) << c.what;
    }
}

}

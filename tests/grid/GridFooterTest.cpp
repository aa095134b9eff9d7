/*
 * Checks the summary arithmetic on bare lists of values, then the strip under a grid view that
 * shows the results. The arithmetic tests call cxComputeSummary and cxSummaryKindApplies directly,
 * without a table or a window. The fixture tests write records into an in-memory table that
 * reaches the view through a data source, and then ask the footer for its value, text or cell
 * rectangle. The footer starts hidden, so a test turns it on before looking at geometry, and calls
 * Settle where showing, hiding or resizing has to take effect first.
 */
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <gtest/gtest.h>

#include "platform/db/MemTable.h"
#include "platform/grid/cxGridDBTableView.h"
#include "platform/grid/cxGridFooter.h"
#include "platform/grid/cxGridStrs.h"
#include "platform/grid/cxGridSummary.h"
#include "platform/rtl/Format.h"
#include "tests/grid/GridTestSupport.h"

namespace {

// Raw units are ten-thousandths, as the cases below show: Money(5000) plus the integer 2 gives
// Money(25000), that is 0.5 + 2 = 2.5.
Currency Money(int64_t raw) { return Currency::FromRaw(raw); }
Variant Date(int y, int m, int d) { return Variant::FromDateTime(EncodeDate(y, m, d)); }

TEST(GridSummary, KindsOverValuesSkipNullsAndSumMoneyExactly)
{
    struct Case {
        const char* what;
        std::vector<Variant> values;
        TcxSummaryKind kind;
        Variant want;
    };
    const Variant none = Null;
    // The empty result differs by kind: a count over nothing is 0, while sum, min and average give
    // Null. Rounding shows in the average of Money(1) and Money(2): 3 raw units halved are 1.5,
    // which becomes Money(2). A total too large for 64 bits moves to double instead of wrapping:
    // twice INT64_MAX raw units is divided by 10000 to give the amount.
    const Case cases[] = {
        {"count of nothing", {}, skCount, Variant(int64_t{0})},
        {"sum of nothing", {}, skSum, none},
        {"sum of nulls only", {Null, Unassigned}, skSum, none},
        {"min of nothing", {}, skMin, none},
        {"average of nothing", {Null}, skAverage, none},
        {"none", {1, 2}, skNone, none},
        {"count skips nulls", {1, Null, 3, Unassigned}, skCount, Variant(int64_t{2})},
        {"integers add as integers", {1, Null, 2, 3}, skSum, Variant(int64_t{6})},
        {"money adds exactly", {Money(1000), Money(2000), Money(1)}, skSum, Variant(Money(3001))},
        {"money of many tenths stays exact", std::vector<Variant>(1000, Variant(Money(1000))), skSum, Variant(Money(1000000))},
        {"integers join a money sum", {Money(5000), 2}, skSum, Variant(Money(25000))},
        {"negative money", {Money(-10500), Money(500)}, skSum, Variant(Money(-10000))},
        {"doubles add as doubles", {0.5, 0.25}, skSum, Variant(0.75)},
        {"money beyond its range continues in double", {Money(INT64_MAX), Money(INT64_MAX)}, skSum,
         Variant(2.0 * double(INT64_MAX) / 10000)},
        {"integers beyond 64 bits continue in double", {Variant(INT64_MAX), Variant(int64_t{1})}, skSum, Variant(double(INT64_MAX) + 1.0)},
        {"average of money is money, rounded to four decimals", {Money(1), Money(2)}, skAverage, Variant(Money(2))},
        {"average of integers keeps its fraction", {1, 2}, skAverage, Variant(1.5)},
        {"min of numbers", {3, Null, -2, 7}, skMin, Variant(-2)},
        {"max of money", {Money(100), Money(-5), Money(99)}, skMax, Variant(Money(100))},
        {"min of texts ignores case", {"pear", "Apple", "banana"}, skMin, Variant("Apple")},
        {"max of texts", {"pear", "Apple", "banana"}, skMax, Variant("pear")},
        {"max of dates", {Date(2026, 12, 18), Date(2027, 1, 2), Date(2026, 12, 31)}, skMax, Date(2027, 1, 2)},
        {"sum of texts is none", {"a", "b"}, skSum, none},
    };
    for (const Case& c : cases) {
        const Variant got = cxComputeSummary(c.kind, c.values);
        // The type is checked apart from the value, so a sum that has the right amount but turned
        // from money into double still fails, however == treats mixed types.
        EXPECT_EQ(got.VarType(), c.want.VarType()) << c.what;
        if (c.want.VarType() == varDate) EXPECT_EQ(got.AsDateTime(), c.want.AsDateTime()) << c.what;
        else EXPECT_TRUE(got == c.want) << c.what << ": " << VarToStr(got);
    }
}

TEST(GridSummary, KindsApplyToTheFieldTypesTheyMakeSenseFor)
{
    // Min is expected to work on text and max on dates, where a sum is refused. skCount and skNone
    // need no arithmetic, so they are tried on a text and a blob.
    struct Case { TcxSummaryKind kind; TFieldType type; bool applies; };
    const Case cases[] = {
        {skSum, ftCurrency, true},  {skSum, ftInteger, true},    {skSum, ftString, false}, {skSum, ftDateTime, false},
        {skAverage, ftFloat, true}, {skAverage, ftString, false}, {skMin, ftString, true}, {skMax, ftDateTime, true},
        {skMin, ftBoolean, false},  {skCount, ftString, true},    {skNone, ftBlob, true},
    };
    for (const Case& c : cases) EXPECT_EQ(cxSummaryKindApplies(c.kind, c.type), c.applies) << c.kind << " " << int(c.type);
}

// A goods-like table with a money column shown through a display format, a whole-number column and a
// hidden column, under a view whose footer is on.
class GridFooter : public ::testing::Test {
protected:
    // Three shown columns of 150 make 450 pixels in a view 300 wide, which leaves something to
    // scroll sideways. cHidden sits between cQty and cPrice and reads the same QTY field, so from
    // cPrice on a column's index is not its place among the shown columns.
    void SetUp() override
    {
        table.AddField<TStringField>("NAME", 20);
        table.AddField<TIntegerField>("QTY");
        table.AddField<TCurrencyField>("PRICE");
        table.Open();
        source.SetDataSet(&table);
        cName = view.CreateColumn("cName");
        cName->SetFieldName("NAME");
        cQty = view.CreateColumn("cQty");
        cQty->SetFieldName("QTY");
        cHidden = view.CreateColumn("cHidden");
        cHidden->SetFieldName("QTY");
        cHidden->SetVisible(false);
        cPrice = view.CreateColumn("cPrice");
        cPrice->SetFieldName("PRICE");
        cPrice->SetEditKind(ekCurrency);
        cPrice->SetDisplayFormat(",0.00;-,0.00");
        for (auto* c : {cName, cQty, cPrice}) c->SetWidth(150);
        view.SetDataSource(&source);
        view.resize(300, 200);
        view.show();
        footer = view.Footer();
    }
    // Resource strings are set by free functions and outlive the fixture, so captions replaced in
    // one test would show up in the next without this reset.
    void TearDown() override { cxResetResourceStrings(); }

    void Add(const char* name, Variant qty, Variant price) { table.AppendRecord({name, qty, price}); }

    // Members are destroyed in reverse order, so the view goes before the source, and the source
    // before the table it points to. Keep this order of declaration.
    TMemTable table;
    TDataSource source;
    TcxGridDBTableView view;
    TcxGridDBColumn *cName = nullptr, *cQty = nullptr, *cHidden = nullptr, *cPrice = nullptr;
    TcxGridFooter* footer = nullptr;
};

TEST_F(GridFooter, ShowsUnderTheRowsOnlyWhileItsOptionIsOn)
{
    ASSERT_NE(footer, nullptr);
    EXPECT_FALSE(footer->isVisible());
    const int fullHeight = view.viewport()->height();
    view.SetShowFooter(true);
    Settle();
    EXPECT_TRUE(footer->isVisible());
    EXPECT_EQ(view.viewport()->height(), fullHeight - footer->HeightHint());
    // QRect::bottom() is the last pixel inside the rectangle, top + height - 1, so a strip that
    // touches the viewport starts one pixel further.
    EXPECT_EQ(footer->geometry().top(), view.viewport()->geometry().bottom() + 1);
    EXPECT_EQ(footer->width(), view.viewport()->width());
    view.resize(320, 260);   // a new layout keeps the room
    Settle();
    EXPECT_EQ(footer->geometry().top(), view.viewport()->geometry().bottom() + 1);
    view.SetShowFooter(false);
    Settle();
    EXPECT_FALSE(footer->isVisible());
    view.resize(300, 200);
    Settle();
    EXPECT_EQ(view.viewport()->height(), fullHeight);
}

TEST_F(GridFooter, CellsFollowTheColumnWidthsAndTheScrolling)
{
    view.SetShowFooter(true);
    Settle();
    QHeaderView* header = view.horizontalHeader();
    // Asks the header for its present position and size on each call, so the same check holds
    // after a resize or a scroll. There is no Settle after resizeSection below: the footer has to
    // follow at once.
    auto matches = [&](TcxGridDBColumn* c) {
        const QRect cell = footer->CellRect(c->Index());
        return cell.left() == header->sectionViewportPosition(c->Index()) && cell.width() == header->sectionSize(c->Index());
    };
    EXPECT_TRUE(matches(cQty));
    EXPECT_TRUE(footer->CellRect(cHidden->Index()).isEmpty());
    header->resizeSection(cQty->Index(), 90);
    EXPECT_TRUE(matches(cQty));
    EXPECT_TRUE(matches(cPrice));
    view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->maximum());
    ASSERT_GT(view.horizontalScrollBar()->value(), 0);
    EXPECT_TRUE(matches(cPrice));
    EXPECT_LT(footer->CellRect(cName->Index()).left(), 0);
    EXPECT_EQ(footer->ItemAt(footer->CellRect(cPrice->Index()).center()), cPrice->Index());
}

TEST_F(GridFooter, SummariesFollowTheRowsAndShowLikeTheirColumn)
{
    view.SetShowFooter(true);
    footer->SetKind(cPrice, skSum);
    footer->SetKind(cQty, skAverage);
    footer->SetKind(cName, skCount);
    EXPECT_EQ(footer->Text(cPrice), "");
    EXPECT_EQ(footer->Text(cName), "0");
    Add("tea", 1, Money(12345));
    Add(nullptr, 2, Null);
    Add("milk", Null, Money(1234500000));
    // 12345 + 1234500000 raw units, with the Null price left out. The average of QTY divides by
    // the two values present, (1 + 2) / 2 = 1.5, not by the three records.
    EXPECT_TRUE(footer->Value(cPrice) == Variant(Money(1234512345)));
    EXPECT_EQ(footer->Text(cPrice), FormatCurr(",0.00;-,0.00", Money(1234512345)));
    EXPECT_EQ(footer->Text(cQty), FloatToStr(1.5));
    EXPECT_EQ(footer->Text(cName), "2");
    EXPECT_EQ(footer->Text(cHidden), "");   // no summary of its own

    // An edit, a delete and a sort of the view: the sums follow the table, not the order.
    table.First();
    table.Edit();
    table.FieldByName("PRICE")->SetAsCurrency(Money(-12345));
    table.Post();
    EXPECT_TRUE(footer->Value(cPrice) == Variant(Money(1234487655)));
    cName->SetSortOrder(soDescending);
    EXPECT_TRUE(footer->Value(cPrice) == Variant(Money(1234487655)));
    // Last() goes by the table's own order, whatever the view sorts by, so this deletes milk;
    // tea's -12345 and a Null remain.
    table.Last();
    table.Delete();
    EXPECT_TRUE(footer->Value(cPrice) == Variant(Money(-12345)));
    EXPECT_EQ(footer->Text(cPrice), FormatCurr(",0.00;-,0.00", Money(-12345)));
    footer->SetKind(cPrice, skNone);
    EXPECT_EQ(footer->Text(cPrice), "");
}

TEST_F(GridFooter, SummariesCountTheRecordsOfCollapsedGroups)
{
    view.SetShowFooter(true);
    footer->SetKind(cPrice, skSum);
    footer->SetKind(cName, skCount);
    Add("tea", 1, Money(10000));
    Add("bun", 2, Money(20000));
    Add("tea", 3, Money(40000));
    cName->SetGroupIndex(0);
    auto& dc = view.DataController();
    ASSERT_EQ(dc.RowCount(), 5);   // bun, its record, tea, its two records
    // The lower group is collapsed first. Collapsing row 0 first would take away the record under
    // it and move the tea group from row 2 to row 1.
    for (int row : {2, 0}) {
        dc.SetGroupExpanded(row, false);
        EXPECT_TRUE(footer->Value(cPrice) == Variant(Money(70000))) << VarToStr(footer->Value(cPrice));
        EXPECT_EQ(footer->Text(cName), "3");
    }
    ASSERT_EQ(dc.RowCount(), 2) << "both groups are collapsed";
}

TEST_F(GridFooter, TheLastRowScrollsIntoSightAboveTheFooter)
{
    for (int i = 0; i < 40; ++i) Add("x", i, Money(i));
    view.SetShowFooter(true);
    Settle();
    QScrollBar* bar = view.verticalScrollBar();
    bar->setValue(bar->maximum());
    Settle();
    const QRect last = view.visualRect(view.model()->index(39, cQty->Index()));
    EXPECT_TRUE(last.isValid());
    EXPECT_LE(last.bottom(), view.viewport()->height()) << "the last row hides under the footer";
}

TEST_F(GridFooter, TheSummaryMenuOffersTheKindsInRussianAndSetsOne)
{
    // The captions are replaced before the menu is made, so that it is built with them. The action
    // positions used below are sum 0, min 1, max 2, count 3, average 4, none 5.
    cxSetResourceString(cxSGridSumMenuItem, "Сумма");
    cxSetResourceString(cxSGridMinMenuItem, "Минимальная величина");
    cxSetResourceString(cxSGridMaxMenuItem, "Максимальная велична");
    cxSetResourceString(cxSGridCountMenuItem, "Количество строк");
    cxSetResourceString(cxSGridAvgMenuItem, "Средняя величина");
    cxSetResourceString(cxSGridNoneMenuItem, "Не определять");
    view.SetShowFooter(true);
    Add("tea", 1, Money(10000));
    Add("milk", 2, Money(20000));
    footer->SetKind(cName, skCount);

    std::unique_ptr<QMenu> menu = footer->CreateSummaryMenu(cName);
    QStringList texts;
    for (QAction* a : menu->actions()) texts << a->text();
    EXPECT_EQ(texts, (QStringList{"Сумма", "Минимальная величина", "Максимальная велична", "Количество строк",
                                  "Средняя величина", "Не определять"}));
    // A text column: no sum or average; its count is checked.
    EXPECT_FALSE(menu->actions()[0]->isEnabled());
    EXPECT_FALSE(menu->actions()[4]->isEnabled());
    EXPECT_TRUE(menu->actions()[1]->isEnabled());
    EXPECT_TRUE(menu->actions()[3]->isChecked());
    // Max replaces the count set above; of tea and milk the greater text is tea.
    menu->actions()[2]->trigger();
    EXPECT_EQ(footer->Kind(cName), skMax);
    EXPECT_EQ(footer->Text(cName), "tea");

    std::unique_ptr<QMenu> money = footer->CreateSummaryMenu(cPrice);
    EXPECT_TRUE(money->actions()[0]->isEnabled());
    money->actions()[0]->trigger();
    EXPECT_EQ(footer->Text(cPrice), FormatCurr(",0.00;-,0.00", Money(30000)));
}

}

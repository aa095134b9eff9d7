/*
 * Checks how rows of a master view unfold into detail views, and how keys, footers, column moves
 * and table changes behave while they are open. The fixture builds two levels over two in-memory
 * tables; the second level's view is only a pattern, from which each expanded row gets a detail
 * view of its own. Tests expand and fold by clicking the button in a master row, then fetch the
 * detail view by that row's number. An open detail takes up a row of the master's model, so the
 * numbers of all rows below it shift by one with each expansion.
 */
#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/db/MemTable.h"
#include "platform/grid/cxGrid.h"
#include "platform/grid/cxGridDBTableView.h"
#include "platform/grid/cxGridFooter.h"
#include "platform/grid/cxGridMasterDetail.h"
#include "tests/grid/GridTestSupport.h"

namespace {

// Documents and their lines: a grid whose top level shows the documents and whose detail level, linked by
// ID and SID, shows the lines of each document it expands.
class GridMasterDetail : public ::testing::Test {
protected:
    void SetUp() override
    {
        docs.AddField<TIntegerField>("ID");
        docs.AddField<TStringField>("NAME", 10);
        docs.Open();
        // ID 2 occurs twice on purpose: two master rows with the same key must each be able to
        // show the same lines.
        for (auto [id, name] : {std::pair{1, "a"}, {2, "b"}, {2, "b2"}, {3, "c"}}) docs.AppendRecord({id, name});
        lines.AddField<TIntegerField>("SID");
        lines.AddField<TStringField>("ITEM", 10);
        lines.AddField<TIntegerField>("QTY");
        lines.Open();
        // The lines are not in key order, and one has a SID that no document has. Key 2 picks
        // records 0 and 2, key 1 picks record 1, and key 3 has no line at first.
        for (auto [sid, item, qty] : {std::tuple{2, "x", 1}, {1, "y", 2}, {2, "z", 3}, {0, "orphan", 4}}) lines.AppendRecord({sid, item, qty});
        docSource.SetDataSet(&docs);
        lineSource.SetDataSet(&lines);

        TcxGridLevel* top = grid.CreateLevel();
        master = grid.CreateView<TcxGridDBTableView>();
        master->CreateColumn("cId")->SetFieldName("ID");
        master->CreateColumn("cName")->SetFieldName("NAME");
        master->SetColumnAutoWidth(true);
        master->SetDataSource(&docSource);
        top->SetGridView(master);

        TcxGridLevel* detailLevel = top->Add();
        pattern = grid.CreateView<TcxGridDBTableView>();
        pattern->setObjectName("uiBodyView");
        TcxGridDBColumn* sid = pattern->CreateColumn("cSid");
        sid->SetFieldName("SID");
        // The hidden key column still counts in the numbering: cItem is column 1 and cQty column 2
        // wherever the tests name a column by number.
        sid->SetVisible(false);
        sid->SetVisibleForCustomization(false);
        pattern->CreateColumn("cItem")->SetFieldName("ITEM");
        TcxGridDBColumn* qty = pattern->CreateColumn("cQty");
        qty->SetFieldName("QTY");
        // The link is set on the pattern's data controller, though the first name is a field of
        // the master's table and the second one of its own.
        pattern->DataController().SetMasterKeyFieldNames("ID");
        pattern->DataController().SetDetailKeyFieldNames("SID");
        pattern->OptionsData.Editing = false;
        pattern->SetColumnAutoWidth(true);
        pattern->SetDataSource(&lineSource);
        pattern->SetShowFooter(true);
        pattern->SetShowGroupByBox(false);
        pattern->Footer()->SetKind(qty, skSum);
        detailLevel->SetGridView(pattern);

        grid.resize(500, 500);
        grid.show();
    }

    // A missing detail view gives an empty list, so a comparison with expected lines fails without
    // a null dereference.
    std::vector<String> Items(TcxGridDBTableView* detail) { return detail ? VisitedValues(*detail, 1) : std::vector<String>{}; }
    // Toggles the row: the same click expands a folded row and folds an expanded one. It looks for
    // the button in model column 0, so it fits only while that column is shown first.
    void ClickButton(int row)
    {
        const QRect cell = master->visualRect(master->model()->index(row, 0));
        QTest::mouseClick(master->viewport(), Qt::LeftButton, Qt::NoModifier, TcxGridMasterDetail::ButtonRect(cell).center());
    }

    TMemTable docs, lines;
    TDataSource docSource, lineSource;
    TcxGrid grid;
    TcxGridDBTableView* master = nullptr;
    TcxGridDBTableView* pattern = nullptr;
};

TEST_F(GridMasterDetail, AMasterRowExpandsIntoTheLinesWhoseDetailKeyIsItsMasterKey)
{
    ASSERT_NE(master->MasterDetail(), nullptr);
    EXPECT_FALSE(pattern->isVisible()) << "the detail level's view is a pattern, not shown itself";
    ASSERT_EQ(master->model()->rowCount(), 4);
    // The spy is set up before the first expansion and read at the end, so it covers each
    // expansion and the collapse.
    QSignalSpy resets(master->model(), &QAbstractItemModel::modelAboutToBeReset);

    ClickButton(1);   // the first document numbered 2
    ASSERT_EQ(master->model()->rowCount(), 5);
    ASSERT_NE(master->DataController().Row(2), nullptr);
    EXPECT_EQ(master->DataController().Row(2)->kind, rkDetail);
    TcxGridDBTableView* detail = master->MasterDetail()->DetailView(1);
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(Items(detail), (std::vector<String>{"x", "z"}));
    EXPECT_TRUE(detail->isColumnHidden(0)) << "the detail view has the pattern's columns";
    // Document 2 has the quantities 1 and 3; the sum over the whole table would be 10.
    EXPECT_EQ(detail->Footer()->Text(detail->Column(2)), "4") << "and its footer";
    EXPECT_FALSE(detail->ShowGroupByBox()) << "and no group-by box";
    EXPECT_TRUE(detail->isVisible());
    EXPECT_GT(master->rowHeight(2), master->rowHeight(1));
    EXPECT_EQ(master->columnSpan(2, 0), 2) << "the detail spans the master's columns";

    // The other document numbered 2 lists the same lines; the lines numbered 0 are under no document.
    ClickButton(3);
    // Row 0 comes after row 3, because opening it first would push b2 from row 3 to row 4.
    ClickButton(0);
    ASSERT_EQ(master->model()->rowCount(), 7);   // a, detail, b, detail, b2, detail, c
    EXPECT_EQ(Items(master->MasterDetail()->DetailView(0)), (std::vector<String>{"y"}));
    EXPECT_EQ(Items(master->MasterDetail()->DetailView(2)), (std::vector<String>{"x", "z"}));
    EXPECT_EQ(Items(master->MasterDetail()->DetailView(4)), (std::vector<String>{"x", "z"}));
    // Row 6 is c, which was never expanded.
    EXPECT_EQ(master->MasterDetail()->DetailView(6), nullptr);

    // The master's rows are the documents; the keys pass over the detail rows.
    int visited = 0;
    master->DataController().ForEachRow(false, [&](int) { ++visited; });
    EXPECT_EQ(visited, 4);
    master->setFocus();
    // Row 1 is now the detail row of a, so the next master row below row 0 is row 2.
    master->setCurrentIndex(master->model()->index(0, 1));
    PressKey(master, Qt::Key_Down);
    EXPECT_EQ(master->currentIndex().row(), 2);
    // Tab at a row's end goes on to the next master row, over the detail row.
    master->OptionsBehavior.FocusCellOnTab = true;
    master->OptionsBehavior.FocusCellOnCycle = true;
    master->setCurrentIndex(master->model()->index(0, 1));
    PressKey(master, Qt::Key_Tab);
    EXPECT_EQ(master->currentIndex(), master->model()->index(2, 0));
    PressKey(master, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(master->currentIndex(), master->model()->index(0, 1));
    // Puts the focus on b, since the minus key folds the focused row. The equal-keyed b2 stays
    // open, which leaves 7 - 1 = 6 rows.
    master->setCurrentIndex(master->model()->index(2, 1));

    // Collapsing removes the detail row and its view.
    PressKey(master, Qt::Key_Minus, Qt::KeypadModifier);
    Settle();
    EXPECT_EQ(master->model()->rowCount(), 6);
    EXPECT_EQ(master->MasterDetail()->DetailView(2), nullptr);
    EXPECT_EQ(resets.count(), 0) << "expanding and collapsing insert and remove rows";
    EXPECT_EQ(Items(master->MasterDetail()->DetailView(0)), (std::vector<String>{"y"}));
}

TEST_F(GridMasterDetail, ADetailViewKeepsThePatternsGroupByBoxAndShowsEveryLineWhole)
{
    for (bool box : {false, true}) {
        // The box is set while the row is folded, so the detail view opened next is built with it.
        pattern->SetShowGroupByBox(box);
        ClickButton(1);   // two lines
        Settle();
        TcxGridDBTableView* detail = master->MasterDetail()->DetailView(1);
        ASSERT_NE(detail, nullptr) << box;
        EXPECT_EQ(detail->ShowGroupByBox(), box);
        const int rows = detail->model()->rowCount();
        ASSERT_EQ(rows, 2) << box;
        // Column 1 is used because column 0 is hidden and has no visible rectangle.
        const QRect last = detail->visualRect(detail->model()->index(rows - 1, 1));
        EXPECT_TRUE(detail->viewport()->rect().contains(last)) << "box " << box << ": the last line is cut off";
        // Without folding, the next round's first click would close the row instead of opening it.
        ClickButton(1);   // folds it again
        Settle();
    }
}

TEST_F(GridMasterDetail, DetailViewsFollowTheLinesTable)
{
    ClickButton(0);
    TcxGridDBTableView* detail = master->MasterDetail()->DetailView(0);
    ASSERT_NE(detail, nullptr);
    // Both records are added while the detail is open: the first belongs to it and makes the sum 2
    // + 5 = 7, the second has key 3 and must not show up.
    lines.AppendRecord({1, "w", 5});
    lines.AppendRecord({3, "v", 6});
    EXPECT_EQ(Items(detail), (std::vector<String>{"y", "w"}));
    EXPECT_EQ(detail->Footer()->Text(detail->Column(2)), "7");
    lines.EmptyTable();
    EXPECT_TRUE(Items(detail).empty());
}


TEST_F(GridMasterDetail, TheButtonAndTheDetailKeepToTheLeftAfterTheCustomisationMovedAColumn)
{
    QHeaderView* header = master->horizontalHeader();
    // moveSection takes visual positions and leaves the logical numbers alone: NAME is still model
    // column 1 afterwards, only drawn first.
    header->moveSection(header->visualIndex(1), 0);   // NAME in front of ID, as the customisation's up button does
    ASSERT_EQ(master->MasterDetail()->ButtonItem(), 1) << "the button sits in the column shown first";
    const QRect cell = master->visualRect(master->model()->index(1, 1));
    EXPECT_EQ(cell.left(), 0);
    // ClickButton would aim at column 0, which is now the second one shown, so the click is made
    // here on column 1.
    QTest::mouseClick(master->viewport(), Qt::LeftButton, Qt::NoModifier, TcxGridMasterDetail::ButtonRect(cell).center());
    ASSERT_EQ(master->model()->rowCount(), 5);
    Settle();
    const QRect detailRow = master->visualRect(master->model()->index(2, 0));
    EXPECT_EQ(detailRow.left(), 0) << "the detail row spans the whole row";
    EXPECT_EQ(detailRow.width(), header->length());
    TcxGridDBTableView* detail = master->MasterDetail()->DetailView(1);
    ASSERT_NE(detail, nullptr);
    EXPECT_LT(detail->geometry().left(), header->sectionSize(1)) << "the detail view starts near the left end";
    // A rectangle from 0 over the full length has its right() at length - 1, so this bound gives
    // one pixel of slack.
    EXPECT_GE(detail->geometry().right(), header->length() - 2) << "and reaches the right one";
}

}

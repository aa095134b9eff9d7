#include <QTest>
#include <gtest/gtest.h>

#include "platform/db/MemTable.h"
#include "platform/grid/cxGridCardView.h"
#include "platform/grid/cxGridStrs.h"
#include "tests/grid/GridTestSupport.h"

namespace {

// A table of shifts shown as cards, with a hidden row between two visible ones.
class CardView : public ::testing::Test {
protected:
    void SetUp() override
    {
        table.AddField<TIntegerField>("ID");
        table.AddField<TStringField>("NOTE", 20);
        table.AddField<TCurrencyField>("CASH");
        table.Open();
        source.SetDataSet(&table);
        rId = view.CreateRow("rId");
        rId->SetFieldName("ID");
        rId->SetCaption("Number");
        rNote = view.CreateRow("rNote");
        rNote->SetFieldName("note");   // bound without regard to case
        rNote->SetVisible(false);
        rCash = view.CreateRow("rCash");
        rCash->SetFieldName("CASH");   // no caption: shows the field's name
        view.SetCardAutoWidth(true);
        view.SetCardIndent(7);
        view.SetDataSource(&source);
        view.resize(300, 400);
        view.show();
    }

    void AddCards(std::initializer_list<int> ids)
    {
        for (int id : ids) table.AppendRecord({id, "n", Currency::FromRaw(id * 12345)});
    }

    TMemTable table;
    TDataSource source;
    TcxGridDBCardView view;
    TcxGridDBCardViewRow* rId = nullptr;
    TcxGridDBCardViewRow* rNote = nullptr;
    TcxGridDBCardViewRow* rCash = nullptr;
};

TEST_F(CardView, ShowsOneCardPerRecordWithTheVisibleRowsAsWideAsTheView)
{
    AddCards({5, 7, 9});
    ASSERT_EQ(view.CardCount(), 3);
    EXPECT_EQ(view.GetDisplayText(1, rId->Index()), "7");
    EXPECT_EQ(view.GetDisplayText(2, rCash->Index()), table.FieldByName("CASH")->FormatValue(Currency::FromRaw(9 * 12345), true));
    EXPECT_EQ(rCash->DisplayCaption(), "CASH");
    EXPECT_EQ(view.GetRowByFieldName("NOTE"), rNote);

    // Cards stack top to bottom, one indent apart, as wide as the view less an indent on each side;
    // the hidden row takes no line.
    const int width = view.viewport()->width();
    const QRect first = view.CardRect(0), second = view.CardRect(1);
    EXPECT_EQ(first.left(), 7);
    EXPECT_EQ(first.width(), width - 14);
    EXPECT_EQ(second.top() - first.bottom() - 1, 7);
    const int twoRows = first.height();
    rNote->SetVisible(true);
    EXPECT_GT(view.CardRect(0).height(), twoRows);
    view.resize(500, 400);
    EXPECT_EQ(view.CardRect(0).width(), view.viewport()->width() - 14);
    view.SetCardAutoWidth(false);
    view.SetCardWidth(120);
    EXPECT_EQ(view.CardRect(0).width(), 120);

    // Hit testing: inside a card, and in the indent between two cards.
    EXPECT_EQ(view.CardAt(view.CardRect(2).center()), 2);
    EXPECT_EQ(view.CardAt(QPoint(10, view.CardRect(1).bottom() + 3)), -1);
}

TEST_F(CardView, FollowsTheDataSetAsRecordsComeAndGo)
{
    AddCards({1, 2});
    EXPECT_EQ(view.CardCount(), 2);
    table.Last();
    EXPECT_EQ(view.FocusedRecordIndex(), 1);
    table.First();
    table.Delete();
    ASSERT_EQ(view.CardCount(), 1);
    EXPECT_EQ(view.GetValue(0, rId->Index()), Variant(2));
    EXPECT_EQ(view.FocusedRecordIndex(), 0);
    table.Close();
    EXPECT_EQ(view.CardCount(), 0);
    EXPECT_EQ(view.FocusedRecordIndex(), -1);
}

TEST_F(CardView, FocusMovesByClickAndKeysAndTakesTheDataSetsCursorAlong)
{
    AddCards({10, 20, 30});
    table.First();
    ASSERT_EQ(view.FocusedRecordIndex(), 0);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.CardRect(2).center());
    EXPECT_EQ(view.FocusedRecordIndex(), 2);
    EXPECT_EQ(table.FieldByName("ID")->AsInteger(), 30);
    PressKey(&view, Qt::Key_Up);
    EXPECT_EQ(view.FocusedRecordIndex(), 1);
    EXPECT_EQ(table.FieldByName("ID")->AsInteger(), 20);
    PressKey(&view, Qt::Key_End);
    EXPECT_EQ(view.FocusedRecordIndex(), 2);
    PressKey(&view, Qt::Key_Down);   // stays on the last card
    EXPECT_EQ(view.FocusedRecordIndex(), 2);
    PressKey(&view, Qt::Key_Home);
    EXPECT_EQ(view.FocusedRecordIndex(), 0);
}

TEST_F(CardView, UpAndDownScrollThroughACardTallerThanTheViewBeforeLeavingIt)
{
    AddCards({10, 20});
    rNote->SetVisible(true);
    view.resize(300, 50);
    Settle();
    table.First();
    const int height = view.viewport()->height();
    ASSERT_GT(view.CardRect(0).height(), height);
    auto wholeBottomInSight = [&](int card) { return view.CardRect(card).bottom() < height; };
    auto wholeTopInSight = [&](int card) { return view.CardRect(card).top() >= 0; };

    // Down shows the rest of the focused card first, then moves on; on the last card it only scrolls.
    bool sawBottom = false;
    int presses = 0;
    for (; view.FocusedRecordIndex() == 0 && presses < 20; ++presses) {
        sawBottom = wholeBottomInSight(0);
        PressKey(&view, Qt::Key_Down);
    }
    EXPECT_EQ(view.FocusedRecordIndex(), 1);
    EXPECT_TRUE(sawBottom) << "the first card's last line was never in sight";
    for (presses = 0; !wholeBottomInSight(1) && presses < 20; ++presses) PressKey(&view, Qt::Key_Down);
    EXPECT_TRUE(wholeBottomInSight(1));
    EXPECT_EQ(view.FocusedRecordIndex(), 1);

    // Up scrolls back to the card's first line, then moves to the card before it.
    bool sawTop = false;
    for (presses = 0; view.FocusedRecordIndex() == 1 && presses < 20; ++presses) {
        sawTop = wholeTopInSight(1);
        PressKey(&view, Qt::Key_Up);
    }
    EXPECT_EQ(view.FocusedRecordIndex(), 0);
    EXPECT_TRUE(sawTop) << "the second card's first line was never in sight";
    EXPECT_TRUE(wholeTopInSight(0));
}

TEST_F(CardView, ADoubleClickFocusesTheCardUnderTheMouseAndRaisesTheEvent)
{
    AddCards({10, 20, 30});
    table.First();
    std::vector<int> seen;   // the focused card's ID at each event
    QObject* sender = nullptr;
    view.OnDblClick = [&](QObject* s) {
        sender = s;
        seen.push_back(view.FocusedRecordIndex() < 0 ? -1 : view.GetValue(view.FocusedRecordIndex(), rId->Index()).AsInteger());
    };
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, view.CardRect(1).center());
    ASSERT_EQ(seen, std::vector<int>{20});
    EXPECT_EQ(sender, &view);

    // An empty view raises the event with no card focused, and says that it has no data.
    table.EmptyTable();
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(seen, (std::vector<int>{20, -1}));
}

TEST_F(CardView, KeysEditInsertOrDeleteNothing)
{
    AddCards({10, 20});
    table.First();
    for (int key : {int(Qt::Key_Delete), int(Qt::Key_Insert), int(Qt::Key_F2), int(Qt::Key_Return), int(Qt::Key_A)})
        PressKey(&view, key);
    PressKey(&view, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(table.State(), dsBrowse);
    EXPECT_EQ(table.RecordCount(), 2);
    EXPECT_EQ(table.FieldByName("ID")->AsInteger(), 10);
}

}

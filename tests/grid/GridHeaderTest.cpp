/*
 * Drives the table view's header with mouse events and checks what it paints, what it reports and
 * how the columns' sort orders change. The fixture fills a two-record table, binds NAME and QTY
 * columns of equal width to it and shows the view, so that the sections have a geometry before a
 * test asks for their rectangles. Filter button presses arrive over a signal and are collected in
 * buttonClicks, while sorting is read back from the columns, which lets a test tell the two
 * outcomes of a click apart.
 */
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include "platform/db/MemTable.h"
#include "platform/grid/cxGridDBTableView.h"
#include "platform/grid/cxGridHeader.h"
#include "tests/grid/GridTestSupport.h"

namespace {

class GridHeader : public ::testing::Test {
protected:
    void SetUp() override
    {
        table.AddField<TStringField>("NAME", 10);
        table.AddField<TIntegerField>("QTY");
        table.Open();
        table.AppendRecord({"b", 2});
        table.AppendRecord({"a", 1});
        source.SetDataSet(&table);
        cName = view.CreateColumn("cName");
        cName->SetFieldName("NAME");
        cName->SetWidth(120);
        cQty = view.CreateColumn("cQty");
        cQty->SetFieldName("QTY");
        cQty->SetWidth(120);
        view.SetDataSource(&source);
        view.resize(300, 200);
        view.show();
        // The pending show and resize events are handled here, since the tests take positions from
        // the header straight away.
        QApplication::processEvents();
        header = view.Header();
        QObject::connect(header, &TcxGridHeader::FilterButtonClicked, [this](int section) { buttonClicks.push_back(section); });
    }

    // Sends the press and the release straight to the viewport, without a real pointer. The
    // release carries no held buttons, because the left one is already up by then.
    void Click(const QPoint& pos)
    {
        QMouseEvent press(QEvent::MouseButtonPress, pos, header->viewport()->mapToGlobal(pos), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(header->viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, pos, header->viewport()->mapToGlobal(pos), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(header->viewport(), &release);
    }

    // The pixels of the arrow's colour in the top and in the bottom row of the section's sort arrow.
    std::pair<int, int> ArrowRowWidths(int section)
    {
        const QRect arrow = header->SortArrowRect(section);
        // The image is as large as the viewport, so the arrow's rectangle can index its pixels
        // without an offset.
        QImage image(header->viewport()->size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        header->viewport()->render(&image);
        const QColor ink = header->palette().color(QPalette::ButtonText);
        auto widthOfRow = [&](int y) {
            int n = 0;
            // right() of a QRect is its last pixel, not one past it, hence the inclusive bound.
            for (int x = arrow.left(); x <= arrow.right(); ++x)
                if (image.pixelColor(x, y) == ink) ++n;
            return n;
        };
        return {widthOfRow(arrow.top()), widthOfRow(arrow.bottom())};
    }

    TMemTable table;
    TDataSource source;
    TcxGridDBTableView view;
    TcxGridDBColumn* cName = nullptr;
    TcxGridDBColumn* cQty = nullptr;
    TcxGridHeader* header = nullptr;
    std::vector<int> buttonClicks;
};

TEST_F(GridHeader, ADescendingSortDrawsADownPointingArrowAndAnAscendingOneAnUpPointingArrow)
{
    cQty->SetSortOrder(soDescending);
    ASSERT_FALSE(header->SortArrowRect(cQty->Index()).isEmpty());
    auto [top, bottom] = ArrowRowWidths(cQty->Index());
    EXPECT_GT(top, bottom + 3) << "descending: the wide base on top, the point below";

    cQty->SetSortOrder(soAscending);
    std::tie(top, bottom) = ArrowRowWidths(cQty->Index());
    EXPECT_GT(bottom, top + 3) << "ascending: the point on top";
    EXPECT_TRUE(header->SortArrowRect(cName->Index()).isEmpty()) << "only the sorted column shows an arrow";
}

TEST_F(GridHeader, APressOnTheFilterButtonReportsTheColumnAndDoesNotSort)
{
    const QRect button = header->FilterButtonRect(cName->Index());
    ASSERT_FALSE(button.isEmpty());
    EXPECT_LT(button.right(), header->sectionViewportPosition(cName->Index()) + header->sectionSize(cName->Index()));
    QString opened;
    // The callback has to be in place before the click: opened is checked as soon as Click
    // returns.
    OnNextModal([&](QWidget* shown) {
        opened = shown->objectName();
        shown->close();
    });
    Click(button.center());
    EXPECT_EQ(buttonClicks, std::vector<int>{cName->Index()});
    EXPECT_EQ(opened, "FilterDropDown");
    EXPECT_EQ(cName->SortOrder(), soNone);

    // Ten pixels in from the left edge, at the button's height, is still caption.
    Click(QPoint(header->sectionViewportPosition(cName->Index()) + 10, button.center().y()));
    EXPECT_EQ(buttonClicks.size(), 1u) << "a click on the caption is no button press";
    EXPECT_EQ(cName->SortOrder(), soAscending);
    EXPECT_EQ(header->FilterButtonAt(button.center()), cName->Index());
}

TEST_F(GridHeader, NoFilterButtonsWhenTheViewDoesNotFilterAndNoneOnAHiddenColumn)
{
    cQty->SetVisible(false);
    EXPECT_TRUE(header->FilterButtonRect(cQty->Index()).isEmpty());
    view.OptionsCustomize.ColumnFiltering = false;
    const QRect where(header->sectionViewportPosition(cName->Index()), 0, header->sectionSize(cName->Index()), header->height());
    EXPECT_TRUE(header->FilterButtonRect(cName->Index()).isEmpty());
    // For a 120 pixel section starting at 0, right() is 119 and the click lands at x = 114, close
    // to the right edge instead of on the start of the caption.
    Click(QPoint(where.right() - 5, where.center().y()));
    EXPECT_TRUE(buttonClicks.empty());
    EXPECT_EQ(cName->SortOrder(), soAscending) << "the whole section sorts";
}

}

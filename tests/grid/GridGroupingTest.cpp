/*
 * Drives the grouped rows of a grid view with mouse drags, clicks and keys, next to direct calls
 * on the columns. Records go from an in-memory table through the data source to the view, whose
 * data controller arranges them as group rows, data rows and group footers; Rows() reads that
 * result back from the model as text. Grouping is switched by SetGroupIndex, by dropping a header
 * on the group-by box or by dragging a button out of it. Posting a record can regroup the rows, so
 * row numbers taken before a change may not hold after it.
 */
#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QImage>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/db/MemTable.h"
#include "platform/grid/cxGridDBTableView.h"
#include "platform/grid/cxGridFooter.h"
#include "platform/grid/cxGridGrouping.h"
#include "platform/grid/cxGridStrs.h"
#include "tests/grid/GridTestSupport.h"

namespace {

class GridGrouping : public ::testing::Test {
protected:
    // Only cName gets a caption, so group rows headed by cKind read KIND, the field name, until a
    // test sets one. The indexes are cName 0, cKind 1 and cPrice 2, which the tests that use plain
    // numbers rely on.
    void SetUp() override
    {
        table.AddField<TStringField>("NAME", 10);
        table.AddField<TStringField>("KIND", 10);
        table.AddField<TCurrencyField>("PRICE");
        table.Open();
        source.SetDataSet(&table);
        cName = view.CreateColumn("cName");
        cName->SetFieldName("NAME");
        cName->SetCaption("Name");
        cKind = view.CreateColumn("cKind");
        cKind->SetFieldName("KIND");
        cPrice = view.CreateColumn("cPrice");
        cPrice->SetFieldName("PRICE");
        view.SetDataSource(&source);
        view.resize(500, 400);
        view.show();
    }
    // A null name or kind is stored as Null; a Null kind makes a group of its own with an empty
    // value in its heading. The price is in raw units, 10000 to one.
    void Add(const char* name, const char* kind, int64_t priceRaw)
    {
        table.AppendRecord({name ? Variant(name) : Null, kind ? Variant(kind) : Null, Currency::FromRaw(priceRaw)});
    }
    // Each row as the view shows it: a group row by its text, a group footer by its price cell, a data row by its name.
    std::vector<std::string> Rows()
    {
        std::vector<std::string> rows;
        QAbstractItemModel* m = view.model();
        for (int r = 0; r < m->rowCount(); ++r) {
            const TcxGridRow* row = view.DataController().Row(r);
            // Group and data rows are read at logical column 0, that is cName, so the result does
            // not depend on where the header shows that column or whether it is hidden.
            const int column = row->kind == rkGroupFooter ? cPrice->Index() : 0;
            const std::string text = m->data(m->index(r, column)).toString().toStdString();
            rows.push_back(row->kind == rkGroup ? "G " + text : row->kind == rkGroupFooter ? "F " + text : text);
        }
        return rows;
    }
    std::vector<String> Visited() { return VisitedValues(view, cName->Index()); }

    TMemTable table;
    TDataSource source;
    TcxGridDBTableView view;
    TcxGridDBColumn* cName = nullptr;
    TcxGridDBColumn* cKind = nullptr;
    TcxGridDBColumn* cPrice = nullptr;
};

TEST_F(GridGrouping, GroupRowsHeadEachValueWithItsCountAndFoldWithoutAReset)
{
    Add("tea", "drink", 10000);
    Add("bun", "food", 20000);
    Add("milk", "drink", 30000);
    Add("salt", nullptr, 40000);
    Add("jam", "food", 50000);
    cKind->SetCaption("Kind");
    cKind->SetGroupIndex(0);
    EXPECT_EQ(cKind->GroupIndex(), 0);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"G Kind :  (1)", "salt", "G Kind : drink (2)", "tea", "milk", "G Kind : food (2)", "bun", "jam"}));

    // The spy starts after the grouping is set, so it counts the resets caused by folding alone.
    QSignalSpy resets(view.model(), &QAbstractItemModel::modelAboutToBeReset);
    const QRect drinks = view.visualRect(view.model()->index(2, 0));
    EXPECT_EQ(view.columnSpan(2, 0), 3) << "a group row spans the columns";
    // The fold button of the drink group lies six pixels from the left edge. Folding removes two
    // records, which moves the food group from row 5 to row 3, where the keys then find it: Left
    // folds it and leaves 4 rows, Right brings back 6.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(drinks.left() + 6, drinks.center().y()));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"G Kind :  (1)", "salt", "G Kind : drink (2)", "G Kind : food (2)", "bun", "jam"}));
    view.setCurrentIndex(view.model()->index(3, 0));
    PressKey(&view, Qt::Key_Left);
    EXPECT_EQ(Rows().size(), 4u);
    PressKey(&view, Qt::Key_Right);
    EXPECT_EQ(Rows().size(), 6u);
    EXPECT_EQ(resets.count(), 0) << "folding inserts and removes rows";

    // The row visit lists every record in the view's order, those of a collapsed group too.
    EXPECT_EQ(Visited(), (std::vector<String>{"salt", "tea", "milk", "bun", "jam"}));
    EXPECT_EQ(Rows().size(), 8u) << "the collapsed group was shown again for the visit";

    // Inside a group the rows keep the sort; a second grouping column nests.
    cName->SetSortOrder(soDescending);
    // Descending names put jam before bun inside food, while the groups themselves stay in rising
    // order: empty, drink, food.
    EXPECT_EQ(Visited(), (std::vector<String>{"salt", "tea", "milk", "jam", "bun"}));
    cName->SetGroupIndex(1);
    EXPECT_EQ(Rows()[0], "G Kind :  (1)");
    EXPECT_EQ(Rows()[1], "G Name : salt (1)");
    cKind->SetGroupIndex(-1);
    cName->SetGroupIndex(-1);
    EXPECT_TRUE(view.DataController().GroupItems().empty());
    EXPECT_EQ(Rows(), (std::vector<std::string>{"tea", "salt", "milk", "jam", "bun"}));
}

TEST_F(GridGrouping, GroupFootersSumEachGroupFormattedLikeItsColumn)
{
    struct Case { const char* label; std::vector<std::tuple<const char*, const char*, int64_t>> rows; std::vector<std::string> shown; };
    const Case cases[] = {
        {"no rows", {}, {}},
        {"money, formatted like the column", {{"a", "x", 1000}, {"b", "x", 2000}, {"c", "y", 9999999900}, {"d", "y", 100}},
         {"G KIND : x (2)", "a", "b", "F 0.30", "G KIND : y (2)", "c", "d", "F 1,000,000.00"}},
    };
    // The kinds set on the view's footer also decide what the group footers sum, although that
    // footer itself is not turned on here.
    view.Footer()->SetKind(cPrice, skSum);
    view.DataController().SetShowGroupFooters(true);
    cKind->SetGroupIndex(0);
    // Emptying the table keeps the grouping, so each case starts from the settings above. In the
    // second case 1000 + 2000 raw units show as 0.30, and 9999999900 + 100 make 10000000000, shown
    // as 1,000,000.00.
    for (const Case& c : cases) {
        table.EmptyTable();
        for (auto [n, k, p] : c.rows) Add(n, k, p);
        EXPECT_EQ(Rows(), c.shown) << c.label;
    }
    view.DataController().SetShowGroupFooters(false);
    EXPECT_EQ(Rows().size(), 6u);
}

TEST_F(GridGrouping, AHeaderDraggedIntoTheBoxGroupsAndAButtonDraggedOutUngroups)
{
    Add("tea", "drink", 1);
    Add("bun", "food", 2);
    TcxGridGroupByBox* box = view.Grouping()->Box();
    ASSERT_TRUE(box->isVisible());
    EXPECT_LT(box->geometry().bottom(), view.horizontalHeader()->geometry().top()) << "the box stands above the header";

    // Empty, the box shows its hint from the resource table, at paint time.
    const QImage builtIn = box->grab().toImage();
    cxSetResourceString(scxGridGroupByBoxCaption, "Перенесите заголовок колонки сюда");
    const QImage russian = box->grab().toImage();
    cxResetResourceStrings();
    EXPECT_NE(builtIn, russian);

    QHeaderView* header = view.horizontalHeader();
    const QPoint from(header->sectionViewportPosition(cKind->Index()) + 10, header->height() / 2);
    // The release is sent to the header's viewport, which took the press, so the middle of the box
    // has to be expressed in that viewport's coordinates. The box lies above the header, so y
    // comes out negative.
    const QPoint into = header->viewport()->mapFrom(&view, box->geometry().center());
    QTest::mousePress(header->viewport(), Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(header->viewport(), from + QPoint(0, -20));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, Qt::NoModifier, into);
    EXPECT_EQ(cKind->GroupIndex(), 0);
    EXPECT_EQ(cKind->SortOrder(), soNone) << "a drop is no click on the header";
    EXPECT_EQ(view.model()->rowCount(), 4);
    const QRect button = box->ButtonRect(0);
    ASSERT_FALSE(button.isEmpty());
    EXPECT_EQ(box->ItemAt(button.center()), cKind->Index());

    // A click on the button turns the order of the groups.
    auto firstGroup = [&] { return view.model()->data(view.model()->index(0, 0)).toString().toStdString(); };
    EXPECT_EQ(firstGroup(), "KIND : drink (1)");
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, button.center());
    EXPECT_EQ(firstGroup(), "KIND : food (1)");
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, button.center());
    EXPECT_EQ(firstGroup(), "KIND : drink (1)");

    QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, button.center());
    // No move is sent this time: the release point, 30 pixels below the box, is enough to ungroup.
    QTest::mouseRelease(box, Qt::LeftButton, Qt::NoModifier, QPoint(button.center().x(), box->height() + 30));
    EXPECT_EQ(cKind->GroupIndex(), -1);
    EXPECT_EQ(view.model()->rowCount(), 2);

    view.SetShowGroupByBox(false);
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(view.horizontalHeader()->geometry().top(), view.frameWidth());
}

TEST_F(GridGrouping, ANewRowStaysLastWhileTypedAndJoinsItsGroupOncePosted)
{
    Add("tea", "drink", 1);
    Add("bun", "food", 2);
    cKind->SetGroupIndex(0);
    view.OptionsData.Appending = true;
    struct Case { const char* kind; std::vector<std::string> rows; };
    // The cases build on each other: the jam posted in food by the first is still there in the
    // second, which adds another jam under a new salt group.
    const Case cases[] = {
        {"food", {"G KIND : drink (1)", "tea", "G KIND : food (2)", "bun", "jam"}},
        {"salt", {"G KIND : drink (1)", "tea", "G KIND : food (2)", "bun", "jam", "G KIND : salt (1)", "jam"}},
    };
    for (const Case& c : cases) {
        view.setCurrentIndex(view.model()->index(1, 0));
        view.AppendRow();
        ASSERT_EQ(table.State(), dsInsert) << c.kind;
        // While it is being typed, the new record stands in the last row, outside the order of the
        // groups, and the controller reports it as pending.
        EXPECT_EQ(view.DataController().GetRowRecordIndex(view.model()->rowCount() - 1), view.DataController().PendingRecordIndex());
        TypeIntoCell(view, view.model()->rowCount() - 1, cName->Index(), "jam", Qt::Key_Tab);
        TypeIntoCell(view, view.model()->rowCount() - 1, cKind->Index(), c.kind, Qt::Key_Tab);
        // Leaving the new row posts it, hence dsBrowse below. Row 1 is tea, and the new record
        // lands below it in both cases, so the focus must still be at row 1 afterwards.
        view.setCurrentIndex(view.model()->index(1, 0));
        Settle();
        EXPECT_EQ(table.State(), dsBrowse) << c.kind;
        EXPECT_EQ(Rows(), c.rows) << c.kind;
        EXPECT_EQ(view.currentIndex().row(), 1) << c.kind;
    }
}


TEST_F(GridGrouping, AnEditedGroupingValueMovesTheRowToItsGroupAndTheFocusGoesWithIt)
{
    // The main window's keyboard options: several rows selectable, Tab and Enter move cell by cell.
    view.OptionsBehavior.FocusCellOnTab = true;
    view.OptionsView.HideGroupedColumns = false;   // the grouping column's cells stay there to be typed into
    view.OptionsBehavior.GoToNextCellOnEnter = true;
    view.OptionsBehavior.FocusCellOnCycle = true;
    view.SetMultiSelect(true);
    // The keys below go to QApplication::focusWidget(), which is null while no widget of the
    // application has the keyboard focus.
    ASSERT_TRUE(ActivateWindow(&view));
    struct Case { const char* label; const char* name; const char* kind; std::vector<std::string> rows; };
    // Each case starts from the rows the one before left. The salt group disappears again when
    // milk goes back to drink, and tea stands before bun in food because it is the earlier record
    // in the table.
    const Case cases[] = {
        {"into another group", "tea", "food", {"G KIND : drink (1)", "milk", "G KIND : food (3)", "tea", "bun", "jam"}},
        {"into a group of its own", "milk", "salt", {"G KIND : food (3)", "tea", "bun", "jam", "G KIND : salt (1)", "milk"}},
        {"out of a group it leaves empty and back", "milk", "drink", {"G KIND : drink (1)", "milk", "G KIND : food (3)", "tea", "bun", "jam"}},
    };
    Add("tea", "drink", 10000);
    Add("bun", "food", 20000);
    Add("milk", "drink", 30000);
    Add("jam", "food", 40000);
    cKind->SetGroupIndex(0);
    ASSERT_EQ(Rows(), (std::vector<std::string>{"G KIND : drink (2)", "tea", "milk", "G KIND : food (2)", "bun", "jam"}));
    int price = 1;
    for (const Case& c : cases) {
        auto& dc = view.DataController();
        // The row is searched by name because each edit changes the row numbers. The kind is
        // tested first, so a value is looked up by record for data rows alone.
        int row = 0;
        while (row < dc.RowCount() && !(dc.Row(row)->kind == rkData && VarToStr(dc.GetValue(dc.Row(row)->record, cName->Index())) == c.name)) ++row;
        ASSERT_LT(row, dc.RowCount()) << c.label;
        ClickCell(view, row, cKind->Index());
        TypeKeys(c.kind);
        PressKey(QApplication::focusWidget(), Qt::Key_Tab);
        Settle();
        EXPECT_EQ(Rows(), c.rows) << c.label;
        // This is a record index, not a row number, so the price check below can use it without
        // searching for the row again.
        const int focused = dc.GetRowRecordIndex(view.currentIndex().row());
        EXPECT_EQ(VarToStr(dc.GetValue(focused, cName->Index())), c.name) << "the focus went with the row: " << c.label;
        EXPECT_EQ(view.currentIndex().column(), cPrice->Index()) << c.label;
        TypeKeys(QString::number(price));
        PressKey(QApplication::focusWidget(), Qt::Key_Return);
        Settle();
        // A typed whole number n is n * 10000 raw units. The price goes 1, 2, 3 through the cases,
        // so a value left from an earlier case would be noticed.
        EXPECT_EQ(dc.GetValue(focused, cPrice->Index()).AsCurrency(), Currency::FromRaw(price * 10000)) << c.label;
        ++price;
    }
    EXPECT_EQ(Visited(), (std::vector<String>{"milk", "tea", "bun", "jam"})) << "the commands walk the rows as regrouped";
}


TEST_F(GridGrouping, TheLastRowScrollsIntoSightUnderTheBoxAndAboveTheFooter)
{
    for (int i = 0; i < 200; ++i) Add(("r" + std::to_string(i)).c_str(), "k", i);
    view.resize(400, 250);
    struct Case { const char* label; bool box; bool footer; };
    const Case cases[] = {{"group-by box", true, false}, {"group-by box and footer", true, true}, {"footer", false, true}, {"neither", false, false}};
    for (const Case& c : cases) {
        view.SetShowGroupByBox(c.box);
        view.SetShowFooter(c.footer);
        view.setCurrentIndex(view.model()->index(0, 0));
        view.scrollToTop();
        Settle();
        // The view was put back to the top, so Ctrl+End must scroll by itself. The scroll bar's
        // maximum is then tried as a second way to the same place, because the two could end at
        // different offsets.
        PressKey(&view, Qt::Key_End, Qt::ControlModifier);
        Settle();
        ASSERT_EQ(view.currentIndex().row(), view.model()->rowCount() - 1) << c.label;
        EXPECT_TRUE(view.viewport()->rect().contains(view.visualRect(view.currentIndex()))) << c.label;
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
        Settle();
        EXPECT_TRUE(view.viewport()->rect().contains(view.visualRect(view.currentIndex())))
            << "scrolled to the end the last row shows whole: " << c.label;
        for (int height : {350}) {
            // Growing the view from 250 to 350 shortens the scroll range, and the last row must
            // not be left cut off by it. The old height is restored below for the next case.
            view.resize(400, height);
            Settle();
            EXPECT_TRUE(view.viewport()->rect().contains(view.visualRect(view.currentIndex())))
                << "resized to " << height << " the last row still shows whole: " << c.label;
        }
        view.resize(400, 250);
    }
}


TEST_F(GridGrouping, AGroupingColumnLeavesTheHeaderWhileItGroupsAndComesBackAfter)
{
    view.OptionsBehavior.FocusCellOnTab = true;
    Add("tea", "drink", 10000);
    Add("bun", "food", 20000);
    ASSERT_TRUE(ActivateWindow(&view));
    TcxGridGroupByBox* box = view.Grouping()->Box();
    QHeaderView* header = view.horizontalHeader();
    struct Case { const char* what; int grouped; std::vector<std::string> rows; int tabFrom; int tabTo; };
    // tabFrom and tabTo are column indexes. With column 1 grouped, Tab from 0 must land on 2; with
    // column 0 grouped, it goes from 1 to 2.
    const Case cases[] = {
        {"a middle column", 1, {"G KIND : drink (1)", "tea", "G KIND : food (1)", "bun"}, 0, 2},
        {"the first column", 0, {"G Name : bun (1)", "bun", "G Name : tea (1)", "tea"}, 1, 2},
    };
    for (const Case& c : cases) {
        TcxGridDBColumn* column = view.Column(c.grouped);
        // The focused cell is in the column about to group: the focus moves to a cell still shown.
        ClickCell(view, 1, c.grouped);
        const QPoint from(header->sectionViewportPosition(c.grouped) + 10, header->height() / 2);
        QTest::mousePress(header->viewport(), Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(header->viewport(), from + QPoint(0, -20));
        QTest::mouseRelease(header->viewport(), Qt::LeftButton, Qt::NoModifier, header->viewport()->mapFrom(&view, box->geometry().center()));
        ASSERT_EQ(column->GroupIndex(), 0) << c.what;
        // Grouping hides the section in the header but leaves Visible() alone, so the two must not
        // be taken for each other.
        EXPECT_TRUE(header->isSectionHidden(c.grouped)) << c.what;
        EXPECT_TRUE(column->Visible()) << "the column's own setting stays: " << c.what;
        EXPECT_EQ(Rows(), c.rows) << "the group rows show the values: " << c.what;
        ASSERT_TRUE(view.currentIndex().isValid()) << c.what;
        EXPECT_NE(view.currentIndex().column(), c.grouped) << c.what;
        // Tab passes the hidden column by.
        view.FocusCell(1, c.tabFrom);
        PressKey(&view, Qt::Key_Tab);
        EXPECT_EQ(view.currentIndex().column(), c.tabTo) << c.what;
        // The group rows still fold by their button.
        const QRect first = view.visualRect(view.model()->index(0, 0));
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(first.left() + 6, first.center().y()));
        EXPECT_EQ(Rows().size(), c.rows.size() - 1) << c.what;

        // Dragged out of the box, the column stands in the header again.
        const QRect button = box->ButtonRect(0);
        QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, button.center());
        QTest::mouseRelease(box, Qt::LeftButton, Qt::NoModifier, QPoint(button.center().x(), box->height() + 30));
        ASSERT_EQ(column->GroupIndex(), -1) << c.what;
        EXPECT_FALSE(header->isSectionHidden(c.grouped)) << c.what;
        // QHeaderView gives a hidden section the size 0, so this checks that the column has a
        // width again.
        EXPECT_GT(header->sectionSize(c.grouped), 0) << c.what;
    }
}

TEST_F(GridGrouping, GroupRowsSpanTheWholeRowAfterTheCustomisationMovedAColumn)
{
    Add("tea", "drink", 1);
    Add("bun", "food", 2);
    cKind->SetGroupIndex(0);
    QHeaderView* header = view.horizontalHeader();
    // Moving a section changes visual positions and leaves logical indexes as they are. Logical
    // column 0, at which group rows are read, is then no longer the leftmost, so its rectangle has
    // to be that of the whole span and not of the name cell.
    header->moveSection(header->visualIndex(cPrice->Index()), 0);   // as the customisation's up button does
    ASSERT_EQ(header->logicalIndex(0), cPrice->Index());
    ASSERT_EQ(Rows(), (std::vector<std::string>{"G KIND : drink (1)", "tea", "G KIND : food (1)", "bun"}));
    const QRect drinks = view.visualRect(view.model()->index(0, 0));
    EXPECT_EQ(drinks.left(), 0) << "the group row starts at the row's left end";
    EXPECT_EQ(drinks.width(), header->length()) << "and spans every column";
    // Its button is where the row shows it: at the left end.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(drinks.left() + 6, drinks.center().y()));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"G KIND : drink (1)", "G KIND : food (1)", "bun"}));
    // What is painted there is the group row, not an empty cell of the moved column.
    const QImage shot = view.viewport()->grab().toImage();
    const QColor base = view.palette().color(QPalette::Base);
    bool inked = false;
    // Looks at up to 40 pixels along the middle of the row for one that differs from the
    // background. On a scaled screen the grabbed image has more pixels than the viewport, so
    // positions are converted: at a ratio of 2, x = 10 is read at 20.
    for (int x = drinks.left(); x < drinks.left() + 40 && !inked; ++x)
        inked = shot.pixelColor(x * shot.width() / view.viewport()->width(), drinks.center().y() * shot.height() / view.viewport()->height()) != base;
    EXPECT_TRUE(inked);
}


TEST_F(GridGrouping, TheFocusedRowStaysInSightWhenTheFooterIsTurnedOn)
{
    for (int i = 0; i < 200; ++i) Add(("r" + std::to_string(i)).c_str(), "k", i);
    view.resize(400, 250);
    view.SetShowGroupByBox(false);
    Settle();
    struct Case { const char* label; bool last; };
    for (const Case c : {Case{"the bottom row in sight", false}, Case{"the last row", true}}) {
        // Turned off at the start of each case, so that triggering the menu action turns it on.
        view.SetShowFooter(false);
        view.setCurrentIndex(view.model()->index(0, 0));
        view.scrollToTop();
        if (c.last) {
            PressKey(&view, Qt::Key_End, Qt::ControlModifier);
        } else {
            // rowAt gives the row under the lowest pixel, which may be cut off; in that case the
            // one above it is the last whole row. That row stands where the footer will take its
            // room.
            int row = view.rowAt(view.viewport()->height() - 1);
            if (!view.viewport()->rect().contains(view.visualRect(view.model()->index(row, 0)))) --row;
            view.setCurrentIndex(view.model()->index(row, 0));
        }
        Settle();
        ASSERT_TRUE(view.viewport()->rect().contains(view.visualRect(view.currentIndex()))) << c.label;
        std::unique_ptr<QMenu> menu = view.CreateHeaderMenu(cName);
        for (QAction* a : menu->actions())
            if (a->text() == cxGetResourceString(cxSGridShowFooter)) a->trigger();
        Settle();
        ASSERT_TRUE(view.ShowFooter()) << c.label;
        EXPECT_TRUE(view.viewport()->rect().contains(view.visualRect(view.currentIndex())))
            << "the footer takes its room from the rows, not from the focused one: " << c.label;
    }
}

}

/*
 * Drives filtering through the grid's own controls and checks which rows remain. Value lists, the
 * filter bar, the custom dialog and the filter builder all end in the one filter held by the
 * view's data controller, and the tests read the outcome back through Visited(), the rows a
 * command would walk. The fixture fixes today's date, so date ranges give the same rows on any
 * day. The builder edits a tree of its own that reaches the view on Apply or OK. The last tests
 * save that tree to a file, read it back, and feed the parser malformed text.
 */
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "platform/db/MemTable.h"
#include "platform/grid/cxFilterControlDialog.h"
#include "platform/grid/cxFilterDialog.h"
#include "platform/grid/cxFilterFile.h"
#include "platform/grid/cxGridDBTableView.h"
#include "platform/grid/cxGridFilterBox.h"
#include "platform/grid/cxGridFooter.h"
#include "platform/grid/cxGridHeader.h"
#include "platform/grid/cxGridStrs.h"
#include "platform/rtl/SaveFile.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/Messages.h"
#include "tests/grid/GridTestSupport.h"
#include "tests/rtl/TempFolder.h"

namespace {

// Goods-like rows: a name, a price (currency) and a day, shown by a view the way the main window does.
class GridFiltering : public ::testing::Test {
protected:
    // The five records are chosen to overlap: apple and Apple differ in case only, pear and Apple
    // share the price 3.00 (raw 30000), pear and fig share the day, and the name, price and day
    // each have one blank. The day 40 before 30 December is 20 November, which falls in last
    // month.
    void SetUp() override
    {
        table.AddField<TStringField>("NAME", 20);
        table.AddField<TCurrencyField>("PRICE");
        table.AddField<TDateTimeField>("DAY");
        table.Open();
        const TDateTime d = EncodeDate(2026, 12, 30);
        table.AppendRecord({"pear", Currency::FromRaw(30000), Variant::FromDateTime(d)});
        table.AppendRecord({"apple", Currency::FromRaw(100000000), Variant::FromDateTime(d - 1)});
        table.AppendRecord({Null, Currency::FromRaw(20000), Null});
        table.AppendRecord({"Apple", Currency::FromRaw(30000), Variant::FromDateTime(d - 40)});
        table.AppendRecord({"fig", Null, Variant::FromDateTime(d)});
        source.SetDataSet(&table);
        cName = view.CreateColumn("cName");
        cName->SetFieldName("NAME");
        cName->SetCaption("Name");
        cPrice = view.CreateColumn("cPrice");
        cPrice->SetFieldName("PRICE");
        cPrice->SetCaption("Price");
        cPrice->SetEditKind(ekCurrency);
        cPrice->SetDisplayFormat(",0.00;-,0.00");
        cDay = view.CreateColumn("cDay");
        cDay->SetFieldName("DAY");
        cDay->SetCaption("Day");
        view.SetDataSource(&source);
        // Pinned to the day the records are built around; with the real date, choices such as "is
        // today" would match other rows.
        view.DataController().Filter().SetToday(d);
        view.resize(500, 300);
        view.show();
    }

    // The names of the rows a command walking the grid visits.
    std::vector<String> Visited() { return VisitedValues(view, cName->Index()); }

    // Separators are left out so that tests can count positions among the real items.
    static QStringList Texts(QMenu& menu)
    {
        QStringList texts;
        for (QAction* a : menu.actions())
            if (!a->isSeparator()) texts << a->text();
        return texts;
    }

    // ADD_FAILURE marks the test as failed without leaving it, hence the null result, which Choose
    // checks before it triggers anything.
    static QAction* Find(QMenu& menu, const QString& text)
    {
        for (QAction* a : menu.actions())
            if (a->text() == text) return a;
        ADD_FAILURE() << "no item " << text.toStdString();
        return nullptr;
    }

    // Callers often pass the menu straight from CreateFilterDropDown; such a temporary lives until
    // the full expression ends, so the menu still exists while its action runs.
    static void Choose(QMenu& menu, const QString& text)
    {
        if (QAction* a = Find(menu, text)) a->trigger();
    }

    // Members are destroyed in reverse order, so the view goes first, then the source, and the
    // table they read from last. Keep this order when adding members.
    TMemTable table;
    TDataSource source;
    TcxGridDBTableView view;
    TcxGridDBColumn* cName = nullptr;
    TcxGridDBColumn* cPrice = nullptr;
    TcxGridDBColumn* cDay = nullptr;
};

TEST_F(GridFiltering, TheValueListOffersTheFixedItemsThenTheDistinctValuesInOrder)
{
    auto menu = view.CreateFilterDropDown(cName);
    // The record without a name adds no entry of its own; "(Blanks)" stands for it.
    EXPECT_EQ(Texts(*menu), (QStringList{"(All)", "(Custom...)", "(Blanks)", "(NonBlanks)", "apple", "Apple", "fig", "pear"}))
        << "ties without regard to case keep the record order";
    EXPECT_TRUE(Find(*menu, "(All)")->isChecked());

    menu = view.CreateFilterDropDown(cPrice);
    // Skipping the four fixed items leaves the prices. 3.00 occurs in two records but is listed
    // once, and sorting by text would have put 10,000.00 first.
    EXPECT_EQ(Texts(*menu).mid(4), (QStringList{"2.00", "3.00", "10,000.00"})) << "by value, as the column shows them";

    menu = view.CreateFilterDropDown(cDay);
    const QStringList days = Texts(*menu);
    // Four fixed items, twelve date ranges, then three distinct days, since two records share a
    // day and one has none. The ranges take places 4 to 15, so the last of them is at 15. ASSERT
    // stops the test before a shorter list is indexed.
    ASSERT_EQ(days.size(), 4 + 12 + 3);
    EXPECT_EQ(days.mid(4, 3), (QStringList{"is yesterday", "is today", "is tomorrow"}));
    EXPECT_EQ(days[15], "is next year");
}

TEST_F(GridFiltering, ChoosingFromTheValueListFiltersTheRowsTheCommandsVisit)
{
    Choose(*view.CreateFilterDropDown(cPrice), "3.00");
    EXPECT_EQ(Visited(), (std::vector<String>{"pear", "Apple"})) << "currency equality is exact";
    EXPECT_TRUE(view.Header()->FilterActiveOf(cPrice->Index()));
    EXPECT_FALSE(view.Header()->FilterActiveOf(cName->Index()));

    Choose(*view.CreateFilterDropDown(cName), "Apple");
    EXPECT_EQ(Visited(), (std::vector<String>{"Apple"})) << "a second column narrows the rows";
    auto again = view.CreateFilterDropDown(cName);
    EXPECT_TRUE(Find(*again, "Apple")->isChecked());

    // Were the new choice added to the old one, only Apple would remain. It replaces the name's
    // condition, while the price condition stays, so pear comes back.
    Choose(*again, "(NonBlanks)");
    EXPECT_EQ(Visited(), (std::vector<String>{"pear", "Apple"})) << "the column's value gives way to the new choice";
    // The name's condition is lifted first, so the blank price is tested alone; it replaces 3.00
    // and leaves fig.
    Choose(*view.CreateFilterDropDown(cName), "(All)");
    Choose(*view.CreateFilterDropDown(cPrice), "(Blanks)");
    EXPECT_EQ(Visited(), (std::vector<String>{"fig"}));
    Choose(*view.CreateFilterDropDown(cPrice), "(All)");
    Choose(*view.CreateFilterDropDown(cDay), "is today");
    EXPECT_EQ(Visited(), (std::vector<String>{"pear", "fig"}));

    // Descending by name puts pear before fig; the other three records must stay out although the
    // rows are built again.
    cName->SetSortOrder(soDescending);
    EXPECT_EQ(Visited(), (std::vector<String>{"pear", "fig"})) << "the sort orders the rows the filter lists";
}

TEST_F(GridFiltering, GroupsHoldOnlyTheRowsTheFilterPasses)
{
    cPrice->SetGroupIndex(0);
    Choose(*view.CreateFilterDropDown(cName), "(NonBlanks)");
    auto& dc = view.DataController();
    std::vector<int> counts;
    // Group rows and record rows share one numbering, so the kind is checked before the count is
    // taken.
    for (int row = 0; row < dc.RowCount(); ++row)
        if (dc.Row(row)->kind == rkGroup) counts.push_back(dc.Row(row)->count);
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 1})) << "no price, 3.00, 10,000.00; the 2.00 group held only the blank name";
    // Visiting follows the groups: the blank price first, then 3.00 with pear and Apple in record
    // order, then 10,000.00.
    EXPECT_EQ(Visited(), (std::vector<String>{"fig", "pear", "Apple", "apple"}));
}

TEST_F(GridFiltering, TheFilterBarShowsTheFilterAndClearsIt)
{
    // The box exists before there is a filter and is merely hidden, so this pointer serves for the
    // whole test.
    TcxGridFilterBox* box = view.FilterBox();
    EXPECT_FALSE(box->isVisible());
    Choose(*view.CreateFilterDropDown(cPrice), "10,000.00");
    Choose(*view.CreateFilterDropDown(cName), "(NonBlanks)");
    EXPECT_TRUE(box->isVisible());
    // Conditions are listed in the order they were chosen, price before name, and the operand is
    // written in the column's display format.
    EXPECT_EQ(box->uiText->text(), "Price equals 10,000.00 and Name is not blank");
    EXPECT_EQ(box->uiCustomize->text(), "Customize...");
    // QRect::bottom() is the last pixel inside, so a widget directly below starts at bottom() + 1.
    // The two checks allow that place or one pixel higher.
    EXPECT_LE(box->geometry().top(), view.viewport()->geometry().bottom() + 1) << "under the rows, inside the view";
    EXPECT_GE(box->geometry().top(), view.viewport()->geometry().bottom());

    box->uiClear->click();
    EXPECT_TRUE(view.DataController().Filter().IsEmpty());
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(Visited().size(), 5u);
}

TEST_F(GridFiltering, TheFilterBarLiesUnderTheFooterAndBothUnderTheRows)
{
    view.SetShowFooter(true);
    Choose(*view.CreateFilterDropDown(cName), "(NonBlanks)");
    // Layout work may still be waiting in the event queue; it has to run before the geometry is
    // read.
    QApplication::processEvents();
    const QRect rows = view.viewport()->geometry();
    const QRect footer = view.Footer()->geometry();
    const QRect bar = view.FilterBox()->geometry();
    EXPECT_EQ(footer.top(), rows.bottom() + 1);
    EXPECT_EQ(bar.top(), footer.bottom() + 1);
    EXPECT_LE(bar.bottom(), view.height());
    EXPECT_GT(bar.height(), 0);

    view.FilterBox()->uiClear->click();
    QApplication::processEvents();
    EXPECT_EQ(view.Footer()->geometry().top(), view.viewport()->geometry().bottom() + 1);
    // Both sides are the lower edge of everything stacked in the view. With the bar gone, rows and
    // footer together must reach as far as rows, footer and bar did before.
    EXPECT_EQ(view.viewport()->geometry().bottom() + 1 + view.Footer()->height(), rows.bottom() + 1 + footer.height() + bar.height())
        << "the bar's room goes back to the rows";
}

TEST_F(GridFiltering, TheFilterFollowsChangesOfTheData)
{
    Choose(*view.CreateFilterDropDown(cName), "(NonBlanks)");
    Choose(*view.CreateFilterDropDown(cPrice), "3.00");
    ASSERT_EQ(Visited(), (std::vector<String>{"pear", "Apple"}));

    // Row 0 is pear. Its price becomes 4.00, which no longer equals the 3.00 asked for, so the row
    // drops out once Return posts the edit.
    TypeIntoCell(view, 0, cPrice->Index(), "4", Qt::Key_Return);
    EXPECT_EQ(Visited(), (std::vector<String>{"Apple"})) << "an edited row the filter no longer passes leaves";
    EXPECT_EQ(view.model()->rowCount(), 1);

    view.AppendRow();
    // The fresh record has neither name nor price and would fail both conditions; it is judged
    // when it is posted, not while it is being filled in.
    EXPECT_EQ(view.model()->rowCount(), 2) << "a new row shows while it is entered";
    table.FieldByName("NAME")->SetAsString("kiwi");
    table.FieldByName("PRICE")->SetAsCurrency(Currency::FromRaw(30000));
    table.Post();
    EXPECT_EQ(Visited(), (std::vector<String>{"Apple", "kiwi"}));

    // This record bypasses the view. Its name passes, but 5.00 is not 3.00, so the list stays as
    // it was.
    table.AppendRecord({"plum", Currency::FromRaw(50000), Null});
    EXPECT_EQ(Visited(), (std::vector<String>{"Apple", "kiwi"})) << "a posted row is listed only when it passes";
}

TEST_F(GridFiltering, TabOutOfAnEditedRowTheFilterDropsGoesOnInTheRowThatTookItsPlace)
{
    // The main window's keyboard options: several rows selectable, Tab and Enter move cell by cell.
    view.OptionsBehavior.FocusCellOnTab = true;
    view.OptionsBehavior.GoToNextCellOnEnter = true;
    view.OptionsBehavior.FocusCellOnCycle = true;
    view.SetMultiSelect(true);
    // The keys below are sent to the application's focus widget, and there is none unless the
    // window is active.
    ASSERT_TRUE(ActivateWindow(&view));
    Choose(*view.CreateFilterDropDown(cName), "(NonBlanks)");
    ASSERT_EQ(Visited(), (std::vector<String>{"pear", "apple", "Apple", "fig"}));

    // row is the row edited, left the names that remain, focusRow and focusName the place and
    // record the focus must end on.
    struct Case { int row; std::vector<String> left; int focusRow; const char* focusName; };
    const Case cases[] = {
        {1, {"pear", "Apple", "fig"}, 1, "Apple"},   // the next row moves up into the place
        {2, {"pear", "Apple"}, 1, "Apple"},          // the last row: the one above it
    };
    // The cases build on each other. The first blanks apple and leaves pear, Apple, fig; the
    // second then edits row 2 of that list, fig, and no row follows to take its place, so the
    // focus goes up to row 1.
    for (const Case& c : cases) {
        ClickCell(view, c.row, cName->Index());
        // Typing a letter starts the edit in place of the old name, and Backspace removes it
        // again, so an empty name is what Tab posts.
        TypeKeys("z");
        PressKey(QApplication::focusWidget(), Qt::Key_Backspace);
        PressKey(QApplication::focusWidget(), Qt::Key_Tab);
        Settle();
        // ASSERT, because the checks after it address rows by number and would read other records
        // if the list were wrong.
        ASSERT_EQ(Visited(), c.left) << "the blanked name leaves the rows";
        EXPECT_EQ(view.currentIndex().row(), c.focusRow) << c.row;
        EXPECT_EQ(view.currentIndex().column(), cPrice->Index()) << "Tab went one cell on, in the row now in that place";
        TypeKeys("7");
        PressKey(QApplication::focusWidget(), Qt::Key_Return);
        Settle();
        auto& dc = view.DataController();
        EXPECT_EQ(VarToStr(dc.GetValue(dc.GetRowRecordIndex(c.focusRow), cName->Index())), c.focusName) << c.row;
        EXPECT_EQ(dc.GetValue(dc.GetRowRecordIndex(c.focusRow), cPrice->Index()).AsCurrency(), Currency::FromRaw(70000))
            << "the typed price went to the focused row " << c.row;
        // Row 0 is pear at 3.00 in both cases. A price typed after the focus had slipped up one
        // row too far would show here.
        EXPECT_EQ(dc.GetValue(dc.GetRowRecordIndex(0), cPrice->Index()).AsCurrency(), Currency::FromRaw(30000))
            << "the row above kept its price " << c.row;
    }
}

TEST_F(GridFiltering, TheCustomFilterDialogJoinsTwoConditions)
{
    {
        TcxFilterDialog dialog(&view, cName);
        EXPECT_EQ(dialog.windowTitle(), "Custom Filter");
        EXPECT_EQ(dialog.uiColumn->text(), "Name");
        // Joined by "or", the two conditions take apple and Apple, as the prefix ignores case, and
        // fig, whose middle letter fills the underscore.
        dialog.SetOperator(0, foBeginsWith);
        dialog.uiValue1->setText("ap");
        dialog.uiOr->setChecked(true);
        dialog.SetOperator(1, foLike);
        dialog.uiValue2->setText("f_g");
        dialog.uiOk->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_EQ(Visited(), (std::vector<String>{"apple", "Apple", "fig"}));
    {
        // A second dialog on the same column has to read its operators, operands and "or" back
        // from the view's filter.
        TcxFilterDialog dialog(&view, cName);   // shows what it set
        EXPECT_EQ(dialog.uiOperator1->currentData().toInt(), int(foBeginsWith));
        EXPECT_EQ(dialog.uiValue2->text(), "f_g");
        EXPECT_TRUE(dialog.uiOr->isChecked());
    }
    {
        ScopedMessageRecorder messages;
        TcxFilterDialog dialog(&view, cPrice);
        dialog.SetOperator(0, foBetween);
        // A semicolon separates the operands. "abc" is no price, so Apply refuses, shows the
        // message and returns false; the recorder keeps the message for the check.
        dialog.uiValue1->setText("1; abc");
        EXPECT_FALSE(dialog.Apply());
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Invalid value"});
        dialog.uiValue1->setText("2");
        EXPECT_FALSE(dialog.Apply()) << "between takes two operands";
        dialog.uiValue1->setText("2;3");
        EXPECT_TRUE(dialog.Apply());
    }
    // The price range alone would give pear, the nameless record and Apple. Of these only Apple
    // also meets the conditions set on the name.
    EXPECT_EQ(Visited(), (std::vector<String>{"Apple"})) << "2.00 to 3.00, and still the name's conditions";
    {
        TcxFilterDialog dialog(&view, cDay);
        dialog.SetOperator(1, foIsNull);
        EXPECT_FALSE(dialog.uiValue2->isEnabled()) << "a blank test takes no operand";
        dialog.uiOk->click();
    }
    // The single record without a day is the one without a name, and the name's conditions already
    // keep that out.
    EXPECT_EQ(Visited(), std::vector<String>{}) << "Apple has a day";
}

TEST_F(GridFiltering, TheCustomItemOfTheValueListOpensTheDialog)
{
    QString title;
    // The handler has to be in place before the choice: a modal dialog holds up the call that
    // opened it until it is closed, and closing it is what the handler does.
    OnNextModal([&](QWidget* shown) {
        title = shown->windowTitle();
        shown->close();
    });
    Choose(*view.CreateFilterDropDown(cName), "(Custom...)");
    EXPECT_EQ(title, "Custom Filter");
}

TEST_F(GridFiltering, TheFilterBuilderBuildsGroupsAndAppliesThem)
{
    TcxFilterControlDialog dialog(&view);
    dialog.uiAddCondition->click();
    // The reference is to the builder's working tree, so the controls can be checked against it
    // before anything is applied.
    TcxFilterCriteriaItemList& root = dialog.Edited().Root();
    ASSERT_EQ(root.Count(), 1);
    auto* first = static_cast<TcxFilterCriteriaCondition*>(root.Items(0));
    // The entry is found by the operator stored with it, not by its position, so the order of the
    // list does not matter.
    dialog.OperatorBox(first)->setCurrentIndex(dialog.OperatorBox(first)->findData(int(foContains)));
    dialog.ValueEdit(first)->setText("PP");
    // The root is selected so that the new group becomes its second member.
    dialog.uiTree->setCurrentItem(dialog.TreeItemOf(&root));
    dialog.uiAddGroup->click();
    ASSERT_EQ(root.Count(), 2);
    auto* group = static_cast<TcxFilterCriteriaItemList*>(root.Items(1));
    dialog.BoolOperatorBox(group)->setCurrentIndex(dialog.BoolOperatorBox(group)->findData(int(fboNotOr)));
    // A group added by the button already holds a condition, which is the one set up here.
    auto* inGroup = static_cast<TcxFilterCriteriaCondition*>(group->Items(0));
    dialog.ColumnBox(inGroup)->setCurrentIndex(dialog.ColumnBox(inGroup)->findData(cPrice->Index()));
    dialog.OperatorBox(inGroup)->setCurrentIndex(dialog.OperatorBox(inGroup)->findData(int(foGreater)));
    dialog.ValueEdit(inGroup)->setText("100");
    dialog.uiApply->click();
    // "PP" matches apple and Apple regardless of case; the negated group then drops apple at
    // 10,000.00 and keeps Apple at 3.00.
    EXPECT_EQ(Visited(), (std::vector<String>{"Apple"})) << "contains pp and not (price > 100)";
    EXPECT_EQ(view.FilterBox()->uiText->text(), "Name contains 'PP' and not (Price is greater than 100.00)");

    // Removing the row takes the group and its condition out of the tree, so group and inGroup
    // must not be used after this.
    dialog.uiTree->setCurrentItem(dialog.TreeItemOf(group));
    dialog.uiRemoveRow->click();
    EXPECT_EQ(root.Count(), 1);
    {
        ScopedMessageRecorder messages;
        dialog.ValueEdit(first)->setText("x");
        // The operand x was fine for a name but is no price, so OK has to refuse; the view goes on
        // with the filter applied earlier, group included.
        dialog.ColumnBox(first)->setCurrentIndex(dialog.ColumnBox(first)->findData(cPrice->Index()));
        dialog.OperatorBox(first)->setCurrentIndex(dialog.OperatorBox(first)->findData(int(foEqual)));
        dialog.uiOk->click();
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Invalid value"});
        EXPECT_EQ(Visited(), (std::vector<String>{"Apple"})) << "nothing applied";
    }
    dialog.uiClearAll->click();
    dialog.uiOk->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(view.DataController().Filter().IsEmpty());
}

TEST_F(GridFiltering, AFilterSavedAndOpenedAgainGivesTheSameRows)
{
    TempFolder folder;
    const String file = folder.path() + "/prices.flt";
    {
        TcxFilterControlDialog dialog(&view);
        TcxFilterCriteriaItemList& root = dialog.Edited().Root();
        root.BoolOperator = fboOr;
        root.AddItem(cPrice->Index(), foBetween, {Currency::FromRaw(20000), Currency::FromRaw(30000)});
        // The second name matches no record. It is there for its quote, semicolon and blanks,
        // which the file has to carry unchanged.
        root.AddItem(cName->Index(), foInList, {"fig", "it's a name; with blanks"});
        root.AddItem(cDay->Index(), foLastMonth);
        std::vector<String> offered;
        // The hook takes the place of the file dialog: it notes what would be offered, fills in a
        // path, and returns true as if the user had accepted.
        TOpenDialog::ScopedExecuteHook hook([&](TOpenDialog& d) {
            offered = {d.Title, d.FileName, d.Filter, d.DefaultExt};
            d.FileName = file;
            return true;
        });
        dialog.uiSave->click();
        EXPECT_EQ(offered, (std::vector<String>{"Save the active filter to file", "untitled.flt", "Filters (*.flt)|*.flt", "flt"}));
        dialog.uiApply->click();
    }
    const std::vector<String> rows = Visited();
    // The price range brings pear, the nameless record and Apple, the list brings fig, and Apple
    // also falls in last month. apple meets none of the three.
    EXPECT_EQ(rows, (std::vector<String>{"pear", "", "Apple", "fig"}));
    // The view's filter is emptied so that the rows at the end can come only from the file.
    view.DataController().Filter().Clear();
    {
        TcxFilterControlDialog dialog(&view);
        String title;
        TOpenDialog::ScopedExecuteHook hook([&](TOpenDialog& d) {
            title = d.Title;
            d.FileName = file;
            return true;
        });
        dialog.uiOpen->click();
        EXPECT_EQ(title, "Open an existing filter");
        EXPECT_TRUE(view.DataController().Filter().IsEmpty()) << "opening fills the builder only";
        dialog.uiOk->click();
    }
    EXPECT_EQ(Visited(), rows);
}

TEST_F(GridFiltering, AFileThatDoesNotParseShowsTheMessageAndChangesNothing)
{
    TempFolder folder;
    const String file = folder.path() + "/bad.flt";
    Choose(*view.CreateFilterDropDown(cName), "fig");
    TcxFilterControlDialog dialog(&view);
    ScopedMessageRecorder messages;
    // The first text is empty. The second is well formed up to its value, which claims 99
    // characters where only a few follow.
    for (const char* text : {"", "kestrel-filter 1\ngroup and 1\ncondition 4:NAME equal 1\nvalue text 99:fig\n"}) {
        SaveFileBytes(file, text);
        EXPECT_FALSE(dialog.OpenFile(file));
    }
    EXPECT_FALSE(dialog.OpenFile(folder.path() + "/missing.flt"));
    // Two bad texts and one missing file give the same message, once each.
    EXPECT_EQ(messages.Texts(), std::vector<std::string>(3, "Can't build filter from source"));
    EXPECT_EQ(dialog.Edited().Root().Count(), 1) << "the builder keeps its tree";
    // The kept tree still holds the fig condition the dialog started with, so OK applies that
    // again.
    dialog.uiOk->click();
    EXPECT_EQ(Visited(), (std::vector<String>{"fig"}));
}

TEST(GridFilterFile, EveryLengthCountAndValueIsChecked)
{
    // Maps a field name in the file to an item; -1 says that no column shows the field, and the
    // whole text is then refused.
    auto item = [](const String& field) { return field == "NAME" ? 0 : field == "PRICE" ? 1 : -1; };
    const String head = "kestrel-filter 1\n";
    struct Case { const char* what; String text; bool parses; };
    // Texts carry their length in front, so in 7:a b:c d the blanks and the second colon belong to
    // the value. Counts must match the members that follow, and lengths must stay inside the text.
    // The twenty nines do not fit in 64 bits, and the last case nests forty groups around an empty
    // one to pass the depth limit.
    const Case cases[] = {
        {"an empty filter", head + "group and 0\n", true},
        {"crlf lines and trailing breaks", "kestrel-filter 1\r\ngroup or 1\r\ncondition 4:NAME isnull 0\r\n\r\n", true},
        {"a text with blanks and a colon", head + "group and 1\ncondition 4:NAME equal 1\nvalue text 7:a b:c d\n", true},
        {"nested groups", head + "group and 1\ngroup notor 1\ncondition 5:PRICE less 1\nvalue currency 5:10000\n", true},
        {"wrong magic", "kestrel-filter 2\ngroup and 0\n", false},
        {"no root group", head, false},
        {"a count beyond the members", head + "group and 2\ncondition 4:NAME isnull 0\n", false},
        {"a huge count", head + "group and 99999999999999999999\n", false},
        {"a length beyond the file", head + "group and 1\ncondition 400:NAME isnull 0\n", false},
        {"a length that is no number", head + "group and 1\ncondition x:NAME isnull 0\n", false},
        {"a field no column shows", head + "group and 1\ncondition 3:QTY isnull 0\n", false},
        {"an unknown operator", head + "group and 1\ncondition 4:NAME same 0\n", false},
        {"operands that do not fit", head + "group and 1\ncondition 4:NAME between 1\nvalue text 1:a\n", false},
        {"a number that is none", head + "group and 1\ncondition 5:PRICE equal 1\nvalue int 2:1x\n", false},
        {"an infinite float", head + "group and 1\ncondition 5:PRICE equal 1\nvalue float 3:inf\n", false},
        {"an unknown type", head + "group and 1\ncondition 5:PRICE equal 1\nvalue money 1:1\n", false},
        {"something after the root", head + "group and 0\ngroup and 0\n", false},
        {"groups too deep", head + [] { String s; for (int i = 0; i < 40; ++i) s += "group and 1\n"; return s + "group and 0\n"; }(), false},
    };
    for (const Case& c : cases) {
        TcxDataFilterCriteria target;
        // A condition put in beforehand makes a half-finished parse visible: after a refusal it
        // must still be the only member.
        target.Root().AddItem(0, foIsNotNull);
        EXPECT_EQ(cxFilterFromText(c.text, item, target), c.parses) << c.what;
        if (!c.parses) {
            EXPECT_EQ(target.Root().Count(), 1) << c.what << ": left untouched";
        }
    }

    TcxDataFilterCriteria f;
    f.Root().BoolOperator = fboNotAnd;
    // The line break lies inside the value, so a reader that split the text into lines before
    // using the length would lose half of it.
    f.Root().AddItem(0, foEqual, {"line\nbreak"});
    f.Root().AddItemList(fboOr)->AddItem(1, foNotBetween, {Currency::FromRaw(-5), 2.5});
    // One list mixes blank, boolean, date with time and a number beyond 32 bits, so each value has
    // to be stored with its own type.
    f.Root().AddItem(1, foInList, {Null, true, Variant::FromDateTime(46000.25), int64_t(1) << 40});
    auto name = [](int i) { return String(i == 0 ? "NAME" : "PRICE"); };
    const String text = cxFilterToText(f, name);
    TcxDataFilterCriteria back;
    ASSERT_TRUE(cxFilterFromText(text, item, back));
    // The trees are compared through their text: writing what was read must give the same text
    // again.
    EXPECT_EQ(cxFilterToText(back, name), text);
    auto* list = static_cast<TcxFilterCriteriaCondition*>(back.Root().Items(2));
    // The types are checked directly as well: the date must not come back as a plain number, nor 2
    // to the 40th be cut to 32 bits.
    EXPECT_EQ(list->Values[2].VarType(), varDate);
    EXPECT_EQ(list->Values[3].AsInt64(), int64_t(1) << 40);
}

}

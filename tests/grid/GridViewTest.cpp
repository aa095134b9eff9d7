/*
 * Drives a grid view bound to an in-memory table through keys, clicks, menus and direct calls,
 * then checks that table, item model, focus and highlight agree. Most tests share a fixture that
 * binds three columns to an open, empty table, so a test begins by adding its own rows. Input
 * enters through the view or its open editor, and results are read back from the data set, the
 * model or the data controller. Step tables run in order on one view, so a step often starts from
 * the state the one before it left. Resource texts and format settings are global, and the tests
 * that change them put them back.
 */
#include <QBrush>
#include <QHeaderView>
#include <QDialog>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/db/MemTable.h"
#include "platform/grid/cxGridDBTableView.h"
#include "platform/grid/cxGridDataModel.h"
#include "platform/grid/cxGridStrs.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/ui/Messages.h"
#include "tests/grid/GridTestSupport.h"

namespace {

// A table of three fields shown by a view with a hidden column between the two visible ones.
class GridView : public ::testing::Test {
protected:
    // The creation order gives the columns the indexes 0, 1 and 2, and several tests use 0 for
    // NAME and 2 for QTY as literals. A new column has to go after these three or those tests read
    // the wrong cell.
    void SetUp() override
    {
        name = table.AddField<TStringField>("NAME", 10);
        hidden = table.AddField<TIntegerField>("HIDDEN");
        qty = table.AddField<TIntegerField>("QTY");
        // StrToIntDef turns text it can't parse into -1, so one check refuses both "x" and
        // negative numbers, while "7" is stored. The exception leaves the field's value as it was.
        qty->OnSetText = [](TField* f, const String& text) {
            int v = StrToIntDef(text, -1);
            if (v < 0) throw Exception("bad quantity");
            f->SetAsInteger(v);
        };
        table.Open();
        source.SetDataSet(&table);

        cName = view.CreateColumn("cName");
        cName->SetFieldName("NAME");
        cName->SetCaption("Name");
        cHidden = view.CreateColumn("cHidden");
        cHidden->SetFieldName("hidden");   // bound without regard to case
        cHidden->SetVisible(false);
        // Keeps this column out of the customisation dialog and the field chooser. Both lists then
        // hold two entries, NAME at 0 and QTY at 1, and the tests pick entries by those positions.
        cHidden->SetVisibleForCustomization(false);
        cQty = view.CreateColumn("cQty");
        cQty->SetFieldName("QTY");
        view.OptionsBehavior.FocusCellOnTab = true;
        view.OptionsBehavior.GoToNextCellOnEnter = true;
        view.OptionsBehavior.FocusCellOnCycle = true;
        view.OptionsBehavior.FocusFirstCellOnNewRecord = true;
        view.OptionsData.Appending = true;
        // This switch governs Ctrl+Del in the view. A direct call of the controller's
        // DeleteSelection removes rows even while it is off, and several tests rely on that.
        view.OptionsData.Deleting = false;
        // Without multiple selection the tests that highlight several rows, or extend the
        // highlight with Shift or Ctrl, could not hold more than one row.
        view.SetMultiSelect(true);
        view.SetDataSource(&source);
        view.resize(400, 300);
        view.show();
    }

    // Rows go straight into the table, past the view and its editors. A null name pointer is
    // stored as Null, not as empty text, and the hidden field gets 0.
    void AddRows(std::initializer_list<std::pair<const char*, int>> rows)
    {
        for (auto [n, q] : rows) table.AppendRecord({n ? Variant(n) : Null, 0, q});
    }

    // The row is first mapped to a record index, because the two differ once the view is sorted:
    // with records "a", "b" in descending order, row 0 is record 1.
    String NameOfRow(int row)
    {
        const auto& dc = view.DataController();
        return VarToStr(dc.GetValue(dc.GetRowRecordIndex(row), cName->Index()));
    }

    // Members are destroyed in reverse order, so the view goes first, then the source, then the
    // table. Keep the table and the source declared above the view, which is bound to them.
    TMemTable table;
    TStringField* name = nullptr;
    TIntegerField* hidden = nullptr;
    TIntegerField* qty = nullptr;
    TDataSource source;
    TcxGridDBTableView view;
    TcxGridDBColumn* cName = nullptr;
    TcxGridDBColumn* cHidden = nullptr;
    TcxGridDBColumn* cQty = nullptr;
};

// A hidden column still counts in the model, which is why there are three columns and QTY is read
// at column 2. Looking up a column by field name ignores case, and an unknown field gives null.
TEST_F(GridView, ShowsTheRowsOfTheDataSetWithHiddenColumnsHidden)
{
    AddRows({{"tea", 2}, {"milk", 5}});
    ASSERT_EQ(view.model()->rowCount(), 2);
    EXPECT_EQ(view.model()->columnCount(), 3);
    EXPECT_TRUE(view.isColumnHidden(cHidden->Index()));
    EXPECT_FALSE(view.isColumnHidden(cQty->Index()));
    EXPECT_EQ(view.model()->data(view.model()->index(1, 0)).toString(), "milk");
    EXPECT_EQ(view.model()->data(view.model()->index(1, 2)).toString(), "5");
    EXPECT_EQ(view.model()->headerData(0, Qt::Horizontal).toString(), "Name");
    EXPECT_EQ(view.model()->headerData(2, Qt::Horizontal).toString(), "QTY");   // no caption: the field name
    EXPECT_EQ(view.GetColumnByFieldName("qty"), cQty);
    EXPECT_EQ(view.GetColumnByFieldName("PRICE"), nullptr);
}

TEST_F(GridView, TypedTextGoesThroughTheFieldAndARefusalKeepsTheOldValue)
{
    AddRows({{"tea", 2}});
    // Collects the messages that would otherwise be shown to the user. The handler's exception
    // does not reach the test here: the view catches it while closing the editor and reports it as
    // a message.
    ScopedMessageRecorder recorder;

    TypeIntoCell(view, 0, cQty->Index(), "x", Qt::Key_Return);
    EXPECT_EQ(recorder.Texts(), std::vector<std::string>{"bad quantity"});
    EXPECT_EQ(recorder.sink().messages.at(0).kind, RecordedMessage::Exception);
    table.First();
    EXPECT_EQ(qty->AsInteger(), 2);
    EXPECT_EQ(table.State(), dsBrowse);
    EXPECT_EQ(view.model()->data(view.model()->index(0, cQty->Index())).toString(), "2");
    EXPECT_EQ(view.currentIndex(), view.model()->index(0, cQty->Index())) << "a refused value keeps the focus in its cell";

    TypeIntoCell(view, 0, cQty->Index(), "7", Qt::Key_Return);
    // Enter left the last cell of the last row: a new row in progress, entered at its first cell.
    EXPECT_EQ(table.State(), dsInsert);
    // The row in progress is counted by the view's model but not by the table, so one stored
    // record shows as two rows.
    EXPECT_EQ(table.RecordCount(), 1);
    EXPECT_EQ(view.model()->rowCount(), 2);
    EXPECT_EQ(view.currentIndex(), view.model()->index(1, cName->Index()));
    EXPECT_EQ(recorder.Texts().size(), 1u);
    table.First();   // the untouched new row is dropped
    EXPECT_EQ(view.model()->rowCount(), 1);
    EXPECT_EQ(qty->AsInteger(), 7);
    EXPECT_EQ(view.model()->data(view.model()->index(0, cQty->Index())).toString(), "7");

    // A text field without a handler stores what is typed, cut to its size.
    TypeIntoCell(view, 0, cName->Index(), "a very long name", Qt::Key_Tab);
    // The field holds ten characters, so the sixteen typed are cut after "a very lon", spaces
    // included.
    table.First();
    EXPECT_EQ(name->AsString(), "a very lon");
}

TEST_F(GridView, TabAndEnterMoveCellByCellWrapAndAppendAtTheEnd)
{
    AddRows({{"a", 1}, {"b", 2}});
    const int n = cName->Index(), q = cQty->Index();
    // The records column stays at 2 in every step, the last included, because starting a new row
    // adds nothing to the table until it is posted.
    struct Step { int key; Qt::KeyboardModifiers mods; int row; int column; int records; };
    const Step steps[] = {
        {Qt::Key_Tab, Qt::NoModifier, 0, q, 2},        // skips the hidden column
        {Qt::Key_Tab, Qt::NoModifier, 1, n, 2},        // wraps to the next row
        {Qt::Key_Backtab, Qt::ShiftModifier, 0, q, 2}, // and back
        {Qt::Key_Return, Qt::NoModifier, 1, n, 2},     // Enter moves like Tab
        {Qt::Key_Enter, Qt::NoModifier, 1, q, 2},
        {Qt::Key_Tab, Qt::NoModifier, 2, n, 2},        // the last cell of the last row: a new row, not yet posted
    };
    // The steps form one walk from this cell, each starting where the last one ended: (0,NAME),
    // (0,QTY), (1,NAME), back to (0,QTY), (1,NAME), (1,QTY) and then the new row at (2,NAME).
    // Inserting a step changes what the following ones expect.
    view.setCurrentIndex(view.model()->index(0, n));
    for (const Step& s : steps) {
        PressKey(&view, s.key, s.mods);
        EXPECT_EQ(view.currentIndex().row(), s.row) << "key " << s.key;
        EXPECT_EQ(view.currentIndex().column(), s.column) << "key " << s.key;
        EXPECT_EQ(table.RecordCount(), s.records) << "key " << s.key;
    }
    // The new row is the data set's record being appended, listed last.
    EXPECT_EQ(table.State(), dsInsert);
    EXPECT_EQ(view.model()->rowCount(), 3);
    // The pending index names the record being appended. It is -1 when there is none, as the end
    // of this test checks.
    EXPECT_EQ(view.DataController().GetRowRecordIndex(2), view.DataController().PendingRecordIndex());
    EXPECT_TRUE(name->IsNull());
    // Left untouched it disappears on the next move.
    PressKey(&view, Qt::Key_Up);
    EXPECT_EQ(table.State(), dsBrowse);
    EXPECT_EQ(table.RecordCount(), 2);
    EXPECT_EQ(view.model()->rowCount(), 2);
    EXPECT_EQ(view.currentIndex(), view.model()->index(1, n));
    EXPECT_EQ(view.DataController().PendingRecordIndex(), -1);
}

TEST_F(GridView, TabAndEnterFollowTheColumnOrderTheCustomisationGave)
{
    AddRows({{"a", 1}, {"b", 2}});
    const int n = cName->Index(), q = cQty->Index();
    // QTY moved in front of NAME, as the customisation dialog's up button does it.
    std::unique_ptr<QMenu> menu = view.CreateHeaderMenu(cName);
    // The item is found by its resource text, so the test does not depend on its place in the
    // menu.
    for (QAction* a : menu->actions())
        if (a->text() == cxGetResourceString(scxGridFilterCustomizeButtonCaption)) a->trigger();
    auto* dialog = view.findChild<QDialog*>("ColumnCustomization");
    ASSERT_NE(dialog, nullptr);
    // Entry 1 is QTY, as the hidden column is not listed. Up swaps it with NAME, and the header
    // follows at once, before the dialog closes.
    dialog->findChild<QListWidget*>()->setCurrentRow(1);
    dialog->findChild<QPushButton*>("Up")->click();
    dialog->close();
    // The move changes the visual position alone. The logical indexes n and q stay as they were,
    // so the steps below still address cells by them.
    ASSERT_LT(view.horizontalHeader()->visualIndex(q), view.horizontalHeader()->visualIndex(n));

    struct Step { int key; Qt::KeyboardModifiers mods; int row; int column; };
    const Step steps[] = {
        {Qt::Key_Tab, Qt::NoModifier, 0, n},            // left to right as shown
        {Qt::Key_Tab, Qt::NoModifier, 1, q},            // wraps to the first shown cell of the next row
        {Qt::Key_Backtab, Qt::ShiftModifier, 0, n},     // and back to the last shown one
        {Qt::Key_Return, Qt::NoModifier, 1, q},
        {Qt::Key_Tab, Qt::NoModifier, 1, n},
        {Qt::Key_Tab, Qt::NoModifier, 2, q},            // a new row starts at its first shown cell
    };
    // QTY is now the first cell shown in a row and NAME the last, so each wrap in the walk goes
    // from NAME to QTY of the next row.
    view.setCurrentIndex(view.model()->index(0, q));
    for (const Step& s : steps) {
        PressKey(&view, s.key, s.mods);
        EXPECT_EQ(view.currentIndex().row(), s.row) << "key " << s.key;
        EXPECT_EQ(view.currentIndex().column(), s.column) << "key " << s.key << " on row " << s.row;
    }
    EXPECT_EQ(table.State(), dsInsert);
}

// Each case appends a row, may type into it, leaves it in one of five ways and then runs the
// common checks. With two stored records the new row is row 2, and the case ends with three
// records if the row was posted and stays, or two if it was dropped or deleted.
TEST_F(GridView, ANewRowIsPostedWhenLeftTypedIntoAndDroppedWhenLeftUntouched)
{
    enum Leave { MoveUp, Escape, ReadRows, DeleteIt, Sort };
    struct Case { const char* label; const char* typed; Leave leave; int records; };
    const Case cases[] = {
        {"untouched, focus moves", nullptr, MoveUp, 2},
        {"typed, focus moves", "new", MoveUp, 3},
        {"untouched, Escape", nullptr, Escape, 2},
        {"untouched, rows read", nullptr, ReadRows, 2},
        {"typed, rows read", "new", ReadRows, 3},
        {"typed, deleted", "new", DeleteIt, 2},
        {"typed, sorted", "new", Sort, 2},
    };
    for (const Case& c : cases) {
        // An earlier case may have left the column sorted or a third record behind, so both are
        // reset first. The label in each message tells which case failed.
        cName->SetSortOrder(soNone);
        table.EmptyTable();
        AddRows({{"b", 1}, {"a", 2}});
        view.setCurrentIndex(view.model()->index(0, cQty->Index()));
        view.AppendRow();
        ASSERT_EQ(table.State(), dsInsert) << c.label;
        ASSERT_EQ(view.model()->rowCount(), 3) << c.label;
        EXPECT_EQ(view.currentIndex(), view.model()->index(2, cName->Index())) << c.label;
        if (c.typed) {
            TypeIntoCell(view, 2, cQty->Index(), "5", Qt::Key_Escape);   // an editor's Escape drops its text, not the row
            EXPECT_EQ(view.model()->rowCount(), 3) << c.label;
            TypeIntoCell(view, 2, cName->Index(), c.typed, Qt::Key_Tab);
            EXPECT_EQ(table.State(), dsInsert) << c.label;
            EXPECT_EQ(NameOfRow(2), c.typed) << c.label;
        }
        std::vector<String> read;
        switch (c.leave) {
        case MoveUp: PressKey(&view, Qt::Key_Up); break;
        case Escape: PressKey(&view, Qt::Key_Escape); break;
        // Reading the rows settles the new row before the first visit: typed text is posted and
        // three rows are visited, while an untouched row is dropped and two are visited.
        case ReadRows: view.DataController().ForEachRow(false, [&](int row) { read.push_back(NameOfRow(row)); }); break;
        case DeleteIt:
            // The highlight is cleared first so that only the new row is deleted. Its record was
            // never posted, so deleting it ends the insert and the table keeps its two records.
            view.clearSelection();
            view.selectionModel()->select(view.model()->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
            view.DataController().DeleteSelection();
            break;
        case Sort:
            // Records "b", "a" and the new one show as "a", "b", "new". Moving the focus to row 0
            // then posts the record, and it stays in row 2 because "new" also sorts after "b".
            cName->SetSortOrder(soAscending);   // the new row stays last and in progress
            EXPECT_EQ(table.State(), dsInsert) << c.label;
            EXPECT_EQ(NameOfRow(0), "a") << c.label;
            EXPECT_EQ(NameOfRow(2), c.typed) << c.label;
            EXPECT_EQ(view.currentIndex().row(), 2) << c.label;
            view.setCurrentIndex(view.model()->index(0, cName->Index()));
            EXPECT_EQ(table.State(), dsBrowse) << c.label;
            EXPECT_EQ(table.RecordCount(), 3) << c.label;
            EXPECT_EQ(NameOfRow(2), "new") << c.label;   // sorted in once posted
            EXPECT_EQ(view.currentIndex(), view.model()->index(0, cName->Index())) << c.label;
            // The posted record is removed again so that this case meets the common checks below
            // with two records.
            table.Last();
            table.Delete();
            break;
        }
        EXPECT_EQ(table.State(), dsBrowse) << c.label;
        EXPECT_EQ(table.RecordCount(), c.records) << c.label;
        EXPECT_EQ(view.model()->rowCount(), c.records) << c.label;
        EXPECT_EQ(view.DataController().PendingRecordIndex(), -1) << c.label;
        if (c.leave == ReadRows) {
            EXPECT_EQ(int(read.size()), c.records) << c.label;
        }
        if (c.leave == MoveUp) {
            EXPECT_EQ(view.currentIndex().row(), 1) << c.label;
        }
        if (c.records == 3) {
            table.Last();
            EXPECT_EQ(name->AsString(), c.typed) << c.label;
            // The "5" typed into QTY was dropped by the editor's Escape, so the posted record has
            // a name and a null quantity.
            EXPECT_TRUE(qty->IsNull()) << c.label;
            EXPECT_EQ(NameOfRow(2), c.typed) << c.label;
        }
    }
}

// Moving to another row posts the new one, so a refusal in BeforePost has to undo the move. The
// message is shown, the insert stays open with its text, and the focus is back on row 1 instead of
// the requested row 0.
TEST_F(GridView, ANewRowThatCannotBePostedKeepsTheFocus)
{
    AddRows({{"a", 1}});
    table.BeforePost = [this](TDataSet*) {
        if (name->AsString() == "bad") throw Exception("not this name");
    };
    ScopedMessageRecorder recorder;
    view.AppendRow();
    TypeIntoCell(view, 1, cName->Index(), "bad", Qt::Key_Tab);
    view.setCurrentIndex(view.model()->index(0, cName->Index()));
    // Queued events run before the checks, so the focus is read after the view has finished
    // reacting to the refused move.
    Settle();
    EXPECT_EQ(recorder.Texts(), std::vector<std::string>{"not this name"});
    EXPECT_EQ(table.State(), dsInsert);
    EXPECT_EQ(view.currentIndex().row(), 1);
    EXPECT_EQ(table.RecordCount(), 1);

    // The same pending row is corrected, not a second one appended: the next move posts it and the
    // count goes from 1 to 2.
    TypeIntoCell(view, 1, cName->Index(), "good", Qt::Key_Tab);
    view.setCurrentIndex(view.model()->index(0, cName->Index()));
    EXPECT_EQ(table.State(), dsBrowse);
    EXPECT_EQ(table.RecordCount(), 2);
    EXPECT_EQ(NameOfRow(1), "good");
    EXPECT_EQ(view.currentIndex().row(), 0);
}

TEST_F(GridView, TabInAnEditorCommitsAndMovesOnAndNoAppendingStopsAtTheEnd)
{
    AddRows({{"a", 1}, {"b", 2}});
    // The editor's Tab does two things: it stores "z", then moves the focus to QTY, passing over
    // the hidden column.
    TypeIntoCell(view, 0, cName->Index(), "z", Qt::Key_Tab);
    EXPECT_EQ(view.currentIndex(), view.model()->index(0, cQty->Index()));
    table.First();
    EXPECT_EQ(name->AsString(), "z");

    // Clicking a cell of another row while editing commits the edit and leaves the focus on the cell clicked.
    view.edit(view.currentIndex());
    QLineEdit* editor = OpenEditor(view);
    ASSERT_NE(editor, nullptr);
    editor->setText("4");
    // Setting the current index stands in for the click. The "4" must reach the record being left,
    // row 0, even though the focus is already on its way to row 1.
    view.setCurrentIndex(view.model()->index(1, cName->Index()));
    Settle();
    EXPECT_EQ(view.currentIndex(), view.model()->index(1, cName->Index()));
    // The data set has followed the focus to the second record, so it goes back to the first
    // before the quantity is read.
    table.First();
    EXPECT_EQ(qty->AsInteger(), 4);

    view.setCurrentIndex(view.model()->index(1, cQty->Index()));
    // With appending off, Tab from the last cell has nowhere to go: no row is started and the
    // focus stays where it is.
    view.OptionsData.Appending = false;
    PressKey(&view, Qt::Key_Tab);
    EXPECT_EQ(table.RecordCount(), 2);
    EXPECT_EQ(view.currentIndex(), view.model()->index(1, cQty->Index()));
}

TEST_F(GridView, CtrlDelDeletesNothingWhenDeletingIsOff)
{
    AddRows({{"a", 1}, {"b", 2}});
    // Both rows are highlighted, so a delete that slipped past the option would empty the table.
    view.selectAll();
    PressKey(&view, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(table.RecordCount(), 2);

    view.OptionsData.Deleting = true;
    // The highlight is narrowed to row 1 before the key is sent again, so that exactly "b" goes
    // and "a" remains.
    view.clearSelection();
    view.selectionModel()->select(view.model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    PressKey(&view, Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(table.RecordCount(), 1);
    table.First();
    EXPECT_EQ(name->AsString(), "a");
}

// Rows are chosen by view position but deleted as records. The records are c, a, d, b and the
// sorted rows a, b, c, d, so rows 0 and 2 are records 1 and 0. What is left reads d, b in the
// table and b, d in the view.
TEST_F(GridView, DeleteSelectionRemovesEverySelectedRowInTheViewsOrder)
{
    AddRows({{"c", 1}, {"a", 2}, {"d", 3}, {"b", 4}});
    cName->SetSortOrder(soAscending);   // rows: a b c d
    auto select = [&](int row) {
        view.selectionModel()->select(view.model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    };
    view.clearSelection();
    select(0);   // a
    select(2);   // c
    EXPECT_EQ(view.DataController().GetSelectedCount(), 2);
    view.DataController().DeleteSelection();
    ASSERT_EQ(table.RecordCount(), 2);
    std::vector<String> left;
    // Walks the table itself, whose record order is untouched by the view's sorting.
    for (table.First(); !table.Eof(); table.Next()) left.push_back(name->AsString());
    EXPECT_EQ(left, (std::vector<String>{"d", "b"}));
    EXPECT_EQ(NameOfRow(0), "b");
    EXPECT_EQ(NameOfRow(1), "d");
}

TEST_F(GridView, ContentStyleHandlersColourTheirCells)
{
    AddRows({{"a", 1}, {"b", 2}});
    TcxStyleRepository repository;
    // This style gets no colour. The model then returns an invalid variant for the background,
    // just as it does for a column without a handler.
    TcxStyle* plain = repository.CreateItem();
    TcxStyle* red = repository.CreateItem();
    red->SetColor(Qt::red);
    std::vector<int> asked;
    // The handler is given the record index, not the row, and answers through the style reference.
    // Record 1 gets the red style and the others the one without a colour.
    cQty->OnGetContentStyle = [&](TcxGridDBTableView* sender, int record, TcxGridDBColumn* item, TcxStyle*& style) {
        EXPECT_EQ(sender, &view);
        EXPECT_EQ(item, cQty);
        asked.push_back(record);
        style = record == 1 ? red : plain;
    };
    cName->SetSortOrder(soDescending);   // record 1 ("b") is row 0
    QVariant first = view.model()->data(view.model()->index(0, cQty->Index()), Qt::BackgroundRole);
    QVariant second = view.model()->data(view.model()->index(1, cQty->Index()), Qt::BackgroundRole);
    ASSERT_TRUE(first.canConvert<QBrush>());
    EXPECT_EQ(first.value<QBrush>().color(), QColor(Qt::red));
    EXPECT_FALSE(second.isValid()) << "a style without a colour keeps the normal look";
    EXPECT_FALSE(view.model()->data(view.model()->index(0, cName->Index()), Qt::BackgroundRole).isValid());
    // Exactly two calls are expected, one for each QTY background read above. Row 0 asks for
    // record 1 and row 1 for record 0, which shows that the sorted row was mapped before the
    // handler ran.
    EXPECT_EQ(asked, (std::vector<int>{1, 0}));
}

TEST(GridCurrencyColumn, ShowsItsDisplayFormatAndEditsTheExactAmount)
{
    TMemTable prices;
    prices.AddField<TCurrencyField>("PRICE");
    prices.Open();
    // The raw value counts ten-thousandths: 12345000 is 1234.5, -5000 is -0.5 and 12345 is 1.2345.
    // Raw values keep binary rounding out of the test data.
    prices.AppendRecord({Currency::FromRaw(12345000)});
    prices.AppendRecord({Currency::FromRaw(-5000)});
    prices.AppendRecord({Currency::FromRaw(12345)});
    TDataSource src;
    src.SetDataSet(&prices);
    TcxGridDBTableView v;
    TcxGridDBColumn* c = v.CreateColumn("cPrice");
    c->SetFieldName("PRICE");
    c->SetEditKind(ekCurrency);
    // The leading comma asks for thousands grouping, and the part after the semicolon is used for
    // negative amounts. Comma and point are placeholders here; the characters shown come from the
    // format settings.
    c->SetDisplayFormat(",0.00;-,0.00");
    v.SetDataSource(&src);

    // The settings are global, so they are saved and put back at the end. They are changed after
    // the column was set up, which works because the cell text is built when the model is asked
    // for it.
    const TFormatSettings saved = FormatSettings;
    FormatSettings.DecimalSeparator = ',';
    FormatSettings.ThousandSeparator = ' ';
    EXPECT_EQ(v.model()->data(v.model()->index(0, 0)).toString().toStdString(), "1 234,50");
    EXPECT_EQ(v.model()->data(v.model()->index(1, 0)).toString().toStdString(), "-0,50");
    // The edit text has no grouping and no padding zero, so 1234.5 reads "1234,5" where the
    // display shows "1 234,50".
    EXPECT_EQ(v.model()->data(v.model()->index(0, 0), Qt::EditRole).toString().toStdString(), "1234,5");
    EXPECT_EQ(v.model()->data(v.model()->index(2, 0)).toString().toStdString(), "1,23");
    EXPECT_EQ(v.model()->data(v.model()->index(2, 0), Qt::EditRole).toString().toStdString(), "1,2345")
        << "the editor keeps all four decimals";
    FormatSettings = saved;
}

TEST_F(GridView, HeaderMenuTakesItsTextsFromTheResourceTable)
{
    AddRows({{"b", 1}, {"a", 2}});
    // Replaced before the menu is created, because the items take their texts while it is being
    // built.
    cxSetResourceString(cxSGridSortColumnDesc, "по убыванию");
    std::unique_ptr<QMenu> menu = view.CreateHeaderMenu(cName);
    std::vector<QString> texts;
    QAction* descending = nullptr;
    QAction* remove = nullptr;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator()) continue;
        texts.push_back(a->text());
        if (a->text() == "по убыванию") descending = a;
        if (a->text() == cxGetResourceString(cxSGridRemoveColumn)) remove = a;
    }
    // The menu keeps the texts it was built with, so the table can be reset here, ahead of the
    // checks. A failing assertion then leaves no replaced text behind for later tests.
    cxResetResourceStrings();
    EXPECT_EQ(texts, (std::vector<QString>{"Sort Ascending", "по убыванию", "Group By This Field", "Group By Box", "Footer",
                                           "Group Footers", "Remove This Column", "Field Chooser", "Alignment", "Best Fit",
                                           "Best Fit (all columns)", "Customize..."}));
    ASSERT_TRUE(descending && remove);
    descending->trigger();
    EXPECT_EQ(NameOfRow(0), "b");
    EXPECT_EQ(cName->SortOrder(), soDescending);
    // Removing a column from the menu hides it. The column object stays, so its index can still be
    // asked for.
    remove->trigger();
    EXPECT_TRUE(view.isColumnHidden(cName->Index()));
}

TEST_F(GridView, EveryHeaderMenuItemDoesWhatItSaysAndShowsItsState)
{
    AddRows({{"b", 1}, {"a", 2}, {"b", 3}});
    // Runs the item of that text (in the menu or its submenu) from a fresh menu of the column.
    auto run = [&](TcxGridDBColumn* column, TcxResourceId text) {
        std::unique_ptr<QMenu> menu = view.CreateHeaderMenu(column);
        QList<QAction*> actions = menu->actions();
        for (QAction* a : menu->actions())
            if (a->menu()) actions += a->menu()->actions();
        for (QAction* a : actions)
            if (a->text() == cxGetResourceString(text)) {
                // Read before the trigger, because triggering a checkable action flips its mark.
                const bool wasChecked = a->isChecked();
                a->trigger();
                return wasChecked;
            }
        ADD_FAILURE() << cxGetResourceString(text).toStdString() << " is not in the menu";
        return false;
    };
    EXPECT_FALSE(run(cName, cxSGridSortColumnAsc));
    EXPECT_EQ(cName->SortOrder(), soAscending);
    EXPECT_TRUE(run(cName, cxSGridSortColumnAsc)) << "the order in force is checked";
    EXPECT_EQ(cName->SortOrder(), soNone) << "and choosing it again clears the sorting";

    EXPECT_FALSE(run(cName, cxSGridGroupByThisField));
    // The first grouping level is 0, and -1 means the column is not grouped. Names b, a, b make
    // the groups a and b, so two group rows and three records give five rows.
    EXPECT_EQ(cName->GroupIndex(), 0);
    EXPECT_EQ(view.model()->rowCount(), 5);   // two groups and three rows
    EXPECT_TRUE(run(cName, cxSGridGroupByThisField));
    EXPECT_EQ(cName->GroupIndex(), -1);

    // The group-by box is shown from the start, so its item is checked and the first choice turns
    // it off. Footer and group footers start off and are turned on.
    EXPECT_TRUE(run(cName, cxSGridGroupByBox));
    EXPECT_FALSE(view.ShowGroupByBox());
    EXPECT_FALSE(run(cQty, cxSGridShowFooter));
    EXPECT_TRUE(view.ShowFooter());
    EXPECT_FALSE(run(cQty, cxSGridShowGroupFooter));
    EXPECT_TRUE(view.DataController().ShowGroupFooters());

    const int q = cQty->Index();
    auto alignment = [&] { return Qt::Alignment(view.model()->data(view.model()->index(0, q), Qt::TextAlignmentRole).toInt()); };
    // Without an explicit choice the alignment follows the field's type, so the integer column
    // starts on the right. Choosing an item replaces that, and the chosen item is checked the next
    // time the menu is built.
    EXPECT_TRUE(alignment() & Qt::AlignRight) << "a number starts on the right";
    run(cQty, cxSGridAlignLeft);
    EXPECT_TRUE(alignment() & Qt::AlignLeft);
    run(cQty, cxSGridAlignCenter);
    EXPECT_TRUE(alignment() & Qt::AlignHCenter);
    EXPECT_TRUE(run(cQty, cxSGridAlignCenter));

    // The customisation dialog shows and hides columns and moves them in the header's order.
    run(cName, scxGridFilterCustomizeButtonCaption);
    auto* dialog = view.findChild<QDialog*>("ColumnCustomization");
    ASSERT_NE(dialog, nullptr);
    auto* list = dialog->findChild<QListWidget*>();
    ASSERT_EQ(list->count(), 2) << "the column not offered for customisation is left out";
    list->setCurrentRow(1);   // QTY
    dialog->findChild<QPushButton*>("Up")->click();
    EXPECT_LT(view.horizontalHeader()->visualIndex(q), view.horizontalHeader()->visualIndex(cName->Index()));
    EXPECT_EQ(list->item(0)->text(), "QTY");
    // After the move QTY is entry 0 and NAME entry 1, so this unchecks NAME. The change reaches
    // the column at once, with no confirmation.
    list->item(1)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(cName->Visible());
    dialog->close();
}

TEST(GridResources, EveryTextStartsBuiltInAndCanBeReplaced)
{
    // Pins the number of resources, so adding or removing an identifier needs this figure changed
    // as well.
    EXPECT_EQ(int(cxResourceCount), 96);
    EXPECT_EQ(cxGetResourceString(scxGridNoDataInfoText), "<No data to display>");
    // The filter builder has two resources reading "AND": each is its own entry.
    EXPECT_EQ(cxGetResourceString(cxSFilterBoolOperatorAnd), cxGetResourceString(cxSFilterDialogOperationAnd));
    cxSetResourceString(cxSFilterDialogOperationAnd, "И");
    EXPECT_EQ(cxGetResourceString(cxSFilterBoolOperatorAnd), "AND");
    EXPECT_EQ(cxGetResourceString(cxSFilterDialogOperationAnd), "И");
    // The count itself is one past the last valid identifier. Setting it is ignored and reading it
    // gives an empty text, so an index out of range does no harm to the entries.
    cxSetResourceString(TcxResourceId(cxResourceCount), "ignored");
    EXPECT_TRUE(cxGetResourceString(TcxResourceId(cxResourceCount)).isEmpty());
    cxResetResourceStrings();
    EXPECT_EQ(cxGetResourceString(cxSFilterDialogOperationAnd), "AND");
}

TEST_F(GridView, FocusFollowsTheDataSetAndTheDataSetFollowsTheFocus)
{
    AddRows({{"a", 1}, {"b", 2}, {"c", 3}});
    // Rows count from 0 and RecNo from 1, so row 2 goes with record number 3. Nothing is sorted
    // here, so rows and records run in the same order.
    view.setCurrentIndex(view.model()->index(0, 0));
    EXPECT_EQ(table.RecNo(), 1);
    view.setCurrentIndex(view.model()->index(2, 0));
    EXPECT_EQ(table.RecNo(), 3);
    table.First();
    EXPECT_EQ(view.currentIndex().row(), 0);
}

}

namespace {

TEST_F(GridView, AutoWidthColumnsShareTheViewsWidthAndFollowVisibility)
{
    AddRows({{"a", 1}});
    // The two widths act as a ratio of 3 to 1 once auto width is on, not as pixel sizes.
    cName->SetWidth(300);
    cQty->SetWidth(100);
    view.SetColumnAutoWidth(true);
    // Hidden columns are left out of the sum, as they take no room in the viewport.
    auto visibleSum = [&] {
        int sum = 0;
        for (int i = 0; i < view.ColumnCount(); ++i)
            if (!view.isColumnHidden(i)) sum += view.columnWidth(i);
        return sum;
    };
    // The sizes include an odd width and one narrower than the columns' own 400 pixels. The sum
    // has to fill the viewport exactly at each.
    for (QSize size : {QSize(400, 200), QSize(801, 200), QSize(250, 200)}) {
        view.resize(size);
        EXPECT_EQ(visibleSum(), view.viewport()->width()) << size.width();
        // Whole pixels can't hold the ratio exactly. One pixel of rounding in QTY already shifts
        // three times its width by 3, hence the tolerance.
        EXPECT_NEAR(view.columnWidth(cName->Index()), 3 * view.columnWidth(cQty->Index()), 3) << size.width();
    }
    // The remaining column takes over the room that was freed and fills the viewport alone.
    cName->SetVisible(false);
    EXPECT_EQ(view.columnWidth(cQty->Index()), view.viewport()->width());
}

TEST_F(GridView, FieldChooserOffersOnlyCustomisableColumnsAndShowsTheChecked)
{
    cxSetResourceString(cxSGridFieldChooser, "Выбор полей");
    cName->SetVisible(false);
    view.ShowFieldChooser();
    // The title was read when the chooser opened, so the table can be reset here and the dialog
    // still shows the replaced text.
    cxResetResourceStrings();
    auto* dialog = view.findChild<QDialog*>("FieldChooser");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Выбор полей");
    auto* list = dialog->findChild<QListWidget*>();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 2) << "the column not offered for customisation is left out";
    EXPECT_EQ(list->item(0)->text(), "Name");
    EXPECT_EQ(list->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(list->item(1)->text(), "QTY");
    // A check mark acts on the column as soon as it changes. The column comes back with the width
    // it had before it was hidden.
    list->item(0)->setCheckState(Qt::Checked);
    EXPECT_TRUE(cName->Visible());
    EXPECT_FALSE(view.isColumnHidden(cName->Index()));
    EXPECT_EQ(cName->Width(), 64) << "hiding and showing keeps the column's width";
    EXPECT_EQ(view.columnWidth(cName->Index()), 64);
    list->item(1)->setCheckState(Qt::Unchecked);
    EXPECT_TRUE(view.isColumnHidden(cQty->Index()));
    dialog->close();
}

TEST_F(GridView, AnEmptyGridShowsTheNoDataTextFromTheResourceTable)
{
    // A fixed size keeps the images comparable, since two renderings of different sizes would
    // differ whatever text they show.
    view.resize(300, 120);
    auto render = [&] {
        view.viewport()->repaint();
        return view.viewport()->grab().toImage();
    };
    const QImage builtIn = render();
    cxSetResourceString(scxGridNoDataInfoText, "Нет данных для показа");
    const QImage russian = render();
    cxResetResourceStrings();
    EXPECT_NE(builtIn, russian) << "the text comes from the table at paint time";
    AddRows({{"a", 1}});
    view.clearSelection();
    // Taking away highlight and focus leaves just the row itself in the picture, so the comparison
    // below turns on the text alone.
    view.setCurrentIndex(QModelIndex());
    const QImage withRow = render();
    cxSetResourceString(scxGridNoDataInfoText, "Нет данных для показа");
    // The replaced text is in force during this rendering. Were it drawn over the rows, the image
    // would differ from the one taken before.
    EXPECT_EQ(render(), withRow) << "a grid with rows shows no such text";
    cxResetResourceStrings();
}

}

namespace {

TEST_F(GridView, BestFitWidensAColumnToItsContentAndLeavesTheOthers)
{
    AddRows({{"wwwwwwwwww", 1}});
    // Starts NAME narrower than its text, which the assertion confirms, and QTY far wider than its
    // one digit. Widening and shrinking can then both be seen.
    cName->SetWidth(20);
    cQty->SetWidth(150);
    ASSERT_LT(view.columnWidth(cName->Index()), view.fontMetrics().horizontalAdvance("wwwwwwwwww"));
    view.ApplyBestFit(cName);
    EXPECT_GE(view.columnWidth(cName->Index()), view.fontMetrics().horizontalAdvance("wwwwwwwwww"));
    EXPECT_EQ(view.columnWidth(cQty->Index()), 150);
    // Null stands for all columns. Best fit also shrinks, so QTY drops below its 150 pixels.
    view.ApplyBestFit(nullptr);
    EXPECT_LT(view.columnWidth(cQty->Index()), 150) << "a number column needs less than it had";
}

}

namespace {

// The names of the rows the view highlights, in the view's order.
std::vector<String> SelectedNames(TcxGridDBTableView& view, TcxGridDBColumn* column)
{
    std::vector<String> names;
    const auto& dc = view.DataController();
    // Goes from the highlighted rows to record indexes and then to values, so the names come out
    // right under any sorting.
    for (int row : dc.SelectedRowIndexes()) names.push_back(VarToStr(dc.GetValue(dc.GetRowRecordIndex(row), column->Index())));
    return names;
}

TEST_F(GridView, KeysTypedRightAfterAClickEditTheClickedCellAndSearchNothing)
{
    AddRows({{"apple", 1}, {"banana", 2}, {"cherry", 3}});
    // Keys are sent to the focus widget, and without an active window there would be none to
    // receive them.
    ASSERT_TRUE(ActivateWindow(&view));
    struct Case { const char* label; int firstClickRow; };
    // A second click on the highlighted row is the one that waits for a possible double click.
    const Case cases[] = {{"click on the highlighted row", 0}, {"click on another row", 2}};
    for (const Case& c : cases) {
        ClickCell(view, c.firstClickRow, cName->Index());
        // The first click is fully handled before the second one. No events are drained after the
        // second, so the keys arrive while the view may still be waiting for a double click.
        Settle();
        ClickCell(view, 0, cName->Index());
        TypeKeys("bread");   // "b" would find "banana" in a type-to-search
        QLineEdit* editor = OpenEditor(view);
        ASSERT_NE(editor, nullptr) << c.label;
        EXPECT_EQ(editor->text(), "bread") << c.label << ": the first key replaces the cell's text";
        PressKey(editor, Qt::Key_Return);
        Settle();
        EXPECT_EQ(NameOfRow(0), "bread") << c.label;
        EXPECT_EQ(NameOfRow(1), "banana") << c.label;
        EXPECT_EQ(NameOfRow(2), "cherry") << c.label;
        // Puts "apple" back through the data set, so the next case starts from the same three
        // names. Edit has to come before the value is set, and Post ends the change.
        table.First();
        table.Edit();
        name->SetAsString("apple");
        table.Post();
    }
}

TEST_F(GridView, APlainMoveSelectsTheRowItLandsOnAndShiftOrCtrlClickExtend)
{
    AddRows({{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}});
    ASSERT_TRUE(ActivateWindow(&view));
    ClickCell(view, 1, cName->Index());
    // The steps share one view, so each starts from the focus and highlight of the step before.
    // Shift+Down from row 1 gives "b" and "c"; the plain Down after it goes to row 3 and leaves
    // just "d".
    struct Step { int key; Qt::KeyboardModifiers mods; int row; std::vector<String> selected; };
    const Step steps[] = {
        {Qt::Key_End, Qt::ControlModifier, 3, {"d"}},
        {Qt::Key_Home, Qt::ControlModifier, 0, {"a"}},
        {Qt::Key_Down, Qt::ControlModifier, 1, {"b"}},
        {Qt::Key_Down, Qt::ShiftModifier, 2, {"b", "c"}},   // Shift extends the highlight
        {Qt::Key_Down, Qt::NoModifier, 3, {"d"}},
        {Qt::Key_PageUp, Qt::ControlModifier, 0, {"a"}},
        {Qt::Key_Right, Qt::ControlModifier, 0, {"a"}},
        {Qt::Key_Tab, Qt::NoModifier, 1, {"b"}},            // Tab from the last visible cell wraps to the next row
        {Qt::Key_Backtab, Qt::ShiftModifier, 0, {"a"}},     // Shift+Tab moves back, it extends nothing
    };
    view.setCurrentIndex(view.model()->index(1, cName->Index()));
    for (const Step& s : steps) {
        PressKey(&view, s.key, s.mods);
        EXPECT_EQ(view.currentIndex().row(), s.row) << "key " << s.key << " mods " << int(s.mods);
        EXPECT_EQ(SelectedNames(view, cName), s.selected) << "key " << s.key << " mods " << int(s.mods);
    }
    // A Ctrl-click adds a row to the highlight, and the highlighted rows are the ones deleted.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ControlModifier, view.visualRect(view.model()->index(2, 0)).center());
    EXPECT_EQ(SelectedNames(view, cName), (std::vector<String>{"a", "c"}));
    // Ctrl+End drops that pair and highlights row 3 alone, so the delete takes "d" and nothing
    // else.
    PressKey(&view, Qt::Key_End, Qt::ControlModifier);
    view.DataController().DeleteSelection();
    std::vector<String> left;
    for (table.First(); !table.Eof(); table.Next()) left.push_back(name->AsString());
    EXPECT_EQ(left, (std::vector<String>{"a", "b", "c"})) << "Ctrl+End left only the last row highlighted";
}

// Reading the rows first commits the open editor and posts the record. A refusal is thrown to the
// reader before any row is visited, rather than shown as a message, so a command built on the rows
// does not run on stale data.
TEST_F(GridView, TheDataSetsUpdateRecordPostsTheOpenEditorsTextOrRaisesItsRefusal)
{
    AddRows({{"tea", 2}, {"milk", 5}});
    ASSERT_TRUE(ActivateWindow(&view));
    ScopedMessageRecorder recorder;
    struct Case { const char* label; int row; TcxGridDBColumn* column; const char* typed; bool refused; };
    const Case cases[] = {
        {"a name", 0, cName, "coffee", false},
        {"a quantity", 1, cQty, "9", false},
        {"a refused quantity", 0, cQty, "x", true},
        {"the new row", 2, cName, "sugar", false},
    };
    for (const Case& c : cases) {
        // A row number equal to the row count means the new row. This holds for the last case,
        // where two records are stored and row 2 has to be appended first.
        if (c.row == view.model()->rowCount()) view.AppendRow();
        ClickCell(view, c.row, c.column->Index());
        // The text is typed without settling afterwards, so the editor is still open with an
        // uncommitted value when the rows are read.
        TypeKeys(c.typed);
        ASSERT_NE(OpenEditor(view), nullptr) << c.label;
        EXPECT_TRUE(IsEditState(table.State())) << c.label << ": a typed text is an edit in progress";
        std::vector<String> read;
        auto readRows = [&] { view.DataController().ForEachRow(false, [&](int row) { read.push_back(NameOfRow(row)); }); };
        if (c.refused) {
            EXPECT_THROW(readRows(), Exception) << c.label;
            EXPECT_TRUE(read.empty()) << c.label << ": the command stops";
        } else {
            EXPECT_NO_THROW(readRows()) << c.label;
        }
        // The closed editor is deleted here, before the next line looks for one.
        Settle();
        EXPECT_EQ(OpenEditor(view), nullptr) << c.label << ": the editor is closed, as Enter would";
        // Holds for the refused case too: the edit is given up and the quantity stays 2, as the
        // final list of rows shows.
        EXPECT_EQ(table.State(), dsBrowse) << c.label;
        EXPECT_EQ(view.currentIndex(), view.model()->index(c.row, c.column->Index())) << c.label;
    }
    EXPECT_TRUE(recorder.Texts().empty()) << "the caller shows the refusal";
    std::vector<std::pair<String, int>> rows;
    // A null quantity is written as -1, which the field's handler would refuse as input, so it
    // can't be mistaken for a typed value. The "sugar" row has no quantity.
    for (table.First(); !table.Eof(); table.Next()) rows.push_back({name->AsString(), qty->IsNull() ? -1 : qty->AsInteger()});
    EXPECT_EQ(rows, (std::vector<std::pair<String, int>>{{"coffee", 2}, {"milk", 9}, {"sugar", -1}}));

    // Escape drops a typed text and the record's edit with it.
    ClickCell(view, 1, cName->Index());
    TypeKeys("bread");
    ASSERT_TRUE(IsEditState(table.State()));
    PressKey(OpenEditor(view), Qt::Key_Escape);
    EXPECT_EQ(table.State(), dsBrowse);
    EXPECT_EQ(NameOfRow(1), "milk");
}

}

namespace {

TEST_F(GridView, AppendsAndDeletesReachTheViewAsRowInsertsAndRemovalsNotResets)
{
    // The names run from r100 to r159, equally long so that text order is number order. In
    // descending order row i shows r(159 - i): row 30 is r129 and row 32 is r127.
    for (int i = 0; i < 60; ++i) table.AppendRecord({Variant("r" + std::to_string(100 + i)), 0, i});
    cName->SetSortOrder(soDescending);   // r159 first
    // The spies are attached after the filling and the sorting, so the signals of the setup are
    // not counted.
    QSignalSpy resets(view.model(), &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy inserted(view.model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(view.model(), &QAbstractItemModel::rowsRemoved);

    struct Step { const char* label; std::function<void()> act; int inserts; int removals; int rows; bool keepsScroll = false; };
    // The row counts follow from 60: one appended makes 61, the new row 62, its drop 61, two
    // deleted 59 and one more 58. The steps depend on this order.
    const Step steps[] = {
        {"a record appended by code", [&] { table.AppendRecord({"r099", 0, 1}); }, 1, 0, 61},
        {"a row appended in the grid", [&] { view.AppendRow(); }, 1, 0, 62},
        {"the untouched new row dropped", [&] { PressKey(&view, Qt::Key_Escape); }, 0, 1, 61},
        {"two highlighted rows deleted", [&] {
             view.clearSelection();
             // Row 31 between them stays, so the two rows can't be reported as one range and two
             // removals are expected.
             for (int row : {30, 32})
                 view.selectionModel()->select(view.model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
             view.DataController().DeleteSelection();
         }, 0, 2, 59, true},
        {"the current record deleted by code", [&] { table.Locate("NAME", "r130", {}); table.Delete(); }, 0, 1, 58},
    };
    for (const Step& s : steps) {
        // Cleared before the focus moves, because that move can itself drop the untouched new row
        // of the step before, and the removal must count for this step. The reset spy is not
        // cleared, so its zero covers all steps so far.
        inserted.clear();
        removed.clear();
        view.setCurrentIndex(view.model()->index(30, cQty->Index()));
        view.verticalScrollBar()->setValue(24);
        // Read back instead of assuming 24, because a scroll bar limits a value to its range.
        const int scrolled = view.verticalScrollBar()->value();
        s.act();
        if (s.keepsScroll) {
            EXPECT_EQ(view.verticalScrollBar()->value(), scrolled) << s.label << ": the rows in sight stay in sight";
        }
        EXPECT_EQ(resets.count(), 0) << s.label;
        EXPECT_EQ(inserted.count(), s.inserts) << s.label;
        EXPECT_EQ(removed.count(), s.removals) << s.label;
        EXPECT_EQ(view.model()->rowCount(), s.rows) << s.label;
        EXPECT_EQ(view.DataController().RowCount(), s.rows) << s.label;
    }
    // The rows the view lists are the table's, in the view's order.
    std::vector<String> shown, expected;
    for (int row = 0; row < view.model()->rowCount(); ++row)
        shown.push_back(view.model()->data(view.model()->index(row, cName->Index())).toString().toStdString());
    // Leaves out the three deleted names, r129 and r127 from the highlighted rows and r130 found
    // by name. The 57 that remain and r099, which sorts last, make up the 58 rows.
    for (int i = 159; i >= 100; --i)
        if (i != 129 && i != 127 && i != 130) expected.push_back("r" + std::to_string(i));
    expected.push_back("r099");
    EXPECT_EQ(shown, expected);
}

}

/*
 * Drives the goods form the way a user would, by typing into grid cells, pressing keys and
 * triggering menu actions, and then checks the memory table, the grid model and the messages
 * shown. Apart from the barcode check, which needs no form, each test gets a newly built form from
 * the fixture and starts with an empty table. Rows come in either through direct appends, which
 * skip the checks made on typed text, or through the grid, which applies them. Message recorders
 * live in a narrow scope, supply the answers to confirmation questions and collect the texts, so
 * that a case sees its own messages. The number format settings are global, so the fixture saves
 * and restores them around each test.
 */
#include <QBrush>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "main/Fmain.h"
#include "platform/db/MemTable.h"
#include "platform/grid/cxGridDBTableView.h"
#include "platform/grid/cxGridStrs.h"
#include "platform/grid/cxStyles.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/Messages.h"
#include "tests/grid/GridTestSupport.h"

namespace {

// The last digit must bring the weighted sum of the digits to a multiple of ten, with weights 3
// and 1 alternating leftwards from the digit before it. For 4006381333931 the first twelve digits
// give 20 + 3 * 23 = 89, so the check digit is 1. Length is tested as well as content: "-6385074"
// and "9638507 " have eight characters, yet a sign or a blank is no digit. Blanks are not trimmed
// here, although table validation accepts a padded barcode.
TEST(GoodsBarcode, AcceptsOnlyEan8UpcAAndEan13WithTheRightCheckDigit)
{
    struct Case { const char* text; bool valid; };
    const Case cases[] = {
        {"4006381333931", true},   // EAN-13
        {"4006381333932", false},  // last digit changed
        {"96385074", true},        // EAN-8
        {"96385075", false},
        {"036000291452", true},    // UPC-A
        {"036000291453", false},
        {"0000000000000", true},
        {"1234567890", false},     // 10 digits
        {"12345678901", false},
        {"40063813339310", false}, // 14 digits
        {"400638133393A", false},  // a letter in 13 characters
        {"9638507 ", false},
        {"-6385074", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(TFmMain::CheckBarcode(c.text), c.valid) << c.text;
}

class Goods : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedSettings = FormatSettings;
        form = std::make_unique<TFmMain>();
        form->show();
        Settle();
    }
    // The form goes first, so that it is gone before the global settings it was running under are
    // put back.
    void TearDown() override
    {
        form.reset();
        FormatSettings = savedSettings;
    }

    // The fields are Variants so that a test can leave a cell Null or store text that the grid
    // would refuse, such as an internal code of "1a".
    struct Row { Variant intcode, name, barcode, dept, price; };
    // The values follow the field order of the table, and VALID is left out, so it keeps the value
    // a new record starts with, which is 0.
    void Add(const Row& r)
    {
        form->dsMemTable->AppendRecord({r.intcode, r.name, r.barcode, r.dept, r.price});
    }
    // A row that passes every validation rule. Tests copy it and spoil one field, so a resulting
    // error bit can come from that field alone.
    static Row ValidRow() { return {"00012", "Tea", "4006381333931", 1, Currency(1)}; }

    // Reads the stored error bits in table order. The walk leaves the table at its end, so a test
    // that depends on the current record has to position it again afterwards.
    std::vector<int> ValidColumn()
    {
        std::vector<int> bits;
        TMemTable& t = *form->dsMemTable;
        for (t.First(); !t.Eof(); t.Next()) bits.push_back(form->dsMemTableVALID->AsInteger());
        return bits;
    }
    QVariant Background(int row, int column)
    {
        return form->uiView->model()->data(form->uiView->model()->index(row, column), Qt::BackgroundRole);
    }
    // A cell without a mark may return an empty variant, which does not convert to a brush and
    // therefore counts as not red.
    bool IsRed(int row, int column)
    {
        QVariant v = Background(row, column);
        return v.canConvert<QBrush>() && v.value<QBrush>().color() == QColor(Qt::red);
    }
    // Rows are zero-based model rows, unlike RecNo, which counts from 1. Clearing first makes the
    // given rows the whole selection, and the Rows flag extends each one over all columns.
    void SelectRows(std::initializer_list<int> rows)
    {
        TcxGridDBTableView& v = *form->uiView;
        v.clearSelection();
        for (int r : rows) v.selectionModel()->select(v.model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    TFormatSettings savedSettings;
    std::unique_ptr<TFmMain> form;
};

TEST_F(Goods, StartsWithTheColumnsFoundAndTheGridInRussian)
{
    EXPECT_TRUE(form->dsMemTable->Active());
    EXPECT_TRUE(form->dsMemTable->IsEmpty());
    // Later tests address cells through these indexes. The five editable columns take 0 to 4,
    // which leaves index 5 to VALID, the hidden column that holds the error bits.
    EXPECT_EQ((std::vector<int>{form->FColIntCode, form->FColName, form->FColBarcode, form->FColDept, form->FColPrice}),
              (std::vector<int>{0, 1, 2, 3, 4}));
    std::vector<QString> captions;
    for (int i = 0; i < form->uiView->ColumnCount(); ++i)
        captions.push_back(form->uiView->model()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString());
    EXPECT_EQ(captions, (std::vector<QString>{"Вн. код", "Наименование", "Штрихкод", "Отдел", "Цена", "VALID"}));
    EXPECT_TRUE(form->uiView->isColumnHidden(5));
    EXPECT_FALSE(form->uiViewVALID->VisibleForCustomization());

    EXPECT_EQ(cxGetResourceString(scxGridNoDataInfoText), "Нет данных для показа");
    EXPECT_EQ(cxGetResourceString(cxSFilterFooterAddCondition), "нажмиет кнопку чтобы добавить новое условие");
    EXPECT_EQ(cxGetResourceString(cxSGridMaxMenuItem), "Максимальная велична");
    EXPECT_EQ(cxGetResourceString(cxSFilterControlDialogActionOkCaption), "ОК");
    for (TcxResourceId id : {cxSFilterBoolOperatorAnd, cxSFilterDialogOperationAnd}) EXPECT_EQ(cxGetResourceString(id), "И");
    for (TcxResourceId id : {cxSFilterBoolOperatorOr, cxSFilterDialogOperationOr}) EXPECT_EQ(cxGetResourceString(id), "ИЛИ");
    // Every text is replaced except the one that reads the same in Russian.
    for (int i = 0; i < cxResourceCount; ++i) {
        auto id = TcxResourceId(i);
        if (id == cxSFilterControlDialogFileExt) EXPECT_EQ(cxGetResourceString(id), "flt");
        else EXPECT_NE(cxGetResourceString(id), cxGetDefaultResourceString(id)) << cxGetDefaultResourceString(id).toStdString();
    }

    std::unique_ptr<QMenu> menu = form->uiView->CreateHeaderMenu(form->uiViewNAME);
    std::vector<QString> items;
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) items.push_back(a->text());
    EXPECT_EQ(items, (std::vector<QString>{"Сортировать по возрастанию", "Сортировать по убыванию",
                                           "Добавить колонку в группировку", "Окно группировки", "Результирующая строка",
                                           "Результирующая строка для группы", "Скрыть колонку", "Выбор полей", "Выравнивать",
                                           "Ширина авто.", "Ширина авто. (для всех колонок)", "Настройка..."}));

    std::vector<QString> popup;
    // Separators are kept as "-" here, so their place in the menu is checked too, whereas the
    // header menu above is compared without them.
    for (QAction* a : form->uiTableMenu->actions()) popup.push_back(a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(popup, (std::vector<QString>{"Добавить", "Удалить", "Удалить все", "-", "Проверить"}));
}

// The check runs when the typed text is committed. A refusal shows one message, restores the old
// value and leaves the table browsing, not stuck in an edit. Empty text is refused like a number
// out of range, while " 7" is accepted as 7.
TEST_F(Goods, TypedDepartmentsOutside1To16AreRefusedAndTheOldValueStays)
{
    Add({"1", "Tea", Null, 5, Currency(1)});
    // Zero can stand for a refusal because it lies outside 1 to 16 and so can never be a stored
    // result.
    struct Case { const char* text; int stored; };   // stored 0: refused
    const Case cases[] = {{"16", 16}, {"1", 1}, {"0", 0}, {"17", 0}, {"-1", 0}, {"abc", 0}, {"", 0}, {" 7", 7}};
    for (const Case& c : cases) {
        form->dsMemTable->First();
        form->dsMemTable->Edit();
        // Each case starts again from 5, a value no case types, so that a value left unchanged can
        // be told from one that was stored.
        form->dsMemTableDEPT->SetAsInteger(5);
        form->dsMemTable->Post();
        ScopedMessageRecorder recorder;
        TypeIntoCell(*form->uiView, 0, form->FColDept, c.text, Qt::Key_Tab);
        form->dsMemTable->First();
        if (c.stored) {
            EXPECT_TRUE(recorder.Texts().empty()) << c.text;
            EXPECT_EQ(form->dsMemTableDEPT->AsInteger(), c.stored) << c.text;
        } else {
            EXPECT_EQ(recorder.Texts(), std::vector<std::string>{"Некорректное значение поля <Отдел>"}) << c.text;
            EXPECT_EQ(form->dsMemTableDEPT->AsInteger(), 5) << c.text;
        }
        EXPECT_EQ(form->dsMemTable->State(), dsBrowse) << c.text;
    }
}

// Amounts are compared as raw integers in steps of 0.0001, which avoids rounding: "12,5" must
// become 125000 and "0.0001" must become 1. The upper limit is exact, so "999999,99" passes as
// 9999999900 while "999999,9901", one step more, is refused.
TEST_F(Goods, TypedPricesFollowTheLocalesSeparatorAndAreRefusedOutside0To999999_99)
{
    // The marker for a refusal is -1 here and not 0, because a price of 0 is valid.
    struct Case { char separator; const char* text; int64_t stored; };   // stored -1: refused
    const Case cases[] = {
        {',', "999999,99", 9999999900}, {',', "0", 0}, {',', "12,5", 125000}, {',', " 3 ", 30000},
        {',', "1000000", -1}, {',', "-5", -1}, {',', "-1", -1}, {',', "", -1}, {',', "999999,9901", -1},
        {',', "abc", -1}, {',', "1.5", -1},
        {'.', "999999.99", 9999999900}, {'.', "0.0001", 1}, {'.', "1,5", -1},
    };
    Add({"1", "Tea", Null, 1, Currency(7)});
    for (const Case& c : cases) {
        FormatSettings.DecimalSeparator = c.separator;
        // The thousands separator changes along with the decimal one so that the two never
        // coincide. With '.' as the decimal separator, "1,5" is still refused, even though the
        // comma is then the thousands separator.
        FormatSettings.ThousandSeparator = c.separator == ',' ? ' ' : ',';
        ScopedMessageRecorder recorder;
        form->dsMemTable->First();
        form->dsMemTable->Edit();
        // The price goes back to 7 before each case, so a refused text must leave exactly that
        // value behind.
        form->dsMemTablePRICE->SetAsCurrency(Currency(7));
        form->dsMemTable->Post();
        TypeIntoCell(*form->uiView, 0, form->FColPrice, c.text, Qt::Key_Return);
        form->dsMemTable->First();
        if (c.stored >= 0) {
            EXPECT_TRUE(recorder.Texts().empty()) << c.text;
            EXPECT_EQ(form->dsMemTablePRICE->AsCurrency().Raw(), c.stored) << c.text;
        } else {
            EXPECT_EQ(recorder.Texts(), std::vector<std::string>{"Некорректное значение поля <Цена>"}) << c.text;
            EXPECT_EQ(form->dsMemTablePRICE->AsCurrency(), Currency(7)) << c.text;
        }
    }
}

// The bits are 1 for INTCODE, 2 for NAME, 4 for BARCODE, 8 for DEPT and 16 for PRICE. An empty
// barcode or price is allowed, but a barcode of blanks is not. The "several" row breaks all five
// rules and gets 1 + 2 + 4 + 8 + 16 = 31, which shows that one error does not stop the checks of
// the other columns.
TEST_F(Goods, ValidationSetsOneBitPerInvalidColumn)
{
    struct Case { const char* what; Row row; int bits; };
    const Row ok = ValidRow();
    const Case cases[] = {
        {"valid", ok, 0},
        {"INTCODE empty", {Null, ok.name, ok.barcode, ok.dept, ok.price}, 1},
        {"INTCODE 0", {"0", ok.name, ok.barcode, ok.dept, ok.price}, 1},
        {"INTCODE -5", {"-5", ok.name, ok.barcode, ok.dept, ok.price}, 1},
        {"INTCODE 99999", {"99999", ok.name, ok.barcode, ok.dept, ok.price}, 0},
        {"NAME empty", {ok.intcode, Null, ok.barcode, ok.dept, ok.price}, 2},
        {"NAME blanks", {ok.intcode, "   ", ok.barcode, ok.dept, ok.price}, 2},
        {"NAME padded", {ok.intcode, " x ", ok.barcode, ok.dept, ok.price}, 0},
        {"BARCODE empty", {ok.intcode, ok.name, Null, ok.dept, ok.price}, 0},
        {"BARCODE blanks", {ok.intcode, ok.name, "   ", ok.dept, ok.price}, 4},
        {"BARCODE check digit", {ok.intcode, ok.name, "4006381333932", ok.dept, ok.price}, 4},
        {"BARCODE EAN-8 padded", {ok.intcode, ok.name, " 96385074 ", ok.dept, ok.price}, 0},
        {"BARCODE UPC-A", {ok.intcode, ok.name, "036000291452", ok.dept, ok.price}, 0},
        {"DEPT empty", {ok.intcode, ok.name, ok.barcode, Null, ok.price}, 8},
        {"DEPT 0", {ok.intcode, ok.name, ok.barcode, 0, ok.price}, 8},
        {"DEPT 17", {ok.intcode, ok.name, ok.barcode, 17, ok.price}, 8},
        {"DEPT 16", {ok.intcode, ok.name, ok.barcode, 16, ok.price}, 0},
        {"PRICE empty", {ok.intcode, ok.name, ok.barcode, ok.dept, Null}, 0},
        {"PRICE 999999.99", {ok.intcode, ok.name, ok.barcode, ok.dept, Currency::FromRaw(9999999900)}, 0},
        {"PRICE 999999.9901", {ok.intcode, ok.name, ok.barcode, ok.dept, Currency::FromRaw(9999999901)}, 16},
        {"PRICE -0.0001", {ok.intcode, ok.name, ok.barcode, ok.dept, Currency::FromRaw(-1)}, 16},
        {"several", {Null, Null, "1", Null, Currency(-1)}, 31},
    };
    std::vector<int> expected;
    for (const Case& c : cases) {
        Add(c.row);
        expected.push_back(c.bits);
    }
    // One bad row is enough for a false result, but the later rows still get their bits, as the
    // comparison below requires.
    EXPECT_FALSE(form->ValidateTable());
    const std::vector<int> bits = ValidColumn();
    // The sizes must agree before the loop, which uses one index for the bits, the expectations
    // and the case labels. Rows were appended in case order, so row i belongs to case i.
    ASSERT_EQ(bits.size(), expected.size());
    for (size_t i = 0; i < bits.size(); ++i) EXPECT_EQ(bits[i], expected[i]) << cases[i].what;
}

// Validation walks the whole table, so it has to restore what the walk disturbs: the current
// record, the browse state and the link between table and grid. An empty table has no invalid row
// and counts as valid.
TEST_F(Goods, ValidationOfAllValidOrNoRowsSucceedsAndKeepsThePosition)
{
    EXPECT_TRUE(form->ValidateTable()) << "an empty table";
    for (int i = 0; i < 3; ++i) Add(ValidRow());
    form->dsMemTable->SetRecNo(2);
    EXPECT_TRUE(form->ValidateTable());
    EXPECT_EQ(form->dsMemTable->RecNo(), 2);
    EXPECT_EQ(form->dsMemTable->State(), dsBrowse);
    EXPECT_FALSE(form->dsMemTable->ControlsDisabled());
}

// A code that cannot be converted is not an error bit but an exception, and it stops the walk.
// Rows before it already have their new bits, and the position and the grid link must be restored
// on this way out as well.
TEST_F(Goods, AnIntcodeThatIsNoNumberEndsTheValidationWithTheConversionError)
{
    Row bad = ValidRow();
    bad.intcode = "1a";
    Row empty = ValidRow();
    empty.intcode = Null;
    for (const Row& r : {ValidRow(), bad, empty}) Add(r);
    TMemTable& t = *form->dsMemTable;
    for (t.First(); !t.Eof(); t.Next()) {
        t.Edit();
        // 99 is larger than 31, the highest sum of the error bits, so it marks rows that
        // validation has not written to.
        form->dsMemTableVALID->SetAsInteger(99);
        t.Post();
    }
    t.SetRecNo(3);

    ScopedMessageRecorder recorder;
    // Triggered through the menu, the exception ends up as a recorded message, while the direct
    // call to ValidateTable further down lets it reach the caller.
    form->pmValidate->trigger();
    EXPECT_EQ(recorder.Texts(), std::vector<std::string>{"'1a' is not a valid integer value"});
    EXPECT_EQ(recorder.sink().messages.at(0).kind, RecordedMessage::Exception);
    // The first row was validated to 0 and the second failed. The third has an empty code and
    // would have received bit 1, so its 99 proves that it was not reached.
    EXPECT_EQ(ValidColumn(), (std::vector<int>{0, 99, 99}));
    // ValidColumn has moved the current record to the end, so the position is set again before
    // checking that it survives the exception.
    t.SetRecNo(3);
    EXPECT_THROW(form->ValidateTable(), EConvertError);
    EXPECT_EQ(t.RecNo(), 3) << "the position comes back";
    EXPECT_EQ(t.State(), dsBrowse);
    EXPECT_FALSE(t.ControlsDisabled()) << "the grid follows the table again";
}

// The red marks show the result of the last validation, not the present content of the cells.
// Typing a correct value therefore leaves a cell red until validation runs again.
TEST_F(Goods, InvalidCellsStayRedUntilTheNextValidation)
{
    Row r = ValidRow();
    r.dept = 0;
    Add(ValidRow());
    Add(r);
    EXPECT_FALSE(IsRed(1, form->FColDept)) << "no marks before a validation";

    ScopedMessageRecorder recorder;
    form->pmValidate->trigger();
    ASSERT_EQ(recorder.Texts(), std::vector<std::string>{"Есть ошибки"});
    EXPECT_EQ(recorder.sink().messages.at(0).kind, RecordedMessage::Plain);
    EXPECT_TRUE(IsRed(1, form->FColDept));
    for (int column : {form->FColIntCode, form->FColName, form->FColBarcode, form->FColPrice}) EXPECT_FALSE(IsRed(1, column));
    for (int column : {form->FColIntCode, form->FColName, form->FColBarcode, form->FColDept, form->FColPrice})
        EXPECT_FALSE(IsRed(0, column));
    EXPECT_FALSE(form->IsCellValid(1, TFmMain::GoodsBitDept));
    EXPECT_TRUE(form->IsCellValid(1, TFmMain::GoodsBitPrice));

    TypeIntoCell(*form->uiView, 1, form->FColDept, "5", Qt::Key_Return);
    form->dsMemTable->Last();
    EXPECT_EQ(form->dsMemTableDEPT->AsInteger(), 5);
    EXPECT_TRUE(IsRed(1, form->FColDept)) << "editing does not change the marks";

    form->pmValidate->trigger();
    // The recorder still holds the message of the first validation, so a count of one means that
    // the second run added none.
    EXPECT_EQ(recorder.Texts().size(), 1u) << "a table without errors shows nothing";
    EXPECT_FALSE(IsRed(1, form->FColDept));

    // Every marked column of a row shows red.
    Add({"0", "Кофе", "123", 17, Currency(5)});
    form->ValidateTable();
    EXPECT_TRUE(IsRed(2, form->FColIntCode));
    EXPECT_TRUE(IsRed(2, form->FColBarcode));
    EXPECT_TRUE(IsRed(2, form->FColDept));
    EXPECT_FALSE(IsRed(2, form->FColName));
    EXPECT_FALSE(IsRed(2, form->FColPrice));
    // The row just added is still the current one, because validation puts the position back, so
    // this removes it and leaves the two original rows.
    form->dsMemTable->Delete();

    // The marks follow their records when the grid is sorted.
    form->dsMemTable->Last();
    form->dsMemTable->Edit();
    form->dsMemTableNAME->SetAsString("Aaa");
    form->dsMemTableDEPT->SetAsInteger(0);
    form->dsMemTable->Post();
    form->ValidateTable();
    // "Aaa" sorts before "Tea", so the invalid record moves from grid row 1 to row 0. A mark tied
    // to the row number would stay behind on the valid record.
    form->uiViewNAME->SetSortOrder(soAscending);
    EXPECT_TRUE(IsRed(0, form->FColDept));
    EXPECT_FALSE(IsRed(1, form->FColDept));
}

TEST_F(Goods, DeleteRemovesTheSelectedRowsOnlyAfterYes)
{
    struct Case { int answer; int left; };
    // Cancel must act like No. The table is refilled for each case, since a confirmed deletion
    // leaves only two rows.
    const Case cases[] = {{mrYes, 2}, {mrNo, 4}, {mrCancel, 4}};
    for (const Case& c : cases) {
        form->dsMemTable->EmptyTable();
        for (const char* n : {"a", "b", "c", "d"}) Add({"1", n, Null, 1, Currency(1)});
        // Rows 1 and 3 hold "b" and "d", so "a" and "c" remain. Picking rows that are not adjacent
        // shows whether removing one shifts the other target.
        SelectRows({1, 3});
        ScopedMessageRecorder recorder;
        recorder.sink().answers = {c.answer};
        form->pmDelete->trigger();
        EXPECT_EQ(recorder.Texts(), std::vector<std::string>{"Подтвердите удаление"});
        EXPECT_EQ(recorder.sink().captions, std::vector<std::string>{"Удалить из таблицы"});
        EXPECT_EQ(form->dsMemTable->RecordCount(), c.left) << c.answer;
        if (c.left == 2) {
            std::vector<String> names;
            TMemTable& t = *form->dsMemTable;
            for (t.First(); !t.Eof(); t.Next()) names.push_back(form->dsMemTableNAME->AsString());
            EXPECT_EQ(names, (std::vector<String>{"a", "c"}));
        }
    }
}

TEST_F(Goods, DeleteAllEmptiesTheTableOnlyAfterYes)
{
    struct Case { int answer; int left; };
    // The confirming case comes last because the rows are added once, before the loop; after it,
    // the other answers would have nothing left to keep.
    const Case cases[] = {{mrNo, 3}, {mrCancel, 3}, {mrYes, 0}};
    for (int i = 0; i < 3; ++i) Add(ValidRow());
    for (const Case& c : cases) {
        ScopedMessageRecorder recorder;
        recorder.sink().answers = {c.answer};
        form->pmDeleteAll->trigger();
        EXPECT_EQ(recorder.Texts(), std::vector<std::string>{"Подтвердите удаление всех записей из таблицы"});
        EXPECT_EQ(recorder.sink().captions, std::vector<std::string>{"Удалить все записи"});
        EXPECT_EQ(form->dsMemTable->RecordCount(), c.left) << c.answer;
    }
    EXPECT_EQ(form->uiView->model()->rowCount(), 0);
}

// An appended row is at first only pending: the grid shows two rows while the table still counts
// one record. Moving the focus to another row decides its fate, dropping it when untouched and
// posting it when something was typed.
TEST_F(Goods, AnAddedRowStaysOnlyWhenTypedIntoBeforeTheFocusLeavesIt)
{
    struct Case { const char* typed; int records; };
    const Case cases[] = {{nullptr, 1}, {"Кофе", 2}};
    TcxGridDBTableView& view = *form->uiView;
    TMemTable& t = *form->dsMemTable;
    for (const Case& c : cases) {
        // The untouched case has a null pointer, which must not be turned into a string, so it
        // gets a label of its own.
        const String label = c.typed ? c.typed : "untouched";
        t.EmptyTable();
        Add(ValidRow());
        form->pmAppend->trigger();
        EXPECT_EQ(t.State(), dsInsert) << label;
        EXPECT_EQ(t.RecordCount(), 1) << label;
        EXPECT_EQ(view.model()->rowCount(), 2) << label;
        EXPECT_EQ(view.currentIndex(), view.model()->index(1, form->FColIntCode)) << label;
        if (c.typed) {
            TypeIntoCell(view, 1, form->FColName, QString::fromStdString(c.typed), Qt::Key_Tab);
            EXPECT_EQ(view.model()->data(view.model()->index(1, form->FColName)).toString().toStdString(), c.typed);
            EXPECT_EQ(t.RecordCount(), 1) << "typing alone posts nothing";
        }
        view.setCurrentIndex(view.model()->index(0, form->FColName));
        EXPECT_EQ(t.State(), dsBrowse) << label;
        EXPECT_EQ(t.RecordCount(), c.records) << label;
        EXPECT_EQ(view.model()->rowCount(), c.records) << label;
        EXPECT_EQ(view.currentIndex(), view.model()->index(0, form->FColName)) << label;
        if (c.typed) {
            t.Last();
            EXPECT_EQ(form->dsMemTableNAME->AsString(), c.typed);
            // AsInteger could also give 0 for an empty field, so the null check is needed to show
            // that a 0 was really stored.
            EXPECT_FALSE(form->dsMemTableVALID->IsNull());
            EXPECT_EQ(form->dsMemTableVALID->AsInteger(), 0);
        }
    }
}

TEST_F(Goods, EscapeDropsAnUntouchedAddedRow)
{
    Add(ValidRow());
    form->pmAppend->trigger();
    ASSERT_EQ(form->uiView->model()->rowCount(), 2);
    PressKey(form->uiView, Qt::Key_Escape);
    EXPECT_EQ(form->dsMemTable->State(), dsBrowse);
    EXPECT_EQ(form->dsMemTable->RecordCount(), 1);
    EXPECT_EQ(form->uiView->model()->rowCount(), 1);
    EXPECT_EQ(form->uiView->currentIndex().row(), 0);
    // An index of -1 means that the grid holds no pending row any more.
    EXPECT_EQ(form->uiView->DataController().PendingRecordIndex(), -1);
}

// Commands settle the pending row before they read the table, by the same rule as a change of
// focus: an untouched row disappears and a typed one is posted. Otherwise validation would report
// an empty row that the user never filled in.
TEST_F(Goods, CommandsThatReadTheTableRightAfterAddDoNotSeeAnEmptyRow)
{
    Add(ValidRow());
    form->pmAppend->trigger();
    ScopedMessageRecorder recorder;
    form->pmValidate->trigger();
    EXPECT_TRUE(recorder.Texts().empty()) << "no empty invalid row";
    EXPECT_EQ(form->dsMemTable->RecordCount(), 1);
    EXPECT_EQ(form->uiView->model()->rowCount(), 1);
    EXPECT_EQ(ValidColumn(), (std::vector<int>{0}));

    // The upload packs the leading empty item and the rows; a typed new row counts, an untouched one not.
    form->pmAppend->trigger();
    form->PackGoods();
    // The count includes the leading empty item, so one record gives 2. The typed row below raises
    // it to 3, and an empty table still gives 1.
    EXPECT_EQ(form->FPackedCount, 2);
    EXPECT_EQ(form->uiView->model()->rowCount(), 1);
    form->pmAppend->trigger();
    TypeIntoCell(*form->uiView, 1, form->FColName, "Кофе", Qt::Key_Tab);
    form->PackGoods();
    EXPECT_EQ(form->FPackedCount, 3);
    EXPECT_EQ(form->dsMemTable->RecordCount(), 2);
    EXPECT_EQ(form->uiView->model()->rowCount(), 2);
    // Packing an empty table releases the texts the queue holds.
    form->dsMemTable->EmptyTable();
    form->PackGoods();
    EXPECT_EQ(form->FPackedCount, 1);
}

// Covers three ways for a row to arrive: a direct append, the menu command, and Tab in the last
// cell. No validation runs in this test, so the zeros in VALID are starting values and not
// results.
TEST_F(Goods, NewRowsStartValidHoweverTheyAreAdded)
{
    Add({"1", "a", Null, 1, Currency(1)});
    form->dsMemTable->First();
    form->pmAppend->trigger();
    EXPECT_EQ(form->uiView->model()->rowCount(), 2);
    EXPECT_EQ(form->uiView->currentIndex(), form->uiView->model()->index(1, form->FColIntCode));
    TypeIntoCell(*form->uiView, 1, form->FColName, "b", Qt::Key_Tab);
    form->uiView->setCurrentIndex(form->uiView->model()->index(1, form->FColPrice));
    PressKey(form->uiView, Qt::Key_Tab);   // the last cell of the last row posts it and starts another
    EXPECT_EQ(form->dsMemTable->RecordCount(), 2);
    EXPECT_EQ(form->uiView->model()->rowCount(), 3);
    EXPECT_EQ(form->uiView->currentIndex(), form->uiView->model()->index(2, form->FColIntCode));
    TypeIntoCell(*form->uiView, 2, form->FColName, "c", Qt::Key_Tab);
    // Leaving the third row posts it, just as Tab posted the second one.
    form->uiView->setCurrentIndex(form->uiView->model()->index(0, form->FColName));
    EXPECT_EQ(form->dsMemTable->RecordCount(), 3);
    EXPECT_EQ(ValidColumn(), (std::vector<int>{0, 0, 0}));
    PressKey(form->uiView, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(form->dsMemTable->RecordCount(), 3) << "no deleting from the keyboard";
}

// The text is typed but not confirmed when the command fires, so the command itself has to commit
// it. If the commit is refused, the command must end there, without a confirmation question and
// without writing a file.
TEST_F(Goods, EveryCommandThatReadsTheTableTakesTheOpenEditorsTextFirst)
{
    ASSERT_TRUE(ActivateWindow(form.get()));
    QTemporaryDir dir;
    const String file = dir.filePath("goods.csv").toStdString();
    // A file that cannot be opened reads as empty text, which is how the refused cases notice that
    // nothing was written.
    auto fileText = [&] {
        QFile f(QString::fromStdString(file));
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    };
    // Replaces running the save dialog: it supplies the temporary path and reports acceptance, so
    // the test does not wait for a user.
    TOpenDialog::ScopedExecuteHook saveAs([&](TOpenDialog& d) {
        d.FileName = file;
        return true;
    });
    const std::string refusal = "Некорректное значение поля <Отдел>";
    struct Case { const char* label; QAction* command; const char* typed; std::vector<std::string> messages; };
    const Case cases[] = {
        {"Сохранить", form->cmSaveFile, "7", {}},
        {"Сохранить как...", form->cmSaveFileAs, "8", {}},
        {"Проверить", form->pmValidate, "9", {}},
        {"Удалить, answered No", form->pmDelete, "10", {"Подтвердите удаление"}},
        {"Удалить все, answered No", form->pmDeleteAll, "11", {"Подтвердите удаление всех записей из таблицы"}},
        // A refused text shows its message, as Enter would, and the command stops before it asks or reads.
        {"Сохранить, refused", form->cmSaveFile, "77", {refusal}},
        {"Сохранить как..., refused", form->cmSaveFileAs, "78", {refusal}},
        {"Проверить, refused", form->pmValidate, "79", {refusal}},
        {"Удалить, refused", form->pmDelete, "80", {refusal}},
        {"Удалить все, refused", form->pmDeleteAll, "81", {refusal}},
    };
    for (const Case& c : cases) {
        form->dsMemTable->EmptyTable();
        Add(ValidRow());
        Add({"00013", "Milk", Null, 2, Currency(2)});
        form->FFileName = file;
        // Without this, the text saved by an earlier case would still be there and would look like
        // output of a refused save.
        QFile::remove(QString::fromStdString(file));
        ScopedMessageRecorder recorder;
        // Answering No keeps both rows, so the committed department can still be read after the
        // two delete commands.
        recorder.sink().answers = {mrNo};
        ClickCell(*form->uiView, 0, form->FColDept);
        PressKey(form->uiView, Qt::Key_F2);
        TypeKeys(c.typed);
        ASSERT_NE(OpenEditor(*form->uiView), nullptr) << c.label;
        c.command->trigger();
        Settle();
        EXPECT_EQ(recorder.Texts(), c.messages) << c.label;
        const int typed = std::stoi(c.typed);
        // The typed numbers either fit 1 to 16 or lie far above, so this comparison is enough to
        // tell the two groups apart. A refused cell goes back to 1, the department of the valid
        // row.
        const bool refused = typed > 16;
        form->dsMemTable->First();
        EXPECT_EQ(form->dsMemTableDEPT->AsInteger(), refused ? 1 : typed) << c.label;
        EXPECT_EQ(form->dsMemTable->RecordCount(), 2) << c.label;
        EXPECT_EQ(form->dsMemTable->State(), dsBrowse) << c.label;
        const bool saves = c.command == form->cmSaveFile || c.command == form->cmSaveFileAs;
        if (saves && !refused) {
            EXPECT_NE(fileText().find("Tea;4006381333931;" + std::string(c.typed) + ";"), std::string::npos) << c.label << fileText();
        }
        if (refused) {
            EXPECT_TRUE(fileText().empty()) << c.label << ": nothing is saved";
        }
    }
}


TEST_F(Goods, TheTableMenuOpensFromTheKeyboardBeforeAnyClickAndItsCommandsRun)
{
    TcxGridDBTableView& view = *form->uiView;
    ASSERT_TRUE(ActivateWindow(form.get()));
    view.setFocus();
    struct Case { const char* what; bool rows; int key; Qt::KeyboardModifiers modifiers; };
    // The order matters: the first two cases need the table empty, and the third fills it for
    // itself and for the fourth.
    const Case cases[] = {
        {"Menu right after start", false, Qt::Key_Menu, Qt::NoModifier},
        {"Shift+F10 right after start", false, Qt::Key_F10, Qt::ShiftModifier},
        {"Menu after rows came in", true, Qt::Key_Menu, Qt::NoModifier},
        {"Shift+F10 after rows came in", true, Qt::Key_F10, Qt::ShiftModifier},
    };
    for (const Case& c : cases) {
        if (c.rows && form->dsMemTable->IsEmpty()) {
            for (int i = 0; i < 30; ++i) Add(ValidRow());   // rows arrive as a download brings them
            // Appending rows need not give the grid a current cell, so a key press is sent first;
            // the position check below needs a valid index.
            QTest::keyClick(&view, Qt::Key_Up);
            ASSERT_TRUE(view.currentIndex().isValid()) << c.what;
        }
        ASSERT_EQ(QApplication::focusWidget(), &view) << c.what;
        QTest::keyClick(&view, Qt::Key(c.key), c.modifiers);
        EXPECT_EQ(QApplication::activePopupWidget(), form->uiTableMenu) << c.what;
        if (c.rows) {
            const QRect cell = view.visualRect(view.currentIndex());
            // QRect::bottomLeft lies on the last pixel line inside the cell, hence the + 1. A cell
            // with top 20 and height 18 ends at 37, and the menu opens at 38. The rectangle is in
            // viewport coordinates, so the viewport does the mapping.
            EXPECT_EQ(form->uiTableMenu->pos().y(), view.viewport()->mapToGlobal(cell.bottomLeft()).y() + 1)
                << "the menu opens under the focused row: " << c.what;
        }
        QTest::keyClick(form->uiTableMenu, Qt::Key_Escape);
        EXPECT_FALSE(form->uiTableMenu->isVisible()) << c.what;
    }
    // The menu's commands are reachable from the keys too: the first item appends a row.
    const int rows = view.model()->rowCount();
    QTest::keyClick(&view, Qt::Key_Menu);
    ASSERT_EQ(QApplication::activePopupWidget(), form->uiTableMenu);
    QTest::keyClick(form->uiTableMenu, Qt::Key_Down);
    ASSERT_EQ(form->uiTableMenu->activeAction(), form->pmAppend);
    QTest::keyClick(form->uiTableMenu, Qt::Key_Return);
    Settle();
    // The extra row is again a pending one, which is why the grid grows while the table is in its
    // insert state.
    EXPECT_EQ(view.model()->rowCount(), rows + 1);
    EXPECT_EQ(form->dsMemTable->State(), dsInsert);
}

}

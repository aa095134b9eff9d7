/*
 * Checks the operations journal window by feeding it raw log bytes and reading back what its two
 * tables and grid views hold. LogBuilder packs headers, lines and names into records, Load passes
 * them to SetOperLog, and the window sorts them into memOper for documents and memBody for lines,
 * tied together by the document number in SID. Tests that look at values load a log first, while
 * the field and column checks read the tables and views as constructed. Expected cash, card and
 * line amounts are written in log units and raised to the money scale by Cents.
 */
#include <QHeaderView>

#include "platform/rtl/Format.h"

#include "journals/Foperlog.h"
#include "platform/grid/cxGridDBTableView.h"
#include "platform/grid/cxGridFooter.h"
#include "platform/grid/cxGridMasterDetail.h"
#include "tests/journals/JournalsFixture.h"

#include <gtest/gtest.h>

namespace {

// Raw money counts 1/10000 of a unit, so Money(25000) is 2.5.
Currency Money(int64_t raw) { return Currency::FromRaw(raw); }
// The log counts in 1/100, and a factor of 100 brings that to the raw scale: Cents(1250) is raw
// 125000, or 12.50. The quantity checks use it too, since a logged quantity of 100 stands for
// 1.00.
Variant Cents(int64_t cents) { return Variant(Money(cents * 100)); }

// GoogleTest creates a new fixture object for each test, so nothing loaded in one test reaches the
// next.
class OperLog : public ::testing::Test {
protected:
    void Load(const std::vector<uint8_t>& bytes, size_t length)
    {
        form.SetOperLog(bytes.data(), length);
    }
    void Load(const LogBuilder& log) { Load(log.Bytes(), log.Bytes().size()); }
    // One table holds the lines of all documents, even those logged before the first document, so
    // a result mixes documents and SID tells them apart.
    std::vector<Variant> AllLines(const char* field) { return Column(*form.memBody, field); }
    // The row is the document's position in the log counted from zero, not its number: in the
    // first test row 1 is document 11.
    Variant Oper(int row, const char* field) { return form.memOper->GetValue(row, form.memOper->FieldByName(field)->Index()); }

    TFmOperLog form{nullptr};
};

// Whole columns are compared, so a row that is added, lost or moved fails the test just as a wrong
// value does.
TEST_F(OperLog, DocumentsAndLinesDecodeWithTheirSignsAndScales)
{
    LogBuilder log;
    log.Line(KestrelOperGoodsLine, 3, 700)                       // before any document
        .Document(KestrelOperShiftOpen, 10)
        .Document(KestrelOperSale, 11, 1000, 250)
        .Name("Bread")
        .Line(KestrelOperGoodsLine, 1, 1000)
        .Line(KestrelOperStornoLine, 1, 500)
        .Document(KestrelOperReturn, 12, 1050)
        .Document(KestrelOperWithdraw, 13, 300, 5)
        .Document(KestrelOperCorrReturn, 14, 1, 2)
        .Document(KestrelOperCorrSale, 15, 7, 0);
    Load(log);

    EXPECT_EQ(Column(*form.memOper, "ID"), (std::vector<Variant>{10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(Column(*form.memOper, "D_NUMBER"), Column(*form.memOper, "ID"));
    EXPECT_EQ(Column(*form.memOper, "G_NUMBER"), (std::vector<Variant>{110, 111, 112, 113, 114, 115}));
    // Only a plain sale fills SALES, with cash plus card: 1000 + 250 = 1250. The correction sale
    // stays null although its cash is positive.
    EXPECT_EQ(Column(*form.memOper, "SALES"), (std::vector<Variant>{Null, Cents(1250), Null, Null, Null, Null}));
    // Money that leaves the register turns negative: return, withdrawal and correction return are
    // logged with positive amounts and change sign in the table, in cash and card alike.
    EXPECT_EQ(Column(*form.memOper, "CASH"), (std::vector<Variant>{Cents(0), Cents(1000), Cents(-1050), Cents(-300), Cents(-1), Cents(7)}));
    EXPECT_EQ(Column(*form.memOper, "CREDIT"), (std::vector<Variant>{Cents(0), Cents(250), Cents(0), Cents(-5), Cents(-2), Cents(0)}));
    // The header's two-digit year counts from 2000, so 26 gives 2026.
    EXPECT_EQ(Oper(1, "DATE_TIME").AsDateTime(), EncodeDateTime(2026, 12, 18, 9, 30, 0, 0));
    EXPECT_TRUE(Oper(1, "USER_ID") == Variant(2));
    EXPECT_TRUE(Oper(1, "I_COUNT") == Variant(1));

    // A line takes the number of the last document before it, and 0 when there was none. The name
    // record adds no row.
    EXPECT_EQ(AllLines("SID"), (std::vector<Variant>{0, 11, 11}));
    // The cancelled line's total changes sign while its price stays as logged, so adding up TOTAL
    // gives the net amount.
    EXPECT_EQ(AllLines("TOTAL"), (std::vector<Variant>{Cents(700), Cents(1000), Cents(-500)}));
    EXPECT_EQ(AllLines("QUANT"), (std::vector<Variant>{Cents(100), Cents(100), Cents(100)}));
    EXPECT_EQ(AllLines("PRICE"), (std::vector<Variant>{Cents(700), Cents(1000), Cents(500)}));
    EXPECT_EQ(AllLines("STORNO"), (std::vector<Variant>{Variant(Currency(0)), Variant(Currency(0)), Variant(Currency(1))}));
    EXPECT_EQ(AllLines("TYPE_NAME"), (std::vector<Variant>{"Товар", "Товар", "Сторно"}));
}

// Header and item are filled by hand here, because Document() sets a valid date and neither helper
// sets a discount.
TEST_F(OperLog, UnscaledDiscountsInvalidDatesAndOutOfRangeMoney)
{
    _KestrelOperHeader h{};
    h.type = KestrelOperSale, h.d_number = 1, h.month = 2, h.day = 30, h.hour = 10;   // 30 February
    h.disc_pct = 5, h.discount = -300, h.cash = 0xFFFFFFFFu;
    _KestrelOperItem i{};
    i.type = KestrelOperGoodsLine, i.disc_pct = 5, i.discount = -7, i.quant = 150, i.total = 0xFFFFFFFFu;
    Load(LogBuilder().Header(h).Item(i));
    // 30 February cannot be encoded, so the date is null, while the rest of the row still loads.
    EXPECT_TRUE(Oper(0, "DATE_TIME").IsNull());
    EXPECT_TRUE(Oper(0, "DISC_PCT") == Variant(Currency(5))) << "a percentage is not scaled";
    // A discount is taken as whole units with its sign: -300 stays -300, where the same number as
    // cash would be -3.00.
    EXPECT_TRUE(Oper(0, "DISCOUNT") == Variant(Currency(-300)));
    // The int64_t operand keeps the product 429496729500 from wrapping at 32 bits.
    EXPECT_TRUE(Oper(0, "CASH") == Variant(Money(int64_t{0xFFFFFFFF} * 100)));
    EXPECT_EQ(AllLines("DISC_PCT"), std::vector<Variant>{Variant(Currency(5))});
    EXPECT_EQ(AllLines("DISCOUNT"), std::vector<Variant>{Variant(Currency(-7))});
    EXPECT_EQ(AllLines("QUANT"), std::vector<Variant>{Cents(150)});
}

// A record takes 32 bytes and this log has three, 96 bytes in all. Whole records follow from
// length / 32 with the remainder ignored: 70 bytes hold two records and 6 spare bytes, giving one
// document and one line.
TEST_F(OperLog, OnlyWholeRecordsAreRead)
{
    LogBuilder log;
    log.Document(KestrelOperSale, 1, 100).Line(KestrelOperGoodsLine, 1, 100).Document(KestrelOperSale, 2, 200);
    struct Case { size_t length; int documents; int lines; };
    // Lengths on both sides of a record boundary show the step: 31 gives nothing and 32 the first
    // document, 95 still lacks the second document and 96 has it.
    const Case cases[] = {{0, 0, 0}, {31, 0, 0}, {32, 1, 0}, {70, 1, 1}, {95, 1, 1}, {96, 2, 1}};
    for (const Case& c : cases) {
        // A new window for each length, so rows from the previous case cannot be counted.
        TFmOperLog window(nullptr);
        // The bytes past the length are not the caller's: a copy of exactly `length` bytes shows any read beyond.
        std::vector<uint8_t> bytes(log.Bytes().begin(), log.Bytes().begin() + std::min(c.length, log.Bytes().size()));
        bytes.resize(c.length, 0xEE);
        window.SetOperLog(bytes.data(), bytes.size());
        EXPECT_EQ(window.memOper->RecordCount(), c.documents) << c.length;
        EXPECT_EQ(window.memBody->RecordCount(), c.lines) << c.length;
    }
}

TEST_F(OperLog, TypeNamesOfDocumentsAndLines)
{
    struct Case { uint8_t type; const char* name; };
    const Case documents[] = {{1, "Открытие смены"}, {2, "Закрытие смены"}, {3, "Продажа"}, {4, "Возврат"},
                              {5, "Внесение"}, {6, "Выпалат"}, {13, "Корр. продажи"}, {14, "Корр. возврата"}};
    LogBuilder log;
    for (const Case& c : documents) log.Document(c.type, c.type);
    // Types 9 and 0 are not known line types, yet each still gives a row, named with a question
    // mark.
    log.Line(KestrelOperGoodsLine, 1, 1).Line(KestrelOperStornoLine, 1, 1).Line(9, 1, 1).Line(0, 1, 1);
    Load(log);
    std::vector<Variant> want;
    for (const Case& c : documents) want.push_back(c.name);
    EXPECT_EQ(Column(*form.memOper, "TYPE_NAME"), want);
    EXPECT_EQ(AllLines("TYPE_NAME"), (std::vector<Variant>{"Товар", "Сторно", "?", "?"}));

    // A document type the log does not know is a line; a document row of an unknown type reads "?".
    form.memOper->Edit();
    // TYPE_NAME is calculated, so a posted change of TYPE_ID is enough to renew it. Loading leaves
    // the first row current, which is why row 0 is read back.
    form.memOper->FieldByName("TYPE_ID")->SetAsInteger(99);
    form.memOper->Post();
    EXPECT_EQ(Oper(0, "TYPE_NAME").AsString(), "?");
}

// Expands the documents one after another and compares the rows and footers of each detail grid
// with the log. One log holds the awkward cases together: a line without a document, a document
// without lines, a cancelled line and a repeated number.
TEST_F(OperLog, EachDocumentExpandsIntoItsLinesWithTheirFooters)
{
    LogBuilder log;
    log.Line(KestrelOperGoodsLine, 9, 900)   // belongs to no document
        .Document(KestrelOperSale, 1, 1000, 250)
        .Line(KestrelOperGoodsLine, 1, 1000)
        .Line(KestrelOperGoodsLine, 2, 250)
        .Document(KestrelOperReturn, 2, 1050)
        .Line(KestrelOperGoodsLine, 3, 1050)
        .Document(KestrelOperSale, 3, 0, 400)
        .Line(KestrelOperGoodsLine, 1, 500)
        .Line(KestrelOperStornoLine, 1, 100)
        .Document(KestrelOperDeposit, 4, 5000)
        .Document(KestrelOperSale, 2, 10);   // a second document numbered 2
    Load(log);
    // The check for a cut-off last line needs views that are shown and laid out at a real size.
    form.show();
    TcxGridDBTableView& oper = *form.uiOperView;
    ASSERT_NE(oper.MasterDetail(), nullptr);
    EXPECT_EQ(oper.MasterDetail()->Pattern(), form.uiBodyView);

    // The sales footer adds up sales only; the card column adds up every document's card part.
    EXPECT_TRUE(oper.Footer()->Value(form.uiOperViewSALES) == Cents(1250 + 400 + 10));
    // The return and the deposit carry no card part, which leaves 250 + 400 = 650.
    EXPECT_TRUE(oper.Footer()->Value(form.uiOperViewCREDIT) == Cents(250 + 400));

    // documentRow is the position in the operations grid and not the document number, which could
    // not tell rows 1 and 4 apart.
    struct Case { int documentRow; std::vector<Variant> depts; Variant total; };
    const Case cases[] = {
        {0, {1, 2}, Cents(1250)},
        {1, {3}, Cents(1050)},
        {2, {1, 1}, Cents(400)},   // the cancelled line counts against the sale
        {3, {}, Null},             // a deposit has no lines
        {4, {3}, Cents(1050)},     // a second document numbered 2 lists the lines numbered like it
    };
    for (const Case& c : cases) {
        oper.MasterDetail()->SetExpanded(c.documentRow, true);
        QCoreApplication::processEvents();   // the detail row takes its height
        TcxGridDBTableView* body = oper.MasterDetail()->DetailView(c.documentRow);
        ASSERT_NE(body, nullptr) << c.documentRow;
        const auto& dc = body->DataController();
        // Columns are looked up by field name in this row's own view, as the form's column
        // pointers belong to the pattern view.
        const int dept = body->GetColumnByFieldName("DEPT_ID")->Index();
        TcxGridDBColumn* total = body->GetColumnByFieldName("TOTAL");
        std::vector<Variant> depts;
        // Values are read by record index, so each displayed row is mapped to its record first and
        // the departments come out in display order.
        for (int r = 0; r < dc.RowCount(); ++r) depts.push_back(dc.GetValue(dc.GetRowRecordIndex(r), dept));
        EXPECT_EQ(depts, c.depts) << c.documentRow;
        EXPECT_TRUE(body->Footer()->Value(total) == c.total) << c.documentRow;
        // The footer under DEPT_ID counts rows, so the deposit shows 0 there while its total is
        // null.
        EXPECT_TRUE(body->Footer()->Value(body->Column(dept)) == Variant(int64_t(c.depts.size()))) << c.documentRow;
        EXPECT_TRUE(body->isColumnHidden(body->GetColumnByFieldName("STORNO")->Index()));
        EXPECT_FALSE(body->ShowGroupByBox()) << c.documentRow;
        // Without lines there is no last row, and the index would be -1.
        if (dc.RowCount() > 0) {
            const QRect last = body->visualRect(body->model()->index(dc.RowCount() - 1, dept));
            EXPECT_TRUE(body->viewport()->rect().contains(last)) << "document " << c.documentRow << ": its last line is cut off";
        }
        // Collapsing again means each case is measured with only its own detail open.
        oper.MasterDetail()->SetExpanded(c.documentRow, false);
    }
    oper.MasterDetail()->SetExpanded(0, true);   // the window goes away with a document expanded
    QCoreApplication::processEvents();
}

TEST_F(OperLog, TablesHoldTheirFieldsInOrder)
{
    // TYPE_NAME is the one calculated field in both tables. SALES is an ordinary stored field
    // although its value comes from cash and card.
    struct Field { const char* name; TFieldType type; bool calculated; };
    const Field oper[] = {
        {"TYPE_ID", ftInteger, false},  {"DATE_TIME", ftDateTime, false}, {"D_NUMBER", ftInteger, false},
        {"G_NUMBER", ftInteger, false}, {"CASH", ftCurrency, false},      {"CREDIT", ftCurrency, false},
        {"DISC_PCT", ftCurrency, false}, {"DISCOUNT", ftCurrency, false}, {"USER_ID", ftInteger, false},
        {"ID", ftInteger, false},       {"I_COUNT", ftInteger, false},    {"TYPE_NAME", ftString, true},
        {"SALES", ftCurrency, false},
    };
    const Field body[] = {
        {"TYPE_ID", ftInteger, false}, {"DEPT_ID", ftInteger, false},   {"GOODS_ID", ftInteger, false},
        {"QUANT", ftCurrency, false},  {"STORNO", ftCurrency, false},   {"PRICE", ftCurrency, false},
        {"DISC_PCT", ftCurrency, false}, {"DISCOUNT", ftCurrency, false}, {"TOTAL", ftCurrency, false},
        {"SID", ftInteger, false},     {"TYPE_NAME", ftString, true},
    };
    // An ASSERT inside the lambda returns from the lambda only. That keeps fields[i] within the
    // span when the counts differ, and the second table is still checked.
    auto check = [](TMemTable& table, std::span<const Field> fields) {
        ASSERT_EQ(table.FieldCount(), int(fields.size()));
        for (int i = 0; i < table.FieldCount(); ++i) {
            TField* f = table.Fields()[i];
            EXPECT_EQ(f->FieldName(), fields[i].name);
            EXPECT_EQ(f->DataType(), fields[i].type) << fields[i].name;
            EXPECT_EQ(f->Calculated(), fields[i].calculated) << fields[i].name;
        }
        // The tables are already open before any log is loaded.
        EXPECT_TRUE(table.Active());
    };
    check(*form.memOper, oper);
    check(*form.memBody, body);
}

TEST_F(OperLog, ViewsShowTheirColumnsInOrderWithHiddenOnesOutOfReach)
{
    struct Col { const char* field; const char* header; bool visible; };
    // Column order is the view's own and differs from the table's: SALES is the last field of
    // memOper but the fifth column here.
    const Col operColumns[] = {
        {"TYPE_ID", "TYPE_ID", true}, {"DATE_TIME", "Дата/время", true}, {"D_NUMBER", "Номер глоб.", true},
        {"G_NUMBER", "Номер док.", true}, {"SALES", "Продажи", true}, {"CASH", "Оплата нал.", true},
        {"CREDIT", "Оплата безнал.", true}, {"DISC_PCT", "Скидка/наценка (%)", true},
        {"DISCOUNT", "Сумма скидки/наценки", true}, {"USER_ID", "Код оператора", true}, {"ID", "ID", true},
        {"I_COUNT", "I_COUNT", true}, {"TYPE_NAME", "Документ", true},
    };
    const Col bodyColumns[] = {
        {"TYPE_ID", "TYPE_ID", false}, {"DEPT_ID", "Отдел", true}, {"GOODS_ID", "Код товара", true},
        {"TYPE_NAME", "Операция", true}, {"QUANT", "Кол-во", true}, {"STORNO", "Сторно", false},
        {"PRICE", "Цена", true}, {"DISC_PCT", "Скидка/наценка (%)", true}, {"DISCOUNT", "Скидка/наценка", true},
        {"TOTAL", "Итого", true}, {"SID", "SID", true},
    };
    auto check = [](TcxGridDBTableView& view, std::span<const Col> cols) {
        ASSERT_EQ(view.ColumnCount(), int(cols.size()));
        for (int i = 0; i < view.ColumnCount(); ++i) {
            TcxGridDBColumn* c = view.Column(i);
            EXPECT_EQ(c->FieldName(), cols[i].field);
            EXPECT_EQ(view.model()->headerData(i, Qt::Horizontal).toString(), QString::fromUtf8(cols[i].header));
            EXPECT_EQ(c->Visible(), cols[i].visible) << cols[i].field;
            // A hidden column is also kept out of customization, so the user cannot bring it back;
            // one expected flag covers both properties.
            EXPECT_EQ(c->VisibleForCustomization(), cols[i].visible) << cols[i].field;
            EXPECT_NE(c->Field(), nullptr) << cols[i].field;
        }
        EXPECT_TRUE(view.ColumnAutoWidth());
        EXPECT_TRUE(view.ShowFooter());
        EXPECT_FALSE(view.ShowGroupByBox());
    };
    check(*form.uiOperView, operColumns);
    check(*form.uiBodyView, bodyColumns);
    EXPECT_FALSE(form.uiBodyView->OptionsData.Editing);
    EXPECT_FALSE(form.uiBodyView->OptionsData.Deleting);
    // The footer values in the expansion test rest on these kinds: a sum of sales and a count of
    // lines.
    EXPECT_EQ(form.uiOperView->Footer()->Kind(form.uiOperViewSALES), skSum);
    EXPECT_EQ(form.uiBodyView->Footer()->Kind(form.uiBodyViewDEPT_ID), skCount);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Журнал сменный операций"));
    EXPECT_EQ(form.size(), QSize(644, 549));
    EXPECT_EQ(form.uiBottomPanel->height(), 41);

    // Quantities show with at most one decimal.
    Load(LogBuilder().Document(KestrelOperSale, 1).Line(KestrelOperGoodsLine, 1, 100, 250));
    TcxGridDBTableView& body = *form.uiBodyView;
    const int quant = body.GetColumnByFieldName("QUANT")->Index();
    // A logged quantity of 250 becomes raw 25000, that is 2.5, which needs the one decimal the
    // format allows.
    EXPECT_EQ(body.DataController().GetDisplayText(body.DataController().GetRowRecordIndex(0), quant), FormatCurr("#0.#", Money(25000)));
}

}  // namespace

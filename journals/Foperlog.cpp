/*
 * Shows a register's operation log as a grid of two levels, documents and the lines that belong to
 * them. SetOperLog walks the raw bytes record by record, and the type of each decides whether it
 * becomes a row of memOper, a row of memBody or is only decoded. The document number ties the
 * tables together: AppendDocument stores it as ID and leaves it in FDocumentNumber, from which
 * AppendLine fills SID, so a document has to come before its lines. The tables must be open before
 * records are appended, which the constructor sees to through FormCreate.
 */
#include "journals/Foperlog.h"

#include <memory>

#include "journals/Ujournalvalues.h"
#include "platform/db/MemTable.h"
#include "platform/grid/cxGrid.h"
#include "platform/grid/cxGridDBTableView.h"
#include "platform/grid/cxGridFooter.h"
#include "platform/kestrel/libqvkestrel2.h"
#include "platform/ui/cxLayout.h"

namespace {

// The range test relies on the document types from shift opening to withdrawal having consecutive
// numbers; the two corrections are tested on their own. A type accepted here also needs a name in
// DocumentName, or it shows as "?".
bool IsDocument(uint8_t type)
{
    return (type >= KestrelOperShiftOpen && type <= KestrelOperWithdraw) || type == KestrelOperCorrSale ||
           type == KestrelOperCorrReturn;
}

// Returns, withdrawals and return corrections take money out: their amounts show negative.
bool PaysOut(uint8_t type)
{
    return type == KestrelOperReturn || type == KestrelOperWithdraw || type == KestrelOperCorrReturn;
}

// Takes an int rather than the record's byte, so that memOperCalcFields can pass -1 for a row
// without a type and get "?".
const char* DocumentName(int type)
{
    switch (type) {
    case KestrelOperShiftOpen: return "Открытие смены";
    case KestrelOperShiftClose: return "Закрытие смены";
    case KestrelOperSale: return "Продажа";
    case KestrelOperReturn: return "Возврат";
    case KestrelOperDeposit: return "Внесение";
    case KestrelOperWithdraw: return "Выпалат";
    case KestrelOperCorrSale: return "Корр. продажи";
    case KestrelOperCorrReturn: return "Корр. возврата";
    default: return "?";
    }
}

const char* LineName(int type)
{
    switch (type) {
    case KestrelOperGoodsLine: return "Товар";
    case KestrelOperStornoLine: return "Сторно";
    default: return "?";
    }
}

struct ColumnSpec { const char* field; const char* caption; };

// The view's name goes in front of the field's, because both views have fields such as DISC_PCT:
// the columns become uiOperViewDISC_PCT and uiBodyViewDISC_PCT. A null caption leaves the column's
// caption unset here.
TcxGridDBColumn* AddColumn(TcxGridDBTableView* view, const char* viewName, const ColumnSpec& spec)
{
    TcxGridDBColumn* c = view->CreateColumn(String(viewName) + spec.field);
    c->SetFieldName(spec.field);
    if (spec.caption) c->SetCaption(spec.caption);
    return c;
}

// A column that the user can neither see nor bring back through the field chooser.
void HideColumn(TcxGridDBTableView* view, const char* field)
{
    TcxGridDBColumn* c = view->GetColumnByFieldName(field);
    c->SetVisible(false);
    c->SetVisibleForCustomization(false);
}

}  // namespace

TFmOperLog::TFmOperLog(QWidget* owner) : TForm(owner)
{
    const int clientWidth = 644, clientHeight = 549;
    const int bottomPanelHeight = 41;

    setWindowTitle(QStringLiteral("Журнал сменный операций"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);

    // The order matters: BuildViews hands the data sources made here to the views, and assigns the
    // views to the two levels created just before it.
    BuildTables();
    uiGrid = new TcxGrid(this);
    uiOperLevel = uiGrid->CreateLevel();
    uiBodyLevel = uiOperLevel->Add();
    BuildViews();
    uiBottomPanel = new QWidget(this);
    LayOutAbovePanel(this, uiGrid, uiBottomPanel, bottomPanelHeight);
    SetClientSize(clientWidth, clientHeight);

    FormCreate();
}

TFmOperLog::~TFmOperLog()
{
    // The views are detached first because the grid, a child widget, is destroyed by the base
    // class only after the form's own members, the tables and data sources, are gone.
    uiOperView->SetDataSource(nullptr);
    uiBodyView->SetDataSource(nullptr);
    memBody->Close();
    memOper->Close();
}

void TFmOperLog::BuildTables()
{
    memOper = std::make_unique<TMemTable>();
    memOper->SetName("memOper");
    for (const char* f : {"TYPE_ID"}) memOper->AddField<TIntegerField>(f);
    memOper->AddField<TDateTimeField>("DATE_TIME");
    for (const char* f : {"D_NUMBER", "G_NUMBER"}) memOper->AddField<TIntegerField>(f);
    for (const char* f : {"CASH", "CREDIT", "DISC_PCT", "DISCOUNT"}) memOper->AddField<TCurrencyField>(f);
    for (const char* f : {"USER_ID", "ID", "I_COUNT"}) memOper->AddField<TIntegerField>(f);
    // A calculated field: AppendDocument does not set it, memOperCalcFields derives it from
    // TYPE_ID.
    memOper->AddField<TStringField>("TYPE_NAME", 30)->SetFieldKind(fkCalculated);
    memOper->AddField<TCurrencyField>("SALES");
    memOper->OnCalcFields = [this](TDataSet* ds) { memOperCalcFields(ds); };

    memBody = std::make_unique<TMemTable>();
    memBody->SetName("memBody");
    for (const char* f : {"TYPE_ID", "DEPT_ID", "GOODS_ID"}) memBody->AddField<TIntegerField>(f);
    memBody->AddField<TCurrencyField>("QUANT");
    memBody->AddField<TCurrencyField>("STORNO")->SetDisplayFormat("0");   // a mark, shown as a plain number
    for (const char* f : {"PRICE", "DISC_PCT", "DISCOUNT", "TOTAL"}) memBody->AddField<TCurrencyField>(f);
    memBody->AddField<TIntegerField>("SID");
    memBody->AddField<TStringField>("TYPE_NAME", 30)->SetFieldKind(fkCalculated);
    memBody->OnCalcFields = [this](TDataSet* ds) { memBodyCalcFields(ds); };

    dsOper = std::make_unique<TDataSource>();
    // The data source gets a plain pointer; the form keeps owning the table.
    dsOper->SetDataSet(memOper.get());
    dsBody = std::make_unique<TDataSource>();
    dsBody->SetDataSet(memBody.get());
}

void TFmOperLog::BuildViews()
{
    uiOperView = uiGrid->CreateView<TcxGridDBTableView>();
    uiOperView->setObjectName("uiOperView");
    const ColumnSpec operColumns[] = {
        {"TYPE_ID", nullptr},
        {"DATE_TIME", "Дата/время"},
        {"D_NUMBER", "Номер глоб."},
        {"G_NUMBER", "Номер док."},
        {"SALES", "Продажи"},
        {"CASH", "Оплата нал."},
        {"CREDIT", "Оплата безнал."},
        {"DISC_PCT", "Скидка/наценка (%)"},
        {"DISCOUNT", "Сумма скидки/наценки"},
        {"USER_ID", "Код оператора"},
        {"ID", nullptr},
        {"I_COUNT", nullptr},
        {"TYPE_NAME", "Документ"},
    };
    for (const ColumnSpec& c : operColumns) AddColumn(uiOperView, "uiOperView", c);
    uiOperViewSALES = uiOperView->GetColumnByFieldName("SALES");
    uiOperViewCREDIT = uiOperView->GetColumnByFieldName("CREDIT");
    uiOperView->SetColumnAutoWidth(true);
    uiOperView->SetShowFooter(true);
    uiOperView->SetShowGroupByBox(false);
    uiOperView->Footer()->SetKind(uiOperViewSALES, skSum);
    // Returned amounts are stored negative, so this sum is a net one: a cashless sale of 500 and a
    // cashless return of 200 give 300.
    uiOperView->Footer()->SetKind(uiOperViewCREDIT, skSum);
    uiOperView->SetDataSource(dsOper.get());
    uiOperLevel->SetGridView(uiOperView);

    uiBodyView = uiGrid->CreateView<TcxGridDBTableView>();
    uiBodyView->setObjectName("uiBodyView");
    const ColumnSpec bodyColumns[] = {
        {"TYPE_ID", nullptr},
        {"DEPT_ID", "Отдел"},
        {"GOODS_ID", "Код товара"},
        {"TYPE_NAME", "Операция"},
        {"QUANT", "Кол-во"},
        {"STORNO", "Сторно"},
        {"PRICE", "Цена"},
        {"DISC_PCT", "Скидка/наценка (%)"},
        {"DISCOUNT", "Скидка/наценка"},
        {"TOTAL", "Итого"},
        {"SID", nullptr},
    };
    for (const ColumnSpec& c : bodyColumns) AddColumn(uiBodyView, "uiBodyView", c);
    HideColumn(uiBodyView, "TYPE_ID");
    HideColumn(uiBodyView, "STORNO");
    TcxGridDBColumn* quant = uiBodyView->GetColumnByFieldName("QUANT");
    quant->SetEditKind(ekCurrency);   // the calculator editor's display
    // One decimal at most, and none when it is not needed: 2 shows as 2, 1.5 with its decimal.
    quant->SetDisplayFormat("#0.#");
    uiBodyViewDEPT_ID = uiBodyView->GetColumnByFieldName("DEPT_ID");
    uiBodyViewTOTAL = uiBodyView->GetColumnByFieldName("TOTAL");
    uiBodyView->OptionsData.Editing = false;
    uiBodyView->OptionsData.Deleting = false;
    uiBodyView->OptionsData.Appending = false;
    uiBodyView->SetColumnAutoWidth(true);
    uiBodyView->SetShowFooter(true);
    uiBodyView->SetShowGroupByBox(false);
    // Storno lines carry a negative total, so goods of 100 with a storno of 30 add up to 70.
    uiBodyView->Footer()->SetKind(uiBodyViewTOTAL, skSum);
    // Department codes mean nothing as a sum, so this footer counts the lines instead.
    uiBodyView->Footer()->SetKind(uiBodyViewDEPT_ID, skCount);
    // A line appears under the document whose ID equals its SID; both hold the document's
    // d_number.
    uiBodyView->DataController().SetMasterKeyFieldNames("ID");
    uiBodyView->DataController().SetDetailKeyFieldNames("SID");
    uiBodyView->SetDataSource(dsBody.get());
    uiBodyLevel->SetGridView(uiBodyView);
}

void TFmOperLog::FormCreate()
{
    memOper->Open();
    memBody->Open();
}

void TFmOperLog::SetOperLog(const uint8_t* bytes, size_t length)
{
    // Lines that come before the first document get 0 rather than a number left from an earlier
    // call.
    FDocumentNumber = 0;
    // Keeps the views from following every appended row. Each exit below has to undo it for both
    // tables.
    memOper->DisableControls();
    memBody->DisableControls();
    try {
        // The offset only advances past a complete record, so it never exceeds the length and the
        // unsigned subtraction cannot wrap. A null pointer gives no records, and an incomplete
        // tail is ignored: 100 bytes hold three records of 32, and the last 4 are left out.
        for (size_t at = 0; bytes && length - at >= KestrelOperRecordSize; at += KestrelOperRecordSize) {
            const uint8_t* record = bytes + at;
            _KestrelOperHeader header{};
            _qv_kestrel_unpack_oper_header(&header, record);
            // The header is unpacked here just for its type; the branches decode the record again
            // in their own form. Whatever is neither a document nor a goods name becomes a line,
            // so an unknown type still shows, named "?".
            if (IsDocument(header.type)) AppendDocument(record);
            else if (header.type == KestrelOperGoodsName) SkipGoodsName(record);
            else AppendLine(record);
        }
    } catch (...) {
        // Without this a failing record would leave both views frozen. The rows posted before it
        // stay in the tables.
        memBody->EnableControls();
        memOper->EnableControls();
        throw;
    }
    // Both tables return to their first row while the views are still detached from changes, so
    // the grid does not open at the last record.
    memOper->First();
    memBody->First();
    memBody->EnableControls();
    memOper->EnableControls();
}

void TFmOperLog::AppendDocument(const uint8_t* record)
{
    _KestrelOperHeader h{};
    _qv_kestrel_unpack_oper_header(&h, record);
    const bool out = PaysOut(h.type);
    memOper->Append();
    memOper->FieldByName("TYPE_ID")->SetAsInteger(h.type);
    memOper->FieldByName("DATE_TIME")->SetValue(JournalDateTime(h.year, h.month, h.day, h.hour, h.minute));
    memOper->FieldByName("D_NUMBER")->SetAsInteger(h.d_number);
    memOper->FieldByName("G_NUMBER")->SetAsInteger(h.g_number);
    const Variant cash = JournalMoney(h.cash, OperLogMoneyScale);
    const Variant credit = JournalMoney(h.credit, OperLogMoneyScale);
    // Only a sale fills SALES. For other documents the field stays empty, so the footer adds up
    // sales alone.
    if (h.type == KestrelOperSale) {
        Variant sales = Null;
        // Either part can be null, and a total of just the other would mislead, so the sale then
        // shows none.
        if (!cash.IsNull() && !credit.IsNull()) {
            try {
                sales = Variant(cash.AsCurrency() + credit.AsCurrency());
            } catch (const ERangeError&) {
                // beyond the money range: the sale shows no total
            }
        }
        memOper->FieldByName("SALES")->SetValue(sales);
    }
    // The negative amount is made from the raw value by its own function, not by negating the
    // variant, which may be null.
    memOper->FieldByName("CASH")->SetValue(out ? JournalNegatedMoney(h.cash, OperLogMoneyScale) : cash);
    memOper->FieldByName("CREDIT")->SetValue(out ? JournalNegatedMoney(h.credit, OperLogMoneyScale) : credit);
    // The discount fields use a scale of 1, unlike the amounts above, so a change to
    // OperLogMoneyScale does not touch them.
    memOper->FieldByName("DISC_PCT")->SetValue(JournalMoney(h.disc_pct, 1));
    memOper->FieldByName("DISCOUNT")->SetValue(JournalMoney(h.discount, 1));
    memOper->FieldByName("USER_ID")->SetAsInteger(h.user_id);
    memOper->FieldByName("I_COUNT")->SetAsInteger(h.item_count);
    memOper->FieldByName("ID")->SetAsInteger(h.d_number);
    memOper->Post();
    // The lines that follow take this number as their SID until the next document replaces it.
    FDocumentNumber = h.d_number;
}

void TFmOperLog::SkipGoodsName(const uint8_t* record)
{
    // The name is decoded as the register's log requires but not shown.
    auto text = std::make_unique<char[]>(KestrelTextBufferSize);
    // The structure points at the caller's buffer, so the text needs memory even though it is
    // dropped. FDocumentNumber is left alone, so lines after a name still belong to the same
    // document.
    _KestrelOperName name{0, text.get()};
    _qv_kestrel_unpack_oper_name(&name, record);
}

void TFmOperLog::AppendLine(const uint8_t* record)
{
    _KestrelOperItem i{};
    _qv_kestrel_unpack_oper_item(&i, record);
    memBody->Append();
    memBody->FieldByName("TYPE_ID")->SetAsInteger(i.type);
    memBody->FieldByName("DEPT_ID")->SetAsInteger(i.dept_id);
    memBody->FieldByName("GOODS_ID")->SetAsInteger(i.goods_id);
    memBody->FieldByName("QUANT")->SetValue(JournalMoney(i.quant, OperLogMoneyScale));
    memBody->FieldByName("STORNO")->SetAsCurrency(Currency(i.storno));
    memBody->FieldByName("PRICE")->SetValue(JournalMoney(i.price, OperLogMoneyScale));
    memBody->FieldByName("DISC_PCT")->SetValue(JournalMoney(i.disc_pct, 1));
    memBody->FieldByName("DISCOUNT")->SetValue(JournalMoney(i.discount, 1));
    // Only the total changes sign for a storno line; its quantity and price stay as recorded.
    memBody->FieldByName("TOTAL")->SetValue(i.type == KestrelOperStornoLine ? JournalNegatedMoney(i.total, OperLogMoneyScale)
                                                                           : JournalMoney(i.total, OperLogMoneyScale));
    // After document 57, for example, each line gets SID 57 and so appears beneath it.
    memBody->FieldByName("SID")->SetAsInteger(FDocumentNumber);
    memBody->Post();
}

void TFmOperLog::memOperCalcFields(TDataSet* dataSet)
{
    // TYPE_ID is null in a row just appended, before its first assignment; -1 stands for that and
    // matches no document type.
    TField* type = dataSet->FieldByName("TYPE_ID");
    dataSet->FieldByName("TYPE_NAME")->SetAsString(DocumentName(type->IsNull() ? -1 : type->AsInteger()));
}

void TFmOperLog::memBodyCalcFields(TDataSet* dataSet)
{
    TField* type = dataSet->FieldByName("TYPE_ID");
    dataSet->FieldByName("TYPE_NAME")->SetAsString(LineName(type->IsNull() ? -1 : type->AsInteger()));
}

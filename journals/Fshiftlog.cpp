/*
 * Turns the register's raw shift summaries into cards and, on a double click, fetches that shift's
 * part of the operation log. LogFields drives the whole card: the memory table takes its fields
 * from it, the view its rows and each record its values. SetSummaries skips empty slots and keeps
 * each used summary three ways: in a map by shift number, in a vector by card position and as a
 * record of the memory table the view shows. A double click leads from the focused card back to
 * its summary, whose log range is bounded, read and handed to a modal TFmOperLog.
 */
#include "journals/Fshiftlog.h"

#include <algorithm>
#include <cstring>

#include "device/Ukestrelsession.h"
#include "journals/Foperlog.h"
#include "journals/Ujournalvalues.h"
#include "platform/db/MemTable.h"
#include "platform/grid/cxGrid.h"
#include "platform/grid/cxGridCardView.h"
#include "platform/rtl/Format.h"
#include "platform/ui/Messages.h"
#include "platform/ui/cxLayout.h"

namespace {

// Chooses the field class in BuildLogTable, so the value function of an entry has to return
// something that its kind's field can hold, or null.
enum class LogKind { Integer, Date, Money };

// The journal's fields in table order, which is also the order of the card rows.
struct LogField {
    // Serves as the memory table's field name and as the tail of the card row's name. The double
    // click looks up "SHIFT_ID" by it, so that entry must keep its name.
    const char* name;
    const char* caption;
    LogKind kind;
    // The lambdas in LogFields capture nothing, which is what lets them convert to this plain
    // function pointer.
    Variant (*value)(const _KestrelSummary& s);
};

// Summary amounts count 1/10000, so a raw 1234500 becomes 123.45. A raw value above the signed
// 64-bit range gives null and leaves its card row without an amount.
Variant Money(uint64_t raw) { return JournalMoney(raw, SummaryMoneyScale); }

// One new entry here is enough to add a field, a card row and its value, because the building and
// filling loops all run over this array.
const LogField LogFields[] = {
    {"SHIFT_ID", "Номер смены", LogKind::Integer, [](const _KestrelSummary& s) { return Variant(int32_t(s.shift_id)); }},
    {"START_DATE", "Начало смены", LogKind::Date, [](const _KestrelSummary& s) { return JournalDateTime(s.start_date); }},
    {"CLOSE_DATE", "Конец смены", LogKind::Date, [](const _KestrelSummary& s) { return JournalDateTime(s.close_date); }},
    {"PAID_CASH", "Оплата наличными", LogKind::Money, [](const _KestrelSummary& s) { return Money(s.paid_cash); }},
    {"PAID_CREDIT", "Оплата безналичными", LogKind::Money, [](const _KestrelSummary& s) { return Money(s.paid_credit); }},
    {"RET_CASH", "Возврат нал.", LogKind::Money, [](const _KestrelSummary& s) { return Money(s.ret_cash); }},
    {"RET_CREDIT", "Возврат б/нал.", LogKind::Money, [](const _KestrelSummary& s) { return Money(s.ret_credit); }},
    {"N_RET", "Чеков возвратов", LogKind::Integer, [](const _KestrelSummary& s) { return Variant(int(s.n_ret)); }},
    {"N_SALES", "Чеков продаж", LogKind::Integer, [](const _KestrelSummary& s) { return Variant(int(s.n_sales)); }},
    {"S_SALES", "Сумма продаж", LogKind::Money, [](const _KestrelSummary& s) { return Money(s.s_sales); }},
    {"N_DISC", "Кол-во скидок", LogKind::Integer, [](const _KestrelSummary& s) { return Variant(int(s.n_disc)); }},
    {"S_DISC", "Сумма скидок", LogKind::Money, [](const _KestrelSummary& s) { return Money(s.s_disc); }},
    {"N_EXTRA", "Кол-во наценок", LogKind::Integer, [](const _KestrelSummary& s) { return Variant(int(s.n_extra)); }},
    {"S_EXTRA", "Сумма наценок", LogKind::Money, [](const _KestrelSummary& s) { return Money(s.s_extra); }},
    {"N_STORNO", "Кол-во сторно", LogKind::Integer, [](const _KestrelSummary& s) { return Variant(int(s.n_storno)); }},
    {"S_STORNO", "Сумма сторно", LogKind::Money, [](const _KestrelSummary& s) { return Money(s.s_storno); }},
    {"N_WITHDRAW", "Чеков выплат", LogKind::Integer, [](const _KestrelSummary& s) { return Variant(int(s.n_withdraw)); }},
    {"S_WITHDRAW", "Сумма выплат", LogKind::Money, [](const _KestrelSummary& s) { return Money(s.s_withdraw); }},
    {"N_DEPOSIT", "Чеков внесений", LogKind::Integer, [](const _KestrelSummary& s) { return Variant(int(s.n_deposit)); }},
    {"S_DEPOSIT", "Сумма внесений", LogKind::Money, [](const _KestrelSummary& s) { return Money(s.s_deposit); }},
    {"N_CORR_SALES", "Чеков корр.продаж", LogKind::Integer, [](const _KestrelSummary& s) { return Variant(int(s.n_corr_sales)); }},
    {"S_CORR_SALES", "Сумма корр.продаж", LogKind::Money, [](const _KestrelSummary& s) { return Money(s.s_corr_sales); }},
    {"N_CORR_RETN", "Чеков корр.возвр.", LogKind::Integer, [](const _KestrelSummary& s) { return Variant(int(s.n_corr_retn)); }},
    {"S_CORR_RETN", "Сумма корр.возвр.", LogKind::Money, [](const _KestrelSummary& s) { return Money(s.s_corr_retn); }},
    {"N_CANCEL", "Аннулировано чеков", LogKind::Integer, [](const _KestrelSummary& s) { return Variant(int(s.n_cancel)); }},
    {"N_DOC", "Всего документов", LogKind::Integer, [](const _KestrelSummary& s) { return Variant(int(s.n_doc)); }},
    {"TOTAL_CASH", "Наличность в кассе", LogKind::Money, [](const _KestrelSummary& s) { return Money(s.total_cash); }},
};

// A shift number of 0 or of all one bits means that the slot holds no shift, and SetSummaries
// makes no card for it.
bool IsEmptySlot(uint32_t shiftId)
{
    return shiftId == 0 || shiftId == 0xFFFFFFFFu;
}

}  // namespace

// The table and its data source must exist before BuildLogView binds the view to them. FormCreate
// then opens the table, and it has to be open before SetSummaries appends records.
TFmShiftLog::TFmShiftLog(QWidget* owner) : TForm(owner)
{
    const int clientWidth = 430, clientHeight = 299;
    const int bottomPanelHeight = 41, cardIndent = 7;

    setWindowTitle(QStringLiteral("Журнал смен"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);

    BuildLogTable();
    uiGrid = new TcxGrid(this);
    uiGridLevel = uiGrid->CreateLevel();
    BuildLogView();
    uiLogView->SetCardAutoWidth(true);
    uiLogView->SetCardIndent(cardIndent);
    uiGridLevel->SetGridView(uiLogView);
    uiBottomPanel = new QWidget(this);
    LayOutAbovePanel(this, uiGrid, uiBottomPanel, bottomPanelHeight);
    SetClientSize(clientWidth, clientHeight);

    uiLogView->OnDblClick = [this](QObject* sender) { uiLogViewDblClick(sender); };
    FormCreate();
}

TFmShiftLog::~TFmShiftLog()
{
    FormDestroy();
    FSummaries.clear();
}

void TFmShiftLog::BuildLogTable()
{
    memLog = std::make_unique<TMemTable>();
    memLog->SetName("memLog");
    for (const LogField& f : LogFields) {
        switch (f.kind) {
        case LogKind::Integer: memLog->AddField<TIntegerField>(f.name); break;
        case LogKind::Date: memLog->AddField<TDateTimeField>(f.name); break;
        case LogKind::Money: memLog->AddField<TCurrencyField>(f.name); break;
        }
    }
    dsLog = std::make_unique<TDataSource>();
    dsLog->SetDataSet(memLog.get());
}

void TFmShiftLog::BuildLogView()
{
    uiLogView = uiGrid->CreateView<TcxGridDBCardView>();
    uiLogView->setObjectName("uiLogView");
    for (const LogField& f : LogFields) {
        auto* row = uiLogView->CreateRow(String("uiLogView") + f.name);
        row->SetFieldName(f.name);
        row->SetCaption(f.caption);
    }
    uiLogView->SetDataSource(dsLog.get());
}

void TFmShiftLog::FormCreate()
{
    memLog->Open();
}

void TFmShiftLog::FormDestroy()
{
    // The grid is a child widget and is destroyed after the form's members, so the view must let
    // go of dsLog while that still exists.
    if (uiLogView) uiLogView->SetDataSource(nullptr);
    memLog->Close();
}

void TFmShiftLog::SetSummaries(std::span<const uint8_t> block)
{
    // Takes the smaller of the fixed slot count and the number of whole records in the block, so a
    // short block or a partial last record is not read past its end.
    const size_t slotCount = std::min<size_t>(KestrelSummarySlots, block.size() / KestrelSummarySize);
    for (size_t i = 0; i < slotCount; ++i) {
        _KestrelSummary s;
        // The record is copied out because its place in a byte block need not be aligned for the
        // struct's wider fields.
        std::memcpy(&s, block.data() + i * KestrelSummarySize, KestrelSummarySize);
        if (IsEmptySlot(s.shift_id)) continue;
        FSummaries[int32_t(s.shift_id)] = s;
        // Pushed in the same pass that appends the record to the table, so an index into this
        // vector equals the card's record index.
        FCardSummaries.push_back(s);
        AppendSummary(s);
    }
    if (memLog->Active()) memLog->First();   // the first card is the focused one
}

void TFmShiftLog::AppendSummary(const _KestrelSummary& s)
{
    memLog->Append();
    // A date or an amount that cannot be represented arrives here as null, so that one field stays
    // empty and the rest of the card still shows.
    for (const LogField& f : LogFields) memLog->FieldByName(f.name)->SetValue(f.value(s));
    memLog->Post();
}

void TFmShiftLog::uiLogViewDblClick(QObject*)
{
    const int card = uiLogView->FocusedRecordIndex();
    // A negative index means that no card has the focus, as in an empty journal.
    if (card < 0) return;
    const Variant shiftId = uiLogView->GetValue(card, uiLogView->GetRowByFieldName("SHIFT_ID")->Index());
    if (shiftId.IsClear()) return;
    // The position picks the summary itself, so two cards with one shift number each open their
    // own range. The lookup by number serves a card index beyond the vector.
    if (size_t(card) < FCardSummaries.size()) ShowOperLog(FCardSummaries[size_t(card)]);
    else ShowOperLog(shiftId.AsInteger());
}

void TFmShiftLog::ShowOperLog(int32_t shiftId)
{
    ShowOperLog(FSummaries[shiftId]);   // an absent number gets an all-zero summary: an empty range
}

void TFmShiftLog::ShowOperLog(const _KestrelSummary& summary)
{
    const uint32_t offset = summary.log_start;
    // The end is exclusive: a start of 0x100 and an end of 0x180 give 128 bytes. An end at or
    // before the start counts as an empty range, where a plain unsigned subtraction would wrap to
    // a huge length.
    const uint32_t length = summary.log_end > summary.log_start ? summary.log_end - summary.log_start : 0;
    // Checked before the buffer is allocated, so a damaged range costs a message and not the
    // memory. The limit of 16 << 20 is 16777216 bytes, and a range of exactly that length is still
    // read.
    if (length > MaxOperLogLength) {
        ShowMessage(Format("Ошибка загрузки данных %d", {KESTREL_E_OVERSIZED}));
        return;
    }
    std::vector<uint8_t> buffer(length);
    if (!ReadOperLog(buffer.data(), offset, length)) return;
    auto form = std::make_unique<TFmOperLog>(this);
    form->SetOperLog(buffer.data(), length);
    form->ShowModal();
}

bool TFmShiftLog::ReadOperLog(uint8_t* buffer, uint32_t offset, uint32_t length)
{
    return ReadFromRegister({[&](qv_kestrel_handle h) { return _qv_kestrel_read_operlog(h, buffer, offset, length); }});
}

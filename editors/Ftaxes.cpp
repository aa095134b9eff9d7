/*
 * Edits the register's tax table through a working copy, FTaxes. Loading replaces the copy and the
 * list together, so a list row is always an index into FTaxes. Clicking a row shows its entry, and
 * the apply button checks the controls and stores them back into that entry. Nothing reaches the
 * register until SaveTaxes puts the copy into the slots of a table and writes it, so values typed
 * but not applied are not sent.
 */
#include "editors/Ftaxes.h"

#include "device/Ukestrelsession.h"
#include "device/Ukestrelwrappers.h"
#include "device/Uparams.h"
#include "device/Uscaled.h"
#include "platform/rtl/Format.h"
#include "platform/ui/Messages.h"
#include "platform/ui/cxButton.h"
#include "platform/ui/cxCalcEdit.h"
#include "platform/ui/cxCheckBox.h"
#include "platform/ui/cxDeviceText.h"
#include "platform/ui/cxLabel.h"
#include "platform/ui/cxLayout.h"
#include "platform/ui/cxListBox.h"
#include "platform/ui/cxSplitter.h"
#include "platform/ui/cxTextEdit.h"

namespace {

// Rates are hundredths of a percent; a rate that rounds to 100 % or more is no valid tax.
constexpr int64_t RateScale = 100;
// 99.99 %, the highest rate below 100 % that hundredths can express.
constexpr uint16_t MaxRate = 9999;

}  // namespace

TFmTaxes::TFmTaxes(QWidget* owner) : TForm(owner)
{
    const int clientWidth = 414, clientHeight = 310;
    const int listWidth = 192, editWidth = 150, valueWidth = 100;

    setWindowTitle(QStringLiteral("Налоги"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);

    uiTaxList = new TcxListBox;
    auto* editPanel = new QWidget;
    uiNameLabel = new TcxLabel(QStringLiteral("Название:"));
    uiName = new TcxTextEdit;
    uiValueLabel = new TcxLabel(QStringLiteral("Ставка:"));
    uiValue = new TcxCalcEdit;
    uiValue->SetPrecision(15);
    uiValue->SetDisplayFormat(QStringLiteral("#0.00%"));
    uiValue->SetValue(0.0);
    uiInclusive = new TcxCheckBox(QStringLiteral("включенный"));
    uiApply = new TcxButton(QStringLiteral("Применить"));
    TcxFieldColumn fields(editPanel);
    fields.LabelOver(uiNameLabel, uiName, editWidth);
    fields.LabelOver(uiValueLabel, uiValue, valueWidth);
    fields.Add(uiInclusive);
    fields.Add(uiApply);
    uiSplitter = new TcxSplitter(Qt::Horizontal, uiTaxList, editPanel, listWidth);

    uiLoad = new TcxButton(QStringLiteral("Загрузить"));
    uiSave = new TcxButton(QStringLiteral("Выгрузить"));
    LayOutAboveButtonBar(this, uiSplitter, {uiLoad, uiSave});
    SetClientSize(clientWidth, clientHeight);

    Bind(uiTaxList, &TcxListBox::Clicked, this, &TFmTaxes::uiTaxListClick);
    Bind(uiApply, &QPushButton::clicked, this, &TFmTaxes::uiApplyClick);
    Bind(uiLoad, &QPushButton::clicked, this, &TFmTaxes::uiLoadClick);
    Bind(uiSave, &QPushButton::clicked, this, &TFmTaxes::uiSaveClick);

    // Comes last because FormCreate uses uiName, which has to exist by then.
    FormCreate();
}

void TFmTaxes::FormCreate()
{
    uiName->SetMaxLength(19);
}

void TFmTaxes::SetTaxes(std::span<const _KestrelTax> taxes)
{
    FTaxes.clear();
    // Entries beyond KestrelTaxSlots are ignored even if the caller passes a longer span.
    for (const _KestrelTax& t : taxes.first(std::min<size_t>(taxes.size(), KestrelTaxSlots))) {
        // a number beyond the table names no slot that a write could reach, so it is not offered for editing
        if (t.number == 0 || t.number > KestrelTaxSlots) continue;
        // The slot number is stored because skipped entries shift the rows: numbers 1, 0, 3 give
        // two rows, and row 1 holds slot 3.
        FTaxes.push_back({t.number, TakeDeviceText(t.name), t.rate, t.inclusive});
    }
    uiTaxList->Clear();
    // Adds the rows in the order of FTaxes; sorting or filtering either one alone would make a
    // click edit the wrong tax.
    for (const TTaxEntry& t : FTaxes) uiTaxList->AddItem(ScreenText(t.name));
}

void TFmTaxes::uiTaxListClick()
{
    if (uiTaxList->ItemIndex() >= 0) ShowTax();
}

void TFmTaxes::ShowTax()
{
    // Needs a selected row: an index of -1 turns into a huge size_t and at() throws. Both click
    // handlers test for it first.
    const TTaxEntry& t = FTaxes.at(size_t(uiTaxList->ItemIndex()));
    uiName->SetText(ScreenText(t.name));
    // The scale turns a stored 2000 into 20, shown as 20.00%.
    uiValue->SetValue(ScaledFromDevice(t.rate, RateScale));
    uiInclusive->SetChecked(t.inclusive != 0);
}

void TFmTaxes::uiApplyClick()
{
    if (uiTaxList->ItemIndex() < 0) return;
    if (CheckTax()) ApplyTax();
}

bool TFmTaxes::CheckTax()
{
    if (uiName->TrimmedText().isEmpty()) {
        ShowMessage("Имя не может быть пустым");
        return false;
    }
    const double value = uiValue->Value();
    // Negative values are tested on their own because a small one such as -0.001 could round to 0
    // hundredths and pass the range. The converted result is only tested here; ApplyTax converts
    // again.
    if (value < 0 || !ScaledToDevice<uint16_t>(value, RateScale, 0, MaxRate)) {
        ShowMessage("Значение ставки некорректное");
        return false;
    }
    return true;
}

void TFmTaxes::ApplyTax()
{
    const int i = uiTaxList->ItemIndex();
    TTaxEntry& t = FTaxes.at(size_t(i));
    const auto rate = ScaledToDevice<uint16_t>(uiValue->Value(), RateScale, 0, MaxRate);
    if (!rate) return;   // CheckTax refused it already
    // Stores the trimmed text, the same form that CheckTax found not empty.
    t.name = DeviceText(uiName->TrimmedText());
    t.rate = *rate;
    t.inclusive = uiInclusive->Checked() ? 1 : 0;
    // The row is rewritten from the stored bytes, so the list shows the name as it will be sent.
    uiTaxList->SetItemText(i, ScreenText(t.name));
}

void TFmTaxes::uiLoadClick()
{
    LoadTaxes();
}

void TFmTaxes::LoadTaxes()
{
    KestrelTaxList taxes(KestrelTaxSlots);
    // On a failed read both FTaxes and the list keep their former contents, including edits not
    // yet saved.
    if (!ReadFromRegister({[&](qv_kestrel_handle h) { return _qv_kestrel_read_taxes(h, taxes.items); }})) return;
    SetTaxes({taxes.items, size_t(taxes.count)});
}

void TFmTaxes::uiSaveClick()
{
    SaveTaxes();
}

void TFmTaxes::SaveTaxes()
{
    KestrelTaxList taxes(KestrelTaxSlots);
    // Both register calls are handed over together with the callback, which fills the table it is
    // given from FTaxes.
    WriteSlotTable(DeviceAddress, DevicePort, taxes, &_qv_kestrel_read_taxes, &_qv_kestrel_write_taxes,
                   [this](KestrelTaxList& fresh) {
                       PutIntoSlots(fresh, FTaxes, [](_KestrelTax& slot, const TTaxEntry& t) {
                           // The number goes with the values, so each tax returns to the slot it
                           // was read from and not to its row in the list.
                           slot.number = t.number;
                           slot.rate = t.rate;
                           slot.inclusive = t.inclusive;
                           PutDeviceText(slot.name, t.name);
                       });
                   });
}

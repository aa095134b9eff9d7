/*
 * Shows the register's limits record in edit controls and builds a new record from them on saving.
 * LoadLimits reads the record together with the departments, whose names only fill the choice of
 * the default department. ShowLimits converts the raw amounts to screen units, and Amount converts
 * them back, both by AmountScale. Saving first runs CheckLimits, which uses the same Amount
 * conversion as SaveLimits, so what passes the check is what gets written. Lowering the department
 * count can move the default department with it.
 */
#include "editors/Flimits.h"

#include <limits>

#include "device/Ukestrelsession.h"
#include "device/Ukestrelwrappers.h"
#include "device/Uparams.h"
#include "device/Uscaled.h"
#include "platform/rtl/Format.h"
#include "platform/ui/Messages.h"
#include "platform/ui/cxButton.h"
#include "platform/ui/cxCalcEdit.h"
#include "platform/ui/cxCheckBox.h"
#include "platform/ui/cxComboBox.h"
#include "platform/ui/cxDeviceText.h"
#include "platform/ui/cxLabel.h"
#include "platform/ui/cxLayout.h"
#include "platform/ui/cxSpinEdit.h"

namespace {

// Money and quantities of the limits record are unsigned 64-bit in 1/10000.
constexpr int64_t AmountScale = 10000;

// An amount that the register's field holds and that is above 0, else nothing.
std::optional<uint64_t> Amount(TcxCalcEdit& edit)
{
    // The explicit uint64_t selects the template that works over the full unsigned range. 12.5
    // gives 125000; the lower bound of 1 means 0.0001 is the smallest amount accepted, and 0.00004
    // rounds to 0 and yields nothing.
    return ScaledToDevice<uint64_t>(edit.Value(), AmountScale, 1, std::numeric_limits<uint64_t>::max());
}

TcxCalcEdit* NewAmountEdit()
{
    auto* edit = new TcxCalcEdit;
    edit->SetPrecision(15);
    // Zero is below the smallest amount that Amount accepts, so a new dialog cannot be saved until
    // the three amounts are loaded or entered.
    edit->SetValue(0.0);
    return edit;
}

}  // namespace

TFmLimits::TFmLimits(QWidget* owner) : TForm(owner)
{
    const int clientWidth = 310, clientHeight = 276;
    const int minDepts = 1, maxDepts = KestrelDeptSlots;

    setWindowTitle(QStringLiteral("Ограничения"));

    auto* panel = new QWidget;
    uiMaxDeptLabel = new TcxLabel(QStringLiteral("Количество отделов:"));
    uiMaxDept = new TcxSpinEdit;
    // The lower bound of 1 matters to uiMaxDeptPropertiesChange, where 0 stands for "no department
    // chosen".
    uiMaxDept->SetRange(minDepts, maxDepts);
    uiMaxDept->SetValue(minDepts);
    uiDefDeptLabel = new TcxLabel(QStringLiteral("Отдел по умолчанию:"));
    uiDefDept = new TcxComboBox;
    uiMaxPriceLabel = new TcxLabel(QStringLiteral("Максимальная цена:"));
    uiMaxPrice = NewAmountEdit();
    uiMaxDepositLabel = new TcxLabel(QStringLiteral("Максим. внесение:"));
    uiMaxDeposit = NewAmountEdit();
    uiMaxQuantLabel = new TcxLabel(QStringLiteral("Максим. кол-во:"));
    uiMaxQuant = NewAmountEdit();
    uiAutoIncass = new TcxCheckBox(QStringLiteral("Автоинкассация:"));
    uiAutoIncass->SetCaptionLeft(true);
    uiEditPrice = new TcxCheckBox(QStringLiteral("Редакт.цены БД:"));
    uiEditPrice->SetCaptionLeft(true);
    TcxFieldColumn fields(panel);
    fields.LabelBeside(uiMaxDeptLabel, uiMaxDept);
    fields.LabelBeside(uiDefDeptLabel, uiDefDept);
    fields.LabelBeside(uiMaxPriceLabel, uiMaxPrice);
    fields.LabelBeside(uiMaxDepositLabel, uiMaxDeposit);
    fields.LabelBeside(uiMaxQuantLabel, uiMaxQuant);
    fields.AddCheck(uiAutoIncass);
    fields.AddCheck(uiEditPrice);

    uiLoad = new TcxButton(QStringLiteral("Загрузить"));
    uiSave = new TcxButton(QStringLiteral("Выгрузить"));
    cxButton1 = new TcxButton(QStringLiteral("Закрыть"));
    cxButton1->SetModalResult(mrOk);
    LayOutAboveButtonBar(this, panel, {uiLoad, uiSave}, {cxButton1});
    SetFixedClientSize(clientWidth, clientHeight);

    Bind(uiMaxDept, &TcxSpinEdit::Changed, this, &TFmLimits::uiMaxDeptPropertiesChange);
    Bind(uiLoad, &QPushButton::clicked, this, &TFmLimits::uiLoadClick);
    Bind(uiSave, &QPushButton::clicked, this, &TFmLimits::uiSaveClick);
}

void TFmLimits::SetLimits(const _KestrelLimits& limits, std::span<const _KestrelDept> depts)
{
    ShowLimits(limits, depts);
}

void TFmLimits::ShowLimits(const _KestrelLimits& limits, std::span<const _KestrelDept> depts)
{
    // Only names are kept, in slot order and without the slots numbered 0, so the choices match
    // FDepts index by index.
    FDepts.clear();
    for (const _KestrelDept& d : depts.first(std::min<size_t>(depts.size(), KestrelDeptSlots)))
        if (d.number != 0) FDepts.push_back(TakeDeviceText(d.name));
    uiDefDept->Clear();
    for (const std::string& name : FDepts) uiDefDept->AddItem(ScreenText(name));
    // the count first: with no department chosen yet its change event moves nothing
    uiMaxDept->SetValue(limits.max_depts);
    // a default beyond the listed departments shows no choice
    uiDefDept->SetItemIndex(int(limits.default_dept) - 1);
    // The reverse of Amount: a raw 125000 is shown as 12.5.
    uiMaxPrice->SetValue(UnsignedScaledFromDevice(limits.max_price, AmountScale));
    uiMaxDeposit->SetValue(UnsignedScaledFromDevice(limits.max_deposit, AmountScale));
    uiMaxQuant->SetValue(UnsignedScaledFromDevice(limits.max_quantity, AmountScale));
    // The two switches are separate bits of one flags field; SaveLimits puts them together again.
    uiAutoIncass->SetChecked((limits.flags & KestrelLimitAutoIncass) != 0);
    uiEditPrice->SetChecked((limits.flags & KestrelLimitEditPrice) != 0);
}

void TFmLimits::uiMaxDeptPropertiesChange()
{
    // Turns the 0-based choice into a 1-based position. No choice (-1) gives 0, which no count in
    // the spin box's range is below, so nothing moves.
    const int chosen = uiDefDept->ItemIndex() + 1;
    const int count = uiMaxDept->Value();
    if (count < chosen && count > 1) {
        // With the fifth department chosen and the count lowered to 3, the choice moves to index
        // 2, the third one. The new index is below the present one, so that item exists.
        uiDefDept->SetItemIndex(count - 1);
        ShowMessage("Отдел по умолчанию изменен!");
    }
}

bool TFmLimits::CheckLimits()
{
    const struct { TcxCalcEdit* edit; const char* message; } amounts[] = {
        {uiMaxPrice, "Некорректное значением Макс.цены"},
        {uiMaxDeposit, "Некорректное значением Макс.депозита"},
        {uiMaxQuant, "Некорректное значением Макс.количества"},
    };
    // Stops at the first amount that cannot be written, so the user gets one message at a time, in
    // the order price, deposit, quantity.
    for (const auto& a : amounts) {
        if (!Amount(*a.edit)) {
            ShowMessage(a.message);
            return false;
        }
    }
    return true;
}

void TFmLimits::uiSaveClick()
{
    // The check comes first because SaveLimits has no way to report a bad amount.
    if (CheckLimits()) SaveLimits();
}

void TFmLimits::SaveLimits()
{
    // The record starts zeroed and is filled from the controls alone; nothing is carried over from
    // an earlier read.
    _KestrelLimits limits{};
    limits.max_depts = uint8_t(uiMaxDept->Value());
    // No choice has index -1 and is written as 0; the first department is written as 1.
    limits.default_dept = uint8_t(uiDefDept->ItemIndex() + 1);
    // After CheckLimits these amounts have a value; the fallback of 0 applies only if SaveLimits
    // is called without that check.
    limits.max_price = Amount(*uiMaxPrice).value_or(0);
    limits.max_deposit = Amount(*uiMaxDeposit).value_or(0);
    limits.max_quantity = Amount(*uiMaxQuant).value_or(0);
    limits.flags = (uiAutoIncass->Checked() ? KestrelLimitAutoIncass : 0) | (uiEditPrice->Checked() ? KestrelLimitEditPrice : 0);
    WriteToRegister({[&](qv_kestrel_handle h) { return _qv_kestrel_write_limits(h, &limits); }});
}

void TFmLimits::uiLoadClick()
{
    LoadLimits();
}

void TFmLimits::LoadLimits()
{
    _KestrelLimits limits{};
    // The department records need name buffers for the read, which the container supplies and
    // frees; the limits record is used without such a container.
    KestrelDeptList depts(KestrelDeptSlots);
    // If the reading fails, neither result is shown and the controls keep their values.
    if (!ReadFromRegister({[&](qv_kestrel_handle h) { return _qv_kestrel_read_limits(h, &limits); },
                           [&](qv_kestrel_handle h) { return _qv_kestrel_read_depts(h, depts.items); }}))
        return;
    // Passes all slots; ShowLimits drops the unused ones and copies the names into strings before
    // the container frees its buffers.
    ShowLimits(limits, {depts.items, size_t(depts.count)});
}

/*
 * Edits the register's department table in memory, between an explicit load and an explicit save.
 * LoadDepts reads departments and taxes into temporary records, and SetDepts copies them into
 * FDepts and FTaxes and fills the list and the tax box from these. Row i of the list is FDepts[i]
 * and choice i of the tax box is FTaxes[i], so each pair has to be rebuilt together. Applying
 * changes one entry and its row; only SaveDepts sends the entries to the register.
 */
#include "editors/Fdepts.h"

#include "device/Ukestrelsession.h"
#include "device/Ukestrelwrappers.h"
#include "device/Uparams.h"
#include "device/Uscaled.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/ui/Messages.h"
#include "platform/ui/cxButton.h"
#include "platform/ui/cxComboBox.h"
#include "platform/ui/cxDeviceText.h"
#include "platform/ui/cxLabel.h"
#include "platform/ui/cxLayout.h"
#include "platform/ui/cxListBox.h"
#include "platform/ui/cxSplitter.h"
#include "platform/ui/cxTextEdit.h"

TFmDepts::TFmDepts(QWidget* owner) : TForm(owner)
{
    const int clientWidth = 414, clientHeight = 299;
    const int listWidth = 192, editWidth = 150, taxWidth = 140;

    setWindowTitle(QStringLiteral("Отделы"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);

    uiDeptList = new TcxListBox;
    auto* editPanel = new QWidget;
    uiNameLabel = new TcxLabel(QStringLiteral("Название:"));
    uiName = new TcxTextEdit;
    uiTaxLabel = new TcxLabel(QStringLiteral("Налог:"));
    uiTax = new TcxComboBox;
    uiTaxValue = new TcxLabel(QStringLiteral("00.00%"));
    uiApply = new TcxButton(QStringLiteral("Применить"));
    TcxFieldColumn fields(editPanel);
    fields.LabelOver(uiNameLabel, uiName, editWidth);
    fields.LabelOver(uiTaxLabel, uiTax, taxWidth, {uiTaxValue});
    fields.Add(uiApply);
    uiSplitter = new TcxSplitter(Qt::Horizontal, uiDeptList, editPanel, listWidth);

    uiLoad = new TcxButton(QStringLiteral("Загрузить"));
    uiSave = new TcxButton(QStringLiteral("Выгрузить"));
    LayOutAboveButtonBar(this, uiSplitter, {uiLoad, uiSave});
    SetClientSize(clientWidth, clientHeight);

    Bind(uiDeptList, &TcxListBox::Clicked, this, &TFmDepts::uiDeptListClick);
    Bind(uiTax, &TcxComboBox::Changed, this, &TFmDepts::uiTaxPropertiesChange);
    Bind(uiApply, &QPushButton::clicked, this, &TFmDepts::uiApplyClick);
    Bind(uiLoad, &QPushButton::clicked, this, &TFmDepts::uiLoadClick);
    Bind(uiSave, &QPushButton::clicked, this, &TFmDepts::uiSaveClick);

    // Comes after the controls are created, since it dereferences uiName.
    FormCreate();
}

void TFmDepts::FormCreate()
{
    uiName->SetMaxLength(12);
}

// The entries keep their texts in strings of their own, because the caller's records may lose
// their buffers right after this call, as those of LoadDepts do.
void TFmDepts::SetDepts(std::span<const _KestrelDept> depts, std::span<const _KestrelTax> taxes)
{
    FDepts.clear();
    for (const _KestrelDept& d : depts.first(std::min<size_t>(depts.size(), KestrelDeptSlots))) {
        // a number beyond the table names no slot that a write could reach, so it is not offered for editing
        if (d.number == 0 || d.number > KestrelDeptSlots) continue;
        FDepts.push_back({d.number, TakeDeviceText(d.name), d.tax, d.attr});
    }
    // Both vectors are complete before the boxes are refilled: the handlers use a box index
    // directly in at(), which throws when the entry does not exist.
    FTaxes.clear();
    for (const _KestrelTax& t : taxes.first(std::min<size_t>(taxes.size(), KestrelTaxSlots)))
        if (t.number != 0) FTaxes.push_back({t.number, TakeDeviceText(t.name), t.rate, t.inclusive});

    uiTax->Clear();
    for (const TTaxEntry& t : FTaxes) uiTax->AddItem(ScreenText(t.name));
    uiDeptList->Clear();
    for (const TDeptEntry& d : FDepts) uiDeptList->AddItem(ScreenText(d.name));
}

void TFmDepts::uiDeptListClick()
{
    if (uiDeptList->ItemIndex() >= 0) ShowDept();
}

void TFmDepts::ShowDept()
{
    // Needs a selected row: an index of -1 would turn into a huge size_t and at() would throw.
    // uiDeptListClick checks this first.
    const TDeptEntry& d = FDepts.at(size_t(uiDeptList->ItemIndex()));
    uiName->SetText(ScreenText(d.name));
    // a tax beyond the listed ones shows no choice
    uiTax->SetItemIndex(int(d.tax) - 1);
}

void TFmDepts::uiTaxPropertiesChange()
{
    const int i = uiTax->ItemIndex();
    // With no choice the caption keeps the rate shown before.
    if (i < 0) return;
    // Rates are held in hundredths of a percent: 2000 / 100 is shown as "20.00%". The invariant
    // settings keep the decimal separator independent of the system's locale.
    const double percent = ScaledFromDevice(FTaxes.at(size_t(i)).rate, 100);
    uiTaxValue->SetCaption(QString::fromStdString(Format("%.2f%%", {percent}, InvariantFormatSettings())));
}

void TFmDepts::uiApplyClick()
{
    if (uiDeptList->ItemIndex() < 0) return;
    // The name is checked before the entry is touched, so a refused name leaves both entry and row
    // as they were.
    if (CheckDept()) ApplyDept();
}

bool TFmDepts::CheckDept()
{
    if (uiName->TrimmedText().isEmpty()) {
        ShowMessage("Имя не может быть пустым");
        return false;
    }
    return true;
}

// Expects a selected row and a checked name, as uiApplyClick ensures. The change stays in FDepts
// until SaveDepts.
void TFmDepts::ApplyDept()
{
    const int i = uiDeptList->ItemIndex();
    TDeptEntry& d = FDepts.at(size_t(i));
    d.name = DeviceText(uiName->TrimmedText());
    // with no choice shown the department keeps its tax: one beyond the listed taxes is not lost
    if (uiTax->ItemIndex() >= 0) d.tax = uint8_t(uiTax->ItemIndex() + 1);
    // The row is filled from the stored device text rather than from the edit, so the list shows
    // the name as it will be written.
    uiDeptList->SetItemText(i, ScreenText(d.name));
}

void TFmDepts::uiLoadClick()
{
    LoadDepts();
}

void TFmDepts::LoadDepts()
{
    // The containers give each record its name buffer before the reads and free the buffers when
    // this method ends.
    KestrelDeptList depts(KestrelDeptSlots);
    KestrelTaxList taxes(KestrelTaxSlots);
    // Both tables have to be read before anything is shown; if that fails, the entries and boxes
    // keep their earlier content, including unsaved edits.
    if (!ReadFromRegister({[&](qv_kestrel_handle h) { return _qv_kestrel_read_depts(h, depts.items); },
                           [&](qv_kestrel_handle h) { return _qv_kestrel_read_taxes(h, taxes.items); }}))
        return;
    SetDepts({depts.items, size_t(depts.count)}, {taxes.items, size_t(taxes.count)});
}

void TFmDepts::uiSaveClick()
{
    SaveDepts();
}

void TFmDepts::SaveDepts()
{
    KestrelDeptList depts(KestrelDeptSlots);
    // Hands over the register's read and write calls together with a callback that puts the edited
    // entries into the list it receives. Besides name and tax, the callback copies attr, which no
    // control edits, so the loaded value goes back as it came.
    WriteSlotTable(DeviceAddress, DevicePort, depts, &_qv_kestrel_read_depts, &_qv_kestrel_write_depts,
                   [this](KestrelDeptList& fresh) {
                       PutIntoSlots(fresh, FDepts, [](_KestrelDept& slot, const TDeptEntry& d) {
                           slot.number = d.number;
                           slot.tax = d.tax;
                           slot.attr = d.attr;
                           PutDeviceText(slot.name, d.name);
                       });
                   });
}

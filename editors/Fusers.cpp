/*
 * Shows a register's cashiers in a list beside an edit panel and keeps the edited copies in memory
 * until they are sent. A load or SetUsers fills FUsers through FillUsers, a click in the list
 * copies one entry into the controls, and the apply button checks the controls and writes them
 * back to the selected entry. ListUsers adds the rows in the order of FUsers, so a row index is
 * also an index into that vector. Edits reach the register only through SaveUsers, which reads the
 * slots afresh, lays the entries over them and writes the table, the new passwords and the
 * auto-start number in that order.
 */
#include "editors/Fusers.h"

#include <QGridLayout>
#include <algorithm>

#include "device/Ukestrelsession.h"
#include "device/Ukestrelwrappers.h"
#include "device/Uparams.h"
#include "platform/rtl/Cp1251.h"
#include "platform/rtl/Format.h"
#include "platform/ui/Messages.h"
#include "platform/ui/cxButton.h"
#include "platform/ui/cxCheckBox.h"
#include "platform/ui/cxDeviceText.h"
#include "platform/ui/cxLabel.h"
#include "platform/ui/cxLayout.h"
#include "platform/ui/cxListView.h"
#include "platform/ui/cxSplitter.h"
#include "platform/ui/cxTextEdit.h"

namespace {

bool Listed(const _KestrelUser& u)
{
    // a number beyond the table names no slot that a write could reach, so it is not offered for editing
    return u.number != 0 && u.number <= KestrelUserSlots && (u.flags & KestrelUserHidden) == 0;
}

}  // namespace

TFmUsers::TFmUsers(QWidget* owner) : TForm(owner)
{
    const int clientWidth = 447, clientHeight = 337;
    const int listWidth = 169;

    setWindowTitle(QStringLiteral("Кассиры"));

    uiUserList = new TcxListView(2);
    auto* editPanel = new QWidget;
    uiNameLabel = new TcxLabel(QStringLiteral("Имя:"));
    uiName = new TcxTextEdit;
    uiBarcodeLabel = new TcxLabel(QStringLiteral("ШК:"));
    uiBarcode = new TcxTextEdit;
    uiPasswordLabel = new TcxLabel(QStringLiteral("Пароль:"));
    uiPassword = new TcxTextEdit;
    uiPassword->setEchoMode(QLineEdit::Password);
    // a hidden text must reach the register as typed: no character that cp1251 would turn into '?'
    uiPassword->SetCharFilter([](QChar c) {
        return c.unicode() >= u' ' && !c.isSurrogate() && IsCp1251Representable(QString(c).toStdString());
    });
    // Whether this field is enabled is the sign that a new password is being entered: CheckUser
    // and ApplyUser both go by it, so it must start disabled.
    uiPassword->SetEnabled(false);
    uiPwdBtn = new TcxButton(QStringLiteral("Сменить"));
    uiAutoStart = new TcxCheckBox(QStringLiteral("Автостарт (S):"));
    uiAutoStart->SetCaptionLeft(true);
    uiActive = new TcxCheckBox(QStringLiteral("Активный (A):"));
    uiActive->SetCaptionLeft(true);
    uiApply = new TcxButton(QStringLiteral("Применить"));
    TcxFieldColumn fields(editPanel);
    fields.LabelBeside(uiNameLabel, uiName);
    fields.LabelBeside(uiBarcodeLabel, uiBarcode);
    fields.LabelBeside(uiPasswordLabel, uiPassword, 0, {uiPwdBtn});
    // The check boxes line up in a column of their own: their captions, wider than the labels
    // beside the fields, would otherwise widen the label column and leave the password field narrow.
    auto* checks = new QWidget;
    checks->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    TcxFieldColumn checkColumn(checks, 0);
    checkColumn.layout()->setSpacing(DialogMargin);
    checkColumn.AddCheck(uiAutoStart);
    checkColumn.AddCheck(uiActive);
    fields.Add(checks);
    fields.Add(uiApply);
    uiSplitter = new TcxSplitter(Qt::Horizontal, uiUserList, editPanel, listWidth);

    uiLoad = new TcxButton(QStringLiteral("Загрузить"));
    uiSave = new TcxButton(QStringLiteral("Выгрузить"));
    LayOutAboveButtonBar(this, uiSplitter, {uiLoad, uiSave});
    SetFixedClientSize(clientWidth, clientHeight);

    Bind(uiUserList, &TcxListView::Clicked, this, &TFmUsers::uiUserListClick);
    Bind(uiAutoStart, &TcxCheckBox::Clicked, this, &TFmUsers::uiAutoStartClick);
    Bind(uiApply, &QPushButton::clicked, this, &TFmUsers::uiApplyClick);
    Bind(uiPwdBtn, &QPushButton::clicked, this, &TFmUsers::uiPwdBtnClick);
    Bind(uiLoad, &QPushButton::clicked, this, &TFmUsers::uiLoadClick);
    Bind(uiSave, &QPushButton::clicked, this, &TFmUsers::uiSaveClick);

    FormCreate();
}

void TFmUsers::FormCreate()
{
    uiName->SetMaxLength(14);
    uiBarcode->SetMaxLength(13);
    FUpdating = false;
}

void TFmUsers::SetUsers(std::span<const _KestrelUser> users, const _KestrelUserCfg& cfg)
{
    // Set before FillUsers, which ends by drawing the list and compares each number with
    // FAutoStart for the S mark.
    FAutoStart = cfg.autostart;
    FillUsers(users);
}

void TFmUsers::FillUsers(std::span<const _KestrelUser> users)
{
    FUsers.clear();
    // The old index would point at some other cashier once the vector is refilled.
    FShown = -1;
    // Unlisted slots are dropped, so an index in FUsers need not follow the slot number: with
    // cashiers 1, 2 (hidden) and 3, cashier 3 lands at index 1. The closing empty braces leave
    // newPassword unset, so a refill discards passwords that were applied but not sent.
    for (const _KestrelUser& u : users.first(std::min<size_t>(users.size(), KestrelUserSlots)))
        if (Listed(u)) FUsers.push_back({u.number, u.attr, u.flags, u.extra, TakeDeviceText(u.barcode), TakeDeviceText(u.name), {}});
    ListUsers();
}

void TFmUsers::ListUsers()
{
    uiUserList->BeginUpdate();
    uiUserList->Clear();
    for (const TUserEntry& u : FUsers) {
        QString marks;
        // A cashier who is both active and the auto-start one shows "AS".
        if (u.flags & KestrelUserActive) marks += u'A';
        if (u.number == FAutoStart) marks += u'S';
        uiUserList->AddItem({ScreenText(u.name), marks});
    }
    uiUserList->EndUpdate();
}

void TFmUsers::uiUserListClick()
{
    if (uiUserList->ItemIndex() >= 0) ShowUser();
}

void TFmUsers::ShowUser()
{
    // While this is set, uiAutoStartClick returns at once, so filling the box for another cashier
    // cannot be taken for the user giving the auto-start up.
    FUpdating = true;
    FShown = uiUserList->ItemIndex();
    // A row must be selected before this is called: an index of -1 turns into a huge size_t and
    // at() throws.
    const TUserEntry& u = FUsers.at(size_t(FShown));
    uiName->SetText(ScreenText(u.name));
    uiBarcode->SetText(ScreenText(u.barcode));
    uiActive->SetChecked((u.flags & KestrelUserActive) != 0);
    uiAutoStart->SetChecked(u.number == FAutoStart);
    // The asterisks are only a placeholder, since an entry holds no password read from the
    // register. The disabled field keeps ApplyUser from storing them.
    uiPassword->SetText(QStringLiteral("***"));
    uiPassword->SetEnabled(false);
    FUpdating = false;
}

void TFmUsers::uiPwdBtnClick()
{
    uiPassword->SetEnabled(true);
    uiPassword->SetText(QString());
}

// Clearing the box acts at once, while ticking it waits for ApplyUser. With cashier 3 shown and
// FAutoStart at 3, clearing it gives 0, a number that Listed rejects and so no listed cashier has.
void TFmUsers::uiAutoStartClick()
{
    if (FUpdating || uiAutoStart->Checked()) return;
    // only the auto-start cashier's own box gives the auto-start up
    if (FShown >= 0 && size_t(FShown) < FUsers.size() && FUsers[size_t(FShown)].number == FAutoStart) FAutoStart = 0;
}

void TFmUsers::uiApplyClick()
{
    if (uiUserList->ItemIndex() < 0) return;
    if (CheckUser()) ApplyUser();
}

bool TFmUsers::CheckUser()
{
    if (uiName->TrimmedText().isEmpty()) {
        ShowMessage("Имя не может быть пустым");
        return false;
    }
    // A password of blanks alone is refused, but ApplyUser stores the untrimmed text, so blanks
    // around other characters remain part of it.
    if (uiPassword->Enabled() && uiPassword->TrimmedText().isEmpty()) {
        ShowMessage("Пароль не может быть пустым");
        return false;
    }
    return true;
}

void TFmUsers::ApplyUser()
{
    TUserEntry& u = FUsers.at(size_t(uiUserList->ItemIndex()));
    u.name = DeviceText(uiName->TrimmedText());
    u.barcode = DeviceText(uiBarcode->TrimmedText());
    // Only the active bit changes; the casts bring the int result of the bit operators back to a
    // byte.
    u.flags = uiActive->Checked() ? uint8_t(u.flags | KestrelUserActive) : uint8_t(u.flags & ~KestrelUserActive);
    // An unticked box needs no branch here, because uiAutoStartClick has already dealt with it.
    if (uiAutoStart->Checked()) FAutoStart = u.number;
    if (uiPassword->Enabled()) u.newPassword = DeviceText(uiPassword->Text());
    uiPassword->SetText(QStringLiteral("***"));
    uiPassword->SetEnabled(false);
    ListUsers();
}

void TFmUsers::uiLoadClick()
{
    LoadUsers();
}

void TFmUsers::LoadUsers()
{
    // The reads go into locals, so a failed one leaves the entries and the auto-start number on
    // screen as they were.
    KestrelUserList users(KestrelUserSlots);
    _KestrelUserCfg cfg{};
    if (!ReadFromRegister({[&](qv_kestrel_handle h) { return _qv_kestrel_read_users(h, users.items); },
                           [&](qv_kestrel_handle h) { return _qv_kestrel_read_usercfg(h, &cfg); }},
                          KestrelReport::AfterClose))
        return;
    FAutoStart = cfg.autostart;
    FillUsers({users.items, size_t(users.count)});
}

void TFmUsers::uiSaveClick()
{
    SaveUsers();
}

void TFmUsers::SaveUsers()
{
    KestrelSession s(DeviceAddress, DevicePort);
    if (!s.connected()) {
        ShowMessage(Format("Ошибка подключения %d", {s.error()}));
        return;
    }
    KestrelUserList users(KestrelUserSlots);
    // The fresh read fills the slots with what the register holds now, including the hidden
    // cashiers that FUsers leaves out.
    if (int e = _qv_kestrel_read_users(s.handle(), users.items)) {
        ShowMessage(Format("Ошибка синхронизации %d", {e}));
        return;
    }
    PutIntoSlots(users, FUsers, [](_KestrelUser& slot, const TUserEntry& u) {
        slot.number = u.number;
        slot.attr = u.attr;
        slot.flags = u.flags;
        slot.extra = u.extra;
        PutDeviceText(slot.barcode, u.barcode);
        PutDeviceText(slot.name, u.name);
    });
    int e = _qv_kestrel_write_users(s.handle(), users.items);
    // new passwords go to cashiers that the table now holds
    for (TUserEntry& u : FUsers) {
        // The first error, from the table write or from an earlier password, ends the sending.
        if (e) break;
        if (!u.newPassword || u.number == 0 || u.number > KestrelUserSlots) continue;
        e = _qv_kestrel_write_password(s.handle(), u.number, u.newPassword->c_str());
        // A password is forgotten only once it was accepted. If the second of three fails, the
        // next save sends the second and third again but not the first.
        if (e == 0) u.newPassword.reset();
    }
    // The auto-start number goes last, and only when the table and all passwords were written.
    if (e == 0) {
        const _KestrelUserCfg cfg{FAutoStart, 0};
        e = _qv_kestrel_write_usercfg(s.handle(), &cfg);
    }
    s.close();
    ShowMessage(e ? Format("Ошибка выгрузки данных %d", {e}) : String("Выгрузка завершена"));
}

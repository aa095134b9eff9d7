/*
 * Edits the register's connection settings for the fiscal data operator. Loading fills a record
 * from the register and SetOFD spreads it over the controls. Saving runs CheckOFD, which stops at
 * the first bad field with a message, and only then does SaveOFD build a new record from the
 * controls and write it. The check and the save use the same trimming and the same truncation, so
 * a value that passes is the value sent; calling SaveOFD without the check would let out-of-range
 * numbers be clamped silently.
 */
#include "editors/Fofdparams.h"

#include <algorithm>
#include <cmath>

#include "device/Ukestrelsession.h"
#include "device/Ukestrelwrappers.h"
#include "device/Uparams.h"
#include "platform/rtl/Cp1251.h"
#include "platform/ui/Messages.h"
#include "platform/ui/cxButton.h"
#include "platform/ui/cxCalcEdit.h"
#include "platform/ui/cxDeviceText.h"
#include "platform/ui/cxLabel.h"
#include "platform/ui/cxLayout.h"
#include "platform/ui/cxTextEdit.h"

namespace {

// Held as doubles because they are compared with the number editors' values, which are doubles.
constexpr double MinPort = 1024, MaxPort = 65535;
// Ports and timers are 16-bit fields of the record, in seconds for the timers.
constexpr double MaxTimer = 65535;

// Without leading and trailing characters of code 0x20 or below, as single-byte text.
std::string Trimmed(const TcxTextEdit& edit)
{
    // Trimming comes before the conversion, so the length of the result is the number of bytes the
    // record will be given.
    return DeviceText(TcxTextEdit::Trimmed(edit.Text()));
}

TcxCalcEdit* NewNumberEdit(int precision)
{
    auto* edit = new TcxCalcEdit;
    edit->SetPrecision(precision);
    edit->SetValue(0.0);
    return edit;
}

// The value truncated toward zero; CheckOFD has held it to the 16 bits of the field.
uint16_t Field16(double value)
{
    // The clamp keeps the cast defined, since converting a double outside the 16-bit range is
    // undefined behaviour. 30.9 becomes 30. The upper bound serves the port as well, MaxPort being
    // the same 65535.
    return static_cast<uint16_t>(std::clamp(std::trunc(value), 0.0, MaxTimer));
}

}  // namespace

TFmOFDParams::TFmOFDParams(QWidget* owner) : TForm(owner)
{
    const int clientWidth = 260, clientHeight = 0;   // as high as the fields need
    const int textChars = 63, innChars = 12, portDigits = 5, timerDigits = 4, numberWidth = 100;

    setWindowTitle(QStringLiteral("Настройки ОФД"));

    auto* panel = new QWidget;
    uiAddrLabel = new TcxLabel(QStringLiteral("Адрес ОФД:"));
    uiAddr = new TcxTextEdit;
    uiAddr->SetMaxLength(textChars);
    uiPortLabel = new TcxLabel(QStringLiteral("Порт:"));
    uiPort = NewNumberEdit(portDigits);
    uiTimerQLabel = new TcxLabel(QStringLiteral("Таймер опроса ФН (сек):"));
    uiTimerQ = NewNumberEdit(timerDigits);
    uiTimerCLabel = new TcxLabel(QStringLiteral("Таймер соед. с ОФД(сек):"));
    uiTimerC = NewNumberEdit(timerDigits);
    uiSiteLabel = new TcxLabel(QStringLiteral("Сайт проверки чеков:"));
    uiSite = new TcxTextEdit;
    uiSite->SetMaxLength(textChars);
    uiOFDInnLabel = new TcxLabel(QStringLiteral("ИНН ОФД:"));
    uiOFDInn = new TcxTextEdit;
    uiOFDInn->SetMaxLength(innChars);
    TcxFieldColumn fields(panel);
    fields.LabelOver(uiAddrLabel, uiAddr);
    fields.LabelOver(uiPortLabel, uiPort, numberWidth);
    fields.LabelOver(uiTimerQLabel, uiTimerQ, numberWidth);
    fields.LabelOver(uiTimerCLabel, uiTimerC, numberWidth);
    fields.LabelOver(uiSiteLabel, uiSite);
    fields.LabelOver(uiOFDInnLabel, uiOFDInn, numberWidth);

    uiLoad = new TcxButton(QStringLiteral("Загрузить"));
    uiSave = new TcxButton(QStringLiteral("Выгрузить"));
    uiClose = new TcxButton(QStringLiteral("Закрыть"));
    uiClose->SetModalResult(mrOk);
    LayOutAboveButtonBar(this, panel, {uiLoad, uiSave}, {uiClose});
    SetFixedClientSize(clientWidth, clientHeight);

    Bind(uiLoad, &QPushButton::clicked, this, &TFmOFDParams::uiLoadClick);
    Bind(uiSave, &QPushButton::clicked, this, &TFmOFDParams::uiSaveClick);
}

void TFmOFDParams::SetOFD(const _KestrelOFD* record)
{
    // Without a record the controls are left as they are.
    if (!record) return;
    uiAddr->SetText(ScreenText(TakeDeviceText(record->address)));
    uiPort->SetValue(record->port);
    uiTimerC->SetValue(record->conn_timer);
    uiTimerQ->SetValue(record->poll_timer);
    uiSite->SetText(ScreenText(TakeDeviceText(record->site)));
    uiOFDInn->SetText(ScreenText(TakeDeviceText(record->inn)));
}

void TFmOFDParams::uiLoadClick()
{
    LoadOFD();
}

void TFmOFDParams::LoadOFD()
{
    KestrelOFDItem ofd;
    // The record lives outside the lambda because the call fills it through a pointer and SetOFD
    // reads it afterwards.
    if (!ReadFromRegister({[&](qv_kestrel_handle h) { return _qv_kestrel_read_ofd(h, &ofd.item); }},
                          KestrelReport::AfterClose))
        return;
    SetOFD(&ofd.item);
}

void TFmOFDParams::uiSaveClick()
{
    if (CheckOFD()) SaveOFD();
}

bool TFmOFDParams::CheckOFD()
{
    auto refuse = [](const char* message) {
        ShowMessage(message);
        return false;
    };
    // Text made up only of spaces or control characters counts as empty here.
    if (Trimmed(*uiAddr).empty()) return refuse("Адрес ОФД не может быть пустым");
    if (Trimmed(*uiSite).empty()) return refuse("Адрес сайта проверки чеков не может быть пустым");
    const double port = uiPort->Value();
    // Written as a negated range so that NaN, which fails every comparison, is refused too. The
    // port is compared before truncation: 1023.9 is refused, and 1024.5 passes and is sent as
    // 1024.
    if (!(port >= MinPort && port <= MaxPort)) return refuse("Номер порта ОФД некорректный");
    // The size is taken after trimming, so ten digits with a space on either side count as 10.
    const size_t inn = Trimmed(*uiOFDInn).size();
    if (inn == 0) return refuse("ИНН ОФД не может быть пустым");
    if (inn != 10 && inn != 12) return refuse("Некорректная длина ИНН ОФД");
    // a timer beyond the 16-bit field would reach the register wrapped round
    for (TcxCalcEdit* timer : {uiTimerQ, uiTimerC}) {
        // Truncated first, exactly as Field16 will do it: 65535.5 is held as 65535 and passes,
        // while 65536 is refused. Zero is accepted.
        const double held = std::trunc(timer->Value());
        if (!(held >= 0 && held <= MaxTimer)) return refuse("Некорректное значение таймера");
    }
    return true;
}

void TFmOFDParams::SaveOFD()
{
    KestrelOFDItem ofd;
    // The texts are trimmed again because CheckOFD changes nothing in the controls.
    PutDeviceText(ofd.item.address, Trimmed(*uiAddr));
    PutDeviceText(ofd.item.site, Trimmed(*uiSite));
    PutDeviceText(ofd.item.inn, Trimmed(*uiOFDInn));
    ofd.item.port = Field16(uiPort->Value());
    ofd.item.conn_timer = Field16(uiTimerC->Value());
    ofd.item.poll_timer = Field16(uiTimerQ->Value());
    // The write goes straight from this local record, so the dialog keeps no copy of what was
    // sent.
    WriteToRegister({[&](qv_kestrel_handle h) { return _qv_kestrel_write_ofd(h, &ofd.item); }});
}

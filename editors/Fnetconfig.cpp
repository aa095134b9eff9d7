/*
 * Moves four IPv4 addresses between the register and four text fields. Loading reads a record and
 * shows each value in dotted form; saving first has CheckNetwork parse every field and then
 * SaveNetwork parse them again into a record for the write. Both passes go through Address, so
 * what was checked is what is sent. The values stay in network byte order all the way, and the
 * fields themselves are the only state kept between a load and a save.
 */
#include "editors/Fnetconfig.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include "device/Ukestrelsession.h"
#include "device/Uparams.h"
#include "platform/ui/Messages.h"
#include "platform/ui/cxButton.h"
#include "platform/ui/cxDeviceText.h"
#include "platform/ui/cxLabel.h"
#include "platform/ui/cxLayout.h"
#include "platform/ui/cxTextEdit.h"

namespace {

// The sockets' reading of an address: the dotted form and its shorter, octal and hexadecimal
// forms; INADDR_NONE for anything else, and for 255.255.255.255, whose value it equals.
in_addr_t Address(const TcxTextEdit& edit)
{
    return ::inet_addr(DeviceText(edit.Text()).c_str());
}

QString Dotted(uint32_t networkOrder)
{
    // No byte swap is needed, as s_addr is itself in network order.
    in_addr a{};
    a.s_addr = networkOrder;
    // inet_ntoa returns a static buffer that its next call overwrites, so the text is copied into
    // a QString at once.
    return QString::fromLatin1(::inet_ntoa(a));
}

}  // namespace

TFmNetConfig::TFmNetConfig(QWidget* owner) : TForm(owner)
{
    const int clientWidth = 240, clientHeight = 0;   // as high as the fields need

    setWindowTitle(QStringLiteral("Настройка сети"));

    auto* panel = new QWidget;
    uiAddrLabel = new TcxLabel(QStringLiteral("IP адрес:"));
    uiAddr = new TcxTextEdit;
    uiMaskLabel = new TcxLabel(QStringLiteral("Маска подсети:"));
    uiMask = new TcxTextEdit;
    uiGateLabel = new TcxLabel(QStringLiteral("Шлюз:"));
    uiGate = new TcxTextEdit;
    uiDNSLabel = new TcxLabel(QStringLiteral("Адрес DNS сервера:"));
    uiDNS = new TcxTextEdit;
    TcxFieldColumn fields(panel);
    fields.LabelOver(uiAddrLabel, uiAddr);
    fields.LabelOver(uiMaskLabel, uiMask);
    fields.LabelOver(uiGateLabel, uiGate);
    fields.LabelOver(uiDNSLabel, uiDNS);

    uiLoad = new TcxButton(QStringLiteral("Загрузить"));
    uiSave = new TcxButton(QStringLiteral("Выгрузить"));
    uiClose = new TcxButton(QStringLiteral("Закрыть"));
    uiClose->SetModalResult(mrOk);
    LayOutAboveButtonBar(this, panel, {uiLoad, uiSave}, {uiClose});
    SetFixedClientSize(clientWidth, clientHeight);

    Bind(uiLoad, &QPushButton::clicked, this, &TFmNetConfig::uiLoadClick);
    Bind(uiSave, &QPushButton::clicked, this, &TFmNetConfig::uiSaveClick);
}

void TFmNetConfig::SetNetwork(const _KestrelNetwork* record)
{
    if (!record) return;
    uiAddr->SetText(Dotted(record->address));
    uiMask->SetText(Dotted(record->mask));
    uiGate->SetText(Dotted(record->gateway));
    uiDNS->SetText(Dotted(record->dns));
}

void TFmNetConfig::uiLoadClick()
{
    LoadNetwork();
}

void TFmNetConfig::LoadNetwork()
{
    _KestrelNetwork network{};
    // A failed read returns before SetNetwork, so the fields keep what they showed.
    if (!ReadFromRegister({[&](qv_kestrel_handle h) { return _qv_kestrel_read_network(h, &network); }},
                          KestrelReport::AfterClose))
        return;
    SetNetwork(&network);
}

void TFmNetConfig::uiSaveClick()
{
    if (CheckNetwork()) SaveNetwork();
}

bool TFmNetConfig::CheckNetwork()
{
    const struct { TcxTextEdit* edit; const char* message; } fields[] = {
        {uiAddr, "Некорректное значение IP адреса"},
        {uiMask, "Некорректное значение маски"},
        {uiGate, "Некорректное значение шлюза"},
        {uiDNS, "Некорректное значение DNS сервера"},
    };
    for (const auto& f : fields) {
        // The first bad field stops the check, so the user gets one message at a time, in the
        // order of the fields on the form.
        if (Address(*f.edit) == INADDR_NONE) {
            ShowMessage(f.message);
            return false;
        }
    }
    return true;
}

void TFmNetConfig::SaveNetwork()
{
    // The values are positional and must follow the member order of _KestrelNetwork; a swap would
    // still compile. CheckNetwork has to pass first, or INADDR_NONE could be sent as an address.
    const _KestrelNetwork network{Address(*uiAddr), Address(*uiMask), Address(*uiGate), Address(*uiDNS)};
    WriteToRegister({[&](qv_kestrel_handle h) { return _qv_kestrel_write_network(h, &network); }});
}

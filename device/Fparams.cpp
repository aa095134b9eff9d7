#include "device/Fparams.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRegularExpressionValidator>
#include <QTimer>

#include "device/Uparams.h"
#include "platform/rtl/Format.h"
#include "platform/ui/IPAddressEdit.h"
#include "platform/ui/Messages.h"

TFmParams::TFmParams(QWidget* owner) : TForm(owner)
{
    const int clientWidth = 366, clientHeight = 195;
    const int margin = 8, labelHeight = 16, editHeight = 21, buttonWidth = 75, buttonHeight = 25;
    const int addrWidth = 150, portLeft = 170, portWidth = 80;
    const int listTop = 60, listWidth = clientWidth - 2 * margin;
    const int refreshTop = listTop + labelHeight + editHeight + 8;
    const int buttonsTop = clientHeight - margin - buttonHeight;
    const int scanInterval = 200;   // ms

    setWindowTitle(QStringLiteral("Настройки"));
    SetFixedClientSize(clientWidth, clientHeight);

    uiAddrLabel = new QLabel(QStringLiteral("Адрес ККМ:"), this);
    uiAddrLabel->setGeometry(margin, margin, addrWidth, labelHeight);
    uiAddrEdit = new TIPAddressEdit(this);
    uiAddrEdit->setGeometry(margin, margin + labelHeight, addrWidth, editHeight);
    uiAddrLabel->setBuddy(uiAddrEdit);

    uiPortLabel = new QLabel(QStringLiteral("Порт:"), this);
    uiPortLabel->setGeometry(portLeft, margin, portWidth, labelHeight);
    uiPortEdit = new QLineEdit(this);
    uiPortEdit->setGeometry(portLeft, margin + labelHeight, portWidth, editHeight);
    uiPortEdit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), uiPortEdit));
    uiPortLabel->setBuddy(uiPortEdit);

    uiListLabel = new QLabel(QStringLiteral("Список:"), this);
    uiListLabel->setGeometry(margin, listTop, listWidth, labelHeight);
    uiDeviceList = new QComboBox(this);
    uiDeviceList->setEditable(false);
    uiDeviceList->setGeometry(margin, listTop + labelHeight, listWidth, editHeight);
    uiListLabel->setBuddy(uiDeviceList);

    uiRefreshBtn = new TButton(QStringLiteral("Обновить"), this);
    uiRefreshBtn->setGeometry(margin, refreshTop, buttonWidth, buttonHeight);
    uiRefreshBtn->setEnabled(false);   // the LAN discovery is not in place yet
    uiProgressBar = new QProgressBar(this);
    uiProgressBar->setGeometry(margin + buttonWidth + margin, refreshTop + 4, listWidth - buttonWidth - margin, buttonHeight - 8);
    uiProgressBar->setTextVisible(false);
    uiProgressBar->hide();

    uiSaveBtn = new TButton(QStringLiteral("Записать"), this);
    uiSaveBtn->setGeometry(clientWidth - 2 * (buttonWidth + margin), buttonsTop, buttonWidth, buttonHeight);
    uiSaveBtn->SetModalResult(mrOk);
    uiCloseBtn = new TButton(QStringLiteral("Закрыть"), this);
    uiCloseBtn->setGeometry(clientWidth - buttonWidth - margin, buttonsTop, buttonWidth, buttonHeight);
    uiCloseBtn->SetModalResult(mrClose);

    Timer1 = new QTimer(this);
    Timer1->setInterval(scanInterval);

    Bind(uiSaveBtn, &QPushButton::clicked, this, &TFmParams::uiSaveBtnClick);
    Bind(uiDeviceList, &QComboBox::activated, this, &TFmParams::uiDeviceListChange);

    FormCreate();
}

void TFmParams::FormCreate()
{
    ShowParams();
}

void TFmParams::ShowParams()
{
    uiAddrEdit->SetText(QString::fromStdString(DeviceAddress));
    uiPortEdit->setText(QString::fromStdString(Format("%i", {DevicePort})));
}

void TFmParams::uiSaveBtnClick()
{
    // Nothing is taken over unless the port is one a register can listen on.
    int port = 0;
    if (!TryParsePort(uiPortEdit->text().toStdString(), port)) {
        SetModalResult(mrNone);
        ShowMessage("Некорректный номер порта");
        return;
    }
    DeviceAddress = uiAddrEdit->Text().toStdString();
    DevicePort = port;
    SaveParams();
}

void TFmParams::uiDeviceListChange()
{
    QString address = uiDeviceList->currentData().toString();
    if (!address.isEmpty()) uiAddrEdit->SetText(address);
}

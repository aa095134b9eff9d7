/*
 * Runs the settings dialog: it shows the stored address and port, searches the network for
 * registers, and stores the edited values on saving. A search starts with the refresh button,
 * which opens an endpoint in ScanHandle and starts Timer1; the ticks count ScanTimeLeft down, and
 * the last one has FinishScan fill the list through TComboDeviceItems. A nonzero ScanHandle marks
 * a search in progress, and the refresh, tick and destruction code all rely on it. Picking a
 * device changes only the address field until the user saves.
 */
#include "device/Fparams.h"

#include <algorithm>
#include <memory>

#include <QApplication>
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
#include "platform/winsock/WinSock2.h"

// Lets a QVariant carry this pointer type as item data.
Q_DECLARE_METATYPE(std::shared_ptr<const DeviceInfo>)

void TComboDeviceItems::Clear()
{
    list_.clear();
}

void TComboDeviceItems::AddObject(const String& text, std::unique_ptr<DeviceInfo> info)
{
    // A QVariant needs a copyable value, which unique_ptr is not, so ownership moves into a
    // shared_ptr that lives as long as the item's data.
    list_.addItem(QString::fromStdString(text), QVariant::fromValue(std::shared_ptr<const DeviceInfo>(std::move(info))));
}

TFmParams::TFmParams(QWidget* owner) : TForm(owner)
{
    const int clientWidth = 366, clientHeight = 195;
    const int margin = 8, labelHeight = 16, editHeight = 21, buttonWidth = 75, buttonHeight = 25;
    const int addrWidth = 150, portLeft = 170, portWidth = 80;
    const int listTop = 60, listWidth = clientWidth - 2 * margin;
    // Positions follow from the sizes: this row starts at 60 + 16 + 21 + 8 = 105 and the bottom
    // buttons at 195 - 8 - 25 = 162, so taller rows must still fit between them.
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
    // Admits digits only, and also an empty field; whether the number is a usable port is decided
    // by TryParsePort on saving.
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
    // Only a starting value: each search sets its own step before it starts the timer.
    Timer1->setInterval(scanInterval);

    Bind(uiSaveBtn, &QPushButton::clicked, this, &TFmParams::uiSaveBtnClick);
    // activated fires on the user's choice and not on setCurrentIndex, so SelectCurrentDevice can
    // move the selection without rewriting the address field.
    Bind(uiDeviceList, &QComboBox::activated, this, &TFmParams::uiDeviceListChange);
    Bind(uiRefreshBtn, &QPushButton::clicked, this, &TFmParams::uiRefreshBtnClick);
    Bind(Timer1, &QTimer::timeout, this, &TFmParams::Timer1Timer);

    // Comes last because ShowParams writes to the edits created above.
    FormCreate();
}

TFmParams::~TFmParams()
{
    FormDestroy();
}

void TFmParams::FormCreate()
{
    ShowParams();
}

void TFmParams::FormDestroy()
{
    // Closing the dialog in mid-search leaves the endpoint open, so it is released here, after the
    // timer that would use it has stopped.
    if (!ScanHandle) return;
    Timer1->stop();
    _qv_udp_close(ScanHandle);
    ScanHandle = 0;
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
        // Withdraws the button's mrOk, so the dialog stays open for the port to be corrected.
        SetModalResult(mrNone);
        ShowMessage("Некорректный номер порта");
        return;
    }
    DeviceAddress = uiAddrEdit->Text().toStdString();
    DevicePort = port;
    SaveParams();
}

const DeviceInfo* TFmParams::ItemDevice(const QComboBox& list, int index)
{
    const QVariant data = list.itemData(index);
    if (!data.canConvert<std::shared_ptr<const DeviceInfo>>()) return nullptr;
    // The temporary shared_ptr dies here, but the item keeps its own; the raw pointer is valid
    // only until the item is removed or its data replaced.
    return data.value<std::shared_ptr<const DeviceInfo>>().get();
}

void TFmParams::uiDeviceListChange()
{
    if (const DeviceInfo* device = ItemDevice(*uiDeviceList, uiDeviceList->currentIndex()))
        uiAddrEdit->SetText(QString::fromStdString(device->Address));
}

void TFmParams::uiRefreshBtnClick()
{
    // One discovery at a time: its endpoint is the only one and is closed exactly once.
    if (ScanHandle) return;
    const ScanTiming timing = CurrentScanTiming();
    uiProgressBar->setRange(0, timing.wait);
    uiProgressBar->setValue(0);
    ScanHandle = StartScan();
    // Without an endpoint there is nothing to wait for: the bar stays hidden and the timer
    // stopped.
    if (!ScanHandle) return;
    uiProgressBar->show();
    ScanTimeLeft = timing.wait;
    Timer1->setInterval(timing.step);
    Timer1->start();
}

void TFmParams::Timer1Timer()
{
    if (!ScanHandle) {   // finished meanwhile by a tick run while this one pumped messages
        Timer1->stop();
        return;
    }
    const int step = Timer1->interval();
    // With a wait of 1000 and a step of 200, four ticks advance the bar and the fifth reaches 0
    // and finishes the search.
    ScanTimeLeft -= step;
    if (ScanTimeLeft > 0) {
        uiProgressBar->setValue(std::min(uiProgressBar->value() + step, uiProgressBar->maximum()));
        // Another tick may run inside this call, so the state is updated beforehand and nothing
        // but the return follows.
        QApplication::processEvents();
        return;
    }
    Timer1->stop();
    uiProgressBar->hide();
    TComboDeviceItems items(*uiDeviceList);
    FinishScan(ScanHandle, items);
    // Marks the search as over, so that a new one may start and FormDestroy does not close this
    // handle again.
    ScanHandle = 0;
    SelectCurrentDevice();
}

void TFmParams::SelectCurrentDevice()
{
    // Compares parsed addresses rather than their spelling, and takes the one in the field, which
    // may not be saved yet. Without a match the list shows no selection.
    const in_addr_t current = inet_addr(uiAddrEdit->Text().toStdString().c_str());
    for (int i = 0; i < uiDeviceList->count(); ++i) {
        const DeviceInfo* device = ItemDevice(*uiDeviceList, i);
        if (device && inet_addr(device->Address.c_str()) == current) {
            uiDeviceList->setCurrentIndex(i);
            return;
        }
    }
    uiDeviceList->setCurrentIndex(-1);
}

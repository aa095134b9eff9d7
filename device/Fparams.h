#pragma once
// The connection settings dialog: the register's address and port, and the list of registers
// found on the LAN to pick an address from.
#include "device/Uscandevices.h"
#include "platform/ui/Forms.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QTimer;
class TIPAddressEdit;

// The dialog's device list as the discovery fills it: each item owns its register's DeviceInfo.
class TComboDeviceItems : public DeviceItems {
public:
    explicit TComboDeviceItems(QComboBox& list) : list_(list) {}
    void Clear() override;
    void AddObject(const String& text, std::unique_ptr<DeviceInfo> info) override;

private:
    QComboBox& list_;
};

class TFmParams : public TForm {
    Q_OBJECT
public:
    explicit TFmParams(QWidget* owner);
    ~TFmParams() override;

    QLabel* uiAddrLabel = nullptr;
    TIPAddressEdit* uiAddrEdit = nullptr;
    QLabel* uiPortLabel = nullptr;
    QLineEdit* uiPortEdit = nullptr;
    QLabel* uiListLabel = nullptr;
    QComboBox* uiDeviceList = nullptr;   // each item's data is the DeviceInfo of its register
    TButton* uiRefreshBtn = nullptr;
    QProgressBar* uiProgressBar = nullptr;
    TButton* uiSaveBtn = nullptr;
    TButton* uiCloseBtn = nullptr;
    QTimer* Timer1 = nullptr;

    void ShowParams();
    void uiSaveBtnClick();
    void uiDeviceListChange();
    void uiRefreshBtnClick();
    void Timer1Timer();
    void SelectCurrentDevice();

    // The pending discovery's endpoint (0 = none) and the milliseconds left of its wait.
    qv_udp_handle ScanHandle = 0;
    int ScanTimeLeft = 0;

    // The register of a list item, or null for an item without one.
    static const DeviceInfo* ItemDevice(const QComboBox& list, int index);

private:
    void FormCreate();
    void FormDestroy();
};

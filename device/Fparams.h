#pragma once
// The connection settings dialog: the register's address and port, and the list of registers
// found on the LAN to pick an address from.
#include "platform/ui/Forms.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QTimer;
class TIPAddressEdit;

class TFmParams : public TForm {
    Q_OBJECT
public:
    explicit TFmParams(QWidget* owner);

    QLabel* uiAddrLabel = nullptr;
    TIPAddressEdit* uiAddrEdit = nullptr;
    QLabel* uiPortLabel = nullptr;
    QLineEdit* uiPortEdit = nullptr;
    QLabel* uiListLabel = nullptr;
    QComboBox* uiDeviceList = nullptr;   // each item's data is the register's dotted address
    TButton* uiRefreshBtn = nullptr;
    QProgressBar* uiProgressBar = nullptr;
    TButton* uiSaveBtn = nullptr;
    TButton* uiCloseBtn = nullptr;
    QTimer* Timer1 = nullptr;

    void ShowParams();
    void uiSaveBtnClick();
    void uiDeviceListChange();

private:
    void FormCreate();
};

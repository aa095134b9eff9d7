#pragma once
// The register's own LAN settings: its address, subnet mask, default gateway and DNS server.
#include "platform/kestrel/KestrelRecords.h"
#include "platform/ui/Forms.h"

class TcxButton;
class TcxLabel;
class TcxTextEdit;

class TFmNetConfig : public TForm {
    Q_OBJECT
public:
    explicit TFmNetConfig(QWidget* owner);

    TcxLabel* uiAddrLabel = nullptr;
    TcxTextEdit* uiAddr = nullptr;
    TcxLabel* uiMaskLabel = nullptr;
    TcxTextEdit* uiMask = nullptr;
    TcxLabel* uiGateLabel = nullptr;
    TcxTextEdit* uiGate = nullptr;
    TcxLabel* uiDNSLabel = nullptr;
    TcxTextEdit* uiDNS = nullptr;
    TcxButton* uiLoad = nullptr;
    TcxButton* uiSave = nullptr;
    TcxButton* uiClose = nullptr;

    // Shows the four values in dotted form; the record is not kept.
    void SetNetwork(const _KestrelNetwork* record);

    void uiLoadClick();
    void uiSaveClick();

    void LoadNetwork();
    bool CheckNetwork();
    void SaveNetwork();
};

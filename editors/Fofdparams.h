#pragma once
// The fiscal data operator dialog: the operator's server address and port, the two timers, the
// site for checking receipts and the operator's taxpayer number.
#include "platform/kestrel/KestrelRecords.h"
#include "platform/ui/Forms.h"

class TcxButton;
class TcxCalcEdit;
class TcxLabel;
class TcxTextEdit;

class TFmOFDParams : public TForm {
    Q_OBJECT
public:
    explicit TFmOFDParams(QWidget* owner);

    TcxLabel* uiAddrLabel = nullptr;
    TcxTextEdit* uiAddr = nullptr;
    TcxLabel* uiPortLabel = nullptr;
    TcxCalcEdit* uiPort = nullptr;
    TcxLabel* uiTimerQLabel = nullptr;
    TcxCalcEdit* uiTimerQ = nullptr;   // the fiscal drive's poll timer
    TcxLabel* uiTimerCLabel = nullptr;
    TcxCalcEdit* uiTimerC = nullptr;   // the operator connection timer
    TcxLabel* uiSiteLabel = nullptr;
    TcxTextEdit* uiSite = nullptr;
    TcxLabel* uiOFDInnLabel = nullptr;
    TcxTextEdit* uiOFDInn = nullptr;
    TcxButton* uiLoad = nullptr;
    TcxButton* uiSave = nullptr;
    TcxButton* uiClose = nullptr;

    // Shows the record in the controls; the record is not kept.
    void SetOFD(const _KestrelOFD* record);

    void uiLoadClick();
    void uiSaveClick();

    void LoadOFD();
    bool CheckOFD();
    void SaveOFD();
};

#pragma once
// The taxes dialog: the name, the rate in percent and the inclusion in the price of each of the
// register's taxes.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "editors/Utaxentry.h"
#include "platform/kestrel/KestrelRecords.h"
#include "platform/ui/Forms.h"

class TcxButton;
class TcxCalcEdit;
class TcxCheckBox;
class TcxLabel;
class TcxListBox;
class TcxSplitter;
class TcxTextEdit;

class TFmTaxes : public TForm {
    Q_OBJECT
public:
    using TTaxEntry = ::TTaxEntry;

    explicit TFmTaxes(QWidget* owner);

    TcxListBox* uiTaxList = nullptr;
    TcxSplitter* uiSplitter = nullptr;
    TcxLabel* uiNameLabel = nullptr;
    TcxTextEdit* uiName = nullptr;
    TcxLabel* uiValueLabel = nullptr;
    TcxCalcEdit* uiValue = nullptr;
    TcxCheckBox* uiInclusive = nullptr;
    TcxButton* uiApply = nullptr;
    TcxButton* uiLoad = nullptr;
    TcxButton* uiSave = nullptr;

    // The register's tax slots, as a read gave them.
    void SetTaxes(std::span<const _KestrelTax> taxes);
    const std::vector<TTaxEntry>& Taxes() const { return FTaxes; }

    void FormCreate();
    void uiTaxListClick();
    void uiApplyClick();
    void uiLoadClick();
    void uiSaveClick();

    void ShowTax();
    bool CheckTax();
    void ApplyTax();
    void LoadTaxes();
    void SaveTaxes();

private:
    std::vector<TTaxEntry> FTaxes;
};

#pragma once
// The limits dialog: the register's department count, default department, maximum price, deposit
// and quantity, and its two switches. Departments are read for their names only and never written.
#include <span>
#include <string>
#include <vector>

#include "platform/kestrel/KestrelRecords.h"
#include "platform/ui/Forms.h"

class TcxButton;
class TcxCalcEdit;
class TcxCheckBox;
class TcxComboBox;
class TcxLabel;
class TcxSpinEdit;

class TFmLimits : public TForm {
    Q_OBJECT
public:
    explicit TFmLimits(QWidget* owner);

    TcxLabel* uiMaxDeptLabel = nullptr;
    TcxSpinEdit* uiMaxDept = nullptr;
    TcxLabel* uiDefDeptLabel = nullptr;
    TcxComboBox* uiDefDept = nullptr;
    TcxLabel* uiMaxPriceLabel = nullptr;
    TcxCalcEdit* uiMaxPrice = nullptr;
    TcxLabel* uiMaxDepositLabel = nullptr;
    TcxCalcEdit* uiMaxDeposit = nullptr;
    TcxLabel* uiMaxQuantLabel = nullptr;
    TcxCalcEdit* uiMaxQuant = nullptr;
    TcxCheckBox* uiAutoIncass = nullptr;
    TcxCheckBox* uiEditPrice = nullptr;
    TcxButton* uiLoad = nullptr;
    TcxButton* uiSave = nullptr;
    TcxButton* cxButton1 = nullptr;

    // The limits record and the register's 16 department slots, as a read gave them.
    void SetLimits(const _KestrelLimits& limits, std::span<const _KestrelDept> depts);
    void ShowLimits(const _KestrelLimits& limits, std::span<const _KestrelDept> depts);
    // Single-byte (cp1251) names of the used department slots, in slot order.
    const std::vector<std::string>& Depts() const { return FDepts; }

    void uiMaxDeptPropertiesChange();
    void uiLoadClick();
    void uiSaveClick();

    bool CheckLimits();
    void LoadLimits();
    void SaveLimits();

private:
    std::vector<std::string> FDepts;
};

#pragma once
// The departments dialog: renames the register's departments and chooses the tax of each.
// Taxes are only shown here, as the choices of the tax box with the chosen one's rate.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "editors/Utaxentry.h"
#include "platform/kestrel/KestrelRecords.h"
#include "platform/ui/Forms.h"

class TcxButton;
class TcxComboBox;
class TcxLabel;
class TcxListBox;
class TcxSplitter;
class TcxTextEdit;

class TFmDepts : public TForm {
    Q_OBJECT
public:
    // Texts are single-byte (cp1251), as the register holds them.
    struct TDeptEntry {
        uint8_t number = 0;
        std::string name;
        uint8_t tax = 0;    // 1-based position among the listed taxes; 0 = none
        uint8_t attr = 0;   // carried unchanged into the write
    };
    using TTaxEntry = ::TTaxEntry;

    explicit TFmDepts(QWidget* owner);

    TcxListBox* uiDeptList = nullptr;
    TcxSplitter* uiSplitter = nullptr;
    TcxLabel* uiNameLabel = nullptr;
    TcxTextEdit* uiName = nullptr;
    TcxLabel* uiTaxLabel = nullptr;
    TcxComboBox* uiTax = nullptr;
    TcxLabel* uiTaxValue = nullptr;
    TcxButton* uiApply = nullptr;
    TcxButton* uiLoad = nullptr;
    TcxButton* uiSave = nullptr;

    // The register's department and tax slots, as a read gave them.
    void SetDepts(std::span<const _KestrelDept> depts, std::span<const _KestrelTax> taxes);
    const std::vector<TDeptEntry>& Depts() const { return FDepts; }
    const std::vector<TTaxEntry>& Taxes() const { return FTaxes; }

    void FormCreate();
    void uiDeptListClick();
    void uiTaxPropertiesChange();
    void uiApplyClick();
    void uiLoadClick();
    void uiSaveClick();

    void ShowDept();
    bool CheckDept();
    void ApplyDept();
    void LoadDepts();
    void SaveDepts();

private:
    std::vector<TDeptEntry> FDepts;
    std::vector<TTaxEntry> FTaxes;
};

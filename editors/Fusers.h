#pragma once
// The cashiers dialog: the name, barcode and active mark of each listed cashier, the auto-start
// cashier, and new passwords.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/kestrel/KestrelRecords.h"
#include "platform/ui/Forms.h"

class TcxButton;
class TcxCheckBox;
class TcxLabel;
class TcxListView;
class TcxSplitter;
class TcxTextEdit;

class TFmUsers : public TForm {
    Q_OBJECT
public:
    struct TUserEntry {
        uint8_t number = 0;
        uint8_t attr = 0;     // carried unchanged into the write
        uint8_t flags = 0;    // KestrelUserActive as last applied; the other bits carried unchanged
        uint32_t extra = 0;   // carried unchanged into the write
        std::string barcode;  // single-byte (cp1251)
        std::string name;
        // A new password applied and not yet sent; never shown, logged or stored anywhere else.
        std::optional<std::string> newPassword;
    };

    explicit TFmUsers(QWidget* owner);

    TcxListView* uiUserList = nullptr;
    TcxSplitter* uiSplitter = nullptr;
    TcxLabel* uiNameLabel = nullptr;
    TcxTextEdit* uiName = nullptr;
    TcxLabel* uiBarcodeLabel = nullptr;
    TcxTextEdit* uiBarcode = nullptr;
    TcxLabel* uiPasswordLabel = nullptr;
    TcxTextEdit* uiPassword = nullptr;
    TcxButton* uiPwdBtn = nullptr;
    TcxCheckBox* uiAutoStart = nullptr;
    TcxCheckBox* uiActive = nullptr;
    TcxButton* uiApply = nullptr;
    TcxButton* uiLoad = nullptr;
    TcxButton* uiSave = nullptr;

    // The register's cashier slots and configuration, as a read gave them.
    void SetUsers(std::span<const _KestrelUser> users, const _KestrelUserCfg& cfg);
    void FillUsers(std::span<const _KestrelUser> users);
    const std::vector<TUserEntry>& Users() const { return FUsers; }
    uint8_t AutoStart() const { return FAutoStart; }

    void FormCreate();
    void uiUserListClick();
    void uiApplyClick();
    void uiPwdBtnClick();
    void uiAutoStartClick();
    void uiLoadClick();
    void uiSaveClick();

    void ShowUser();
    bool CheckUser();
    void ApplyUser();
    void LoadUsers();
    void SaveUsers();

private:
    void ListUsers();

    std::vector<TUserEntry> FUsers;
    uint8_t FAutoStart = 0;
    bool FUpdating = false;
    int FShown = -1;   // the entry whose values the controls show; -1 when none
};

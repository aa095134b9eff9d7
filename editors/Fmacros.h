#pragma once
// The key macro window: runs a macro of register key codes and pauses over one connection.
//
// One command a line. A line holding both "[" and "]" is a key line: the name between the first
// "[" and the first "]" sends its key (MacroKeys), "ПАУЗА" waits the milliseconds written after the
// "]", any other name does nothing. Every other line sends its digits and full stops as their
// character codes, in order.
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "platform/ui/Forms.h"

class TcxButton;
class TcxMemo;

struct TMacroKey {
    const char16_t* name;
    uint16_t code;
};
// The register's named keys.
std::span<const TMacroKey> MacroKeys();
// The code of a key name, compared exactly; nothing for any other name.
std::optional<uint16_t> MacroKeyCode(const QString& name);

class TFmMacros : public TForm {
    Q_OBJECT
public:
    explicit TFmMacros(QWidget* owner);

    TcxMemo* uiCmdMemo = nullptr;
    TcxButton* uiBtnSend = nullptr;
    TcxMemo* uiLogMemo = nullptr;

    void uiBtnSendClick();

    // How the run waits, in milliseconds (never below 0); a blocking sleep unless replaced, as tests do.
    using Wait = std::function<void(int milliseconds)>;
    void SetWait(Wait wait) { FWait = std::move(wait); }

private:
    // Sends one key; a failure goes to the log with its code. Returns the library's result.
    int SendKey(uint32_t handle, uint16_t code);

    Wait FWait;
};

/*
 * Runs a typed macro against the register. A click on the send button opens one session, takes the
 * memo's lines and walks them in order, selecting the current one as it goes. Key names are looked
 * up in the Keys table, and named keys and plain characters alike go out through SendKey, which
 * logs a nonzero result and hands it back so that the loop decides where to stop. FWait spaces the
 * keys and carries out the pauses, so it must hold a callable before a run starts.
 */
#include "editors/Fmacros.h"

#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <thread>

#include "device/Ukestrelsession.h"
#include "device/Uparams.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Messages.h"
#include "platform/ui/cxButton.h"
#include "platform/ui/cxDeviceText.h"
#include "platform/ui/cxLayout.h"
#include "platform/ui/cxMemo.h"

namespace {

constexpr TMacroKey Keys[] = {
    {u"ESC", 0x101},    {u"ТОВАР", 0x102}, {u"ПРОЦЕНТ", 0x103}, {u"РЕЖИМ", 0x104},
    {u"СТОРНО", 0x105}, {u"СБРОС", 0x106}, {u"КОЛИЧ", 0x107},   {u"ВВОД", 0x108},
    {u"ВВЕРХ", 0x109},  {u"ВНИЗ", 0x10A},  {u"<--", 0x10B},     {u"ОПЛАТА", 0x10C},
};
// Must stay out of Keys: the run reaches its pause branch only when the key lookup has failed.
const QString PauseName = QStringLiteral("ПАУЗА");
// The register takes one key at a time: each successful key is followed by this pause.
constexpr int KeyGapMs = 10;

}  // namespace

std::span<const TMacroKey> MacroKeys()
{
    return Keys;
}

std::optional<uint16_t> MacroKeyCode(const QString& name)
{
    // Spaces and letter case count, so "[ESC ]" or "[esc]" finds no key and the run sends nothing
    // for it.
    for (const TMacroKey& k : Keys)
        if (name == QString::fromUtf16(k.name)) return k.code;
    return std::nullopt;
}

TFmMacros::TFmMacros(QWidget* owner) : TForm(owner)
{
    const int clientWidth = 360, clientHeight = 320, logHeight = 80;

    setWindowTitle(QStringLiteral("Макросы"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);

    uiCmdMemo = new TcxMemo;
    uiBtnSend = new TcxButton(QStringLiteral("Send"));
    SizeDialogButton(uiBtnSend);
    uiLogMemo = new TcxMemo;
    uiLogMemo->setReadOnly(true);
    uiLogMemo->setFixedHeight(logHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(DialogMargin, DialogMargin, DialogMargin, DialogMargin);
    column->setSpacing(DialogMargin);
    column->addWidget(uiCmdMemo, 1);
    column->addWidget(uiBtnSend, 0, Qt::AlignLeft);
    column->addWidget(uiLogMemo);
    SetClientSize(clientWidth, clientHeight);

    FWait = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    Bind(uiBtnSend, &QPushButton::clicked, this, &TFmMacros::uiBtnSendClick);
}

int TFmMacros::SendKey(uint32_t handle, uint16_t code)
{
    const int e = _qv_kestrel_send_key(handle, code);
    // every failure is kept, not only the run's last result
    if (e) uiLogMemo->AddLine(QString::number(e));
    return e;
}

void TFmMacros::uiBtnSendClick()
{
    KestrelSession s(DeviceAddress, DevicePort);
    if (!s.connected()) {
        ShowMessage(Format("Ошибка подключения %d", {s.error()}));
        return;
    }
    // The whole run works from this one reading of the memo, which keeps the offsets below
    // consistent.
    const QStringList lines = uiCmdMemo->Lines();
    uiCmdMemo->setFocus();
    int offset = 0;
    for (const QString& line : lines) {
        // Offsets count the line breaks too: after a first line of 5 characters the second starts
        // at 5 + LineBreakLength.
        uiCmdMemo->SetSelection(offset, int(line.size()) + TcxMemo::LineBreakLength);
        offset += int(line.size()) + TcxMemo::LineBreakLength;
        const qsizetype open = line.indexOf(u'['), close = line.indexOf(u']');
        if (open >= 0 && close >= 0) {
            // For "[ПАУЗА]500" open is 0 and close is 6, so the name is the 5 characters between
            // them and the pause is read from "500". With "]" before "[" the name is empty and
            // matches nothing.
            const QString name = close > open ? line.mid(open + 1, close - open - 1) : QString();
            if (const auto code = MacroKeyCode(name)) {
                if (SendKey(s.handle(), *code)) break;   // a failed key ends the macro
                FWait(KeyGapMs);
            } else if (name == PauseName) {
                // a negative pause waits nothing
                FWait(std::max(StrToInt(DeviceText(line.mid(close + 1))), 0));
            }
            continue;
        }
        for (QChar c : line) {
            // isDigit also accepts digits of other scripts, so the 0x80 bound keeps only 0 to 9.
            // "12,5" sends 1, 2 and 5.
            if (!(c.isDigit() && c.unicode() < 0x80) && c != u'.') continue;
            if (SendKey(s.handle(), c.unicode())) break;   // a failed digit ends only its line
            FWait(KeyGapMs);
        }
    }
}

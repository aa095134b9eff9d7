/*
 * Turns sink calls into modal Qt message boxes. Each method of the sink first checks for a widget
 * application and otherwise hands the call to the stderr sink; with one, it goes to Show, which
 * tidies the button list, builds the box, runs it and maps the clicked button to a modal result.
 * Button kinds stay paired with their Qt buttons throughout, so neither texts nor roles decide the
 * result.
 */
#include "platform/ui/QtMessageSink.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>
#include <utility>

#include "platform/ui/Forms.h"

namespace {

// The texts are UTF-8 bytes, which Show decodes with fromUtf8.
const char* ButtonText(TMsgDlgBtn button)
{
    switch (button) {
    case mbYes: return "Да";
    case mbNo: return "Нет";
    case mbOK: return "ОК";
    case mbCancel: return "Отмена";
    case mbAbort: return "Прервать";
    case mbRetry: return "Повторить";
    case mbIgnore: return "Пропустить";
    case mbAll: return "Все";
    case mbNoToAll: return "Нет для всех";
    case mbYesToAll: return "Да для всех";
    case mbHelp: return "Справка";
    case mbClose: return "Закрыть";
    }
    return "";
}

// The role tells Qt's platform-dependent layout how to treat a button; it has no part in the
// returned result.
QMessageBox::ButtonRole ButtonRole(TMsgDlgBtn button)
{
    switch (button) {
    case mbYes: case mbYesToAll: case mbAll: return QMessageBox::YesRole;
    case mbNo: case mbNoToAll: return QMessageBox::NoRole;
    case mbOK: return QMessageBox::AcceptRole;
    case mbCancel: case mbAbort: case mbClose: return QMessageBox::RejectRole;
    case mbHelp: return QMessageBox::HelpRole;
    case mbRetry: case mbIgnore: return QMessageBox::ActionRole;
    }
    return QMessageBox::ActionRole;
}

QMessageBox::Icon IconOf(TMsgDlgType type)
{
    switch (type) {
    case mtWarning: return QMessageBox::Warning;
    case mtError: return QMessageBox::Critical;
    case mtInformation: return QMessageBox::Information;
    case mtConfirmation: return QMessageBox::Question;
    case mtCustom: return QMessageBox::NoIcon;
    }
    return QMessageBox::NoIcon;
}

// The class library's default button: OK, else Yes, else the first one shown.
TMsgDlgBtn DefaultButtonOf(const std::vector<TMsgDlgBtn>& buttons)
{
    // The list must not be empty, because front() is the last resort; Show adds an OK button
    // beforehand.
    for (TMsgDlgBtn b : {mbOK, mbYes})
        if (std::find(buttons.begin(), buttons.end(), b) != buttons.end()) return b;
    return buttons.front();
}

// Shows a modal box over the active window; returns the modal result of the button pressed.
int Show(QMessageBox::Icon icon, const std::string& text, std::vector<TMsgDlgBtn> buttons,
         const std::string& caption = ApplicationTitle())
{
    // Buttons stand in the order of their kinds, whatever order the caller gave.
    std::sort(buttons.begin(), buttons.end());
    // unique removes only neighbouring duplicates and so depends on the sort: No, Yes, No becomes
    // Yes, No, No and then Yes, No.
    buttons.erase(std::unique(buttons.begin(), buttons.end()), buttons.end());
    if (buttons.empty()) buttons.push_back(mbOK);

    // An open modal dialog comes before the active window, so that the box belongs to the dialog
    // that currently takes input. With neither, the box has no parent.
    QWidget* parent = QApplication::activeModalWidget();
    if (!parent) parent = QApplication::activeWindow();
    QMessageBox box(icon, QString::fromStdString(caption), QString::fromStdString(text), QMessageBox::NoButton, parent);
    // Without this Qt may take a text with tags in it for rich text and hide the characters that
    // form them.
    box.setTextFormat(Qt::PlainText);
    std::vector<std::pair<QAbstractButton*, TMsgDlgBtn>> shown;
    for (TMsgDlgBtn b : buttons) {
        QPushButton* pb = box.addButton(QString::fromUtf8(ButtonText(b)), ButtonRole(b));
        shown.emplace_back(pb, b);
    }
    auto buttonFor = [&](TMsgDlgBtn b) -> QPushButton* {
        for (auto& [pb, kind] : shown)
            if (kind == b) return static_cast<QPushButton*>(pb);
        return nullptr;
    };
    // Both lookups find a button, since the default and escape kinds are picked from the same
    // non-empty list. With Yes and No, Enter means Yes and Escape means No.
    box.setDefaultButton(buttonFor(DefaultButtonOf(buttons)));
    box.setEscapeButton(buttonFor(EscapeButtonOf(buttons)));
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    for (auto& [pb, kind] : shown)
        if (pb == clicked) return ModalResultOf(kind);
    // If the box ended without a click on a listed button, the answer is the one Escape would
    // give.
    return ModalResultOf(EscapeButtonOf(buttons));
}

class QtMessageSink : public MessageSink {
public:
    void Message(const std::string& text) override
    {
        if (!CanShow()) return DefaultMessageSink().Message(text);
        Show(QMessageBox::NoIcon, text, {mbOK});
    }
    int Dialog(const std::string& text, TMsgDlgType type, const std::vector<TMsgDlgBtn>& buttons) override
    {
        if (!CanShow()) return DefaultMessageSink().Dialog(text, type, buttons);
        return Show(IconOf(type), text, buttons);
    }
    int CaptionedDialog(const std::string& text, const std::string& caption, TMsgDlgType type,
                        const std::vector<TMsgDlgBtn>& buttons) override
    {
        // The plain Dialog is called here, so the caption does not reach stderr.
        if (!CanShow()) return DefaultMessageSink().Dialog(text, type, buttons);
        return Show(IconOf(type), text, buttons, caption);
    }
    void Exception(const std::string& message) override
    {
        // The stderr path gets the message unchanged; the closing full stop is added only for the
        // box.
        if (!CanShow()) return DefaultMessageSink().Exception(message);
        Show(QMessageBox::Critical, DisplayedExceptionText(message), {mbOK});
    }

private:
    // Without a widget application (before it starts, after it ends) no box can be shown.
    static bool CanShow() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }
};

}  // namespace

// Compares the last byte with the full stop's code, 46. "Error 5" ends in 53 and gains a stop,
// while ")" is 41 and does not. The unsigned cast matters for Cyrillic text: its UTF-8 bytes are
// above 127 and would be negative where char is signed, losing the stop. An empty message stays
// empty.
std::string DisplayedExceptionText(const std::string& message)
{
    // A character below the full stop (a closing bracket, a blank) gets none either.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + '.';
    return message;
}

// Only creates the sink; it takes effect once passed to SetMessageSink.
std::unique_ptr<MessageSink> NewQtMessageSink()
{
    return std::make_unique<QtMessageSink>();
}

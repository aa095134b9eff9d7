#pragma once
// The one door for every message the user sees: message boxes, confirmations and the
// application's exception display. The program installs a sink that shows Qt message boxes;
// tests install a recorder and assert on the exact texts. This header has no Qt.
#include <exception>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp, mbClose };

// Modal results, with the class library's values.
enum TModalResultValue : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5,
                               mrYes = 6, mrNo = 7, mrClose = 8, mrAll = 12, mrNoToAll = 13, mrYesToAll = 14 };

class MessageSink {
public:
    virtual ~MessageSink() = default;
    // A plain message box with an OK button.
    virtual void Message(const std::string& text) = 0;
    // A message dialog with a choice of buttons; returns the modal result of the button pressed.
    virtual int Dialog(const std::string& text, TMsgDlgType type, const std::vector<TMsgDlgBtn>& buttons) = 0;
    // The application's exception display: a message box with the exception's message.
    virtual void Exception(const std::string& message) = 0;
    // A message box with its own caption instead of the application's title.
    virtual int CaptionedDialog(const std::string& text, const std::string& caption, TMsgDlgType type,
                                const std::vector<TMsgDlgBtn>& buttons)
    {
        (void)caption;
        return Dialog(text, type, buttons);
    }
};

// Installs `sink` and returns the one it replaces (null before the first install).
std::unique_ptr<MessageSink> SetMessageSink(std::unique_ptr<MessageSink> sink);
MessageSink& CurrentMessageSink();
// The sink in use while none is installed: it writes every text to stderr and answers a dialog
// with its Escape button.
MessageSink& DefaultMessageSink();

// The modal result that a message dialog's button gives (mbHelp gives mrNone).
int ModalResultOf(TMsgDlgBtn button);
// The button that Escape or the close box presses: Cancel, else No, else OK, else the first one given.
TMsgDlgBtn EscapeButtonOf(const std::vector<TMsgDlgBtn>& buttons);

void ShowMessage(const std::string& text);
int MessageDlg(const std::string& text, TMsgDlgType type, std::initializer_list<TMsgDlgBtn> buttons);
// The application's message box: text, caption and buttons, no icon; returns the modal result.
int ApplicationMessageBox(const std::string& text, const std::string& caption, std::initializer_list<TMsgDlgBtn> buttons);
// Shows an exception the way the application's exception display does; non-library exceptions show an empty message.
void ShowException(const std::exception& e);
// Call inside a catch block: shows the exception in flight through the exception display.
void HandleException();

// What a recording sink saw, in order.
struct RecordedMessage {
    enum Kind { Plain, Dialog, Exception } kind;
    std::string text;
};

// For tests: records every message and answers dialogs with a queued result (mrYes when none is queued).
class RecordingMessageSink : public MessageSink {
public:
    void Message(const std::string& text) override;
    int Dialog(const std::string& text, TMsgDlgType type, const std::vector<TMsgDlgBtn>& buttons) override;
    void Exception(const std::string& message) override;
    int CaptionedDialog(const std::string& text, const std::string& caption, TMsgDlgType type,
                        const std::vector<TMsgDlgBtn>& buttons) override;
    std::vector<RecordedMessage> messages;
    std::vector<std::string> captions;   // of the captioned dialogs, in order
    std::vector<int> answers;   // consumed front first
    std::vector<std::string> Texts() const;
};

// For tests: installs a recording sink for its lifetime and puts the previous one back afterwards.
class ScopedMessageRecorder {
public:
    ScopedMessageRecorder();
    ~ScopedMessageRecorder();
    ScopedMessageRecorder(const ScopedMessageRecorder&) = delete;
    ScopedMessageRecorder& operator=(const ScopedMessageRecorder&) = delete;
    RecordingMessageSink& sink() { return *sink_; }
    std::vector<std::string> Texts() const { return sink_->Texts(); }
private:
    RecordingMessageSink* sink_;
    std::unique_ptr<MessageSink> previous_;
};

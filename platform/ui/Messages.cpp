/*
 * Sends messages, dialogs and exception displays through one replaceable sink. The free functions
 * look the sink up at each call, so a newly installed one takes effect at once, and stderr serves
 * while there is none. HandleException recovers the exception in flight and passes it to
 * ShowException. The recording sink stores texts and plays back queued answers, and
 * ScopedMessageRecorder swaps it in and out.
 */
#include "platform/ui/Messages.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/rtl/SysUtils.h"

namespace {

// Until the program installs its message boxes (and in headless runs) messages go to stderr;
// a dialog then answers as if Escape had been pressed, the choice that changes nothing.
class StderrMessageSink : public MessageSink {
public:
    void Message(const std::string& text) override { Write(text); }
    int Dialog(const std::string& text, TMsgDlgType, const std::vector<TMsgDlgBtn>& buttons) override
    {
        Write(text);
        // An empty list gives mrCancel here, although EscapeButtonOf would name mbOK for it. With
        // Yes and No the answer is mrNo.
        return buttons.empty() ? int(mrCancel) : ModalResultOf(EscapeButtonOf(buttons));
    }
    void Exception(const std::string& message) override { Write(message); }

private:
    static void Write(const std::string& text)
    {
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fputc('\n', stderr);
        std::fflush(stderr);
    }
};

// A function-local static is built on first use, so messages work even during the start-up of
// other static objects. The reference lets SetMessageSink swap the pointer in place.
std::unique_ptr<MessageSink>& InstalledSink()
{
    static std::unique_ptr<MessageSink> sink;
    return sink;
}

}  // namespace

std::unique_ptr<MessageSink> SetMessageSink(std::unique_ptr<MessageSink> sink)
{
    // Ownership of the old sink passes to the caller; dropping the result destroys it, and
    // references from CurrentMessageSink() to it then dangle. Installing null brings the stderr
    // sink back.
    return std::exchange(InstalledSink(), std::move(sink));
}

MessageSink& DefaultMessageSink()
{
    static StderrMessageSink sink;
    return sink;
}

MessageSink& CurrentMessageSink()
{
    auto& sink = InstalledSink();
    return sink ? *sink : DefaultMessageSink();
}

int ModalResultOf(TMsgDlgBtn button)
{
    switch (button) {
    case mbYes: return mrYes;
    case mbNo: return mrNo;
    case mbOK: return mrOk;
    case mbCancel: return mrCancel;
    case mbAbort: return mrAbort;
    case mbRetry: return mrRetry;
    case mbIgnore: return mrIgnore;
    case mbAll: return mrAll;
    case mbNoToAll: return mrNoToAll;
    case mbYesToAll: return mrYesToAll;
    case mbHelp: return mrNone;
    case mbClose: return mrClose;
    }
    return mrNone;
}

TMsgDlgBtn EscapeButtonOf(const std::vector<TMsgDlgBtn>& buttons)
{
    auto has = [&](TMsgDlgBtn b) { return std::find(buttons.begin(), buttons.end(), b) != buttons.end(); };
    if (has(mbCancel)) return mbCancel;
    if (has(mbNo)) return mbNo;
    // The empty test must come before front(), which needs at least one element.
    if (has(mbOK) || buttons.empty()) return mbOK;
    return buttons.front();
}

void ShowMessage(const std::string& text)
{
    CurrentMessageSink().Message(text);
}

int MessageDlg(const std::string& text, TMsgDlgType type, std::initializer_list<TMsgDlgBtn> buttons)
{
    return CurrentMessageSink().Dialog(text, type, std::vector<TMsgDlgBtn>(buttons));
}

int ApplicationMessageBox(const std::string& text, const std::string& caption, std::initializer_list<TMsgDlgBtn> buttons)
{
    return CurrentMessageSink().CaptionedDialog(text, caption, mtCustom, std::vector<TMsgDlgBtn>(buttons));
}

void ShowException(const std::exception& e)
{
    const auto* libraryException = dynamic_cast<const ::Exception*>(&e);
    CurrentMessageSink().Exception(libraryException ? std::string(libraryException->what()) : std::string());
}

void HandleException()
{
    // A bare throw with no exception in flight would end the program through std::terminate.
    if (!std::current_exception()) return;
    try {
        throw;
    } catch (const std::exception& e) {
        ShowException(e);
    } catch (...) {
        // A thrown value that is not a std::exception, such as an int, has no text to show.
        CurrentMessageSink().Exception(std::string());
    }
}

void RecordingMessageSink::Message(const std::string& text)
{
    messages.push_back({RecordedMessage::Plain, text});
}

int RecordingMessageSink::Dialog(const std::string& text, TMsgDlgType, const std::vector<TMsgDlgBtn>&)
{
    messages.push_back({RecordedMessage::Dialog, text});
    if (answers.empty()) return mrYes;
    // The queued answer is returned as it stands, without a check that the dialog offered such a
    // button.
    int answer = answers.front();
    answers.erase(answers.begin());
    return answer;
}

int RecordingMessageSink::CaptionedDialog(const std::string& text, const std::string& caption, TMsgDlgType type,
                                          const std::vector<TMsgDlgBtn>& buttons)
{
    // Dialog() then records the text and takes the answer, so a captioned dialog appears in both
    // lists and uses up one queued answer.
    captions.push_back(caption);
    return Dialog(text, type, buttons);
}

void RecordingMessageSink::Exception(const std::string& message)
{
    messages.push_back({RecordedMessage::Exception, message});
}

std::vector<std::string> RecordingMessageSink::Texts() const
{
    std::vector<std::string> texts;
    texts.reserve(messages.size());
    for (const auto& m : messages) texts.push_back(m.text);
    return texts;
}

ScopedMessageRecorder::ScopedMessageRecorder()
{
    auto sink = std::make_unique<RecordingMessageSink>();
    // The raw pointer is taken before the move, which empties the local one. It stays valid only
    // while the installed sink lives.
    sink_ = sink.get();
    previous_ = SetMessageSink(std::move(sink));
}

ScopedMessageRecorder::~ScopedMessageRecorder()
{
    // The recording sink comes back as a temporary and dies here, so copy what is needed from it
    // earlier. Nested recorders must end in reverse order, or an older sink would be put back too
    // soon.
    SetMessageSink(std::move(previous_));
}

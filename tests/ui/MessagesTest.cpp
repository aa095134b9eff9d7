/*
 * Checks the one door through which plain messages, dialogs and exception texts pass, and the
 * replaceable sink behind it. Most tests hold a ScopedMessageRecorder, which puts a recording sink
 * in place for its lifetime, and then compare the recorded texts and kinds in order. The last test
 * removes the sink instead, to reach the fallback that writes to stderr.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/rtl/SysUtils.h"
#include "platform/ui/Messages.h"

namespace {

using Kinds = std::vector<RecordedMessage::Kind>;

Kinds KindsOf(const RecordingMessageSink& sink)
{
    Kinds kinds;
    for (const auto& m : sink.messages) kinds.push_back(m.kind);
    return kinds;
}

TEST(MessageDoor, EveryKindOfMessageReachesTheInstalledSinkInOrder)
{
    ScopedMessageRecorder rec;
    ShowMessage("Выгрузка завершена");
    EXPECT_EQ(MessageDlg("Удалить все?", mtConfirmation, {mbYes, mbNo}), mrYes);
    ShowException(Exception("Ошибка"));
    EXPECT_EQ(rec.Texts(), (std::vector<std::string>{"Выгрузка завершена", "Удалить все?", "Ошибка"}));
    EXPECT_EQ(KindsOf(rec.sink()), (Kinds{RecordedMessage::Plain, RecordedMessage::Dialog, RecordedMessage::Exception}));
}

TEST(MessageDoor, RecorderAnswersDialogsWithQueuedResultsThenYes)
{
    ScopedMessageRecorder rec;
    // Answers are used up from the front, one for each dialog. The third dialog finds none left
    // and gets mrYes.
    rec.sink().answers = {mrNo, mrCancel};
    EXPECT_EQ(MessageDlg("a", mtConfirmation, {mbYes, mbNo}), mrNo);
    EXPECT_EQ(MessageDlg("b", mtConfirmation, {mbYes, mbNo, mbCancel}), mrCancel);
    EXPECT_EQ(MessageDlg("c", mtConfirmation, {mbYes, mbNo}), mrYes);
}

TEST(MessageDoor, RecorderPutsThePreviousSinkBack)
{
    ScopedMessageRecorder outer;
    {
        // The block ends the inner recorder's life before the next message, which must then reach
        // the outer one and not be lost with the inner.
        ScopedMessageRecorder inner;
        ShowMessage("inner");
        EXPECT_EQ(inner.Texts(), std::vector<std::string>{"inner"});
    }
    ShowMessage("outer");
    EXPECT_EQ(outer.Texts(), std::vector<std::string>{"outer"});
}

TEST(MessageDoor, ExceptionDisplayShowsLibraryMessagesAndEmptyTextForOthers)
{
    ScopedMessageRecorder rec;
    ShowException(EConvertError("'x' is not a valid integer value"));
    ShowException(std::runtime_error("not a library exception"));
    // HandleException() takes the exception in flight, so it has to be called from within the
    // catch block.
    try { throw Exception("Есть ошибки!"); } catch (...) { HandleException(); }
    try { throw std::logic_error("hidden"); } catch (...) { HandleException(); }
    try { throw 7; } catch (...) { HandleException(); }
    HandleException();   // nothing in flight: nothing shown
    EXPECT_EQ(rec.Texts(), (std::vector<std::string>{"'x' is not a valid integer value", "", "Есть ошибки!", "", ""}));
    // Two from ShowException() and three from the catch blocks; the call with nothing in flight
    // adds none.
    EXPECT_EQ(KindsOf(rec.sink()), Kinds(5, RecordedMessage::Exception));
}

TEST(MessageDoor, ButtonsGiveTheClassLibraryModalResults)
{
    struct Case { TMsgDlgBtn button; int result; };
    const Case cases[] = {{mbYes, mrYes}, {mbNo, mrNo}, {mbOK, mrOk}, {mbCancel, mrCancel}, {mbAbort, mrAbort},
                          {mbRetry, mrRetry}, {mbIgnore, mrIgnore}, {mbAll, mrAll}, {mbNoToAll, mrNoToAll},
                          {mbYesToAll, mrYesToAll}, {mbHelp, mrNone}, {mbClose, mrClose}};
    for (auto c : cases) EXPECT_EQ(ModalResultOf(c.button), c.result) << c.button;
}

TEST(MessageDoor, WithoutAnInstalledSinkMessagesGoToStderrAndDialogsAnswerWithEscape)
{
    // The sink in place until now is kept, to be put back at the end for the tests that follow.
    auto installed = SetMessageSink(nullptr);
    struct Case { std::vector<TMsgDlgBtn> buttons; int result; };
    // Cancel wins over No, as the second row shows. A lone OK gives mrOk, the abort, retry and
    // ignore set gives mrAbort, and an empty set still gives mrCancel.
    const Case cases[] = {
        {{mbYes, mbNo}, mrNo},
        {{mbYes, mbNo, mbCancel}, mrCancel},
        {{mbOK, mbCancel}, mrCancel},
        {{mbOK}, mrOk},
        {{mbAbort, mbRetry, mbIgnore}, mrAbort},
        {{}, mrCancel},
    };
    for (const auto& c : cases) {
        // Googletest allows one stderr capture at a time, so each pass must fetch its own before
        // the next begins.
        testing::internal::CaptureStderr();
        int result = CurrentMessageSink().Dialog("Вопрос", mtConfirmation, c.buttons);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Вопрос\n");
        EXPECT_EQ(result, c.result);
    }
    testing::internal::CaptureStderr();
    ShowMessage("Ошибка подключения 5");
    ShowException(Exception("Unable to write to /x/config.ini"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Ошибка подключения 5\nUnable to write to /x/config.ini\n");
    SetMessageSink(std::move(installed));
}

}  // namespace

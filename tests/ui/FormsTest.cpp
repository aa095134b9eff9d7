/*
 * Checks how a form ends its modal state, how exceptions thrown by handlers turn into recorded
 * messages, and how Qt's own texts come out in Russian. Modal tests prepare a TestForm first and
 * call ShowModal() last, since that call blocks: whatever must happen while the dialog is up is
 * queued beforehand on a timer or handed to a ScopedModalHook. Tests with throwing handlers hold a
 * ScopedMessageRecorder, so that messages land in a list they can compare. The application
 * object's own loop runs in a separate process, judged by its exit code and output.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QTimer>
#include <functional>
#include <memory>
#include <stdexcept>

#include "platform/rtl/SysUtils.h"
#include "platform/ui/Forms.h"

namespace {

// A dialog with an OK button (modal result mrOk) and a plain button, both with click handlers
// that a test fills in; a CloseQuery that a test may make refuse.
class TestForm : public TForm {
public:
    explicit TestForm(QWidget* owner = nullptr) : TForm(owner)
    {
        uiOkBtn = new TButton("OK", this);
        uiOkBtn->SetModalResult(mrOk);
        uiPlainBtn = new TButton("Plain", this);
        Bind(uiOkBtn, &QPushButton::clicked, this, &TestForm::uiOkBtnClick);
        Bind(uiPlainBtn, &QPushButton::clicked, this, &TestForm::uiPlainBtnClick);
    }
    // Calling an empty std::function throws std::bad_function_call, so a button whose callback a
    // test left unset has to be a no-op here.
    void uiOkBtnClick() { if (onOk) onOk(); }
    void uiPlainBtnClick() { if (onPlain) onPlain(); }

    TButton* uiOkBtn;
    TButton* uiPlainBtn;
    std::function<void()> onOk, onPlain;
    bool allowClose = true;
    int closeQueries = 0;

protected:
    // Counts refusals as well as consents, so a test can tell how many times closing was
    // attempted.
    bool CloseQuery() override { ++closeQueries; return allowClose; }
};

// Runs `step` inside the dialog's modal loop, once the loop has started.
void DuringModalLoop(std::function<void()> step)
{
    // A zero timer cannot fire until an event loop runs. Queued before ShowModal(), the step
    // therefore first gets its turn inside the dialog's own loop; queued after it, it would come
    // too late.
    QTimer::singleShot(0, std::move(step));
}

// Runs `step` in a later pass of the loop than the one that calls this.
void InALaterPass(std::function<void()> step)
{
    // The delay is above zero so that the loop can finish what the current step set off, such as
    // closing the dialog or refusing to, before the next step looks at the form.
    QTimer::singleShot(10, std::move(step));
}

TEST(TForm, ButtonHandsItsModalResultToTheDialogBeforeItsHandlerRuns)
{
    TestForm form;
    // Stays -1 if the handler never runs, so the comparison with mrOk fails in that case too.
    int seenInHandler = -1;
    form.onOk = [&] { seenInHandler = form.ModalResult(); };
    form.uiOkBtn->click();
    EXPECT_EQ(seenInHandler, mrOk);
    EXPECT_EQ(form.ModalResult(), mrOk);

    // The mrOk of the first click would otherwise still be there. The plain button has no modal
    // result set, so its click has to leave mrNone alone.
    form.SetModalResult(mrNone);
    form.uiPlainBtn->click();
    EXPECT_EQ(form.ModalResult(), mrNone);
}

TEST(TForm, ShowModalReturnsTheResultOfTheButtonPressed)
{
    TestForm form;
    DuringModalLoop([&] {
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(QApplication::activeModalWidget(), &form);
        form.uiOkBtn->click();
    });
    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_FALSE(form.isVisible());
}

TEST(TForm, HandlerThatResetsTheResultKeepsTheDialogOpenUntilTheCloseBoxGivesCancel)
{
    TestForm form;
    form.onOk = [&] { form.SetModalResult(mrNone); };
    bool stillOpen = false;
    DuringModalLoop([&] {
        form.uiOkBtn->click();
        // Looking straight after click() would prove little, as the dialog could still be visible
        // while about to close. A later pass shows that it really stayed.
        InALaterPass([&] {
            stillOpen = form.isVisible();
            form.close();
        });
    });
    EXPECT_EQ(form.ShowModal(), mrCancel);
    EXPECT_TRUE(stillOpen);
}

TEST(TForm, NestedLoopOfAHandlerDoesNotCloseTheDialogUnderIt)
{
    // A message box shown by a handler runs its own loop: the dialog closes only after it.
    TestForm form;
    bool visibleInNestedLoop = false;
    form.onOk = [&] {
        // The button has already handed mrOk to the form when this loop starts, so a close that
        // merely waited for the next event would happen in here. The timer fires inside
        // nested.exec(), notes whether the form is still up and ends the nested loop.
        QEventLoop nested;
        QTimer::singleShot(0, [&] {
            visibleInNestedLoop = form.isVisible();
            nested.quit();
        });
        nested.exec();
    };
    DuringModalLoop([&] { form.uiOkBtn->click(); });
    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_TRUE(visibleInNestedLoop);
}

TEST(TForm, RefusedCloseQueryKeepsTheDialogOpenAndResetsTheResult)
{
    TestForm form;
    form.allowClose = false;
    int resultAfterRefusal = -1;
    DuringModalLoop([&] {
        form.uiOkBtn->click();
        // By now the refusal has put the result back to mrNone. Setting mrAbort from code, with no
        // button involved, must start a second attempt to close, which is allowed this time.
        InALaterPass([&] {
            resultAfterRefusal = form.ModalResult();
            form.allowClose = true;
            form.SetModalResult(mrAbort);
        });
    });
    EXPECT_EQ(form.ShowModal(), mrAbort);
    EXPECT_EQ(resultAfterRefusal, mrNone);
    // One query for the refused mrOk and one for the accepted mrAbort.
    EXPECT_EQ(form.closeQueries, 2);
}

TEST(TForm, ModalHookActsOnTheShownDialogWithoutALoop)
{
    struct Case { const char* name; std::function<void(TestForm&)> act; int result; };
    // With a hook ShowModal() returns even if no result was given, hence mrNone for "nothing". In
    // the last row OK sets mrOk, the reset makes it mrNone, and the plain button adds no result of
    // its own.
    const Case cases[] = {
        {"ok button", [](TestForm& f) { f.uiOkBtn->click(); }, mrOk},
        {"close box", [](TestForm& f) { f.close(); }, mrCancel},
        {"nothing", [](TestForm&) {}, mrNone},
        {"ok then reset", [](TestForm& f) { f.uiOkBtn->click(); f.SetModalResult(mrNone); f.uiPlainBtn->click(); }, mrNone},
    };
    for (const auto& c : cases) {
        TestForm form;
        bool wasVisible = false;
        // Has to be in place before ShowModal(). The downcast holds because the form shown during
        // the hook's life is the TestForm above.
        TForm::ScopedModalHook hook([&](TForm& f) {
            wasVisible = f.isVisible();
            c.act(static_cast<TestForm&>(f));
        });
        EXPECT_EQ(form.ShowModal(), c.result) << c.name;
        EXPECT_TRUE(wasVisible) << c.name;
        EXPECT_FALSE(form.isVisible()) << c.name;
    }
}

TEST(TForm, ExceptionFromAClickHandlerIsShownAndTheDialogGoesOn)
{
    ScopedMessageRecorder rec;
    TestForm form;
    form.onPlain = [] { throw Exception("Некорректное значение"); };
    form.onOk = [] { throw std::runtime_error("not a library exception"); };
    TForm::ScopedModalHook hook([&](TForm&) {
        form.uiPlainBtn->click();
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(form.ModalResult(), mrNone);
        form.uiOkBtn->click();
    });
    // The modal result was handed over before the handler raised, so the dialog still closes with it.
    EXPECT_EQ(form.ShowModal(), mrOk);
    // The second text is empty because the message of an exception from outside the library is not
    // shown, only the fact that one occurred.
    EXPECT_EQ(rec.Texts(), (std::vector<std::string>{"Некорректное значение", ""}));
}

// A window with one menu command whose handler raises the exception a test gives it.
class ThrowingWindow : public QMainWindow {
public:
    ThrowingWindow()
    {
        cmRun = menuBar()->addMenu("Файл")->addAction("Открыть");
        Bind(cmRun, &QAction::triggered, this, &ThrowingWindow::cmRunClick);
    }
    void cmRunClick()
    {
        // Counted before raising, so that a run that throws counts too.
        ++runs;
        if (raise) raise();
    }
    QAction* cmRun;
    std::function<void()> raise;
    int runs = 0;
};

TEST(TForm, ExceptionFromAMenuHandlerIsShownAndTheWindowStays)
{
    ScopedMessageRecorder rec;
    ThrowingWindow w;
    w.show();
    w.raise = [] { throw EConvertError("'x' is not a valid integer value"); };
    w.cmRun->trigger();
    EXPECT_TRUE(w.isVisible());
    // A second run without an exception shows that the command still works after the first: runs
    // reaches 2 while the recorder keeps its single message.
    w.raise = nullptr;
    w.cmRun->trigger();
    EXPECT_EQ(w.runs, 2);
    EXPECT_EQ(rec.Texts(), std::vector<std::string>{"'x' is not a valid integer value"});
    EXPECT_EQ(rec.sink().messages.at(0).kind, RecordedMessage::Exception);
}

TEST(TForm, ShowingExceptionsGivesHandledAndTheValueOtherwise)
{
    ScopedMessageRecorder rec;
    // The return type is spelled out because a lambda that only throws would be deduced as void.
    // An exception gives true for a bool, meaning handled, and 0 for an int; without one the
    // callable's own value comes through.
    EXPECT_TRUE(ShowingExceptions([]() -> bool { throw Exception("a"); }));
    EXPECT_FALSE(ShowingExceptions([] { return false; }));
    EXPECT_EQ(ShowingExceptions([]() -> int { throw 1; }), 0);
    EXPECT_EQ(ShowingExceptions([] { return 5; }), 5);
    EXPECT_EQ(rec.Texts(), (std::vector<std::string>{"a", ""}));
}

TEST(TApplication, EventHandlersThatThrowAreShownAndTheLoopGoesOn)
{
    QProcess probe;
    // Qt's own texts are Russian whatever the user's locale.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // LC_ALL overrides LANG and the other LC_ variables, so the probe starts in the same
    // non-Russian locale on any machine.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("LANGUAGE"), QStringLiteral("en"));
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral(KX_NOTIFY_PROBE), {});
    // Waits up to 60 seconds. If the probe did not start or finish, its exit status and output
    // would mean nothing, so the test stops here.
    ASSERT_TRUE(probe.waitForFinished(60000));
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    // "loop went on" comes first because the probe prints it inside the loop and the recorded
    // messages only after the loop returns. The two empty texts belong to the std::runtime_error
    // and the thrown int.
    EXPECT_EQ(QString::fromUtf8(probe.readAllStandardOutput()),
              "loop went on\nexception:Ошибка в обработчике\nexception:\nexception:\ncancel:Отмена\n");
}

}  // namespace

TEST(TApplication, QtsOwnDialogsButtonsAndEditMenusSpeakRussian)
{
    const auto actionTexts = [](QWidget& w) {
        QStringList texts;
        // The caller owns the menu that createStandardContextMenu() returns, hence the unique_ptr.
        std::unique_ptr<QMenu> menu(static_cast<QLineEdit&>(w).createStandardContextMenu());
        // Keeps what stands before the tab, dropping the shortcut after it. Separators have no
        // text and give the empty strings in the expected list.
        for (QAction* a : menu->actions()) texts << a->text().section(QLatin1Char('\t'), 0, 0);
        return texts;
    };
    {
        // The texts stay Russian only while this handle lives, so the widgets to check are created
        // inside the block.
        const auto russian = InstallQtRussianTexts();
        ASSERT_TRUE(russian) << "qtbase_ru.qm not found in Qt's translations folder";
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Yes |
                             QDialogButtonBox::No | QDialogButtonBox::Open | QDialogButtonBox::Save);
        QStringList buttons;
        for (auto which : {QDialogButtonBox::Cancel, QDialogButtonBox::Yes, QDialogButtonBox::No,
                           QDialogButtonBox::Open, QDialogButtonBox::Save})
            buttons << box.button(which)->text();
        EXPECT_EQ(buttons, QStringList({"Отмена", "&Да", "&Нет", "Открыть", "Сохранить"}));

        QLineEdit edit;
        EXPECT_EQ(actionTexts(edit), QStringList({"&Отменить действие", "&Повторить действие", "", "&Вырезать",
                                                  "&Копировать", "В&ставить", "Удалить", "", "Выделить всё"}));

        QFileDialog files;
        // A native dialog has no Qt child widgets, so the label looked up below exists only in
        // Qt's own one.
        files.setOption(QFileDialog::DontUseNativeDialog);
        files.setAcceptMode(QFileDialog::AcceptSave);
        EXPECT_EQ(files.windowTitle(), "Сохранить как");
        ASSERT_TRUE(files.findChild<QLabel*>("fileNameLabel"));
        EXPECT_EQ(files.findChild<QLabel*>("fileNameLabel")->text(), "&Имя файла:");
    }
    // Taken out again with its translator.
    QLineEdit edit;
    EXPECT_EQ(actionTexts(edit).first(), "&Undo");
}

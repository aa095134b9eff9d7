#pragma once
// The application object, the dialog form base and the binding of event handlers.
//
// Exceptions never cross Qt's own frames when it can be helped (Qt's widget libraries are built
// without exception support, so unwinding through them skips their clean-up): handlers bound with
// Bind() show what they raise at their own boundary, and TQtApplication::notify() catches whatever
// still escapes an event handler. Both show it through the exception display of Messages.h.
#include <QApplication>
#include <QDialog>
#include <QFont>
#include <QPushButton>
#include <QTranslator>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/ui/Messages.h"

// Runs `deliver` (one delivery of an event or one handler call); an exception escaping it is shown
// by the exception display and the delivery counts as handled.
template <class Deliver>
auto ShowingExceptions(Deliver&& deliver) noexcept
{
    using Result = std::invoke_result_t<Deliver&>;
    try {
        return deliver();
    } catch (...) {
        try {
            HandleException();
        } catch (...) {
            // the display itself failed: nothing is left that could show it
        }
        if constexpr (std::is_same_v<Result, bool>) return true;
        else if constexpr (!std::is_void_v<Result>) return Result{};
    }
}

// Binds `handler` (a member function without arguments) to `signal`; the signal's arguments are
// not passed on, as the class library's handlers read the state they need from their controls.
template <class Sender, class Signal, class Form, class Base>
QMetaObject::Connection Bind(Sender* sender, Signal signal, Form* form, void (Base::*handler)())
{
    return QObject::connect(sender, signal, form, [form, handler] { ShowingExceptions([&] { (form->*handler)(); }); });
}

// The Qt application: every exception that escapes an event handler is shown and the loop goes on.
class TQtApplication : public QApplication {
    Q_OBJECT
public:
    TQtApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// The class library's application object, as far as the program's start needs it. It creates the Qt
// application; the main form that it creates is destroyed before the Qt application.
class TApplication {
public:
    TApplication(int& argc, char** argv);
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // Puts the form font and Qt's own Russian texts in place for every window.
    void Initialize();
    // A window manager gives every top-level window its own task-bar button, so the flag changes
    // nothing on this platform.
    bool MainFormOnTaskBar() const { return mainFormOnTaskBar_; }
    void SetMainFormOnTaskBar(bool value) { mainFormOnTaskBar_ = value; }
    // The caption of message boxes; the executable's name until set.
    const std::string& Title() const { return title_; }
    void SetTitle(std::string title) { title_ = std::move(title); }

    // Creates the main form: the window that Run() shows and whose closing ends the loop.
    template <class Form>
    Form* CreateForm()
    {
        auto form = std::make_unique<Form>(nullptr);
        Form* result = form.get();
        mainForm_ = std::move(form);
        return result;
    }
    QWidget* MainForm() const { return mainForm_.get(); }
    // Shows the main form and runs the message loop until the main form is closed; returns the loop's exit code.
    int Run();

private:
    std::unique_ptr<TQtApplication> app_;
    std::unique_ptr<QTranslator> qtTexts_;
    std::unique_ptr<QWidget> mainForm_;
    std::string title_;
    bool mainFormOnTaskBar_ = false;
};

// Installs Qt's Russian translation (qtbase_ru from Qt's translations folder) whatever the user's
// locale, so that the file dialogs, standard buttons and edit menus speak Russian like the rest of
// the program. Destroying the translator takes it out again; null when the translation is missing.
std::unique_ptr<QTranslator> InstallQtRussianTexts();

// The application object while one exists, else null (tests run under a plain QApplication).
extern TApplication* Application;

// The caption of message boxes: the application object's title, else the Qt application's name.
std::string ApplicationTitle();

// Tahoma 8 pt where installed, else DejaVu Sans (or the default sans-serif) at Tahoma's pixel size.
QFont DefaultFormFont();

// A button that may carry a modal result: a click hands it to the dialog before any click handler runs.
class TButton : public QPushButton {
    Q_OBJECT
public:
    TButton(const QString& caption, QWidget* parent);
    int ModalResult() const { return modalResult_; }
    void SetModalResult(int result) { modalResult_ = result; }
    // The least size the button asks of a layout; a caption that needs more widens it.
    void SetLeastSize(QSize size);
    QSize sizeHint() const override;

private:
    int modalResult_ = mrNone;
    QSize leastSize_;
};

// The base of every dialog: shown modally, it closes once its modal result becomes non-zero.
// As in the class library the result is checked after the current event has been handled, so a
// handler that runs after a button has set the result may still reset it to mrNone to stay open.
class TForm : public QDialog {
    Q_OBJECT
public:
    explicit TForm(QWidget* owner);

    // Shows the dialog centred on its owner and waits until it closes; returns its modal result.
    int ShowModal();
    int ModalResult() const { return modalResult_; }
    void SetModalResult(int result);

    // A fixed dialog border around a client area of the given size, or of the least size that the
    // dialog's layout needs when that is larger; set once the controls are laid out.
    void SetFixedClientSize(int width, int height);
    // A resizable dialog's client area, likewise never below what its layout needs.
    void SetClientSize(int width, int height);

    // For tests: while one exists, ShowModal() shows the dialog, runs the hook on it in place of the
    // modal loop, closes it and returns the modal result the hook left.
    class ScopedModalHook {
    public:
        explicit ScopedModalHook(std::function<void(TForm&)> hook);
        ~ScopedModalHook();
        ScopedModalHook(const ScopedModalHook&) = delete;
        ScopedModalHook& operator=(const ScopedModalHook&) = delete;

    private:
        std::function<void(TForm&)> previous_;
    };

protected:
    // A fixed-size dialog grows with what its layout needs when a font change asks for more room.
    bool event(QEvent* event) override;
    // Asked before the dialog closes; false keeps it open and its modal result goes back to mrNone.
    virtual bool CloseQuery() { return true; }
    // The close box and the Escape key ask for mrCancel.
    void reject() override;

private:
    int modalResult_ = mrNone;
    QSize fixedClient_;   // invalid unless the dialog has a fixed border
};

#include "platform/ui/Forms.h"

#include <QEventLoop>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QPointer>

TApplication* Application = nullptr;

TQtApplication::TQtApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TQtApplication::notify(QObject* receiver, QEvent* event)
{
    return ShowingExceptions([&] { return QApplication::notify(receiver, event); });
}

TApplication::TApplication(int& argc, char** argv)
    : app_(std::make_unique<TQtApplication>(argc, argv)),
      title_(QCoreApplication::applicationName().toStdString())
{
    Application = this;
}

TApplication::~TApplication()
{
    mainForm_.reset();
    Application = nullptr;
}

void TApplication::Initialize()
{
    QApplication::setFont(DefaultFormFont());
    qtTexts_ = InstallQtRussianTexts();
}

std::unique_ptr<QTranslator> InstallQtRussianTexts()
{
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator.get()))
        return nullptr;
    return translator;
}

int TApplication::Run()
{
    if (mainForm_) mainForm_->show();
    return app_->exec();
}

std::string ApplicationTitle()
{
    return Application ? Application->Title() : QCoreApplication::applicationName().toStdString();
}

QFont DefaultFormFont()
{
    static const QFont font = [] {
        if (QFontDatabase::hasFamily(QStringLiteral("Tahoma"))) {
            QFont f(QStringLiteral("Tahoma"));
            f.setPointSize(8);
            return f;
        }
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setStyleHint(QFont::SansSerif);
        f.setPixelSize(11);   // Tahoma 8 pt at 96 dpi
        return f;
    }();
    return font;
}

TButton::TButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent)
{
    // The class library's buttons are pressed by Enter only when marked as the default button.
    setAutoDefault(false);
    // Connected first, so the result is handed over before any click handler bound later.
    connect(this, &QPushButton::clicked, this, [this] {
        if (modalResult_ == mrNone) return;
        if (auto* form = qobject_cast<TForm*>(window())) form->SetModalResult(modalResult_);
    });
}

void TButton::SetLeastSize(QSize size)
{
    leastSize_ = size;
    updateGeometry();
}

QSize TButton::sizeHint() const
{
    return QPushButton::sizeHint().expandedTo(leastSize_);
}

namespace {
std::function<void(TForm&)> modalHook;
}

TForm::ScopedModalHook::ScopedModalHook(std::function<void(TForm&)> hook) : previous_(std::exchange(modalHook, std::move(hook))) {}

TForm::ScopedModalHook::~ScopedModalHook()
{
    modalHook = std::move(previous_);
}

TForm::TForm(QWidget* owner) : QDialog(owner)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFont(DefaultFormFont());
}

void TForm::SetModalResult(int result)
{
    modalResult_ = result;
}

void TForm::SetFixedClientSize(int width, int height)
{
    // a font that needs more room than the given size widens the dialog rather than clip a control
    fixedClient_ = QSize(width, height);
    setFixedSize(fixedClient_.expandedTo(minimumSizeHint()));
}

bool TForm::event(QEvent* event)
{
    const bool handled = QDialog::event(event);
    if (event->type() == QEvent::LayoutRequest && fixedClient_.isValid()) {
        const QSize wanted = fixedClient_.expandedTo(minimumSizeHint());
        if (wanted != size()) setFixedSize(wanted);
    }
    return handled;
}

void TForm::SetClientSize(int width, int height)
{
    resize(QSize(width, height).expandedTo(minimumSizeHint()));
}

void TForm::reject()
{
    SetModalResult(mrCancel);
}

int TForm::ShowModal()
{
    modalResult_ = mrNone;
    if (modalHook) {
        auto hook = modalHook;
        show();
        hook(*this);
        if (modalResult_ != mrNone && !CloseQuery()) modalResult_ = mrNone;
        hide();
        return modalResult_;
    }

    // The result is checked each time control comes back to this loop, not inside nested loops
    // (a message box shown by a handler), so the dialog stays up until such a box is dismissed.
    QPointer<TForm> self(this);
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    activateWindow();
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::DialogExec);
        if (!self) return mrCancel;
        if (modalResult_ != mrNone) {
            if (CloseQuery()) break;
            modalResult_ = mrNone;
        } else if (!isVisible()) {
            // hidden by other means (QDialog::done, the owner going away)
            modalResult_ = result() != 0 ? result() : int(mrCancel);
            break;
        }
    }
    hide();
    setWindowModality(Qt::NonModal);
    return modalResult_;
}

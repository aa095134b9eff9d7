// Runs the application object's message loop over event handlers that throw, then prints what the
// exception display showed, one line each, and "loop went on" once the loop has handled later events;
// last the caption of Qt's standard Cancel button, which the application object has translated.
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QEvent>
#include <QTimer>
#include <cstdio>
#include <stdexcept>

#include "platform/rtl/SysUtils.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Messages.h"

namespace {

constexpr QEvent::Type ThrowLibrary = QEvent::Type(QEvent::User + 1);
constexpr QEvent::Type ThrowOther = QEvent::Type(QEvent::User + 2);
constexpr QEvent::Type ThrowInt = QEvent::Type(QEvent::User + 3);

class Thrower : public QObject {
public:
    int handled = 0;
    bool event(QEvent* e) override
    {
        if (e->type() == ThrowLibrary) throw Exception("Ошибка в обработчике");
        if (e->type() == ThrowOther) throw std::runtime_error("not shown");
        if (e->type() == ThrowInt) throw 42;
        if (e->type() == QEvent::User) { ++handled; return true; }
        return QObject::event(e);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    app.Initialize();
    auto recorder = std::make_unique<RecordingMessageSink>();
    RecordingMessageSink* seen = recorder.get();
    auto previous = SetMessageSink(std::move(recorder));

    Thrower thrower;
    for (QEvent::Type t : {ThrowLibrary, ThrowOther, ThrowInt, QEvent::User})
        QCoreApplication::postEvent(&thrower, new QEvent(t));
    QTimer::singleShot(0, [&] {
        if (thrower.handled == 1) std::puts("loop went on");
        QCoreApplication::quit();
    });
    app.Run();

    for (const auto& m : seen->messages)
        std::printf("%s:%s\n", m.kind == RecordedMessage::Exception ? "exception" : "other", m.text.c_str());
    SetMessageSink(std::move(previous));
    QDialogButtonBox box(QDialogButtonBox::Cancel);
    std::printf("cancel:%s\n", box.button(QDialogButtonBox::Cancel)->text().toUtf8().constData());
    return 0;
}

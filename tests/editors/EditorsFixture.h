#pragma once
// The register simulator on loopback with the connection settings pointing at it, a temporary
// configuration folder and a message recorder: what every dialog test starts from.
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/rtl/ScopedRestore.h"
#include "device/Ukestrelsession.h"
#include "device/Uparams.h"
#include "platform/rtl/Cp1251.h"
#include "platform/ui/Messages.h"
#include "platform/ui/cxButton.h"
#include "sim/KestrelSimulator.h"

// Single-byte register text from UTF-8 source text.
inline std::string Cp(const std::string& utf8)
{
    return Utf8ToCp1251(utf8);
}

// Records every message with the number of register connections still open when it came, so a
// test sees whether a message was shown before or after its exchange closed the connection.
class ConnectionAwareSink : public RecordingMessageSink {
public:
    void Message(const std::string& text) override
    {
        openAtMessage.push_back(KestrelSession::OpenSessions());
        RecordingMessageSink::Message(text);
    }
    std::vector<int> openAtMessage;
};

class ScopedConnectionAwareRecorder {
public:
    ScopedConnectionAwareRecorder()
    {
        auto sink = std::make_unique<ConnectionAwareSink>();
        sink_ = sink.get();
        previous_ = SetMessageSink(std::move(sink));
    }
    ~ScopedConnectionAwareRecorder() { SetMessageSink(std::move(previous_)); }
    ScopedConnectionAwareRecorder(const ScopedConnectionAwareRecorder&) = delete;
    ScopedConnectionAwareRecorder& operator=(const ScopedConnectionAwareRecorder&) = delete;

    ConnectionAwareSink& sink() { return *sink_; }
    std::vector<std::string> Texts() const { return sink_->Texts(); }
    void Clear()
    {
        sink_->messages.clear();
        sink_->openAtMessage.clear();
    }

private:
    ConnectionAwareSink* sink_;
    std::unique_ptr<MessageSink> previous_;
};

class EditorsTest : public ::testing::Test {
protected:
    using Kind = KestrelSimulator::Kind;
    static constexpr int Busy = KESTREL_E_DEVICE + KESTREL_DEV_BUSY;

    explicit EditorsTest(KestrelSimTables tables) : sim(std::move(tables)) {}

    void SetUp() override
    {
        ASSERT_TRUE(config.isValid());
        SetConfigFolder(config.path().toStdString());
        ASSERT_TRUE(sim.Start()) << sim.error();
        DeviceAddress = "127.0.0.1";
        DevicePort = sim.port();
    }

    ScopedRestore<String> savedAddress_{DeviceAddress};
    ScopedRestore<int> savedPort_{DevicePort};
    QTemporaryDir config;
    KestrelSimulator sim;
    void TearDown() override
    {
        EXPECT_EQ(KestrelSession::OpenSessions(), 0) << "a connection was left open";
        SetConfigFolder("");
    }

    // Runs `act` against a register that refuses connections (`refuse`) or else answers the `nth`
    // request of `fault` with a device error; calls are counted from `act` on, and connections are
    // taken again afterwards.
    template <class Act>
    void Failing(bool refuse, Kind fault, int nth, Act act)
    {
        sim.ClearFaults();
        sim.SetRefuseConnections(refuse);
        if (!refuse) sim.InjectFault(fault, nth, KestrelSimulator::Fault::Status);
        sim.ResetCalls();
        act();
        sim.SetRefuseConnections(false);
    }

    // A failed exchange: its one message, shown while `openAtMessage` connections stood (1: before
    // the connection closed, 0: after), and no connection left open.
    void ExpectOneFailure(const std::string& message, int openAtMessage, const char* what)
    {
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{message}) << what;
        EXPECT_EQ(messages.sink().openAtMessage, std::vector<int>{openAtMessage}) << what;
        EXPECT_EQ(KestrelSession::OpenSessions(), 0) << what;
    }

    ScopedConnectionAwareRecorder messages;
};

// A dialog shown and filled by its own load from the simulator's `tables`, with no message.
template <class Form, void (Form::*Load)()>
class LoadedDialogTest : public EditorsTest {
protected:
    explicit LoadedDialogTest(KestrelSimTables tables) : EditorsTest(std::move(tables)) {}

    void SetUp() override
    {
        EditorsTest::SetUp();
        form.show();
        (form.*Load)();
        ASSERT_TRUE(messages.Texts().empty());
        messages.Clear();
    }

    Form form{nullptr};
};

// Clicks a row of a list box or list view the way the user does.
template <class View>
void ClickRow(View& view, int row)
{
    QRect rect;
    if constexpr (requires { view.item(row); }) rect = view.visualItemRect(view.item(row));
    else rect = view.visualItemRect(view.topLevelItem(row));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, rect.topLeft() + QPoint(3, rect.height() / 2));
}

// Replaces the text of an edit the way the user does: key by key, control characters pasted.
inline void TypeInto(QLineEdit& edit, const QString& text)
{
    edit.selectAll();
    QTest::keyClick(&edit, Qt::Key_Delete);
    for (QChar c : text) {
        if (c.unicode() < u' ') {
            edit.insert(QString(c));
            continue;
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(&edit, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(&edit, &release);
    }
}

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

#include "platform/ui/Thread.h"

namespace {

// A worker whose body is given by the test.
class LambdaThread : public TThread {
public:
    explicit LambdaThread(std::function<void(LambdaThread&)> body) : body_(std::move(body)) {}
    ~LambdaThread() override
    {
        Terminate();
        WaitFor();
    }
    using TThread::SetReturnValue;
    using TThread::Synchronize;

protected:
    void Execute() override { body_(*this); }

private:
    std::function<void(LambdaThread&)> body_;
};

bool OnUi()
{
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Spins the UI thread's event loop until `done` or a generous limit, so a fault shows as a failure, not a hang.
template <class Done>
bool PumpUntil(Done done)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 20000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

}  // namespace

TEST(Thread, IsCreatedSuspendedAndRunsOnceOnItsOwnThreadAfterStart)
{
    std::atomic<int> runs = 0;
    std::atomic<bool> onUi = true;
    LambdaThread t([&](LambdaThread& self) {
        ++runs;
        onUi = OnUi();
        self.SetReturnValue(42);
    });
    QThread::msleep(20);
    EXPECT_TRUE(t.Suspended());
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(t.Finished());
    t.Start();
    t.Resume();   // a thread runs at most once
    EXPECT_EQ(t.WaitFor(), 42);
    EXPECT_TRUE(t.Finished());
    EXPECT_FALSE(t.Suspended());
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(onUi);
    EXPECT_FALSE(t.FatalException());
}

TEST(Thread, NeverStartedThreadIsWaitedForAndFreedWithoutRunning)
{
    bool ran = false;
    {
        LambdaThread t([&](LambdaThread&) { ran = true; });
        EXPECT_EQ(t.WaitFor(), 0);
    }
    EXPECT_FALSE(ran);
}

TEST(Thread, WaitForOnTheUiThreadServesSynchronisedCallsInOrder)
{
    // The worker blocks in Synchronize while the UI thread blocks in WaitFor: WaitFor must run the calls.
    std::vector<int> seen;
    std::atomic<bool> allOnUi = true;
    LambdaThread t([&](LambdaThread& self) {
        for (int i = 0; i < 50; ++i) self.Synchronize([&, i] {
            if (!OnUi()) allOnUi = false;
            seen.push_back(i);
        });
    });
    t.Start();
    t.WaitFor();
    ASSERT_EQ(seen.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(seen[i], i);
    EXPECT_TRUE(allOnUi);
}

TEST(Thread, EventLoopServesSynchronisedCallsAndTheWorkerWaitsForEach)
{
    // The worker reads what the call wrote right after Synchronize returns: proof that it waited.
    int uiValue = 0;
    std::atomic<int> mismatches = 0;
    LambdaThread t([&](LambdaThread& self) {
        for (int i = 1; i <= 30; ++i) {
            self.Synchronize([&, i] { uiValue = i; });
            if (uiValue != i) ++mismatches;
        }
    });
    t.Start();
    ASSERT_TRUE(PumpUntil([&] { return t.Finished(); }));
    t.WaitFor();
    EXPECT_EQ(uiValue, 30);
    EXPECT_EQ(mismatches, 0);
}

TEST(Thread, AWorkerCallingWithoutPauseStillLeavesTheEventLoopItsTurns)
{
    // The UI thread serves calls that follow closely without going back to its event loop each time;
    // a worker that never pauses must still not keep a timer, a click or a paint waiting until it ends.
    constexpr int Calls = 20000;
    std::atomic<bool> timerFired = false;
    std::atomic<int> calls = 0, callsBeforeTimer = -1;
    LambdaThread t([&](LambdaThread& self) {
        while (!timerFired && calls < Calls) self.Synchronize([&] { ++calls; });
    });
    QTimer::singleShot(1, [&] {
        callsBeforeTimer = calls.load();
        timerFired = true;
    });
    t.Start();
    ASSERT_TRUE(PumpUntil([&] { return t.Finished(); }));
    t.WaitFor();
    EXPECT_TRUE(timerFired);
    EXPECT_LT(callsBeforeTimer, Calls) << "the timer waited until the worker had made all its calls";
}

TEST(Thread, ExceptionsAreKeptAsFatalExceptionAndSynchronisedExceptionsReachTheWorker)
{
    struct Case { const char* name; bool inSync; };
    const Case cases[] = { {"in Execute", false}, {"in a synchronised call", true} };
    for (const auto& c : cases) {
        std::atomic<bool> afterThrow = false;
        LambdaThread t([&](LambdaThread& self) {
            if (c.inSync) self.Synchronize([] { throw std::runtime_error("boom"); });
            else throw std::runtime_error("boom");
            afterThrow = true;
        });
        t.Start();
        t.WaitFor();
        ASSERT_TRUE(t.FatalException()) << c.name;
        EXPECT_FALSE(afterThrow) << c.name;
        try {
            std::rethrow_exception(t.FatalException());
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "boom") << c.name;
        }
    }
}

TEST(Thread, TerminateIsAFlagThatTheBodyPolls)
{
    std::atomic<bool> running = false;
    LambdaThread t([&](LambdaThread& self) {
        running = true;
        while (!self.Terminated()) QThread::msleep(1);
    });
    t.Start();
    ASSERT_TRUE(PumpUntil([&] { return running.load(); }));
    QThread::msleep(20);
    EXPECT_FALSE(t.Finished());
    EXPECT_FALSE(t.Terminated());
    t.Terminate();
    t.WaitFor();
    EXPECT_TRUE(t.Terminated());
    EXPECT_TRUE(t.Finished());
}

TEST(Thread, DestroyingARunningThreadTerminatesItAndWaits)
{
    std::atomic<bool> ended = false;
    {
        std::atomic<bool> running = false;
        LambdaThread t([&](LambdaThread& self) {
            running = true;
            while (!self.Terminated()) self.Synchronize([] {});
            ended = true;
        });
        t.Start();
        ASSERT_TRUE(PumpUntil([&] { return running.load(); }));
    }
    EXPECT_TRUE(ended);
}

TEST(Thread, SynchronizeOnTheUiThreadRunsTheCallDirectly)
{
    // A thread object used from the UI thread (no worker at all) must not queue and wait for itself.
    LambdaThread t([](LambdaThread&) {});
    bool ran = false;
    t.Synchronize([&] { ran = true; });
    EXPECT_TRUE(ran);
}

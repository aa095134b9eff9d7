#include "platform/ui/Thread.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <stdexcept>
#include <thread>

namespace {

constexpr std::chrono::microseconds SynchronizeWatch{200};
// How long the UI thread goes on serving calls that follow each other closely before it gives the
// event loop its turn again.
constexpr std::chrono::milliseconds SynchronizeChain{5};

struct SyncRequest {
    const std::function<void()>* call;
    std::exception_ptr raised;
    std::atomic<bool> done{false};   // set last, under the mutex; `raised` is final by then
};

// One list for every worker, as the UI thread is one: it runs the calls in the order they came.
struct SyncState {
    std::mutex mutex;
    std::condition_variable changed;   // a call queued, a call done, a worker finished
    std::deque<SyncRequest*> pending;
    std::atomic<bool> anyPending{false};   // pending is not empty; read without the mutex
    // A wake-up is queued to the UI thread and has not started yet: a call queued meanwhile needs no
    // other, as that one serves every call it finds. Calls served while it waits leave it stale, and
    // no more than that one; one per call would keep the event loop busy with them.
    std::atomic<bool> wakeQueued{false};
};

SyncState& Sync()
{
    static SyncState state;
    return state;
}

bool OnUiThread()
{
    const auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Runs the queued calls; a worker that reports often (a progress report per batch) usually has its
// next call queued within a few dozen microseconds, so the UI thread watches that long for it before
// it goes back to the event loop, which would have to be woken for it: the mirror of the worker's watch.
void ServeCalls()
{
    auto& sync = Sync();
    sync.wakeQueued.store(false);   // before looking: a call queued from now on queues a new wake-up
    if (!TThread::CheckSynchronize()) return;
    const auto chainEnd = std::chrono::steady_clock::now() + SynchronizeChain;
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= chainEnd) return;
        const auto watchUntil = std::min(now + SynchronizeWatch, chainEnd);
        while (!sync.anyPending.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < watchUntil)
            std::this_thread::yield();
        if (!TThread::CheckSynchronize()) return;
    }
}

// Without an application object nothing runs an event loop; WaitFor() still serves the calls.
void WakeUiThread()
{
    auto* app = QCoreApplication::instance();
    if (!app || Sync().wakeQueued.exchange(true)) return;
    QMetaObject::invokeMethod(app, [] { ServeCalls(); }, Qt::QueuedConnection);
}

}  // namespace

TThread::TThread() = default;

TThread::~TThread()
{
    Terminate();
    WaitFor();
}

void TThread::Start()
{
    std::lock_guard lock(mutex_);
    if (started_) return;
    started_ = true;
    thread_ = std::thread([this] { Run(); });
}

void TThread::Run()
{
    try {
        Execute();
    } catch (...) {
        std::lock_guard lock(mutex_);
        fatal_ = std::current_exception();
    }
    auto& sync = Sync();
    std::lock_guard lock(sync.mutex);
    finished_ = true;
    sync.changed.notify_all();
}

void TThread::Terminate()
{
    terminated_ = true;
}

int TThread::WaitFor()
{
    {
        std::lock_guard lock(mutex_);
        if (!started_) return returnValue_;
        if (thread_.get_id() == std::this_thread::get_id()) throw std::logic_error("A thread cannot wait for itself");
    }
    auto& sync = Sync();
    const bool ui = OnUiThread();
    {
        std::unique_lock lock(sync.mutex);
        while (!finished_) {
            if (ui && !sync.pending.empty()) {
                lock.unlock();
                CheckSynchronize();
                lock.lock();
                continue;
            }
            sync.changed.wait(lock);
        }
    }
    std::lock_guard lock(mutex_);
    if (thread_.joinable()) thread_.join();
    return returnValue_;
}

bool TThread::Terminated() const
{
    return terminated_;
}

bool TThread::Suspended() const
{
    std::lock_guard lock(mutex_);
    return !started_;
}

bool TThread::Finished() const
{
    auto& sync = Sync();
    std::lock_guard lock(sync.mutex);
    return finished_;
}

std::exception_ptr TThread::FatalException() const
{
    std::lock_guard lock(mutex_);
    return fatal_;
}

int TThread::ReturnValue() const
{
    std::lock_guard lock(mutex_);
    return returnValue_;
}

void TThread::SetReturnValue(int value)
{
    std::lock_guard lock(mutex_);
    returnValue_ = value;
}

void TThread::Synchronize(const std::function<void()>& call)
{
    if (OnUiThread()) {
        call();
        return;
    }
    auto& sync = Sync();
    SyncRequest request{&call, nullptr};
    {
        std::lock_guard lock(sync.mutex);
        sync.pending.push_back(&request);
        sync.anyPending.store(true, std::memory_order_release);
        sync.changed.notify_all();
    }
    WakeUiThread();
    // A short call (a progress report) is usually done within a few dozen microseconds: watching for
    // it that long saves the worker a sleep and a wake-up per call; a longer one is waited for asleep.
    const auto watchUntil = std::chrono::steady_clock::now() + SynchronizeWatch;
    while (!request.done.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < watchUntil)
        std::this_thread::yield();
    if (!request.done.load(std::memory_order_acquire)) {
        std::unique_lock lock(sync.mutex);
        sync.changed.wait(lock, [&] { return request.done.load(std::memory_order_acquire); });
    }
    if (request.raised) std::rethrow_exception(request.raised);
}

bool TThread::CheckSynchronize()
{
    if (!OnUiThread()) return false;
    auto& sync = Sync();
    bool ran = false;
    for (;;) {
        SyncRequest* request = nullptr;
        {
            std::lock_guard lock(sync.mutex);
            if (sync.pending.empty()) break;
            request = sync.pending.front();
            sync.pending.pop_front();
            sync.anyPending.store(!sync.pending.empty(), std::memory_order_release);
        }
        std::exception_ptr raised;
        try {
            (*request->call)();
        } catch (...) {
            raised = std::current_exception();
        }
        // The request lives on the waiting worker's stack: it is not touched after `done` is set.
        std::lock_guard lock(sync.mutex);
        request->raised = raised;
        request->done.store(true, std::memory_order_release);
        sync.changed.notify_all();
        ran = true;
    }
    return ran;
}

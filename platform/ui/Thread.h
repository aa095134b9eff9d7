#pragma once
// The class library's worker thread: created suspended, started once, waited for and freed by its
// owner. Execute() runs on the worker; Synchronize() runs a call on the UI thread while the worker
// waits. The UI thread runs such calls from its event loop and also while it waits in WaitFor(), so
// waiting for a worker that is itself waiting in Synchronize() cannot deadlock.
#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

class TThread {
public:
    // Always created suspended: a worker started from a base constructor would run before the
    // derived object exists.
    TThread();
    // Asks a running worker to terminate and waits for it. A derived class whose Execute() uses its
    // own members must call Terminate() and WaitFor() in its own destructor: by the time this one
    // runs they are gone.
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Starts the worker; a thread runs at most once, a second call does nothing.
    void Start();
    void Resume() { Start(); }
    // Sets the flag that Execute() polls; it does not stop the worker by force.
    void Terminate();
    // Waits until Execute() has returned; on the UI thread it runs the worker's synchronised calls
    // meanwhile. Returns ReturnValue. A thread that was never started returns at once.
    int WaitFor();

    bool Terminated() const;
    bool Suspended() const;
    bool Finished() const;
    // What escaped Execute(), if anything; the worker ends quietly and the owner decides.
    std::exception_ptr FatalException() const;
    int ReturnValue() const;

    // Runs the synchronised calls that workers have queued; the UI thread's event loop calls it.
    // Returns whether any call ran.
    static bool CheckSynchronize();

protected:
    virtual void Execute() = 0;
    // Runs `call` on the UI thread and returns when it has returned; what it raises is raised
    // again here. Called on the UI thread, it runs `call` directly.
    void Synchronize(const std::function<void()>& call);
    void SetReturnValue(int value);

private:
    void Run();

    mutable std::mutex mutex_;     // started_, returnValue_, fatal_, the join
    std::thread thread_;
    bool started_ = false;
    bool finished_ = false;        // guarded by the synchronisation lock, which WaitFor() sleeps on
    std::atomic<bool> terminated_ = false;
    int returnValue_ = 0;
    std::exception_ptr fatal_;
};

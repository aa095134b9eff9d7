#include "main/Uimportthread.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

ImportThread::ImportThread() = default;

ImportThread::~ImportThread()
{
    Terminate();
    WaitFor();
}

void ImportThread::StartTransfer(const String& address, uint16_t port, qv_buf_handle queue, int batch)
{
    FAddress = address;
    FPort = port;
    FQueue = queue;
    FBatch = batch;
    Start();
}

void ImportThread::Execute()
{
    try {
        Transfer();
    } catch (...) {
        // The progress dialog stays up until the completion report, whatever went wrong.
        if (FHandle) _qv_kestrel_close(std::exchange(FHandle, 0));
        if (!FCompleted) {
            if (FError == 0) FError = KESTREL_E_SYSTEM;
            DoTransferComplete();
        }
        throw;
    }
}

void ImportThread::Transfer()
{
    FError = 0;
    FHandle = OpenTransferConnection(FAddress, FPort);
    FError = _qv_kestrel_getlasterror(FHandle);
    if (FError != 0) {
        _qv_kestrel_close(std::exchange(FHandle, 0));
        DoTransferComplete();
        return;
    }
    DoConnected();

    TransferBatch batch(FBatch);
    while (!Terminated()) {
        int n = static_cast<int>(_qv_buf_getfree(FQueue) / TransferBatch::RecordBytes);
        if (n < 1) break;
        n = std::min(n, batch.Records());
        batch.GiveTexts(n, KestrelTextBufferSize);
        FError = _qv_kestrel_read_goods(FHandle, batch.Data(), static_cast<uint16_t>(FTotal), static_cast<uint16_t>(n));
        if (FError != 0) {
            batch.ReleaseTexts(n);
            break;
        }
        const int bytes = n * TransferBatch::RecordBytes;
        if (_qv_buf_add(FQueue, batch.Data(), bytes) != bytes) {
            batch.ReleaseTexts(n);
            break;
        }
        batch.ForgetTexts(n);   // the queue's now
        FTotal += n;
        DoTransferProgress();
        if (FCancel || FTotal >= KestrelGoodsSlots) break;
    }
    _qv_kestrel_close(std::exchange(FHandle, 0));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    DoTransferComplete();
}

void ImportThread::DoConnected()
{
    if (OnConnected) Synchronize(OnConnected);
}

void ImportThread::DoTransferProgress()
{
    bool cancel = false;
    if (OnTransferProgress) Synchronize([&] { OnTransferProgress(static_cast<int>(FTotal), cancel); });
    FCancel = cancel;
}

void ImportThread::DoTransferComplete()
{
    FCompleted = true;
    if (OnTransferComplete) Synchronize([&] { OnTransferComplete(FError); });
}

/*
 * Supplies the download's batch step: new text buffers go into the batch, the register fills them,
 * and the queue takes over the records with their texts.
 */
#include "main/Uimportthread.h"

#include <algorithm>

ImportThread::ImportThread() = default;

ImportThread::~ImportThread()
{
    Terminate();
    WaitFor();
}

int ImportThread::MoveBatch(TransferBatch& batch)
{
    int n = static_cast<int>(_qv_buf_getfree(FQueue) / TransferBatch::RecordBytes);
    // A queue without room for one record ends the transfer with FError still 0.
    if (n < 1) return 0;
    n = std::min(n, batch.Records());
    batch.GiveTexts(n, KestrelTextBufferSize);
    FError = _qv_kestrel_read_goods(FHandle, batch.Data(), static_cast<uint16_t>(FTotal), static_cast<uint16_t>(n));
    if (FError != 0) {
        batch.ReleaseTexts(n);
        return 0;
    }
    const int bytes = n * TransferBatch::RecordBytes;
    if (_qv_buf_add(FQueue, batch.Data(), bytes) != bytes) {
        batch.ReleaseTexts(n);
        return 0;
    }
    batch.ForgetTexts(n);   // the queue's now
    return n;
}

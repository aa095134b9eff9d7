#pragma once
// The goods download worker: reads the register's goods records 0 to 1999 in batches into the byte
// queue, on its own connection; the main window unpacks the queue afterwards.
#include <cstdint>
#include <string>

#include "main/Uexportthread.h"

class ImportThread : public TThread {
public:
    ImportThread();
    ~ImportThread() override;

    // Stores the transfer's arguments and starts the worker; bind the events first.
    void StartTransfer(const String& address, uint16_t port, qv_buf_handle queue, int batch);

    TTransferProgressEvent OnTransferProgress;
    TTransferCompleteEvent OnTransferComplete;
    TTransferConnectedEvent OnConnected;

protected:
    void Execute() override;

private:
    void Transfer();
    void DoConnected();
    void DoTransferProgress();
    void DoTransferComplete();

    qv_kestrel_handle FHandle = 0;
    qv_buf_handle FQueue = 0;
    int FBatch = 0;
    uint32_t FTotal = 0;
    int FError = 0;
    bool FCancel = false;
    String FAddress;
    uint16_t FPort = 0;
    bool FCompleted = false;   // the completion report went out
};

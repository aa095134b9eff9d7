#pragma once
// The goods download worker: reads the register's goods records 0 to 1999 in batches into the byte
// queue, on its own connection; the main window unpacks the queue afterwards.
#include <cstdint>
#include <string>

#include "main/Uexportthread.h"

class ImportThread : public TransferThread {
public:
    ImportThread();
    // A worker still running would call the override below while this object is being taken down.
    ~ImportThread() override;

protected:
    int MoveBatch(TransferBatch& batch) override;
};

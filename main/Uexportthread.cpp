#include "main/Uexportthread.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "platform/rtl/Cp1251.h"

char* NewGoodsText(std::size_t bytes)
{
    char* text = new char[bytes];
    text[0] = '\0';
    text[bytes - 1] = '\0';
    return text;
}

void ReleaseGoodsTexts(_KestrelGoodsItem& item)
{
    delete[] std::exchange(item.intcode, nullptr);
    delete[] std::exchange(item.name, nullptr);
    delete[] std::exchange(item.barcode, nullptr);
}

TransferBatch::TransferBatch(int records)
    : items_(static_cast<std::size_t>(std::clamp(records, 1, KestrelMaxGoodsBatch)))
{
}

TransferBatch::~TransferBatch()
{
    ReleaseTexts(Records());
}

void TransferBatch::GiveTexts(int n, std::size_t bytes)
{
    for (int i = 0; i < std::min(n, Records()); ++i) {
        auto& item = items_[static_cast<std::size_t>(i)];
        ReleaseGoodsTexts(item);
        item.intcode = NewGoodsText(bytes);
        item.name = NewGoodsText(bytes);
        item.barcode = NewGoodsText(bytes);
    }
}

void TransferBatch::ReleaseTexts(int n)
{
    for (int i = 0; i < std::min(n, Records()); ++i) ReleaseGoodsTexts(items_[static_cast<std::size_t>(i)]);
}

void TransferBatch::ForgetTexts(int n)
{
    for (int i = 0; i < std::min(n, Records()); ++i) {
        auto& item = items_[static_cast<std::size_t>(i)];
        item.intcode = item.name = item.barcode = nullptr;
    }
}

qv_kestrel_handle OpenTransferConnection(const String& address, uint16_t port)
{
    const std::string text = Utf8ToCp1251(address);
    return _qv_kestrel_open(text.c_str(), port);
}

TransferThread::~TransferThread()
{
    Terminate();
    WaitFor();
}

void TransferThread::StartTransfer(const String& address, uint16_t port, qv_buf_handle queue, int batch)
{
    FAddress = address;
    FPort = port;
    FQueue = queue;
    FBatch = batch;
    Start();
}

void TransferThread::Execute()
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

void TransferThread::Transfer()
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

    FError = BeginTransfer();
    if (FError == 0) {
        TransferBatch batch(FBatch);
        while (!Terminated()) {
            const int count = MoveBatch(batch);
            if (count <= 0) break;
            FTotal += count;
            DoTransferProgress();
            if (FCancel || FTotal >= KestrelGoodsSlots) break;
        }
    }
    _qv_kestrel_close(std::exchange(FHandle, 0));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    DoTransferComplete();
}

void TransferThread::DoConnected()
{
    if (OnConnected) Synchronize(OnConnected);
}

void TransferThread::DoTransferProgress()
{
    bool cancel = false;
    if (OnTransferProgress) Synchronize([&] { OnTransferProgress(static_cast<int>(FTotal), cancel); });
    FCancel = cancel;
}

void TransferThread::DoTransferComplete()
{
    FCompleted = true;
    if (OnTransferComplete) Synchronize([&] { OnTransferComplete(FError); });
}

ExportThread::ExportThread() = default;

ExportThread::~ExportThread()
{
    Terminate();
    WaitFor();
}

int ExportThread::BeginTransfer()
{
    return _qv_kestrel_erase_goods(FHandle);
}

int ExportThread::MoveBatch(TransferBatch& batch)
{
    const unsigned used = _qv_buf_getused(FQueue);
    if (used == 0) return 0;
    const int n = static_cast<int>(std::min<unsigned>(used, static_cast<unsigned>(batch.Bytes())));
    // Only the whole records that really came out are sent and released.
    const int got = _qv_buf_get(FQueue, batch.Data(), n, 1);
    const int count = got > 0 ? got / TransferBatch::RecordBytes : 0;
    if (count == 0) return 0;
    FError = _qv_kestrel_write_goods(FHandle, batch.Data(), static_cast<uint16_t>(FTotal), static_cast<uint16_t>(count));
    batch.ReleaseTexts(count);
    return FError == 0 ? count : 0;
}

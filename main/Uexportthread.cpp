/*
 * Holds the text buffers, the batch buffer and the transfer loop that both workers use, and the
 * upload's own steps. Execute runs Transfer on the worker thread: it connects, calls
 * BeginTransfer, then repeats MoveBatch until that returns 0, the user cancels or the register's
 * slots are used up, and finally closes and reports. Ownership of the texts travels with the
 * records, from the queue into the batch, where the upload releases them after the write. The free
 * list is shared between threads and is touched under its mutex.
 */
#include "main/Uexportthread.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/rtl/Cp1251.h"

namespace {

// Each text carries its size in front of it, so a release knows whether the free list takes it.
constexpr std::size_t TextHeader = alignof(std::max_align_t);
// A single size is recycled, so any block on the list fits any request that looks there.
constexpr std::size_t RecycledBytes = KestrelTextBufferSize;

struct GoodsTextFreeList {
    std::mutex mutex;   // the worker takes buffers, the UI thread gives them back
    std::vector<char*> blocks;
    ~GoodsTextFreeList()
    {
        for (char* block : blocks) delete[] block;
    }
};

GoodsTextFreeList& FreeTexts()
{
    static GoodsTextFreeList list;
    return list;
}

// Returns null when the list is empty. A recycled block still carries its size header, so the
// caller need not write it again.
char* RecycledBlock()
{
    auto& list = FreeTexts();
    std::lock_guard lock(list.mutex);
    if (list.blocks.empty()) return nullptr;
    char* block = list.blocks.back();
    list.blocks.pop_back();
    return block;
}

}  // namespace

char* NewGoodsText(std::size_t bytes)
{
    // At least one byte, so that both terminators below have a place; for a request of 0 they land
    // on the same byte.
    bytes = std::max<std::size_t>(bytes, 1);
    char* block = bytes == RecycledBytes ? RecycledBlock() : nullptr;
    if (!block) {
        block = new char[TextHeader + bytes];
        std::memcpy(block, &bytes, sizeof bytes);
    }
    char* text = block + TextHeader;
    text[0] = '\0';
    text[bytes - 1] = '\0';
    return text;
}

void ReleaseGoodsText(char* text)
{
    if (!text) return;
    // The size sits just before the text, so the pointer must be exactly the one NewGoodsText
    // returned.
    char* block = text - TextHeader;
    std::size_t bytes = 0;
    std::memcpy(&bytes, block, sizeof bytes);
    if (bytes == RecycledBytes) {
        auto& list = FreeTexts();
        // The lock ends with this block, so a buffer that a full list turns away is deleted
        // outside it.
        std::lock_guard lock(list.mutex);
        if (list.blocks.size() < GoodsTextFreeListLimit) {
            list.blocks.push_back(block);
            return;
        }
    }
    delete[] block;
}

void ReleaseGoodsTexts(_KestrelGoodsItem& item)
{
    // Nulling each pointer as it is released lets the TransferBatch destructor go over all its
    // records again after an earlier release.
    ReleaseGoodsText(std::exchange(item.intcode, nullptr));
    ReleaseGoodsText(std::exchange(item.name, nullptr));
    ReleaseGoodsText(std::exchange(item.barcode, nullptr));
}

std::size_t GoodsTextFreeListSize()
{
    auto& list = FreeTexts();
    std::lock_guard lock(list.mutex);
    return list.blocks.size();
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
        // Old texts go first, which also leaves null pointers behind if an allocation below
        // throws.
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
        // Without this the destructor would free texts that the queue's records still point to.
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
        // Already true when the exception came out of the completion report itself, which must not
        // be sent twice.
        if (!FCompleted) {
            // A device error recorded earlier keeps its code; otherwise the exception is reported
            // as a system error and not as 0.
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
        // Lives only inside this block, so texts left in it are released before the completion
        // report.
        TransferBatch batch(FBatch);
        while (!Terminated()) {
            const int count = MoveBatch(batch);
            if (count <= 0) break;
            // FTotal is both the count moved and the register index of the next batch: with
            // batches of 50 it runs 0, 50, 100.
            FTotal += count;
            DoTransferProgress();
            if (FCancel || FTotal >= KestrelGoodsSlots) break;
        }
    }
    // Closed before the report, so the connection is gone when the dialog ends. Zeroing the handle
    // keeps the catch in Execute from closing it again.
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
    // The local can be captured by reference because the worker waits for the call; without a
    // handler it stays false.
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
    // The table is emptied before the first write, so an upload stopped midway leaves only the
    // batches written so far.
    return _qv_kestrel_erase_goods(FHandle);
}

int ExportThread::MoveBatch(TransferBatch& batch)
{
    const unsigned used = _qv_buf_getused(FQueue);
    if (used == 0) return 0;
    // The smaller value is chosen while still unsigned, so a large byte count cannot turn
    // negative. With batches of 50 and 120 records queued, the calls take 50, 50 and 20.
    const int n = static_cast<int>(std::min<unsigned>(used, static_cast<unsigned>(batch.Bytes())));
    // Only the whole records that really came out are sent and released.
    const int got = _qv_buf_get(FQueue, batch.Data(), n, 1);
    const int count = got > 0 ? got / TransferBatch::RecordBytes : 0;
    if (count == 0) return 0;
    FError = _qv_kestrel_write_goods(FHandle, batch.Data(), static_cast<uint16_t>(FTotal), static_cast<uint16_t>(count));
    // Released even when the write failed, because these records have already left the queue.
    batch.ReleaseTexts(count);
    return FError == 0 ? count : 0;
}

#pragma once
// The goods upload worker: erases the register's goods table, then writes the records that the main
// window packed into the byte queue, in batches, on its own connection. Also what it shares with the
// download worker.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/kestrel/KestrelGoods.h"
#include "platform/kestrel/libqvkestrel2.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Thread.h"
#include "platform/vudozaveri/vudozaveri.h"

// The events of both transfer workers; each runs on the UI thread while the worker waits.
using TTransferProgressEvent = std::function<void(int total, bool& cancel)>;
using TTransferCompleteEvent = std::function<void(int error)>;
using TTransferConnectedEvent = std::function<void()>;

// One device call moves at most this many records: the batch in bytes is a 16-bit number.
inline constexpr int KestrelMaxGoodsBatch = 0xFFFF / static_cast<int>(sizeof(_KestrelGoodsItem));

// A record's text buffers belong to whoever took the record out of the byte queue; this releases
// them and leaves the pointers null. Every text a queued record points to comes from NewGoodsText.
// Buffers of KestrelTextBufferSize bytes (a download's) are recycled through a bounded free list, so
// a download does not fault in fresh pages for each of its texts.
char* NewGoodsText(std::size_t bytes);
void ReleaseGoodsText(char* text);
void ReleaseGoodsTexts(_KestrelGoodsItem& item);

struct GoodsTextRelease {
    void operator()(char* text) const { ReleaseGoodsText(text); }
};
using GoodsText = std::unique_ptr<char, GoodsTextRelease>;

// The free list keeps at most one download's texts.
inline constexpr std::size_t GoodsTextFreeListLimit = 3 * static_cast<std::size_t>(KestrelGoodsSlots);
std::size_t GoodsTextFreeListSize();

// The one batch buffer of a transfer, reused for every device call. Texts that it still points to
// when it goes away are released, so no path out of a transfer leaks them.
class TransferBatch {
public:
    static constexpr int RecordBytes = static_cast<int>(sizeof(_KestrelGoodsItem));
    // Zero-filled; the record count is kept within 1 .. KestrelMaxGoodsBatch.
    explicit TransferBatch(int records);
    ~TransferBatch();
    TransferBatch(const TransferBatch&) = delete;
    TransferBatch& operator=(const TransferBatch&) = delete;

    _KestrelGoodsItem* Data() { return items_.data(); }
    int Records() const { return static_cast<int>(items_.size()); }
    int Bytes() const { return Records() * RecordBytes; }
    // Gives each of the first n records new text buffers of `bytes` bytes for the library to fill.
    void GiveTexts(int n, std::size_t bytes);
    void ReleaseTexts(int n);
    // The first n records' texts went elsewhere with the records: drop the pointers only.
    void ForgetTexts(int n);

private:
    std::vector<_KestrelGoodsItem> items_;
};

// Opens the worker's connection; the address goes to the library as single-byte text.
qv_kestrel_handle OpenTransferConnection(const String& address, uint16_t port);

// The shape both goods workers share: their own connection, batches with a progress report after
// each, the close, a pause for the register, and exactly one completion report on every path.
class TransferThread : public TThread {
public:
    // Waits for the worker here too: Execute() uses this class's members.
    ~TransferThread() override;

    // Stores the transfer's arguments and starts the worker; bind the events first.
    void StartTransfer(const String& address, uint16_t port, qv_buf_handle queue, int batch);

    TTransferProgressEvent OnTransferProgress;
    TTransferCompleteEvent OnTransferComplete;
    TTransferConnectedEvent OnConnected;

protected:
    void Execute() override;
    // Runs on the open connection before the first batch; a non-zero device error skips the batches.
    virtual int BeginTransfer() { return 0; }
    // Moves one batch between the register (from record FTotal on) and the queue. Returns the
    // records moved; 0 ends the transfer, with FError set where a device call failed.
    virtual int MoveBatch(TransferBatch& batch) = 0;

    qv_kestrel_handle FHandle = 0;
    qv_buf_handle FQueue = 0;
    int FBatch = 0;
    uint32_t FTotal = 0;
    int FError = 0;

private:
    void Transfer();
    void DoConnected();
    void DoTransferProgress();
    void DoTransferComplete();

    String FAddress;
    uint16_t FPort = 0;
    bool FCancel = false;
    bool FCompleted = false;   // the completion report went out
};

class ExportThread : public TransferThread {
public:
    ExportThread();
    // A worker still running would call the overrides below while this object is being taken down.
    ~ExportThread() override;

protected:
    int BeginTransfer() override;
    int MoveBatch(TransferBatch& batch) override;
};

#pragma once
// The shift journal: one read-only card per used slot of the register's block of shift summaries;
// a double click on a card reads that shift's part of the operation log and shows its documents.
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "platform/kestrel/KestrelRecords.h"
#include "platform/ui/Forms.h"

class TcxGrid;
class TcxGridLevel;
class TcxGridDBCardView;
class TDataSource;
class TMemTable;

class TFmShiftLog : public TForm {
    Q_OBJECT
public:
    explicit TFmShiftLog(QWidget* owner);
    ~TFmShiftLog() override;

    std::unique_ptr<TMemTable> memLog;
    std::unique_ptr<TDataSource> dsLog;
    TcxGrid* uiGrid = nullptr;
    TcxGridLevel* uiGridLevel = nullptr;
    TcxGridDBCardView* uiLogView = nullptr;
    QWidget* uiBottomPanel = nullptr;   // empty, as in the register's other journals

    // Each used slot's summary by shift number; a later slot of the same number replaces an earlier one.
    std::map<int32_t, _KestrelSummary> FSummaries;

    // The block of KestrelSummarySlots summaries (KestrelSummaryBlockSize bytes) as the register gave it.
    void SetSummaries(std::span<const uint8_t> block);

    void FormCreate();
    void FormDestroy();
    void uiLogViewDblClick(QObject* sender);
    // The operations of the shift of that number, by its entry in FSummaries (an all-zero one when absent).
    void ShowOperLog(int32_t shiftId);
    // The operations within the summary's log range.
    void ShowOperLog(const _KestrelSummary& summary);
    // Reads `length` bytes of the operation log from `offset` into the buffer; false when the
    // register could not be reached or refused (the message has been shown).
    bool ReadOperLog(uint8_t* buffer, uint32_t offset, uint32_t length);

    // The longest operation-log range the journal asks for: the register's range is not trusted beyond it.
    static constexpr uint32_t MaxOperLogLength = 16u << 20;

private:
    void BuildLogTable();
    void BuildLogView();
    void AppendSummary(const _KestrelSummary& s);
    // The summary of each card, in card order: two cards of one shift number keep their own slots.
    std::vector<_KestrelSummary> FCardSummaries;
};

#pragma once
// Blocks of shift summaries and operation logs made record by record, and readers of the journal
// windows' tables, for the journal tests.
#include <cstring>
#include <initializer_list>
#include <vector>

#include "platform/db/MemTable.h"
#include "platform/kestrel/KestrelRecords.h"
#include "platform/kestrel/KestrelWire.h"

// A block of KestrelSummarySlots summaries: the given ones in their slots, every other slot empty.
inline std::vector<uint8_t> SummaryBlock(std::initializer_list<std::pair<int, _KestrelSummary>> filled, uint32_t empty = 0)
{
    std::vector<uint8_t> block(KestrelSummaryBlockSize, 0);
    for (int i = 0; i < KestrelSummarySlots; ++i) std::memcpy(block.data() + i * KestrelSummarySize, &empty, 4);
    for (const auto& [slot, s] : filled) std::memcpy(block.data() + slot * KestrelSummarySize, &s, KestrelSummarySize);
    return block;
}

inline _KestrelSummary Summary(uint32_t id, uint32_t logStart = 0, uint32_t logEnd = 0)
{
    _KestrelSummary s{};
    s.shift_id = id;
    s.log_start = logStart;
    s.log_end = logEnd;
    return s;
}

// The raw log records, appended in order.
class LogBuilder {
public:
    LogBuilder& Document(uint8_t type, uint16_t number, uint64_t cash = 0, uint64_t credit = 0)
    {
        _KestrelOperHeader h{};
        h.type = type, h.d_number = number, h.g_number = uint16_t(number + 100), h.cash = cash, h.credit = credit;
        h.year = 26, h.month = 12, h.day = 18, h.hour = 9, h.minute = 30, h.user_id = 2, h.item_count = 1;
        return Add(kestrel::wire::PackOperHeader(h));
    }
    LogBuilder& Header(const _KestrelOperHeader& h) { return Add(kestrel::wire::PackOperHeader(h)); }
    LogBuilder& Line(uint8_t type, uint8_t dept, uint64_t total, uint64_t quant = 100)
    {
        _KestrelOperItem i{};
        i.type = type, i.dept_id = dept, i.goods_id = 7, i.quant = quant, i.price = total, i.total = total;
        i.storno = type == KestrelOperStornoLine ? 1 : 0;
        return Add(kestrel::wire::PackOperItem(i));
    }
    LogBuilder& Item(const _KestrelOperItem& i) { return Add(kestrel::wire::PackOperItem(i)); }
    LogBuilder& Name(const char* text) { return Add(kestrel::wire::PackOperName(text)); }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    LogBuilder& Add(const kestrel::wire::OperRecord& r)
    {
        bytes_.insert(bytes_.end(), r.bytes, r.bytes + KestrelOperRecordSize);
        return *this;
    }
    std::vector<uint8_t> bytes_;
};

// A field's values over every row the table lets through, in its order.
inline std::vector<Variant> Column(TMemTable& table, const char* field)
{
    std::vector<Variant> values;
    const int index = table.FieldByName(field)->Index();
    for (int r = 0; r < table.RecordCount(); ++r) values.push_back(table.GetValue(r, index));
    return values;
}

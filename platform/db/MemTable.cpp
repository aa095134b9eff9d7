// TMemTable: rows held in memory as fixed-size blocks of field slots.
#include "platform/db/MemTable.h"

#include <algorithm>
#include <cstring>

#include "platform/rtl/Format.h"

namespace {

// Record buffer layout: row id (8 bytes), bookmark flag (1 byte), padding, then the data slots, then the
// calculated area. A slot is a flag byte (1 = has a value) followed by the native value.
constexpr size_t IdOffset = 0;
constexpr size_t FlagOffset = 8;
constexpr size_t HeaderSize = 16;

// Buffers are raw bytes, so the id is copied with memcpy rather than read through a cast pointer,
// which keeps alignment and aliasing rules out of play.
int64_t BufferId(const std::byte* buffer)
{
    int64_t id;
    std::memcpy(&id, buffer + IdOffset, sizeof id);
    return id;
}

void SetBufferId(std::byte* buffer, int64_t id)
{
    std::memcpy(buffer + IdOffset, &id, sizeof id);
}

int64_t BookmarkId(const TBookmark& b)
{
    // A bookmark of any other length, an empty one included, yields id 0. Row ids start at 1, so 0
    // matches no row and IndexOfId answers -1 for it.
    if (b.size() != sizeof(int64_t)) return 0;
    int64_t id;
    std::memcpy(&id, b.data(), sizeof id);
    return id;
}

TBookmark MakeBookmark(int64_t id)
{
    TBookmark b(sizeof id);
    std::memcpy(b.data(), &id, sizeof id);
    return b;
}

// Ordering of SortedOrder: nulls first, numbers by value, texts case-blind, mixed kinds by their text.
int CompareForSort(const Variant& a, const Variant& b)
{
    // Gives -1 when just a is clear (0 - 1), 1 when just b is, and 0 when both are, which puts
    // clear values lowest.
    if (a.IsClear() || b.IsClear()) return int(!a.IsClear()) - int(!b.IsClear());
    if (a.IsString() && b.IsString()) return AnsiCompareText(a.AsString(), b.AsString());
    if (!a.IsString() && !b.IsString()) {
        // Currency pairs are compared as Currency because a double cannot hold every digit of a
        // large amount, so two different amounts could look equal. If a conversion raises
        // EVariantError, the pair is compared as doubles instead.
        if (a.VarType() == varCurrency || b.VarType() == varCurrency) {
            try {
                const Currency x = a.AsCurrency(), y = b.AsCurrency();
                return x < y ? -1 : (y < x ? 1 : 0);
            } catch (const EVariantError&) {
            }
        }
        const double x = a.AsDouble(), y = b.AsDouble();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    return AnsiCompareText(a.AsString(), b.AsString());
}

}  // namespace

TMemTable::TMemTable(TComponent* owner) : TDataSet(owner) {}

TMemTable::~TMemTable()
{
    // Has to happen in this destructor: once the base destructor runs, virtual calls no longer
    // reach the overrides of this class, InternalClose among them.
    CloseForDestruction();
}

// ---- Opening and closing ----

void TMemTable::InternalInitFieldDefs()
{
    if (FieldCount() == 0) return;   // the definitions as given
    // Field objects win over the definitions: the list is rebuilt from them, in their order.
    // Calculated and other non-data fields get no definition and therefore no slot in the stored
    // rows.
    FieldDefs().Clear();
    for (int i = 0; i < FieldCount(); ++i) {
        TField* f = Fields()[i];
        if (f->FieldKind() == fkData) FieldDefs().Add(f->FieldName(), f->DataType(), f->Size(), f->Required());
    }
}

// Works in a fixed order: definitions, field objects, binding, slot layout, then buffers.
// AllocRecordBuffer takes its size from FDataSize and CalcFieldsSize, so the scratch buffer can
// only be made once the layout is complete.
void TMemTable::InternalOpen()
{
    InternalInitFieldDefs();
    if (FieldDefs().Count() == 0) DatabaseError("No fields defined. Cannot create dataset", this);
    if (DefaultFields()) CreateFields();
    BindFields(true);
    FSlotOffsets.clear();
    FSlotSizes.clear();
    FDataSize = 0;
    for (int i = 0; i < FieldDefs().Count(); ++i) {
        const TFieldDef* def = FieldDefs()[i];
        // A temporary field object is created just to ask for its native size and is destroyed at
        // the end of the iteration.
        const std::unique_ptr<TField> probe = CreateFieldOfType(def->DataType(), def->Name(), def->Size());
        if (!probe) DatabaseError(Format("Field '%s' is of an unknown type", {def->Name()}), this);
        // Slots are packed without alignment, each one byte longer than its value. A 4-byte field
        // followed by an 8-byte field gives offsets 0 and 5 and a row of 14 bytes, so values must
        // be moved with memcpy.
        FSlotOffsets.push_back(FDataSize);
        FSlotSizes.push_back(probe->DataSize());
        FDataSize += 1 + probe->DataSize();
    }
    SetBookmarkSize(int(sizeof(int64_t)));
    DropRows();
    FScratch = AllocRecordBuffer();
    FCursorOpen = true;
}

// Releases rows and buffers before the fields are unbound. Field objects are destroyed only when
// they were created by default; those added before opening stay for the next open.
void TMemTable::InternalClose()
{
    DropRows();
    FVisible.clear();
    FCursorOpen = false;
    // FreeRecordBuffer also sets FScratch to null, so no stale pointer survives the clearing of
    // FBuffers that follows.
    if (FScratch) FreeRecordBuffer(FScratch);
    FBuffers.clear();
    BindFields(false);
    if (DefaultFields()) DestroyFields();
}

// Leaves an empty table with a valid, empty id index and the cursor before the first row. FNextId
// is deliberately not reset here, so a bookmark taken earlier cannot match a row added later.
void TMemTable::DropRows()
{
    FRows.clear();
    FIndexOfId.clear();
    FIndexValid = true;
    FVisibleValid = false;
    FCurrent = -1;
}

bool TMemTable::IsCursorOpen() const
{
    return FCursorOpen;
}

void TMemTable::EmptyTable()
{
    if (!Active()) {
        FRows.clear();
        return;
    }
    // A pending edit or insert is cancelled while its row still exists; the rows go afterwards,
    // and Resync then refills the buffers from the empty table.
    if (State() == dsEdit || State() == dsInsert) Cancel();
    DropRows();
    Resync(0);
}

// ---- Buffers ----

TRecordBuffer TMemTable::AllocRecordBuffer()
{
    const size_t size = HeaderSize + size_t(FDataSize) + size_t(CalcFieldsSize());
    // FBuffers owns the memory and callers get a plain pointer. The pointer stays good when the
    // vector grows, because only the owning pointers move, not the blocks.
    FBuffers.push_back(std::make_unique<std::byte[]>(size));   // zero-filled
    return FBuffers.back().get();
}

void TMemTable::FreeRecordBuffer(TRecordBuffer& buffer)
{
    // Looks the pointer up among the owned buffers. One that is not found is not freed, but the
    // caller's variable is set to null in either case.
    auto it = std::find_if(FBuffers.begin(), FBuffers.end(), [&](const auto& p) { return p.get() == buffer; });
    if (it != FBuffers.end()) FBuffers.erase(it);
    buffer = nullptr;
}

void TMemTable::InternalInitRecord(TRecordBuffer buffer)
{
    // Zeroing clears the flag byte of each slot, so all fields start as null, and sets the id to
    // 0, which belongs to no stored row.
    std::memset(buffer, 0, HeaderSize + size_t(FDataSize) + size_t(CalcFieldsSize()));
}

void TMemTable::ClearCalcFields(TRecordBuffer buffer)
{
    std::memset(buffer + HeaderSize + FDataSize, 0, size_t(CalcFieldsSize()));
}

int TMemTable::GetRecordSize()
{
    // Counts the data slots alone; the header and the calculated area are added where buffers are
    // allocated.
    return FDataSize;
}

// Fills a buffer completely from a stored row. The row index must be in range, as it is not
// checked here.
void TMemTable::LoadBuffer(TRecordBuffer buffer, int rowIndex)
{
    const Row& row = FRows[size_t(rowIndex)];
    std::memcpy(buffer + HeaderSize, row.data.get(), size_t(FDataSize));
    SetBufferId(buffer, row.id);
    buffer[FlagOffset] = std::byte{bfCurrent};
    // The data slots are already in place when GetCalcFields runs, since calculations may read
    // them. Clearing first keeps results of the row that used this buffer before from showing
    // through.
    ClearCalcFields(buffer);
    GetCalcFields(buffer);
}

// Picks the buffer that field reads and writes go to in the given state. A null result makes
// GetFieldData report null and SetFieldData raise an error.
TRecordBuffer TMemTable::BufferFor(TDataSetState state) const
{
    switch (state) {
    case dsBrowse: return HasActiveRecord() ? ActiveBuffer() : nullptr;
    case dsEdit:
    case dsInsert:
    case dsSetKey: return ActiveBuffer();
    case dsCalcFields:
    case dsInternalCalc: return CalcBuffer();
    case dsFilter: return FilterBuffer();
    default: return nullptr;
    }
}

std::byte* TMemTable::FieldSlot(TRecordBuffer buffer, const TField* field) const
{
    if (!buffer || !field) return nullptr;
    if (field->FieldKind() == fkData) {
        // Field numbers count from 1 while the slot vectors count from 0. A field without a
        // matching definition has no slot.
        const int no = field->FieldNo();
        if (no < 1 || no > int(FSlotOffsets.size())) return nullptr;
        return buffer + HeaderSize + FSlotOffsets[size_t(no - 1)];
    }
    // The extra 1 is the flag byte: the whole slot, flag and value, must fit in the calculated
    // area. With an area of 14 bytes, an 8-byte value at offset 5 just fits (5 + 8 + 1 = 14).
    if (field->Offset() < 0 || field->Offset() + field->DataSize() + 1 > CalcFieldsSize()) return nullptr;
    return buffer + HeaderSize + FDataSize + field->Offset();
}

// ---- Field data ----

bool TMemTable::GetFieldData(TField* field, void* buffer)
{
    const std::byte* slot = FieldSlot(BufferFor(State()), field);
    if (!slot || slot[0] == std::byte{0}) return false;
    // A null buffer turns the call into a pure test for whether the field has a value.
    if (buffer) {
        size_t size = size_t(field->DataSize());
        // The slot was sized when the table was opened, so the copy is limited to the smaller of
        // the two sizes and cannot run into the next slot.
        if (field->FieldKind() == fkData) size = std::min(size, size_t(FSlotSizes[size_t(field->FieldNo() - 1)]));
        std::memcpy(buffer, slot + 1, size);
    }
    return true;
}

void TMemTable::SetFieldData(TField* field, const void* buffer)
{
    TRecordBuffer record = BufferFor(State());
    if (!record) DatabaseError("Dataset not in edit or insert mode", this);
    std::byte* slot = FieldSlot(record, field);
    if (!slot) return;
    size_t size = size_t(field->DataSize());
    if (field->FieldKind() == fkData) size = std::min(size, size_t(FSlotSizes[size_t(field->FieldNo() - 1)]));
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    const bool isText = field->DataType() == ftString || field->DataType() == ftWideString;
    bool isNull = bytes == nullptr;
    // A wide text is empty only if both bytes of its first character are zero. On a little-endian
    // machine U+0100 is stored as 00 01, so testing the first byte alone would turn it into null.
    if (!isNull && isText && EmptyTextAsNull)
        isNull = bytes[0] == 0 && (field->DataType() == ftString || (size > 1 && bytes[1] == 0));
    if (isNull) {
        // Clears the flag together with the value, so no bytes of the old value remain behind a
        // null.
        std::memset(slot, 0, size + 1);
    } else {
        slot[0] = std::byte{1};
        std::memcpy(slot + 1, bytes, size);
        // A text always ends inside its slot, whatever the caller's buffer held.
        if (field->DataType() == ftString && size >= 1) slot[size] = std::byte{0};
        if (field->DataType() == ftWideString && size >= 2) slot[size] = slot[size - 1] = std::byte{0};
    }
    // Sent after the slot is written, so whoever reacts to the change reads the new value.
    DataEvent(deFieldChange, reinterpret_cast<intptr_t>(field));
}

// ---- Cursor ----

bool TMemTable::FilterActive() const
{
    // Both parts are needed: with Filtered on but no handler assigned, all rows count as visible.
    return Filtered() && static_cast<bool>(OnFilterRecord());
}

bool TMemTable::Accepts(int rowIndex)
{
    if (!FilterActive()) return true;
    // The row is loaded with its calculated fields, so the filter can test those too. Each call
    // with an active filter overwrites FScratch, so nothing kept there survives it.
    LoadBuffer(FScratch, rowIndex);
    return FilterRecord(FScratch);
}

// Moves the cursor by one accepted row and fills the buffer. The search runs on a local index and
// tests rows in FScratch, so the caller's buffer is written only when grOK is returned.
TGetResult TMemTable::GetRecord(TRecordBuffer buffer, TGetMode getMode, bool doCheck)
{
    (void)doCheck;   // the framework reports a missing current record itself
    const int n = int(FRows.size());
    // The legal range is -1 to n, both ends lying outside the rows. From -1 the next step lands on
    // row 0, and from n the prior step lands on n - 1.
    FCurrent = std::clamp(FCurrent, -1, n);
    int i = FCurrent;
    switch (getMode) {
    case gmCurrent:
        // Neither an empty position nor a row hidden by the filter can be current. The cursor
        // stays where it is on this error.
        if (i < 0 || i >= n || !Accepts(i)) return grError;
        break;
    case gmNext:
        ++i;
        while (i < n && !Accepts(i)) ++i;
        if (i >= n) {
            FCurrent = n;
            return grEOF;
        }
        break;
    case gmPrior:
        --i;
        while (i >= 0 && !Accepts(i)) --i;
        if (i < 0) {
            FCurrent = -1;
            return grBOF;
        }
        break;
    }
    FCurrent = i;
    LoadBuffer(buffer, i);
    return grOK;
}

void TMemTable::InternalFirst()
{
    FCurrent = -1;
}

void TMemTable::InternalLast()
{
    FCurrent = int(FRows.size());
}

// ---- Bookmarks ----

void TMemTable::GetBookmarkData(TRecordBuffer buffer, TBookmark& data)
{
    data = MakeBookmark(BufferId(buffer));
}

void TMemTable::SetBookmarkData(TRecordBuffer buffer, const TBookmark& data)
{
    SetBufferId(buffer, BookmarkId(data));
}

TBookmarkFlag TMemTable::GetBookmarkFlag(TRecordBuffer buffer)
{
    return static_cast<TBookmarkFlag>(buffer[FlagOffset]);
}

void TMemTable::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag value)
{
    buffer[FlagOffset] = std::byte{value};
}

int TMemTable::IndexOfId(int64_t id) const
{
    // The map is rebuilt on the first lookup after a change, so a run of inserts and deletes costs
    // a single rebuild.
    if (!FIndexValid) {
        FIndexOfId.clear();
        FIndexOfId.reserve(FRows.size());
        for (size_t i = 0; i < FRows.size(); ++i) FIndexOfId.emplace(FRows[i].id, int(i));
        FIndexValid = true;
    }
    auto it = FIndexOfId.find(id);
    return it == FIndexOfId.end() ? -1 : it->second;
}

void TMemTable::InternalGotoBookmark(const TBookmark& bookmark)
{
    const int i = IndexOfId(BookmarkId(bookmark));
    if (i < 0) DatabaseError("Record not found", this);
    FCurrent = i;
}

void TMemTable::InternalSetToRecord(TRecordBuffer buffer)
{
    const int i = IndexOfId(BufferId(buffer));
    // An unknown id leaves the cursor alone, unlike InternalGotoBookmark, which raises an error.
    if (i >= 0) FCurrent = i;
}

bool TMemTable::BookmarkValid(const TBookmark& bookmark)
{
    return FCursorOpen && IndexOfId(BookmarkId(bookmark)) >= 0;
}

int TMemTable::CompareBookmarks(const TBookmark& a, const TBookmark& b)
{
    // Empty bookmarks sort before filled ones, and two empty ones are equal.
    if (a.empty() || b.empty()) return int(!a.empty()) - int(!b.empty());
    const int64_t ida = BookmarkId(a), idb = BookmarkId(b);
    const int ia = IndexOfId(ida), ib = IndexOfId(idb);
    // Order follows the position in the table, not the id. Missing rows have index -1 and come
    // first; two missing rows are told apart by id.
    if (ia != ib) return ia < ib ? -1 : 1;
    return ida < idb ? -1 : (ida > idb ? 1 : 0);
}

// ---- Changing rows ----

void TMemTable::RowsChanged(bool appendedAtEnd)
{
    FVisibleValid = false;
    // A row added at the end moves no other row, so one new entry keeps the map correct. An insert
    // in the middle or a delete shifts later indexes and makes the whole map stale, and a map that
    // is already stale stays so.
    if (appendedAtEnd && FIndexValid) FIndexOfId.emplace(FRows.back().id, int(FRows.size()) - 1);
    else FIndexValid = false;
}

void TMemTable::InternalAddRecord(TRecordBuffer buffer, bool append)
{
    const int n = int(FRows.size());
    // A plain insert goes in front of the cursor row. With three rows and FCurrent 1 the new row
    // becomes index 1 and the old one index 2; with the cursor at -1 it becomes the first, at n
    // the last.
    const int pos = append ? n : std::clamp(FCurrent, 0, n);
    Row row{FNextId++, std::make_unique<std::byte[]>(size_t(FDataSize))};
    std::memcpy(row.data.get(), buffer + HeaderSize, size_t(FDataSize));
    // The buffer receives the new id, so it can be matched to its stored row from here on.
    SetBufferId(buffer, row.id);
    FRows.insert(FRows.begin() + pos, std::move(row));
    FCurrent = pos;
    RowsChanged(pos == n);
}

void TMemTable::InternalPost()
{
    TRecordBuffer buffer = ActiveBuffer();
    if (State() == dsEdit) {
        // The row is found by the id in the buffer, not by FCurrent, because reading neighbouring
        // rows may have moved the cursor since the edit began.
        const int i = IndexOfId(BufferId(buffer));
        if (i < 0) DatabaseError("Record not found", this);
        std::memcpy(FRows[size_t(i)].data.get(), buffer + HeaderSize, size_t(FDataSize));
        FCurrent = i;
        // The new values may change the filter's verdict. The id index stays valid, as no row has
        // moved.
        FVisibleValid = false;
        return;
    }
    InternalAddRecord(buffer, false);
}

void TMemTable::InternalDelete()
{
    const int n = int(FRows.size());
    if (FCurrent < 0 || FCurrent >= n) return;
    FRows.erase(FRows.begin() + FCurrent);
    RowsChanged(false);
    // Here n is still the count before the delete. With three rows, deleting index 2 sets the
    // cursor to 1, while deleting index 1 leaves it on the row that moved up. Deleting the only
    // row gives -1.
    if (FCurrent >= n - 1) FCurrent = n - 2;   // deleting the last row leaves the cursor on the new last
}

void TMemTable::InternalRefresh()
{
    FVisibleValid = false;
}

void TMemTable::DoFilterChanged()
{
    // The list is marked stale before the base class reacts, so a count or index requested
    // meanwhile is worked out with the new filter.
    FVisibleValid = false;
    TDataSet::DoFilterChanged();
}

// ---- Counting and positions ----

const std::vector<int>& TMemTable::Visible()
{
    // The list is built in ascending row order, which the binary searches in ActiveRecordIndex and
    // RecordIndexOf depend on.
    if (!FVisibleValid) {
        FVisible.clear();
        for (int i = 0; i < int(FRows.size()); ++i)
            if (Accepts(i)) FVisible.push_back(i);
        FVisibleValid = true;
    }
    return FVisible;
}

int TMemTable::GetRecordCount() const
{
    if (!FCursorOpen) return 0;
    if (!FilterActive()) return int(FRows.size());
    // Counting through a filter may have to build the cached list, hence the cast in a const
    // method.
    return int(const_cast<TMemTable*>(this)->Visible().size());
}

int TMemTable::ActiveRecordIndex() const
{
    if (!Active() || !HasActiveRecord()) return -1;
    auto* self = const_cast<TMemTable*>(this);
    // Only a buffer flagged bfCurrent, as LoadBuffer marks it, stands for a stored row.
    if (self->GetBookmarkFlag(ActiveBuffer()) != bfCurrent) return -1;
    const int row = IndexOfId(BufferId(ActiveBuffer()));
    if (row < 0) return -1;
    if (!FilterActive()) return row;
    const std::vector<int>& vis = self->Visible();
    // If the filter lets rows 1, 3 and 4 through, row 3 gives index 1. For row 2 the search stops
    // at 3, which is not equal, so the answer is -1.
    auto it = std::lower_bound(vis.begin(), vis.end(), row);
    return it != vis.end() && *it == row ? int(it - vis.begin()) : -1;
}

int TMemTable::GetRecNo() const
{
    if (!Active() || !HasActiveRecord()) return 0;
    const int i = ActiveRecordIndex();
    // 0 means there is no record at all; -1 means there is one, but it has no position among the
    // visible rows.
    return i < 0 ? -1 : i + 1;
}

void TMemTable::SetRecNo(int value)
{
    CheckBrowseMode();
    // A number out of range is ignored without scroll events. With rows 1, 3 and 4 visible, RecNo
    // 2 becomes record index 1 and thus row 3.
    if (value < 1 || value > RecordCount()) return;
    DoBeforeScroll();
    FCurrent = RowOfRecord(value - 1);
    Resync(rmExact | rmCenter);
    DoAfterScroll();
}

int TMemTable::RowOfRecord(int recordIndex)
{
    const int count = GetRecordCount();
    if (recordIndex < 0 || recordIndex >= count)
        throw EListError(Format("List index out of bounds (%d)", {recordIndex}));
    return FilterActive() ? Visible()[size_t(recordIndex)] : recordIndex;
}

// ---- Direct reads ----

Variant TMemTable::ReadValue(int rowIndex, TField* field)
{
    // Data fields are read straight from the stored row, with no buffer filled. Other fields need
    // the row loaded into FScratch so that they are calculated first.
    if (field->FieldKind() == fkData) {
        const int no = field->FieldNo();
        if (no < 1 || no > int(FSlotOffsets.size())) return Variant::Null();
        const std::byte* slot = FRows[size_t(rowIndex)].data.get() + FSlotOffsets[size_t(no - 1)];
        if (slot[0] == std::byte{0}) return Variant::Null();
        return field->NativeToVariant(slot + 1);
    }
    LoadBuffer(FScratch, rowIndex);
    const std::byte* slot = FieldSlot(FScratch, field);
    if (!slot || slot[0] == std::byte{0}) return Variant::Null();
    return field->NativeToVariant(slot + 1);
}

Variant TMemTable::GetValue(int recordIndex, int fieldIndex)
{
    TField* field = Fields()[fieldIndex];
    return ReadValue(RowOfRecord(recordIndex), field);
}

TBookmark TMemTable::BookmarkOfRecord(int recordIndex) const
{
    auto* self = const_cast<TMemTable*>(this);
    return MakeBookmark(FRows[size_t(self->RowOfRecord(recordIndex))].id);
}

int TMemTable::RecordIndexOf(const TBookmark& bookmark) const
{
    const int row = IndexOfId(BookmarkId(bookmark));
    if (row < 0) return -1;
    // A row that exists but is hidden by the filter also ends in -1.
    if (!FilterActive()) return row;
    const std::vector<int>& vis = const_cast<TMemTable*>(this)->Visible();
    auto it = std::lower_bound(vis.begin(), vis.end(), row);
    return it != vis.end() && *it == row ? int(it - vis.begin()) : -1;
}

std::vector<int> TMemTable::SortedOrder(int fieldIndex, bool ascending)
{
    TField* field = Fields()[fieldIndex];
    const int count = GetRecordCount();
    std::vector<Variant> values;
    values.reserve(size_t(count));
    // Each value is read once before sorting; reading inside the comparison would repeat the
    // calculations of calculated fields many times.
    for (int i = 0; i < count; ++i) values.push_back(ReadValue(RowOfRecord(i), field));
    std::vector<int> order(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) order[size_t(i)] = i;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const int c = CompareForSort(values[size_t(a)], values[size_t(b)]);
        // Descending order swaps the test instead of reversing the result, so ties keep table
        // order both ways. For the values 20, null, 10, 20 ascending gives 1, 2, 0, 3 and
        // descending 0, 3, 2, 1.
        return ascending ? c < 0 : c > 0;
    });
    return order;
}

// ---- Search ----

bool TMemTable::Locate(const String& keyFields, const Variant& keyValues, TLocateOptions options)
{
    CheckBrowseMode();
    const std::vector<TField*> fields = GetFieldList(keyFields);
    std::vector<Variant> keys;
    // Key values that cannot be split to match the field list end the search before any scroll
    // event.
    if (!SplitKeyValues(keyValues, fields.size(), keys)) return false;
    DoBeforeScroll();
    for (int row = 0; row < int(FRows.size()); ++row) {
        if (!Accepts(row)) continue;
        bool match = true;
        for (size_t k = 0; k < fields.size() && match; ++k) match = KeyMatches(ReadValue(row, fields[k]), keys[k], options);
        if (!match) continue;
        // The scan uses its own row counter, and the cursor moves only on a match; Resync then
        // rebuilds the buffers around it.
        FCurrent = row;
        Resync(rmExact | rmCenter);
        DoAfterScroll();
        return true;
    }
    return false;
}

// Searches like Locate but with default options, and leaves the cursor and buffers where they are.
// One result field returns its plain value, several return an array counted from 0, and no match
// returns null.
Variant TMemTable::Lookup(const String& keyFields, const Variant& keyValues, const String& resultFields)
{
    CheckBrowseMode();
    const std::vector<TField*> fields = GetFieldList(keyFields);
    const std::vector<TField*> results = GetFieldList(resultFields);
    std::vector<Variant> keys;
    if (!SplitKeyValues(keyValues, fields.size(), keys) || results.empty()) return Variant::Null();
    for (int row = 0; row < int(FRows.size()); ++row) {
        if (!Accepts(row)) continue;
        bool match = true;
        for (size_t k = 0; k < fields.size() && match; ++k) match = KeyMatches(ReadValue(row, fields[k]), keys[k], TLocateOptions{});
        if (!match) continue;
        if (results.size() == 1) return ReadValue(row, results[0]);
        Variant v = VarArrayCreate(0, int(results.size()) - 1);
        for (size_t r = 0; r < results.size(); ++r) v[int(r)] = ReadValue(row, results[r]);
        return v;
    }
    return Variant::Null();
}

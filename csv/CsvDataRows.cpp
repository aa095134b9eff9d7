/*
 * Stores CSV rows as single memory blocks and reads, edits and lists them. A line's text is
 * scanned once for separators outside quotes, and the offsets found become 16-bit column starts
 * that later field reads use instead of scanning again. Blocks come in two shapes: a full block
 * with spare room, which can be edited, and a compact stored block, which the row list keeps. An
 * edit of a listed row's text therefore expands it, changes the full block and stores a new
 * compact copy. The list keeps its hidden-row count and its total of text bytes in step with each
 * such change.
 */
#include "csv/CsvDataRows.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "csv/CsvDataText.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/SysUtils.h"

// Unlike the standard assert, the check runs in every build and ends in an exception. The do/while
// wrapper makes it one statement, so it can stand in an if without braces.
#define CSV_ASSERT(cond, msg) \
    do { if (!(cond)) CsvAssertFailed(msg, __LINE__); } while (0)

namespace {

[[noreturn]] void CsvAssertFailed(const char* msg, int line)
{
    throw EAssertionFailed(Format("%s (CsvData, line %d)", {String(msg), line}));
}

[[noreturn]] void RaiseMaxColumns()
{
    throw ERangeError(Format("CsvData - Internal Limit of MAXCOLUMNS (%d) reached. CSV Data has too many columns",
                             {MAXCOLUMNS}));
}

[[noreturn]] void RaiseCorruptStarts() { throw Exception("GetCsvRowItemData: Column index values are corrupt."); }

[[noreturn]] void RaiseTooLongForRow(std::string_view text, int32_t textMaxLen)
{
    throw ECsvDataSetError(Format("CSV row does not fit the row buffer of %d bytes: %s...",
                                  {textMaxLen, CsvLeadingChars(text, 40)}));
}

// Goes through memcpy because the word-fields area follows text of any length and may start at an
// odd address. The 4 skips the magic, so entry 3 lies at byte 10 of the area.
uint16_t Entry(const std::byte* wf, int k)
{
    uint16_t v;
    std::memcpy(&v, wf + 4 + 2 * k, sizeof v);
    return v;
}

void SetEntry(std::byte* wf, int k, uint16_t v) { std::memcpy(wf + 4 + 2 * k, &v, sizeof v); }

// A stored row holds its text at its own length and the column starts up to its end marker only;
// the entries after them read as a fresh block's, 0.
int EntryCapacity(const TCsvRow* row)
{
    // A full block has 122 entries: up to 120 fields, the end marker, and one more so that entry
    // columnIndex + 1 exists even for index 120.
    if (!IsStoredCsvRow(row)) return MAXCOLUMNS + 2;
    // A stored row of three fields ends 12 bytes after WordFieldsAddr: 4 of magic and 8 of
    // entries, so (12 - 4) / 2 = 4 entries, the marker included.
    return std::clamp((row->AllocSize - row->WordFieldsAddr - 4) / 2, 0, MAXCOLUMNS + 2);
}

// Entry k of a block with room for `capacity` entries.
uint16_t EntryWithin(const std::byte* wf, int capacity, int k) { return k < capacity ? Entry(wf, k) : 0; }

uint16_t RowEntry(const TCsvRow* row, const std::byte* wf, int k) { return EntryWithin(wf, EntryCapacity(row), k); }

// The bytes the block has room for: a stored row's own length, else its text area.
int32_t TextRoom(const TCsvRow* row)
{
    // MakeStoredRow puts two NUL bytes between the text and the word fields, hence the 2 taken
    // off.
    return IsStoredCsvRow(row) ? row->WordFieldsAddr - static_cast<int32_t>(sizeof(TCsvRow)) - 2 : row->TextMaxLen;
}

// The text length that the readers here rely on. For a full block it has to be searched for,
// within the text area; for a stored row it is plain arithmetic.
int32_t KeptLength(const TCsvRow* row)
{
    if (IsStoredCsvRow(row)) return std::max(TextRoom(row), 0);   // stored without a NUL before its end
    return BoundedLength(row->Text(), std::max(TextRoom(row), 0));
}

// Index of the end marker among entries 0 to 120: the number of fields the text holds; -1 when absent.
int EndMarkerIndex(const TCsvRow* row, const std::byte* wf)
{
    const int capacity = EntryCapacity(row);
    for (int k = 0; k <= MAXCOLUMNS; ++k)
        if (EntryWithin(wf, capacity, k) == CsvEndMarker) return k;
    return -1;
}

// Guards the writing functions: a stored block has no spare room after its text or its entries, so
// growing either in place would run over what follows.
void RequireFullBlock(const TCsvRow* row, const char* what)
{
    CSV_ASSERT(!IsStoredCsvRow(row), what);
}

// Where the separators outside quotes put the field starts; the number of separators. The checks
// and their order are those of a row parse: the whole text's length, then the column count.
int ParseColumnStarts(std::string_view text, char16_t separator, bool quoteHandling, bool enquoteBackslash,
                      std::array<uint16_t, MAXCOLUMNS + 2>& starts)
{
    // Over-long text raises the same error as too many columns. Within the limit of 16383 every
    // offset fits in 15 bits, which leaves bit 15 free for the changed flag.
    if (text.size() > static_cast<size_t>(CsvMaxRowBytes)) RaiseMaxColumns();
    const char sep = static_cast<char>(separator & 0xFF);
    starts[0] = 0;
    int n = 0;
    TCsvQuoteState quotes(quoteHandling && enquoteBackslash, quoteHandling ? '"' : 0);
    // For "a,bb,c" the separators are characters 1 and 4, so starts becomes 0, 2, 5 and the result
    // is 2, meaning three fields. Empty text gives 0 separators and still one field, starting at
    // 0.
    for (size_t i = 1; i <= text.size(); ++i) {
        const char c = text[i - 1];
        // The quote state is asked first so that it sees each character; with the tests swapped it
        // would see separators only and miss the quotes.
        if (quotes.Plain(c) && c == sep) {
            // The 120th separator is refused, so a row has at most 120 fields and its end marker
            // lands at index 120 or below.
            if (++n >= MAXCOLUMNS) RaiseMaxColumns();
            starts[static_cast<size_t>(n)] = static_cast<uint16_t>(i);
        }
    }
    return n;
}

// A stored row of `text` with `entries` column starts (the end marker among them) and the header of
// `like`, whose logical text size it keeps.
TCsvRowPtr MakeStoredRow(const TCsvRow& like, std::string_view text, const uint16_t* entries, int count)
{
    // A row's text ends at its first NUL, so the stored text is what precedes it: the length of a
    // stored row's text is then its room, found without a search.
    text = text.substr(0, std::min(text.find('\0'), text.size()));
    // With the text "a,bb,c" and 4 entries the block takes the header plus 6 + 2 + 4 + 8 = 20
    // bytes.
    const int32_t length = static_cast<int32_t>(text.size());
    const int32_t wordFieldsAddr = static_cast<int32_t>(sizeof(TCsvRow)) + length + 2;
    const int32_t allocSize = wordFieldsAddr + 4 + 2 * count;
    TCsvRowPtr row(reinterpret_cast<TCsvRow*>(new std::byte[static_cast<size_t>(allocSize)]));
    // Brings over the bookmark, index, dirty and filtered state along with the rest of the header.
    // The two size fields must be set after this copy, or they would still describe the other
    // block.
    std::memcpy(row.get(), &like, sizeof(TCsvRow));
    row->AllocSize = allocSize;
    row->WordFieldsAddr = wordFieldsAddr;
    std::memcpy(row->Text(), text.data(), text.size());
    row->Text()[length] = 0;
    row->Text()[length + 1] = 0;
    std::byte* wf = row->Block() + wordFieldsAddr;
    const uint32_t magic = CsvWordFieldsMagic;
    std::memcpy(wf, &magic, sizeof magic);
    std::memcpy(wf + 4, entries, 2 * static_cast<size_t>(count));
    return row;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Columns

void TCsvColumns::AddColumn(std::unique_ptr<TCsvColumn> item) { FItems.push_back(std::move(item)); }

// Returns the first match or null. Columns without a field definition are passed over. The list
// still owns the column returned, so the pointer ends with Clear.
PCsvColumn TCsvColumns::FindByName(std::string_view fieldName) const
{
    for (const auto& c : FItems)
        if (c && c->FFieldDef && SameText(c->FFieldDef->Name(), fieldName)) return c.get();
    return nullptr;
}

PCsvColumn TCsvColumns::FindByFieldNo(int32_t fieldNo) const
{
    for (const auto& c : FItems)
        if (c && c->FFieldDef && c->FFieldDef->FieldNo() == fieldNo) return c.get();
    return nullptr;
}

void TCsvColumns::Clear() { FItems.clear(); }

// ---------------------------------------------------------------------------------------------
// Row blocks

void FreeCsvRow(TCsvRow* row) noexcept { delete[] reinterpret_cast<std::byte*>(row); }

// Checks both magics before giving out the address of the column-start area. The functions that
// read or write entries come through here, so a damaged or uninitialised block raises an error
// before its offsets are used.
std::byte* RowWordFields(TCsvRow* row)
{
    CSV_ASSERT(row != nullptr, "RowWordFields: row not assigned");
    if (row->Magic != CsvRowMagic)
        throw ECsvDataSetError("Internal error. Memory corruption suspected in CsvRow memory area");
    CSV_ASSERT(row->WordFieldsAddr > 0, "RowWordFields: WordFieldsAddr not set");
    // Runs before the second magic is read, so that this read stays inside the block. The minimum
    // of 1 asks for room for one entry, or for none where a stored row has none. A block whose
    // AllocSize is 0 or less skips the check.
    CSV_ASSERT(row->AllocSize <= 0 || row->WordFieldsAddr + 4 + 2 * std::min(EntryCapacity(row), 1) <= row->AllocSize,
               "RowWordFields: WordFieldsAddr outside the row");
    std::byte* wf = row->Block() + row->WordFieldsAddr;
    uint32_t magic;
    std::memcpy(&magic, wf, sizeof magic);
    if (magic != CsvWordFieldsMagic)
        throw ECsvDataSetError("Memory Corruption Suspected in WordFields area of CsvRow memory");
    return wf;
}

// Works for full blocks only: a stored row has no such area and fails the last check.
int32_t RowCalcAreaOffset(const TCsvRow* row)
{
    CSV_ASSERT(row != nullptr, "RowCalcAreaOffset: row not assigned");
    CSV_ASSERT(row->Magic == CsvRowMagic, "RowCalcAreaOffset: bad row magic");
    CSV_ASSERT(row->AllocSize > 0, "RowCalcAreaOffset: bad AllocSize");
    CSV_ASSERT(row->WordFieldsAddr > 0, "RowCalcAreaOffset: bad WordFieldsAddr");
    // The whole area, not just its start, must lie inside the block.
    CSV_ASSERT(row->WordFieldsAddr + CsvWordFieldsSize + CsvCalcAreaSize <= row->AllocSize,
               "RowCalcAreaOffset: calculated-field area outside the row");
    return row->WordFieldsAddr + CsvWordFieldsSize;
}

// The checks and the length test come before the first write, which is what leaves the target
// untouched when the row is refused.
void CopyCsvRow(TCsvRow* target, const TCsvRow* source)
{
    CSV_ASSERT(target != nullptr && source != nullptr, "CopyCsvRow: row not assigned");
    // Copying a row onto itself would hand memcpy overlapping ranges.
    if (target == source) return;
    RequireFullBlock(target, "CopyCsvRow: a stored row is replaced, not written into");
    auto* from = const_cast<TCsvRow*>(source);
    const std::byte* fromWords = RowWordFields(from);
    const bool stored = IsStoredCsvRow(source);
    const int32_t fromCalc = stored ? 0 : RowCalcAreaOffset(from);
    std::byte* toWords = RowWordFields(target);
    const int32_t toCalc = RowCalcAreaOffset(target);
    const int32_t length = KeptLength(source);
    if (length > target->TextMaxLen) RaiseTooLongForRow(std::string_view(source->Text(), static_cast<size_t>(length)), target->TextMaxLen);

    // These three describe the target's own block. The header copy overwrites them with the
    // source's values, which would misplace the column starts, so they are saved here and put
    // back.
    const int32_t allocSize = target->AllocSize, wordFieldsAddr = target->WordFieldsAddr, textMaxLen = target->TextMaxLen;
    std::memcpy(target, source, sizeof(TCsvRow));
    target->AllocSize = allocSize;
    target->WordFieldsAddr = wordFieldsAddr;
    target->TextMaxLen = textMaxLen;
    std::memcpy(target->Text(), source->Text(), static_cast<size_t>(length));
    target->Text()[length] = 0;
    if (stored) {
        // A stored row has no calculated fields: they are worked out afresh for each record buffer.
        const size_t held = 2 * static_cast<size_t>(EntryCapacity(source));
        std::memcpy(toWords, fromWords, 4 + held);
        std::memset(toWords + 4 + held, 0, static_cast<size_t>(CsvWordFieldsSize) - 4 - held);
        std::memset(target->Block() + toCalc, 0, static_cast<size_t>(CsvCalcAreaSize));
        return;
    }
    std::memcpy(toWords, fromWords, static_cast<size_t>(CsvWordFieldsSize));
    std::memcpy(target->Block() + toCalc, from->Block() + fromCalc, static_cast<size_t>(CsvCalcAreaSize));
}

// Tells the two shapes apart by size alone, without a flag. A full block reaches at least 504
// bytes past WordFieldsAddr (248 + 256), whereas a stored one reaches at most 248. An AllocSize of
// 0 or less counts as full.
bool IsStoredCsvRow(const TCsvRow* row)
{
    // A full block has room for every column start and the calculated-field area after its text.
    return row->AllocSize > 0 && row->AllocSize < row->WordFieldsAddr + CsvWordFieldsSize + CsvCalcAreaSize;
}

// Makes a compact copy and leaves the source alone. The source may be a full block or a row
// already stored.
TCsvRowPtr StoreCsvRow(const TCsvRow* source)
{
    CSV_ASSERT(source != nullptr, "StoreCsvRow: row not assigned");
    auto* from = const_cast<TCsvRow*>(source);
    const std::byte* wf = RowWordFields(from);
    const int32_t length = KeptLength(source);
    const int marker = EndMarkerIndex(source, wf);
    // A row without an end marker, such as a fresh block, keeps all 122 entries, so that it still
    // reads as having no marker after being stored.
    const int count = marker < 0 ? MAXCOLUMNS + 2 : marker + 1;
    std::array<uint16_t, MAXCOLUMNS + 2> entries{};
    for (int k = 0; k < count; ++k) entries[static_cast<size_t>(k)] = RowEntry(source, wf, k);
    return MakeStoredRow(*source, std::string_view(source->Text(), static_cast<size_t>(length)), entries.data(), count);
}

// Parses into a local array first, so text that is refused leaves the row as it was. Writing the
// entries anew also clears the changed bits of the fields, while IsDirty stays as it is.
void StringToCsvRow(std::string_view text, char16_t separator, TCsvRow* row, bool quoteHandling, bool enquoteBackslash)
{
    CSV_ASSERT(row != nullptr && row->Magic == CsvRowMagic, "Internal data corruption in CsvRow data storage area");
    RequireFullBlock(row, "StringToCsvRow: a stored row is replaced, not written into");
    std::byte* wf = RowWordFields(row);
    std::array<uint16_t, MAXCOLUMNS + 2> starts{};
    const int n = ParseColumnStarts(text, separator, quoteHandling, enquoteBackslash, starts);
    // Refused rather than cut: a cut row would be written back cut.
    if (text.size() > static_cast<size_t>(row->TextMaxLen)) RaiseTooLongForRow(text, row->TextMaxLen);

    for (int k = 0; k <= n; ++k) SetEntry(wf, k, starts[static_cast<size_t>(k)]);
    // The entries after the marker keep their old values, which is why readers must stop at it.
    SetEntry(wf, n + 1, CsvEndMarker);
    row->Columns = n + 1;
    std::memcpy(row->Text(), text.data(), text.size());
    // Text that fills the whole area puts this NUL at offset TextMaxLen, in the two bytes that
    // InitRowRecord leaves between the text area and the word fields.
    row->Text()[text.size()] = 0;
}

String CsvRowToString(const TCsvRow* row) { return String(CsvRowTextView(row)); }

std::string_view CsvRowTextView(const TCsvRow* row)
{
    if (!row) return {};
    return std::string_view(row->Text(), static_cast<size_t>(KeptLength(row)));
}

String GetCsvRowItem(TCsvRow* row, int32_t columnIndex) { return String(CsvRowItemView(row, columnIndex)); }

// Finds a field from two neighbouring starts. In "a,bb,c" field 1 has start 2 and the next start
// is 5, so it covers bytes 2 to 3, ending before the separator at 4. The last field runs to the
// end of the text.
std::string_view CsvRowItemView(TCsvRow* row, int32_t columnIndex)
{
    if (columnIndex < 0 || columnIndex > MAXCOLUMNS) return "<ERROR>";
    CSV_ASSERT(row != nullptr, "GetCsvRowItem: row not assigned");
    // Columns can be lower than the number of starts, as after InitEmptyCsvRow; fields from there
    // on read as empty.
    if (columnIndex >= row->Columns) return {};
    const std::byte* wf = RowWordFields(row);
    const int capacity = EntryCapacity(row);
    // A field at or after the end marker is not in the text (entries past it mean nothing).
    for (int k = 0; k <= columnIndex; ++k)
        if (EntryWithin(wf, capacity, k) == CsvEndMarker) return {};
    const uint16_t s = EntryWithin(wf, capacity, columnIndex);
    const uint16_t e = EntryWithin(wf, capacity, columnIndex + 1);
    // The low 15 bits are the offset; bit 15 is the changed flag and has to be masked off before
    // comparing or indexing.
    int32_t start = s & 0x7FFF;
    if (e != CsvEndMarker && (e & 0x7FFF) < start) RaiseCorruptStarts();
    const int32_t kept = KeptLength(row);
    int32_t end = e == CsvEndMarker ? kept : std::min(kept, (e & 0x7FFF) - 1);
    // Covers empty fields: in "a,,b" field 1 has start 2 and end 3 - 1 = 2.
    if (start >= kept || end <= start) return {};
    const char* text = row->Text();
    while (start < end && (text[start] == ' ' || text[start] == '\t')) ++start;
    while (end > start && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    return std::string_view(text + start, static_cast<size_t>(end - start));
}

TCsvKeyValue CsvKeyValue(TCsvRow* row, const TCsvColumn& column, char16_t decimalSeparator)
{
    TCsvKeyValue v{0, CsvRowItemView(row, column.FPhysical)};
    // Number stays 0 on other column types. Fields that hold no number share one fallback value,
    // so in a numeric comparison they are equal to each other.
    if (column.FFlag == jcsvNumeric) v.Number = ParseFloatTextDef(v.Text, decimalSeparator, -99999.9);
    return v;
}


// Rebuilds the text as what precedes the field, the new value, and what follows it, then moves the
// later starts. The value goes in as it stands, with no quoting added. An index outside 0 to 119
// is ignored. Neither the changed bit nor IsDirty is set here; SetCsvRowColumnDirty does that.
void SetCsvRowItem(TCsvRow* row, int32_t columnIndex, std::string_view value)
{
    CSV_ASSERT(row != nullptr, "SetCsvRowItem: row not assigned");
    CSV_ASSERT(row->Magic == CsvRowMagic, "SetCsvRowItem: bad row magic");
    CSV_ASSERT(row->TextMaxLen >= 1, "SetCsvRowItem: no text area");
    CSV_ASSERT(row->Separator != 0, "SetCsvRowItem: no separator");
    RequireFullBlock(row, "SetCsvRowItem: a stored row is replaced, not written into");
    if (columnIndex < 0 || columnIndex >= MAXCOLUMNS) return;
    std::byte* wf = RowWordFields(row);

    // Work on copies; the row changes only once the new text is known to fit.
    std::array<uint16_t, MAXCOLUMNS + 2> entries{};
    for (int k = 0; k < MAXCOLUMNS + 2; ++k) entries[static_cast<size_t>(k)] = Entry(wf, k);
    std::string text = CsvRowToString(row);
    int fields = EndMarkerIndex(row, wf);
    // A missing marker is accepted only with empty text, the state in which AllocRecordBuffer
    // leaves a block. Text without a marker has no usable starts.
    if (fields < 0) {
        if (!text.empty()) RaiseCorruptStarts();
        fields = 0;  // a fresh block: no field yet
    }
    if (columnIndex >= fields) {
        // New fields at the end, each after one separator, up to the one being set.
        for (int k = fields; k <= columnIndex; ++k) {
            if (k > 0) text.push_back(row->Separator);
            // Tested before the cast below, so that a start never spills into bit 15.
            if (text.size() > static_cast<size_t>(CsvMaxRowBytes)) RaiseMaxColumns();
            entries[static_cast<size_t>(k)] = static_cast<uint16_t>(text.size());
        }
        entries[static_cast<size_t>(columnIndex + 1)] = CsvEndMarker;
    }
    const int32_t start = entries[static_cast<size_t>(columnIndex)] & 0x7FFF;
    if (start > static_cast<int32_t>(text.size())) RaiseCorruptStarts();

    std::string out(text, 0, static_cast<size_t>(start));
    out.append(value);
    int32_t delta = 0;
    const uint16_t next = entries[static_cast<size_t>(columnIndex + 1)];
    if (next != CsvEndMarker) {
        const int32_t oldEnd = (next & 0x7FFF) - 1;  // the separator after the field
        if (oldEnd < start || oldEnd > static_cast<int32_t>(text.size())) RaiseCorruptStarts();
        // Setting field 1 of "a,bb,c" to "xyz": start is 2, oldEnd is 4, so delta is 3 - 2 = 1.
        // The text becomes "a,xyz,c" and the start of field 2 moves from 5 to 6.
        delta = static_cast<int32_t>(value.size()) - (oldEnd - start);
        out.append(text, static_cast<size_t>(oldEnd));
    }
    if (out.size() > static_cast<size_t>(CsvMaxRowBytes)) RaiseMaxColumns();
    if (out.size() > static_cast<size_t>(row->TextMaxLen)) RaiseTooLongForRow(out, row->TextMaxLen);

    if (delta != 0) {
        for (int k = columnIndex + 1; k <= MAXCOLUMNS; ++k) {
            uint16_t& en = entries[static_cast<size_t>(k)];
            // The marker has all its bits set and is no offset, so shifting it would lose the end
            // of the row.
            if (en == CsvEndMarker) break;
            // Only the offset moves; the changed flag of each later field is carried over.
            en = static_cast<uint16_t>((en & CsvChangedBit) | (((en & 0x7FFF) + delta) & 0x7FFF));
        }
    }
    for (int k = 0; k < MAXCOLUMNS + 2; ++k) SetEntry(wf, k, entries[static_cast<size_t>(k)]);
    // Raised but never lowered, so that the field just set is not hidden from CsvRowItemView.
    if (columnIndex >= row->Columns) row->Columns = columnIndex + 1;
    std::memcpy(row->Text(), out.data(), out.size());
    row->Text()[out.size()] = 0;
}

// Gives -1 for a null row or an index outside 0 to 120, and 65535 for the end marker, so callers
// must tell both from a real offset. It reads that one entry and does not look for a marker before
// it.
int32_t GetCsvRowColumnStart(TCsvRow* row, int32_t columnIndex)
{
    if (!row || columnIndex < 0 || columnIndex > MAXCOLUMNS) return -1;
    const uint16_t e = RowEntry(row, RowWordFields(row), columnIndex);
    return e == CsvEndMarker ? CsvEndMarker : (e & 0x7FFF);
}

// Changes one entry and leaves the text and the other starts alone; keeping them consistent is up
// to the caller. Null rows, negative starts and indexes outside 0 to 119 are ignored.
void SetCsvRowColumnStart(TCsvRow* row, int32_t columnIndex, int32_t start)
{
    if (!row || columnIndex < 0 || columnIndex >= MAXCOLUMNS || start < 0) return;
    RequireFullBlock(row, "SetCsvRowColumnStart: a stored row is replaced, not written into");
    std::byte* wf = RowWordFields(row);
    if (start == CsvEndMarker) { SetEntry(wf, columnIndex, CsvEndMarker); return; }
    const uint16_t old = Entry(wf, columnIndex);
    // In the end marker bit 15 is part of the marker and says nothing about a change, so it must
    // not be carried over to a real start.
    const uint16_t bit = old == CsvEndMarker ? 0 : (old & CsvChangedBit);
    SetEntry(wf, columnIndex, static_cast<uint16_t>(bit | (start & 0x7FFF)));
}

// Marks both the row and the field. On the entry that holds the end marker the OR changes nothing,
// so the marker survives and GetCsvRowColumnDirty still answers false there.
void SetCsvRowColumnDirty(TCsvRow* row, int32_t columnIndex)
{
    if (!row || columnIndex < 0 || columnIndex >= MAXCOLUMNS) return;
    RequireFullBlock(row, "SetCsvRowColumnDirty: a stored row is replaced, not written into");
    std::byte* wf = RowWordFields(row);
    row->IsDirty = 1;
    SetEntry(wf, columnIndex, static_cast<uint16_t>(Entry(wf, columnIndex) | CsvChangedBit));
}

// The row must already have its header, because the separator and the place of the column starts
// come from it. Three columns with a comma give the text ",," with starts 0, 1, 2 and the marker
// at entry 3.
void InitEmptyCsvRow(TCsvRow* row, int32_t columns)
{
    CSV_ASSERT(row != nullptr, "InitEmptyCsvRow: row not assigned");
    CSV_ASSERT(columns >= 1 && columns <= MAXCOLUMNS, "InitEmptyCsvRow: bad column count");
    CSV_ASSERT(columns <= row->TextMaxLen, "InitEmptyCsvRow: row buffer too small for the columns");
    RequireFullBlock(row, "InitEmptyCsvRow: a stored row is replaced, not written into");
    std::byte* wf = RowWordFields(row);
    char* text = row->Text();
    for (int32_t k = 0; k < columns; ++k) {
        // The last column gets a NUL in place of a separator, since there is one separator fewer
        // than there are columns.
        text[k] = k + 1 < columns ? row->Separator : 0;
        SetEntry(wf, k, static_cast<uint16_t>(k));
    }
    text[columns] = 0;
    SetEntry(wf, columns, CsvEndMarker);
}

bool GetCsvRowColumnDirty(TCsvRow* row, int32_t columnIndex)
{
    if (!row || columnIndex < 0 || columnIndex >= MAXCOLUMNS) return false;
    const uint16_t e = RowEntry(row, RowWordFields(row), columnIndex);
    // The marker has bit 15 set as well, so it is ruled out first or it would read as a changed
    // field.
    return e != CsvEndMarker && (e & CsvChangedBit) != 0;
}

// ---------------------------------------------------------------------------------------------
// Row list

int32_t TCsvRows::GetRowAllocSize() const
{
    CSV_ASSERT(FTextBufferSize >= 10, "TextBufferSize must be at least 10");
    CSV_ASSERT(FTextBufferSize <= 0x3FFFFFFF, "TextBufferSize too large");
    // A negative margin would place the calculated-field area past the block's end.
    const int64_t size = int64_t(sizeof(TCsvRow)) + FTextBufferSize + 2 + CsvWordFieldsSize + CsvCalcAreaSize +
                         std::max(FMarginSize, 0);
    CSV_ASSERT(size <= 0x7FFFFFFF, "Row size too large");
    return static_cast<int32_t>(size);
}

// The block must have at least GetRowAllocSize bytes. Text, Columns and column starts are not
// touched, so a reused block keeps its old ones.
void TCsvRows::InitRowRecord(TCsvRow* row)
{
    CSV_ASSERT(row != nullptr, "InitRowRecord: row not assigned");
    row->Magic = CsvRowMagic;
    row->TextMaxLen = FTextBufferSize;
    row->WordFieldsAddr = static_cast<int32_t>(sizeof(TCsvRow)) + FTextBufferSize + 2;
    row->AllocSize = GetRowAllocSize();
    row->Separator = static_cast<char>(FSeparator & 0xFF);
    const uint32_t magic = CsvWordFieldsMagic;
    std::memcpy(row->Block() + row->WordFieldsAddr, &magic, sizeof magic);
    FRecordsValid = true;
}

TCsvRowPtr TCsvRows::AllocRecordBuffer()
{
    const int32_t size = GetRowAllocSize();
    // The trailing parentheses zero the block. That gives empty text, no columns and no end
    // marker, which SetCsvRowItem takes as a row without fields.
    TCsvRowPtr row(reinterpret_cast<TCsvRow*>(new std::byte[static_cast<size_t>(size)]()));
    InitRowRecord(row.get());
    return row;
}

// Passes a stored row straight through; a full block is copied into compact form and then freed
// with the argument. Callers must not use their old pointer to it afterwards.
TCsvRowPtr TCsvRows::Stored(TCsvRowPtr item)
{
    CSV_ASSERT(item != nullptr, "AddRow: row not assigned");
    return IsStoredCsvRow(item.get()) ? std::move(item) : StoreCsvRow(item.get());
}

void TCsvRows::AddRow(TCsvRowPtr item)
{
    item = Stored(std::move(item));
    if (item->Filtered) ++FFilteredCount;
    // Both totals are taken before the row is moved into the list, as item is empty after that.
    FTextBytes += KeptLength(item.get());
    FItems.push_back(std::move(item));
}

void TCsvRows::InsertRow(int32_t position, TCsvRowPtr item)
{
    CSV_ASSERT(item != nullptr, "InsertRow: row not assigned");
    // A position equal to Count is allowed and appends.
    if (position < 0 || position > Count()) throw EListError(Format("List index out of bounds (%d)", {position}));
    item = Stored(std::move(item));
    if (item->Filtered) ++FFilteredCount;
    FTextBytes += KeptLength(item.get());
    FItems.insert(FItems.begin() + position, std::move(item));
}

// Builds the compact block directly, without a full one in between. The row belongs to the caller
// until it is given to AddRow or InsertRow, and it starts out not filtered.
TCsvRowPtr TCsvRows::ParseRow(std::string_view text, bool quoteHandling) const
{
    std::array<uint16_t, MAXCOLUMNS + 2> starts{};
    const int n = ParseColumnStarts(text, FSeparator, quoteHandling, FEnquoteBackslash, starts);
    if (text.size() > static_cast<size_t>(FTextBufferSize)) RaiseTooLongForRow(text, FTextBufferSize);
    starts[static_cast<size_t>(n + 1)] = CsvEndMarker;
    TCsvRow header{};
    header.Magic = CsvRowMagic;
    header.Separator = static_cast<char>(FSeparator & 0xFF);
    header.Columns = n + 1;
    header.TextMaxLen = FTextBufferSize;
    // The n + 2 entries are the n + 1 field starts and the end marker.
    return MakeStoredRow(header, text, starts.data(), n + 2);
}

void TCsvRows::AddRowStr(std::string_view item)
{
    AddRow(ParseRow(item, true));
}

void TCsvRows::ReplaceRow(int32_t rowIndex, const TCsvRow* source)
{
    PCsvRow old = GetRowPtr(rowIndex);
    // The new copy is made before anything in the list changes, so a failure here leaves the list
    // as it was, and source may even be the row being replaced.
    TCsvRowPtr row = StoreCsvRow(source);
    row->TextMaxLen = FTextBufferSize;
    if (old->Filtered != row->Filtered) FFilteredCount += row->Filtered ? 1 : -1;
    // Must come before the assignment below, which frees the old block. Pointers and text views
    // into the old row end there too.
    FTextBytes += KeptLength(row.get()) - KeptLength(old);
    FItems[static_cast<size_t>(rowIndex)] = std::move(row);
}

// Fails if the stored text no longer fits, as can happen after the list's text buffer size has
// been lowered.
TCsvRowPtr TCsvRows::ExpandRow(int32_t rowIndex)
{
    TCsvRowPtr row = AllocRecordBuffer();
    CopyCsvRow(row.get(), GetRowPtr(rowIndex));
    return row;
}

// The list keeps ownership. The pointer survives inserts and Reorder, which move only the owning
// pointers, but not ReplaceRow, DeleteRow or Clear.
PCsvRow TCsvRows::GetRowPtr(int32_t rowIndex) const
{
    if (rowIndex < 0 || rowIndex >= Count()) throw ECsvDataSetError("No database record");
    return FItems[static_cast<size_t>(rowIndex)].get();
}

String TCsvRows::GetRowAnsiStr(int32_t rowIndex) const { return CsvRowToString(GetRowPtr(rowIndex)); }

void TCsvRows::SetRowStr(int32_t rowIndex, std::string_view value)
{
    const bool backslash = FEnquoteBackslash;
    // Starting from the expanded row, not an empty block, keeps its bookmark, index and filtered
    // state through the change of text.
    TCsvRowPtr row = ExpandRow(rowIndex);
    StringToCsvRow(value, FSeparator, row.get(), true, backslash);
    ReplaceRow(rowIndex, row.get());
}

void TCsvRows::DeleteRow(int32_t rowIndex)
{
    if (rowIndex < 0 || rowIndex >= Count()) throw EListError(Format("List index out of bounds (%d)", {rowIndex}));
    // The totals are reduced first, because the erase frees the row they are read from.
    if (FItems[static_cast<size_t>(rowIndex)]->Filtered) --FFilteredCount;
    FTextBytes -= KeptLength(FItems[static_cast<size_t>(rowIndex)].get());
    FItems.erase(FItems.begin() + rowIndex);
}

void TCsvRows::SetARowItem(int32_t rowIndex, int32_t columnIndex, std::string_view value)
{
    TCsvRowPtr row = ExpandRow(rowIndex);
    SetCsvRowItem(row.get(), columnIndex, value);
    ReplaceRow(rowIndex, row.get());
}

String TCsvRows::GetARowItem(int32_t rowIndex, int32_t columnIndex) const
{
    return GetCsvRowItem(GetRowPtr(rowIndex), columnIndex);
}

void TCsvRows::Clear()
{
    FItems.clear();
    FFilteredCount = 0;
    FTextBytes = 0;
}

// Moves the blocks without copying them: with rows A, B, C the order 2, 0, 1 gives C, A, B. The
// totals do not depend on order and stay as they are.
void TCsvRows::Reorder(const std::vector<int32_t>& order)
{
    CSV_ASSERT(order.size() == FItems.size(), "Reorder: order does not name every row");
    std::vector<TCsvRowPtr> items(FItems.size());
    for (size_t i = 0; i < order.size(); ++i) {
        const auto from = static_cast<size_t>(order[i]);
        // A row already taken leaves a null behind, so a repeated index is caught here. A negative
        // one turns into a huge unsigned value and fails the range test.
        CSV_ASSERT(from < FItems.size() && FItems[from], "Reorder: order names a row twice or none");
        items[i] = std::move(FItems[from]);
    }
    FItems = std::move(items);
}

void TCsvRows::SetRowFiltered(int32_t rowIndex, bool filtered)
{
    PCsvRow row = GetRowPtr(rowIndex);
    // Setting the same state twice must not count the row twice.
    if (row->Filtered == filtered) return;
    row->Filtered = filtered;
    FFilteredCount += filtered ? 1 : -1;
}

// Tags and user data go by list position, not by row: inserting, deleting or reordering rows does
// not move them. A position never set reads as 0.
int32_t TCsvRows::GetUserTag(int32_t index) const
{
    return index >= 0 && index < FUserLength ? FUserTag[static_cast<size_t>(index)] : 0;
}

void* TCsvRows::GetUserData(int32_t index) const
{
    return index >= 0 && index < FUserLength ? FUserData[static_cast<size_t>(index)] : nullptr;
}

void TCsvRows::SetUserTag(int32_t index, int32_t value)
{
    if (index < 0 || index >= Count()) return;
    // Tags and data grow together because FUserLength is the bound for both; new slots are filled
    // with 0 and null.
    if (index >= FUserLength) {
        FUserLength = index + 1;
        FUserTag.resize(static_cast<size_t>(FUserLength), 0);
        FUserData.resize(static_cast<size_t>(FUserLength), nullptr);
    }
    FUserTag[static_cast<size_t>(index)] = value;
}

// Keeps the bare pointer and never frees what it points to. An index that names no row is ignored.
void TCsvRows::SetUserData(int32_t index, void* value)
{
    if (index < 0 || index >= Count()) return;
    if (index >= FUserLength) {
        FUserLength = index + 1;
        FUserTag.resize(static_cast<size_t>(FUserLength), 0);
        FUserData.resize(static_cast<size_t>(FUserLength), nullptr);
    }
    FUserData[static_cast<size_t>(index)] = value;
}

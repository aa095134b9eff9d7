#pragma once
// Row storage of the CSV data set: the column list and the row list. Each row is one block that
// holds its UTF-8 text, the table of byte offsets where its fields begin, and the calculated-field
// area. No Qt.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "csv/CsvDataErrors.h"
#include "platform/db/DB.h"

constexpr int MAXCOLUMNS = 120;
constexpr uint32_t CsvRowMagic = 0x91AF9823;
constexpr uint32_t CsvWordFieldsMagic = 0x91AF9824;
constexpr int32_t CsvWordFieldsSize = 4 + 122 * 2;  // second magic, then 122 16-bit column starts
constexpr int32_t CsvCalcAreaSize = 256;
constexpr int32_t CsvMaxRowBytes = 16383;            // column starts keep 15 bits
constexpr uint16_t CsvEndMarker = 0xFFFF;
constexpr uint16_t CsvChangedBit = 0x8000;

enum TCsvColumnFlag : uint8_t {
    jcsvNull, jcsvString, jcsvNumeric, jcsvAsciiDateTime, jcsvGMTDateTime, jcsvTZDateTime,
    jcsvAsciiDate, jcsvAsciiTime, jcsvStringUTF8
};

struct TCsvColumn {
    TCsvColumnFlag FFlag = jcsvNull;
    bool FKeyFlag = false;
    int32_t FPhysical = -1;           // field position in every row text; -1 while not located
    TFieldDef* FFieldDef = nullptr;   // not owned
};
using PCsvColumn = TCsvColumn*;

class TCsvColumns {
public:
    void AddColumn(std::unique_ptr<TCsvColumn> item);
    PCsvColumn FindByName(std::string_view fieldName) const;
    PCsvColumn FindByFieldNo(int32_t fieldNo) const;
    virtual void Clear();
    virtual ~TCsvColumns() = default;

    int Count() const { return static_cast<int>(FItems.size()); }
    PCsvColumn operator[](int i) const { return FItems.at(static_cast<size_t>(i)).get(); }

private:
    std::vector<std::unique_ptr<TCsvColumn>> FItems;
};

struct TCsvBookmark {
    TBookmarkFlag Flag;
    int32_t Data;
};

// The header of a row block; the text area follows it (`Text()`), then the word-fields block at
// `WordFieldsAddr`, the calculated-field area and the margin.
struct TCsvRow {
    uint32_t Magic;
    int32_t AllocSize;
    uint8_t IsDirty;
    char Separator;
    int32_t Columns;
    int32_t Index;
    TCsvBookmark Bookmark;
    bool Filtered;
    bool RecursionFlag;
    int32_t WordFieldsAddr;
    int32_t TextMaxLen;

    char* Text() { return reinterpret_cast<char*>(this) + sizeof(TCsvRow); }
    const char* Text() const { return reinterpret_cast<const char*>(this) + sizeof(TCsvRow); }
    std::byte* Block() { return reinterpret_cast<std::byte*>(this); }
};
using PCsvRow = TCsvRow*;

// Frees a row block made by the row list's allocation.
void FreeCsvRow(TCsvRow* row) noexcept;
struct TCsvRowDeleter {
    void operator()(TCsvRow* row) const noexcept { FreeCsvRow(row); }
};
using TCsvRowPtr = std::unique_ptr<TCsvRow, TCsvRowDeleter>;

// The checked accessors: the column-start area (second magic, then the 16-bit entries) and the
// distance of the calculated-field area from the block's start.
std::byte* RowWordFields(TCsvRow* row);
int32_t RowCalcAreaOffset(const TCsvRow* row);

// A row of the row list is stored at its own size: the header as it is (TextMaxLen still the list's
// text buffer size, the limit of any edit), the text, and the column starts up to the end marker; no
// calculated-field area. Reading a stored row works as on a full block; changing one does not: it is
// expanded into a full block (CopyCsvRow), changed there, and stored again.
bool IsStoredCsvRow(const TCsvRow* row);
TCsvRowPtr StoreCsvRow(const TCsvRow* source);

// Copies a row record into a block of any size: the header with the target's own sizes kept, the
// text, the column starts and the calculated-field area, each into the target's own place. A text
// longer than the target's text area is refused and the target left as it was.
void CopyCsvRow(TCsvRow* target, const TCsvRow* source);

void StringToCsvRow(std::string_view text, char16_t separator, TCsvRow* row, bool quoteHandling, bool enquoteBackslash);
String CsvRowToString(const TCsvRow* row);
// As CsvRowToString, a view into the row's text (valid while the text is unchanged).
std::string_view CsvRowTextView(const TCsvRow* row);
String GetCsvRowItem(TCsvRow* row, int32_t columnIndex);
// As GetCsvRowItem, a view into the row's text (valid while the text is unchanged).
std::string_view CsvRowItemView(TCsvRow* row, int32_t columnIndex);

// A key column's field of a row as the key comparison takes it: the stored text with blanks and tabs
// around it removed (quotes kept) and, on a numeric column, its number (-99999.9 when it is none).
struct TCsvKeyValue {
    double Number;
    std::string_view Text;
};
TCsvKeyValue CsvKeyValue(TCsvRow* row, const TCsvColumn& column, char16_t decimalSeparator);
// -1, 0 or 1: numbers within 0.02 of each other are equal; texts compare byte by byte, with a to z
// folded to upper case when `caseInsensitive`, a text that begins the other being the smaller.
inline int CompareCsvKeyValues(const TCsvKeyValue& a, const TCsvKeyValue& b, bool numeric, bool caseInsensitive)
{
    if (numeric) {
        const double d = a.Number - b.Number;
        return d < -0.02 ? -1 : d > 0.02 ? 1 : 0;
    }
    if (!caseInsensitive) {
        const int r = a.Text.compare(b.Text);  // bytes compared unsigned, as the character codes
        return r < 0 ? -1 : r > 0 ? 1 : 0;
    }
    const size_t n = a.Text.size() < b.Text.size() ? a.Text.size() : b.Text.size();
    for (size_t i = 0; i < n; ++i) {
        auto x = static_cast<unsigned char>(a.Text[i]), y = static_cast<unsigned char>(b.Text[i]);
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.Text.size() < b.Text.size() ? -1 : a.Text.size() > b.Text.size() ? 1 : 0;
}
void SetCsvRowItem(TCsvRow* row, int32_t columnIndex, std::string_view value);
int32_t GetCsvRowColumnStart(TCsvRow* row, int32_t columnIndex);
void SetCsvRowColumnStart(TCsvRow* row, int32_t columnIndex, int32_t start);
void SetCsvRowColumnDirty(TCsvRow* row, int32_t columnIndex);
// The empty-row template: `columns` - 1 separators, column k starting at offset k, the end marker
// after the last; `Columns` is left as it was, so fields not yet set read as empty.
void InitEmptyCsvRow(TCsvRow* row, int32_t columns);
// Bit 15 of column-start entry k: the field was changed.
bool GetCsvRowColumnDirty(TCsvRow* row, int32_t columnIndex);

class TCsvRows {
public:
    TCsvRows() = default;
    virtual ~TCsvRows() = default;
    TCsvRows(const TCsvRows&) = delete;
    TCsvRows& operator=(const TCsvRows&) = delete;

    // A new, initialised, empty row, not in the list.
    TCsvRowPtr AllocRecordBuffer();
    int32_t GetRowAllocSize() const;
    // Writes the header of a row block of this list's size, as allocation does.
    void InitRowRecord(TCsvRow* row);

    // The list keeps a stored copy of a full block.
    void AddRow(TCsvRowPtr item);
    void InsertRow(int32_t position, TCsvRowPtr item);
    void AddRowStr(std::string_view item);
    // A stored row of a line's text, parsed and checked as StringToCsvRow does into a full block.
    TCsvRowPtr ParseRow(std::string_view text, bool quoteHandling) const;
    // The row at rowIndex becomes a stored copy of `source`, hidden or shown as `source` says.
    void ReplaceRow(int32_t rowIndex, const TCsvRow* source);
    // A full block holding the row at rowIndex, to change and store back with ReplaceRow.
    TCsvRowPtr ExpandRow(int32_t rowIndex);
    PCsvRow GetRowPtr(int32_t rowIndex) const;
    // Asks the processor to fetch the header and the start of the text of a row soon to be read, for
    // the passes over every row; out of range: nothing.
    void Prefetch(int32_t rowIndex) const
    {
        if (rowIndex < 0 || rowIndex >= Count()) return;
        const char* block = reinterpret_cast<const char*>(FItems[static_cast<size_t>(rowIndex)].get());
        __builtin_prefetch(block);
        __builtin_prefetch(block + 64);
    }
    String GetRowAnsiStr(int32_t rowIndex) const;
    void SetRowStr(int32_t rowIndex, std::string_view value);
    void DeleteRow(int32_t rowIndex);
    void SetARowItem(int32_t rowIndex, int32_t columnIndex, std::string_view value);
    String GetARowItem(int32_t rowIndex, int32_t columnIndex) const;
    virtual void Clear();
    // Puts the rows in the order given: entry i names the row that goes to position i.
    void Reorder(const std::vector<int32_t>& order);

    int32_t GetUserTag(int32_t index) const;
    void SetUserTag(int32_t index, int32_t value);
    void* GetUserData(int32_t index) const;
    void SetUserData(int32_t index, void* value);

    int Count() const { return static_cast<int>(FItems.size()); }
    PCsvRow operator[](int i) const { return FItems.at(static_cast<size_t>(i)).get(); }

    bool EnquoteBackslash() const { return FEnquoteBackslash; }
    void SetEnquoteBackslash(bool v) { FEnquoteBackslash = v; }
    bool BackslashCrLf() const { return FBackslashCrLf; }
    void SetBackslashCrLf(bool v) { FBackslashCrLf = v; }
    bool RecordsValid() const { return FRecordsValid; }
    void SetRecordsValid(bool v) { FRecordsValid = v; }
    int32_t TextBufferSize() const { return FTextBufferSize; }
    void SetTextBufferSize(int32_t v) { FTextBufferSize = v; }
    int32_t MarginSize() const { return FMarginSize; }
    void SetMarginSize(int32_t v) { FMarginSize = v; }
    char16_t Separator() const { return FSeparator; }
    void SetSeparator(char16_t v) { FSeparator = v; }
    char16_t DecimalSeparator() const { return FDecimalSeparator; }
    void SetDecimalSeparator(char16_t v) { FDecimalSeparator = v; }
    int32_t FilteredCount() const { return FFilteredCount; }
    // Keeps the hidden-row count in step when a filter shows or hides a row of the list.
    void SetRowFiltered(int32_t rowIndex, bool filtered);
    int32_t UserLength() const { return FUserLength; }
    // The bytes of all the rows' texts, without line ends.
    int64_t TextBytes() const { return FTextBytes; }

private:
    static TCsvRowPtr Stored(TCsvRowPtr item);

    std::vector<TCsvRowPtr> FItems;
    bool FEnquoteBackslash = false;
    bool FBackslashCrLf = false;
    bool FRecordsValid = false;
    std::vector<void*> FUserData;
    std::vector<int32_t> FUserTag;
    int32_t FUserLength = 0;
    int32_t FTextBufferSize = 2048;
    int32_t FMarginSize = 2;
    char16_t FSeparator = u',';
    char16_t FDecimalSeparator = u'.';
    int32_t FFilteredCount = 0;
    int64_t FTextBytes = 0;
};
using PCsvRows = TCsvRows*;

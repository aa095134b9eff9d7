/*
 * Holds the rows of a CSV file in memory as UTF-8 text and presents them as a data set whose
 * fields convert pieces of that text. Opening builds columns from the field definition or the
 * file's first line, maps each column to its place through the header row, then parses the lines
 * into FData. FRecordPos is the cursor, with -1 before the first row and -2 after the last.
 * GetRecord copies a row into a record buffer, the field methods work on that copy, and
 * InternalPost puts it back. Changes set FFileDirty, and Flush, which InternalClose calls, writes
 * the rows back.
 */
#include "csv/CsvData.h"

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/rtl/Cp1251.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Utf8.h"

namespace fs = std::filesystem;

namespace {

// Characters a separator may not be: line ends, the quote, the kind characters of the field
// definitions and the escapes.
constexpr char16_t ForbiddenSeparators[] = {0,   8,   10,  12,  13,  u'!', u'"',  u'#', u'$',
                                            u'%', u'&', u'\'', u'*', u'-', u'/', u'@', u'\\', u'^'};

String CharToUtf8(char16_t c)
{
    String s;
    kx::utf8::Append(s, c);
    return s;
}

// The cast holds because AllocRecordBuffer hands out buffers that are TCsvRow blocks made by
// FData; memory from elsewhere must not be passed in.
TCsvRow* AsRow(TRecordBuffer buffer) { return reinterpret_cast<TCsvRow*>(buffer); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Creation and destruction

TCustomCsvDataSet::TCustomCsvDataSet(TComponent* owner) : TDataSet(owner)
{
    // Created first because the separator lives in the row list, and SetSeparator below reads and
    // writes it there.
    FData = std::make_unique<TCsvRows>();
    FFormatSettings = FormatSettings;
    SetSeparator(u',');
    FCreatePaths = true;
    std::error_code ec;
    // Remembered at creation so that names starting with "./" keep their meaning when the process
    // later changes its directory. The error_code form leaves the folder empty on failure instead
    // of throwing out of the constructor.
    FInitialWorkingDirectory = fs::current_path(ec).string();
    FReadOnly = false;
    FCursorOpen = false;
    FRecordPos = -1;
    FLoadsFromFile = true;
    FSavesChanges = true;
    FHasHeaderRow = true;
    FValidateHeaderRow = true;
    FCsvColumns = std::make_unique<TCsvColumns>();
}

TCustomCsvDataSet::~TCustomCsvDataSet()
{
    FCsvStream.reset();
    // No close events, and a write-back that fails here has nobody to report to.
    CloseForDestruction();
    // The key fields are pointers to columns owned by FCsvColumns, so they go before the columns
    // do.
    FCsvKeyFields.clear();
    FCsvColumns->Clear();
    FData->Clear();
}

// ---------------------------------------------------------------------------------------------
// Properties

void TCustomCsvDataSet::SetFileName(const String& value)
{
    CheckInactive();
    FTableName = value;
}

void TCustomCsvDataSet::SetCsvFieldDef(const String& value)
{
    // Setting the same text again is a no-op, even on an open data set. A different text needs a
    // closed one, because columns, definitions and rows are all dropped below.
    if (value == FCsvFieldDef) return;
    CheckInactive();
    FCsvFieldDef = value;
    // Marks the definition as given by the caller. InternalClose wipes a definition taken from the
    // file but keeps this one.
    FDefaultCsvFieldDefs = false;
    FHeaderRow.clear();
    FCsvKeyFields.clear();
    FieldDefs().Clear();
    FCsvColumns->Clear();
    FData->Clear();
}

char16_t TCustomCsvDataSet::Separator() const { return FData->Separator(); }

void TCustomCsvDataSet::SetSeparator(char16_t value)
{
    if (value == FData->Separator()) return;
    bool forbidden = value >= 0x80;  // rows compare the separator as one byte
    for (char16_t c : ForbiddenSeparators) forbidden |= value == c;
    if (forbidden) {
        // A control character or half of a surrogate pair cannot be shown as itself, so the
        // message gives its number: 8 appears as "#08", while a refused '!' appears as '!'.
        const bool printable = value >= 0x20 && (value < 0xD800 || value > 0xDFFF);
        const String shown = printable ? CharToUtf8(value) : Format("#%.2d", {static_cast<int>(value)});
        throw ECsvDataSetError(Format("Invalid separator character (%s)", {shown}));
    }
    FData->SetSeparator(value);
}

bool TCustomCsvDataSet::EnquoteBackslash() const { return FData->EnquoteBackslash(); }
void TCustomCsvDataSet::SetEnquoteBackslash(bool v) { FData->SetEnquoteBackslash(v); }
char16_t TCustomCsvDataSet::DecimalSeparator() const { return FData->DecimalSeparator(); }
void TCustomCsvDataSet::SetDecimalSeparator(char16_t v) { FData->SetDecimalSeparator(v); }
int32_t TCustomCsvDataSet::TextBufferSize() const { return FData->TextBufferSize(); }
int32_t TCustomCsvDataSet::MarginSize() const { return FData->MarginSize(); }

void TCustomCsvDataSet::CheckMemoryPropertiesChangeable() const
{
    // The row blocks and the record buffers share one size, so a change is refused while either
    // kind may be in use.
    if (Active()) throw Exception("Can't change memory properties on an active data set");
    // Every row block of the list has the list's size; the record buffers are made to match it.
    if (FData->Count() > 0) throw Exception("Can't change memory properties while the data set holds rows");
}

void TCustomCsvDataSet::SetTextBufferSize(int32_t v)
{
    CheckMemoryPropertiesChangeable();
    FData->SetTextBufferSize(v);
}

void TCustomCsvDataSet::SetMarginSize(int32_t v)
{
    CheckMemoryPropertiesChangeable();
    FData->SetMarginSize(v);
}

void TCustomCsvDataSet::SetActive(bool value)
{
    TDataSet::SetActive(value);
    // Cleared after the base call, not before it: a close inside that call reaches Flush, which
    // writes nothing unless the flag is still set.
    FFileDirty = false;
    // Takes the separator from the global FormatSettings at this moment, not from the copy made in
    // the constructor.
    if (FUseSystemDecimalSeparator) SetDecimalSeparator(static_cast<char16_t>(FormatSettings.DecimalSeparator));
}

String TCustomCsvDataSet::FloatToCsvText(double value) const
{
    return FloatToGeneralText(value, FData->DecimalSeparator());
}

// ---------------------------------------------------------------------------------------------
// User data

int32_t TCustomCsvDataSet::GetUserTag(int32_t recNo) const { return FData->GetUserTag(recNo); }
void TCustomCsvDataSet::SetUserTag(int32_t recNo, int32_t newValue) { FData->SetUserTag(recNo, newValue); }
void* TCustomCsvDataSet::GetUserData(int32_t recNo) const { return FData->GetUserData(recNo); }
void TCustomCsvDataSet::SetUserData(int32_t recNo, void* newValue) { FData->SetUserData(recNo, newValue); }

int32_t TCustomCsvDataSet::UserTag() { return FData->GetUserTag(RecNo()); }
void TCustomCsvDataSet::SetUserTag(int32_t v) { FData->SetUserTag(RecNo(), v); }
void* TCustomCsvDataSet::UserData() { return FData->GetUserData(RecNo()); }
void TCustomCsvDataSet::SetUserData(void* v) { FData->SetUserData(RecNo(), v); }

void TCustomCsvDataSet::SetAllUserTags(int32_t tagValue)
{
    const int32_t count = FData->Count();
    if (count == 0) return;
    FData->SetUserTag(count - 1, tagValue);  // sizes the storage once
    for (int32_t i = 0; i < count - 1; ++i) FData->SetUserTag(i, tagValue);
}

void TCustomCsvDataSet::SetAllUserData(void* data)
{
    const int32_t count = FData->Count();
    if (count == 0) return;
    // The last row goes first for the same reason as in SetAllUserTags: the storage reaches its
    // full size in one step.
    FData->SetUserData(count - 1, data);
    for (int32_t i = 0; i < count - 1; ++i) FData->SetUserData(i, data);
}

// ---------------------------------------------------------------------------------------------
// Record buffers

TRecordBuffer TCustomCsvDataSet::GetActiveRecordBuffer()
{
    // Picks the row that field access works on in the current state. Null means there is none, as
    // when browsing an empty set; GetFieldData then reports no value and SetFieldData throws.
    switch (State()) {
    case dsBrowse: return IsEmpty() ? nullptr : ActiveBuffer();
    case dsEdit:
    case dsInsert: return ActiveBuffer();
    case dsCalcFields: return CalcBuffer();
    default: return nullptr;
    }
}

TRecordBuffer TCustomCsvDataSet::AllocRecordBuffer()
{
    // Ownership leaves the smart pointer here. The block must come back through FreeRecordBuffer,
    // which frees it with FreeCsvRow.
    return reinterpret_cast<TRecordBuffer>(FData->AllocRecordBuffer().release());
}

void TCustomCsvDataSet::FreeRecordBuffer(TRecordBuffer& buffer)
{
    if (buffer) FreeCsvRow(AsRow(buffer));
    // Nulling the caller's pointer makes a second call do nothing.
    buffer = nullptr;
}

TCsvRowPtr TCustomCsvDataSet::_AllocateRow() { return FData->AllocRecordBuffer(); }

void TCustomCsvDataSet::MakeEmptyRow(TCsvRow* row)
{
    // A negative index marks a row that is not in the list. ReadFieldText and SetFieldData look at
    // it before they call the event handlers, which need a list index to find the user data.
    row->Index = -1;
    row->IsDirty = 0;
    row->Bookmark.Flag = bfEOF;
    row->Bookmark.Data = -1;
    // Before any columns are defined the row is laid out for 10 of them; with 5 columns defined it
    // is laid out for 5.
    const int32_t n = FCsvColumns->Count() > 0 ? FCsvColumns->Count() : 10;
    InitEmptyCsvRow(row, n);
}

void TCustomCsvDataSet::InternalInitRecord(TRecordBuffer buffer)
{
    TCsvRow* row = AsRow(buffer);
    FData->InitRowRecord(row);
    MakeEmptyRow(row);
}

void TCustomCsvDataSet::ClearCalcFields(TRecordBuffer buffer)
{
    TCsvRow* row = AsRow(buffer);
    // Each calculated field starts with a byte that tells whether it has a value, so zeroing the
    // area turns them all to null.
    std::memset(row->Block() + RowCalcAreaOffset(row), 0, CsvCalcAreaSize);
}

bool TCustomCsvDataSet::BookmarkValid(const TBookmark& bookmark)
{
    // A bookmark is the row's 32-bit index in the list. It names a place and not a record: after a
    // row above it is deleted, the same bookmark leads to the following row.
    if (bookmark.size() < sizeof(int32_t)) return false;
    int32_t index;
    std::memcpy(&index, bookmark.data(), sizeof index);
    return index >= 0 && index < FData->Count();
}

// ---------------------------------------------------------------------------------------------
// Core: field definitions, open, close, write back

void TCustomCsvDataSet::RaiseTableError(const String& message) const
{
    throw ECsvDataSetError(Format("%0:s: %1:s", {FTableName, message}));
}

String TCustomCsvDataSet::GetFileName() const
{
    if (FTableName.empty())
        throw EAssertionFailed("TCustomCsvDataSet.GetFileName - TableName property is not set (CsvData)");
    // With "/data" as the folder at creation, "./a.csv" becomes "/data/a.csv". Other relative
    // names, such as "a.csv", follow the process's directory at the time of the call.
    if (FTableName.size() > 2 && FTableName[0] == '.' && FTableName[1] == '/') {
        String folder = FInitialWorkingDirectory;
        if (folder.empty() || folder.back() != '/') folder += '/';
        return folder + FTableName;
    }
    std::error_code ec;
    // When the path cannot be made absolute, the name is returned as it was set.
    const fs::path full = fs::absolute(fs::path(FTableName), ec);
    return ec ? FTableName : full.lexically_normal().string();
}

void TCustomCsvDataSet::InternalInitFieldDefs()
{
    // Keys, definitions and columns are rebuilt together; keys point to columns and columns to
    // definitions, so none may outlive a rebuild of the others.
    FCsvKeyFields.clear();
    FieldDefs().Clear();
    FCsvColumns->Clear();
    FDefaultCsvFieldDefs = false;

    String def = FCsvFieldDef;
    // The file's first line serves as the definition only when the caller gave none. ReadTopLine
    // leaves the stream just after that line, where LoadHeaderAndRows goes on.
    if (def.empty() && FHasHeaderRow && ReadTopLine()) {
        def = FCsvFileTopLine;
        // With extended header information the whole line is kept as the definition, because Flush
        // and ExportCsvFile write it back as the header.
        if (FExtendedHeaderInfo) FCsvFieldDef = def;
        FDefaultCsvFieldDefs = true;
    }
    const auto items = ParseCsvFieldDef(def, Separator(), TextBufferSize(), FTableName);
    for (const auto& item : items) {
        TFieldType type = ftString;
        switch (item.Kind) {
        case '$': type = ftString; break;
        case '~': type = ftWideString; break;
        case '%': type = ftInteger; break;
        case '&': type = ftFloat; break;
        case '!': type = ftBoolean; break;
        case '/': type = ftDate; break;
        case '*': type = ftTime; break;
        // The remaining kinds are date-times. Which text form they use is told by the column's
        // flag, which DateTimeFromText and SetFieldData switch on.
        default: type = ftDateTime; break;
        }
        TFieldDef* fieldDef = FieldDefs().Add(item.Name, type, item.Size, false);
        auto column = std::make_unique<TCsvColumn>();
        column->FFlag = item.Flag;
        column->FFieldDef = fieldDef;
        FCsvColumns->AddColumn(std::move(column));
    }
    // Without a header row the names from the definitions stand in for one, in definition order,
    // so that the mapping below has something to work from.
    if (!FHasHeaderRow && FHeaderRow.empty()) FHeaderRow = GetColumnsAsString();
    if (!FHeaderRow.empty()) ProcessCsvHeaderRow();
    // Comes last because the key names are looked up among the columns just made.
    ReadCsvKeyDef();
}

bool TCustomCsvDataSet::ReadTopLine()
{
    if (FTableName.empty()) return false;
    const String name = FOpenFileName.empty() ? GetFileName() : FOpenFileName;
    std::error_code ec;
    if (!fs::is_regular_file(fs::path(name), ec)) return false;
    // An opening can call this twice, from InternalInitFieldDefs and from LoadHeaderAndRows. The
    // second call must not read again, or it would take the first data line for the header.
    if (FCsvFileLoaded) return true;
    FCsvFileLoaded = true;
    if (!FLoadsFromFile) return false;
    if (FCsvStream) FCsvStream->Rewind();
    else FCsvStream = std::make_unique<TCsvStream>(name, csvFmOpenRead | csvFmShareDenyWrite, 0);
    FCsvStream->SetEnquoteBackslash(EnquoteBackslash());
    // With no header row nothing is read here, so the first line of the file stays in the stream
    // as data.
    const std::string line = FHasHeaderRow ? StripLineEndA(FCsvStream->ReadLine()) : std::string();
    FUtf8Detected = false;
    // This decides the encoding for the rest of the load. With a byte order mark before the header
    // text, later lines are taken as UTF-8; otherwise they are converted from Cp1251. The mark is
    // cut off so that it does not become part of the first name.
    if (line.size() > 3 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        FCsvFileTopLine = line.substr(3);
        FUtf8Detected = true;
    } else {
        FCsvFileTopLine = Cp1251ToUtf8(line);
    }
    return true;
}

void TCustomCsvDataSet::ProcessCsvHeaderRow()
{
    // Cleared before the work starts, so LocateColumn does not ask for the same parse again.
    FPendingCsvHeaderParse = false;
    if (!FValidateHeaderRow) {
        // Without validation the names in the header are not looked at: column i of the
        // definitions is item i of each row.
        for (int i = 0; i < FCsvColumns->Count(); ++i) (*FCsvColumns)[i]->FPhysical = i;
        return;
    }
    FAppendedFieldCount = 0;
    // -1 stands for "not found in the header" until the loops below give the column a place.
    for (int i = 0; i < FCsvColumns->Count(); ++i) (*FCsvColumns)[i]->FPhysical = -1;

    if (FHeaderRow.size() > static_cast<size_t>(CsvMaxRowBytes))
        throw ERangeError(Format("CsvData - Internal Limit of MAXCOLUMNS (%d) reached. CSV Data has too many columns",
                                 {MAXCOLUMNS}));
    // Every separator byte ends a name: quotes mean nothing in the header row.
    const char sep = static_cast<char>(Separator() & 0xFF);
    // The views point into FHeaderRow, so the names must be finished with before the last loop
    // appends to that string; after that point only their number is used.
    std::vector<std::string_view> names;
    std::string_view rest(FHeaderRow);
    for (;;) {
        const size_t cut = rest.find(sep);
        // At the last name the search returns npos, and substr then takes the whole rest. "A,B"
        // gives two names, while "A,,B" gives an empty one in the middle, which is refused below.
        names.push_back(rest.substr(0, cut));
        if (cut == std::string_view::npos) break;
        if (names.size() >= static_cast<size_t>(MAXCOLUMNS))
            throw ERangeError(Format("CsvData - Internal Limit of MAXCOLUMNS (%d) reached. CSV Data has too many columns",
                                     {MAXCOLUMNS}));
        rest.remove_prefix(cut + 1);
    }
    for (size_t p = 0; p < names.size(); ++p) {
        String name = StripLineEnd(StripBlanksShort(StripBlanks(names[p])));
        const size_t colon = name.find(':');
        // Anything from a colon on is cut off before the lookup, so "CODE:abc" is looked up as
        // "CODE".
        if (colon != String::npos) name.resize(colon);
        if (name.empty()) RaiseTableError("Error processing first line of CSV file");
        PCsvColumn column = FCsvColumns->FindByName(name);
        if (!column)
            RaiseTableError(Format("ProcessCsvHeaderRow: Field %s found in file, but not in field definitions", {name}));
        // When a name occurs twice in the header, the later position replaces the earlier one.
        column->FPhysical = static_cast<int32_t>(p);
    }
    // Columns the file lacks are placed after those it has. With a header "A,B" and definitions A,
    // B and C, column C gets position 2, the header becomes "A,B,C", and one appended field is
    // counted.
    int32_t next = static_cast<int32_t>(names.size());
    for (int i = 0; i < FCsvColumns->Count(); ++i) {
        PCsvColumn column = (*FCsvColumns)[i];
        if (column->FPhysical != -1) continue;
        // Here the header was not read from a file, so a column missing from it cannot be treated
        // as a new one to append.
        if (!FHasHeaderRow) RaiseTableError(Format("Field %s not found in the data file", {column->FFieldDef->Name()}));
        column->FPhysical = next++;
        FHeaderRow += CharToUtf8(Separator()) + column->FFieldDef->Name();
        ++FAppendedFieldCount;
    }
}

void TCustomCsvDataSet::ProcessCsvDataRow(std::string_view text, int32_t index, int64_t utf16Length)
{
    if (text.empty()) return;
    if (text.find('\0') != String::npos) RaiseTableError(Format("CSV row %d holds a NUL byte", {index}));
    // The limit is in UTF-16 units, with 16382 the longest length accepted. A caller that already
    // knows the length passes it; a negative one has it counted here.
    if ((utf16Length >= 0 ? utf16Length : Utf16Length(text)) >= 16383) throw ECsvDataSetError(Format("CSV string is too long: %s...", {Utf16Left(text, 40)}));
    // This second limit is in UTF-8 bytes and can fail where the first passed: 9000 Cyrillic
    // letters are 9000 units but 18000 bytes.
    if (text.size() > static_cast<size_t>(TextBufferSize()))
        RaiseTableError(Format("CSV row %d does not fit the row buffer of %d bytes: %s...",
                               {index, TextBufferSize(), Utf16Left(text, 40)}));
    TCsvRowPtr row = FData->ParseRow(text, true);
    row->Index = index;
    FData->AddRow(std::move(row));
}

void TCustomCsvDataSet::InternalOpen()
{
    // Opening again over an open cursor closes it first, so pending changes are written before the
    // flag below is cleared.
    if (FCursorOpen) InternalClose();
    FFileDirty = false;
    if (FLoadsFromFile) {
        if (FTableName.empty())
            throw ECsvDataSetError(Format("%0:s: %1:s", {String("TableName not specified"),
                                                         String("LoadFromFile = True, so a TableName is required")}));
        // Resolved once for the whole session. Flush and EmptyTable use this stored path, so a
        // change of directory while the set is open does not move the file.
        FOpenFileName = GetFileName();
    } else {
        FOpenFileName.clear();
    }
    const bool keepHeader = FKeepHeaderRow;
    // The request made by OpenWith holds for one opening, so it is taken into a local and cleared
    // even if the opening fails.
    FKeepHeaderRow = false;
    try {
        // The order matters: fields are created from the definitions, binding needs the fields,
        // and rows are parsed once the columns are known.
        InternalInitFieldDefs();
        if (DefaultFields()) CreateFields();
        BindFields(true);

        LoadHeaderAndRows(keepHeader);
        // Set after the rows are in. If loading throws, the cursor still counts as closed and
        // InternalClose returns at once.
        FCursorOpen = true;
        FCsvStream.reset();
    } catch (...) {
        // Without this reset the next attempt would believe the first line had been read and would
        // skip reading it.
        FCsvFileLoaded = false;
        FCsvStream.reset();
        FData->Clear();
        throw;
    }
}

void TCustomCsvDataSet::LoadHeaderAndRows(bool keepHeader)
{
    const int columns = FCsvColumns->Count();
    // One separator fewer than there are columns: three columns with a comma give ",,".
    // InternalAddRecord uses it to fill a row without text.
    FEmptyRowStr = columns > 1 ? String(static_cast<size_t>(columns - 1), static_cast<char>(Separator())) : String();
    FRecordPos = -1;
    SetBookmarkSize(sizeof(int32_t));
    const bool topRead = FLoadsFromFile && ReadTopLine();
    if (FHasHeaderRow) {
        // The header comes from the file when it is a plain list of names, else from a header kept
        // by OpenWith, else from the definitions. An extended first line is a definition text, so
        // it is not used as a list of names.
        if (topRead && !FExtendedHeaderInfo && !FCsvFileTopLine.empty()) {
            FHeaderRow = FCsvFileTopLine;
        } else if (!(keepHeader && !FHeaderRow.empty())) {
            FHeaderRow = GetColumnsAsString();
            FCsvFileTopLine = FHeaderRow;
        }
        if (!FHeaderRow.empty()) {
            try {
                ProcessCsvHeaderRow();
            } catch (...) {
                // A header that could not be mapped is dropped, so that a later step does not take
                // it for a valid one.
                FHeaderRow.clear();
                throw;
            }
        }
    }
    if (FLoadsFromFile && FCsvStream) {
        // Numbers data rows alone: blank lines and lines given to the special data handler take no
        // index, so the numbers follow each other without gaps.
        int32_t k = 0;
        std::string read, utf8;   // reused for every line
        while (!FCsvStream->Eof()) {
            FCsvStream->ReadLine(read);
            std::string_view line = read;
            while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
            if (line.empty()) continue;
            // The marker is compared with the bytes as they stand in the file, before any
            // conversion.
            if (FOnSpecialData && !FSpecialDataMarker.empty() && line.starts_with(FSpecialDataMarker)) {
                FOnSpecialData(this, FData->Count(), std::string(line));
                continue;
            }
            if (FUtf8Detected) {
                ProcessCsvDataRow(line, k++);
                continue;
            }
            // One character per byte: the UTF-16 length is the byte count, no second decoding.
            utf8.clear();
            AppendCp1251AsUtf8(utf8, line);
            ProcessCsvDataRow(utf8, k++, static_cast<int64_t>(line.size()));
        }
    }
}

void TCustomCsvDataSet::InternalClose()
{
    if (!FCursorOpen) return;
    // Runs first, while the rows and the file name still exist. If it throws, the cursor stays
    // open and the rows are kept.
    Flush();
    // The bindings are undone before default fields are destroyed, in the reverse of the order
    // used by InternalOpen.
    BindFields(false);
    if (DefaultFields()) DestroyFields();
    FData->Clear();
    FCursorOpen = false;
    FRecordPos = -1;
    FOpenFileName.clear();
    FCsvFileLoaded = false;
    FData->SetRecordsValid(false);
    // Definitions that came from the file are forgotten, so the next opening reads them afresh
    // from whatever the file then holds.
    if (FDefaultCsvFieldDefs) {
        FCsvFieldDef.clear();
        FHeaderRow.clear();
        // The columns point to the definitions: they go together.
        FCsvKeyFields.clear();
        FCsvColumns->Clear();
        FieldDefs().Clear();
    }
}

namespace {

// Lines in the ANSI code page, each ended by CR LF, gathered so that the file takes one write.
void AddLine(std::string& out, std::string_view utf8)
{
    AppendUtf8AsCp1251(out, utf8);
    out += "\r\n";
}

std::string_view WithoutLineEnd(std::string_view text)
{
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
    return text;
}


}  // namespace

void TCustomCsvDataSet::SaveRows(const String& fileName, bool withHeader, std::string_view header,
                                 bool stripLineEnds) const
{
    // Lines are gathered a small piece at a time and each piece converted in one go (rather than line
    // by line) while it is still in the cache; the converted bytes are written a megabyte at a time,
    // as each write also updates the file's times on the disk. Two small buffers instead of the whole
    // file's bytes in fresh memory.
    constexpr size_t Gather = 64 * 1024, Write = 1024 * 1024;
    SaveFileWith(fileName, [&](const std::function<bool(std::string_view)>& put) {
        std::string gathered;
        gathered.reserve(Gather);
        std::vector<char> converted(Write);
        size_t used = 0;
        const auto convert = [&] {
            // The conversion never makes a text longer.
            if (used + gathered.size() > converted.size()) converted.resize(used + gathered.size());
            used = static_cast<size_t>(Utf8ToCp1251Into(gathered, converted.data() + used) - converted.data());
            gathered.clear();
        };
        const auto write = [&] {
            const bool written = put(std::string_view(converted.data(), used));
            used = 0;
            return written;
        };
        const auto add = [&](std::string_view utf8) {
            // The 2 is for CR LF. With 65500 bytes gathered, a line of 50 makes 65552, over the
            // limit of 65536, so the piece is converted before the line is added.
            if (!gathered.empty() && gathered.size() + utf8.size() + 2 > Gather) {
                convert();
                // Written out once less than one full piece of room remains. A refused write makes
                // add return false, and the callers below then stop.
                if (used + Gather > Write && !write()) return false;
            }
            gathered.append(utf8).append("\r\n");
            return true;
        };
        if (withHeader && !add(header)) return;
        for (int i = 0; i < FData->Count(); ++i) {
            // Asks for the row 16 places ahead, so that its text is likely to be in the cache when
            // the loop gets there.
            FData->Prefetch(i + 16);
            const std::string_view text = CsvRowTextView((*FData)[i]);
            if (!add(stripLineEnds ? WithoutLineEnd(text) : text)) return;
        }
        // The last piece has not reached its limit, so it is converted and written here; without
        // these two calls the end of the file would be lost.
        convert();
        write();
    });
}

void TCustomCsvDataSet::Flush()
{
    // With FSavesChanges off the changes stay in memory and the dirty flag stays set.
    if (!FFileDirty || !FSavesChanges) return;
    if (FTableName.empty()) throw ECsvDataSetError("TableName not specified");
    const auto unableToWrite = [this] {
        throw ECsvDataSetError(Format("Unable to write to csv file %s", {FTableName}));
    };
    if (FOpenFileName.empty()) unableToWrite();
    if (FAutoBackupCount > 0) {
        // Zero or less means no backups; a count from 1 to 9 is raised to 10, and the property
        // keeps the raised value.
        if (FAutoBackupCount < 10) FAutoBackupCount = 10;
        std::error_code ec;
        // A file that does not exist yet needs no backup. A backup that fails stops the save
        // before the file itself is touched.
        if (fs::exists(fs::path(FOpenFileName), ec) && !BackupCsvFile(FOpenFileName, FAutoBackupCount))
            throw ECsvDataSetError(Format("Unable to back up csv file %s", {FTableName}));
    }
    const String& header = FExtendedHeaderInfo && !FCsvFieldDef.empty() ? FCsvFieldDef : FHeaderRow;
    try {
        SaveRows(FOpenFileName, FHasHeaderRow, header, true);
    } catch (const EFileSaveError& e) {
        // Failing to open the file gets a message with the table's name; errors after that point
        // pass on with their own text.
        if (e.Opening()) unableToWrite();
        throw;
    }
    // Reached only after a successful save, so a failed one leaves the changes marked and the next
    // Flush tries again.
    FFileDirty = false;
}

// Counts the visible rows: 10 rows with 3 hidden give 7. Code that walks the list must use
// FData->Count() instead, as positions include hidden rows.
int TCustomCsvDataSet::GetRecordCount() const { return FData->Count() - FData->FilteredCount(); }

void TCustomCsvDataSet::Refresh()
{
    if (State() != dsBrowse) return;
    DisableControls();
    try {
        // The bookmark is taken before First moves the cursor, and it is checked again afterwards
        // because it is a mere index into the list.
        const TBookmark current = GetBookmark();
        First();
        if (!current.empty() && BookmarkValid(current)) GotoBookmark(current);
    } catch (...) {
        // Each DisableControls needs its EnableControls, on the failing path as well, or the
        // attached controls would stay frozen.
        EnableControls();
        throw;
    }
    EnableControls();
}

void TCustomCsvDataSet::EmptyTable()
{
    // Deleting from the end keeps the indexes of the rows still to be deleted unchanged.
    for (int32_t i = FData->Count() - 1; i >= 0; --i) FData->DeleteRow(i);
    if (Active()) First();
    // This also deletes the file on disk at once, without waiting for Flush. That does not happen
    // when saving is off or no file name was resolved at opening, and a failed removal is ignored.
    if (FSavesChanges && !FOpenFileName.empty()) {
        std::error_code ec;
        fs::remove(fs::path(FOpenFileName), ec);
    }
}

// ---------------------------------------------------------------------------------------------
// Header, string import and export, load and save

String TCustomCsvDataSet::GetColumnsAsString()
{
    String s;
    for (int i = 0; i < FCsvColumns->Count(); ++i) {
        if (i > 0) s += CharToUtf8(Separator());
        s += (*FCsvColumns)[i]->FFieldDef->Name();
    }
    return s;
}

void TCustomCsvDataSet::LoadFromFile(const String& fileName)
{
    Close();
    const bool saved = FLoadsFromFile;
    // Opening takes its rows from a file only while this is set. It is forced on for this one call
    // and put back on success and on failure alike.
    FLoadsFromFile = true;
    try {
        SetFileName(fileName);
        Open();
    } catch (...) {
        FLoadsFromFile = saved;
        throw;
    }
    FLoadsFromFile = saved;
}

void TCustomCsvDataSet::SaveToFile(const String& fileName) { ExportCsvFile(fileName); }

void TCustomCsvDataSet::CreateFilePath(const String& fileName) const
{
    if (FCreatePaths) CsvCreateFilePath(fileName);
}

void TCustomCsvDataSet::ExportCsvFile(const String& fileName)
{
    // The lines AssignToStrings gives, converted straight from the rows.
    CreateFilePath(fileName);
    // Unlike Flush, this keeps line ends stored at the end of a row, to match what AssignToStrings
    // returns.
    SaveRows(fileName, FHasHeaderRow, FExtendedHeaderInfo ? FCsvFieldDef : FHeaderRow, false);
}

void TCustomCsvDataSet::WriteStrings(const String& fileName, const TStringList& lines) const
{
    std::string out;
    for (int i = 0; i < lines.Count(); ++i) AddLine(out, lines[i]);
    SaveFileBytes(fileName, out);
}

void TCustomCsvDataSet::ExportRows(const String& fileName, int32_t fromRow, int32_t toRow)
{
    TStringList lines;
    lines.Add(FHeaderRow);
    // Both ends are included: rows 2 to 4 give three lines after the header line.
    for (int32_t i = fromRow; i <= toRow; ++i) lines.Add(FData->GetRowAnsiStr(i));
    CreateFilePath(fileName);
    WriteStrings(fileName, lines);
}

void TCustomCsvDataSet::AssignToStrings(TStringList& strings)
{
    strings.Clear();
    if (FHasHeaderRow) strings.Add(FExtendedHeaderInfo ? FCsvFieldDef : FHeaderRow);
    for (int i = 0; i < FData->Count(); ++i) strings.Add(CsvRowToString((*FData)[i]));
}

void TCustomCsvDataSet::AssignFromStrings(const TStringList* strings)
{
    if (!strings) return;
    int32_t k = 0;
    // With a header row the first string is the header, which the callers deal with, so data
    // starts at index 1.
    for (int i = FHasHeaderRow ? 1 : 0; i < strings->Count(); ++i) {
        const String& line = (*strings)[i];
        if (FOnSpecialData && !FSpecialDataMarker.empty()) {
            // The marker is in file bytes, so the line is converted to Cp1251 before the two are
            // compared, to match what loading from a file does.
            const std::string ansi = Utf8ToCp1251(line);
            if (ansi.starts_with(FSpecialDataMarker)) {
                FOnSpecialData(this, i, ansi);
                continue;
            }
        }
        ProcessCsvDataRow(line, k++);
    }
    if (Active()) First();
}

void TCustomCsvDataSet::OpenWith(const TStringList* strings)
{
    Close();
    if (!strings) return;
    if (FHasHeaderRow) {
        // The header is taken from the first string, so a list passed here must not be empty when
        // FHasHeaderRow is set.
        FHeaderRow = (*strings)[0];
        // The rows are put in while the set is closed. The flag makes the next opening keep this
        // header instead of building one from the definitions.
        FKeepHeaderRow = true;
    }
    AssignFromStrings(strings);
}

void TCustomCsvDataSet::AppendWith(const TStringList* strings)
{
    if (!strings) return;
    if (FHasHeaderRow) {
        FHeaderRow = (*strings)[0];
        // The new header is not mapped here. LocateColumn does it on meeting a column that has no
        // position yet.
        FPendingCsvHeaderParse = true;
    }
    AssignFromStrings(strings);
    if (Active()) {
        Resync(0);
        Last();
    }
}

void TCustomCsvDataSet::AppendRowString(const String& rowAsString)
{
    if (!Active()) RaiseTableError("AppendRowString: DataSet is not open (active not set to true)");
    // The current count is the index the new row will have at the end of the list.
    ProcessCsvDataRow(rowAsString, FData->Count());
    FFileDirty = true;
    Last();
}

String TCustomCsvDataSet::GetRowAsString(int32_t index)
{
    // A negative index asks for the last row; GetAsString follows the same rule.
    if (index < 0) index = FData->Count() - 1;
    return CsvRowToString(FData->GetRowPtr(index));
}

std::string TCustomCsvDataSet::GetRowAsAnsiString(int32_t index) { return Utf8ToCp1251(GetRowAsString(index)); }

String TCustomCsvDataSet::CurrentRowAsString() { return GetRowAsString(RecNo()); }

String TCustomCsvDataSet::GetAsString(int32_t row, int32_t column)
{
    if (row < 0) row = FData->Count() - 1;
    return GetCsvRowItem(FData->GetRowPtr(row), column);
}

String TCustomCsvDataSet::GetCsvHeader()
{
    if (!FLoadsFromFile || !FHasHeaderRow) return String();
    std::error_code ec;
    if (!fs::is_regular_file(fs::path(FTableName), ec)) return String();
    // A text file's first line: quotes mean nothing here. Only that line is read, whatever the file's size.
    std::ifstream in(FTableName, std::ios::binary);
    std::string line;
    for (char c; in.get(c) && c != '\r' && c != '\n';) line.push_back(c);
    return StripBlanks(Cp1251ToUtf8(line));
}

String TCustomCsvDataSet::QuoteValue(const String& value)
{
    return CsvQuote(value, FData->BackslashCrLf(), FData->EnquoteBackslash());
}

String TCustomCsvDataSet::UnquoteValue(const String& value) { return CsvUnquote(value, FData->EnquoteBackslash()); }

// ---------------------------------------------------------------------------------------------
// Records, positions and bookmarks

TGetResult TCustomCsvDataSet::GetRecord(TRecordBuffer buffer, TGetMode getMode, bool doCheck)
{
    const int32_t count = FData->Count();
    // An empty list answers end of file in every mode, including a move backwards.
    if (count == 0) return grEOF;
    TGetResult result = grOK;
    switch (getMode) {
    case gmCurrent:
        if (FRecordPos < 0 || FRecordPos >= count) result = grError;
        break;
    case gmNext:
        // With three rows and a cursor of -1, calls give rows 0, 1 and 2. The next one counts up
        // to 3, which becomes -2 with end of file, and further calls stay there.
        if (FRecordPos == -2) result = grEOF;
        else if (++FRecordPos >= count) { FRecordPos = -2; result = grEOF; }
        break;
    case gmPrior:
        // The mirror of the case above: from -2 the move lands on the last row, and from row 0 it
        // goes to -1 and reports the beginning.
        if (FRecordPos == -1) result = grBOF;
        else if (FRecordPos == -2) FRecordPos = count - 1;
        else if (FRecordPos > 0) --FRecordPos;
        else { FRecordPos = -1; result = grBOF; }
        break;
    default: RaiseTableError("Invalid option to GetMode");
    }
    // Hidden rows are passed over in the direction of the move.
    if (result == grOK && (FIsFiltered || FData->FilteredCount() > 0)) result = SkipHiddenRows(result, getMode != gmPrior);
    if (result == grOK) {
        try {
            TCsvRow* target = AsRow(buffer);
            const TCsvRow* source = (*FData)[FRecordPos];
            // The caller gets a copy, so edits in the buffer do not reach the list until
            // InternalPost.
            CopyCsvRow(target, source);
            target->Bookmark.Flag = bfCurrent;
            target->Bookmark.Data = FRecordPos;
            // The copy may bring old calculated values along; they are set to null before the
            // handler fills them anew.
            ClearCalcFields(buffer);
            GetCalcFields(buffer);
        } catch (const ECsvDataSetError&) {
            // Errors of the data set's own kind already carry a full message; others are wrapped
            // below with the row's number.
            throw;
        } catch (const std::exception& e) {
            RaiseTableError(Format("Problem reading row %d", {FRecordPos}) + " " + e.what());
        }
    }
    if (result == grError && doCheck) RaiseTableError("No records");
    return result;
}

void TCustomCsvDataSet::InternalFirst() { FRecordPos = -1; }
void TCustomCsvDataSet::InternalLast() { FRecordPos = -2; }

int TCustomCsvDataSet::GetRecNo() const
{
    CheckActive();
    if (!FData->RecordsValid()) return 0;
    // Read from the buffer's bookmark and not from FRecordPos, which moves on while GetRecord
    // fills further buffers. The number counts from 0.
    const TRecordBuffer buffer = State() == dsCalcFields ? CalcBuffer() : ActiveBuffer();
    return buffer ? AsRow(buffer)->Bookmark.Data : 0;
}

void TCustomCsvDataSet::SetRecNo(int value)
{
    CheckActive();
    // A number outside the list is ignored without an error, and a pending edit is left alone.
    if (value < 0 || value >= FData->Count()) return;
    CheckBrowseMode();  // moving must not drop a pending edit
    FRecordPos = value;
    // When all rows are hidden there is no record to show, so nothing is read again.
    if (GetRecordCount() > 0) Resync(0);
}

void TCustomCsvDataSet::GetBookmarkData(TRecordBuffer buffer, TBookmark& data)
{
    data.resize(sizeof(int32_t));
    std::memcpy(data.data(), &AsRow(buffer)->Bookmark.Data, sizeof(int32_t));
}

void TCustomCsvDataSet::SetBookmarkData(TRecordBuffer buffer, const TBookmark& data)
{
    if (data.size() >= sizeof(int32_t)) std::memcpy(&AsRow(buffer)->Bookmark.Data, data.data(), sizeof(int32_t));
}

TBookmarkFlag TCustomCsvDataSet::GetBookmarkFlag(TRecordBuffer buffer) { return AsRow(buffer)->Bookmark.Flag; }
void TCustomCsvDataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag value) { AsRow(buffer)->Bookmark.Flag = value; }

void TCustomCsvDataSet::InternalGotoBookmark(const TBookmark& bookmark)
{
    // A bookmark shorter than an index leaves the cursor where it is.
    if (bookmark.size() >= sizeof(int32_t)) std::memcpy(&FRecordPos, bookmark.data(), sizeof(int32_t));
}

void TCustomCsvDataSet::InternalSetToRecord(TRecordBuffer buffer) { FRecordPos = AsRow(buffer)->Bookmark.Data; }

int TCustomCsvDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b)
{
    const auto index = [](const TBookmark& m) {
        // A bookmark too short to hold an index gets this value, so it sorts before any row, and
        // two such bookmarks compare as equal.
        int32_t v = -2147483647;
        if (m.size() >= sizeof(int32_t)) std::memcpy(&v, m.data(), sizeof v);
        return v;
    };
    const int32_t x = index(a), y = index(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

void TCustomCsvDataSet::InternalAddRecord(TRecordBuffer buffer, bool append)
{
    // Turns the end markers into a real index: -1 becomes 0, -2 becomes the count, and a position
    // beyond the end is cut to the count.
    const int32_t pos = FRecordPos == -1 ? 0 : FRecordPos == -2 ? FData->Count() : std::min(FRecordPos, FData->Count());
    TCsvRowPtr row = FData->AllocRecordBuffer();
    if (buffer) CopyCsvRow(row.get(), AsRow(buffer));
    // A row without text gets its separators, so that it has its columns; in a file an empty line
    // would be skipped on loading.
    if (CsvRowToString(row.get()).empty()) StringToCsvRow(FEmptyRowStr, Separator(), row.get(), false, false);
    // Comes before the list and the dirty flag change, so a duplicate key leaves both as they
    // were. The -1 says that the row has no place in the list yet.
    CheckUniqueKey(row.get(), -1);
    row->IsDirty = 1;
    FFileDirty = true;
    if (append) {
        row->Index = FData->Count();
        FData->AddRow(std::move(row));
        FRecordPos = -2;
    } else {
        FRecordPos = pos;
        row->Index = FRecordPos;
        FData->InsertRow(FRecordPos, std::move(row));
    }
}

void TCustomCsvDataSet::InternalPost()
{
    // The position moves only when the post succeeds, so a refused post leaves the cursor valid.
    int32_t pos = FRecordPos == -1 ? 0 : FRecordPos == -2 ? FData->Count() : FRecordPos;
    TCsvRow* active = AsRow(ActiveBuffer());
    if (State() == dsEdit) {
        // The row's own index is passed, since its stored version would otherwise count as a
        // duplicate when the key was not changed.
        CheckUniqueKey(active, pos);
        FRecordPos = pos;
        FFileDirty = true;
        // Must be read before ReplaceRow, which replaces the stored row and this flag with it.
        const bool filtered = FData->GetRowPtr(FRecordPos)->Filtered;
        FData->ReplaceRow(FRecordPos, active);   // stored anew at the edited text's size
        FData->SetRowFiltered(FRecordPos, filtered);  // the list's visibility, not the buffer's
        FData->GetRowPtr(FRecordPos)->IsDirty = 1;
    } else if (State() == dsInsert) {
        CheckUniqueKey(active, -1);
        FRecordPos = std::min(pos, FData->Count());
        FFileDirty = true;
        TCsvRowPtr row = FData->AllocRecordBuffer();
        CopyCsvRow(row.get(), active);
        row->IsDirty = 1;
        // A new row starts out visible, whatever the buffer it was copied from says.
        row->Filtered = false;
        row->Bookmark.Data = FRecordPos;
        FData->InsertRow(FRecordPos, std::move(row));
        // The buffer is told its new place too, as GetRecNo and InternalSetToRecord read the
        // position from there.
        active->Bookmark.Data = FRecordPos;
    } else {
        RaiseTableError("Cannot post. Not in dsEdit or dsInsert mode");
    }
}

void TCustomCsvDataSet::InternalDelete()
{
    if (FRecordPos >= 0 && FRecordPos < FData->Count()) FData->DeleteRow(FRecordPos);
    // Deleting the last of five rows, index 4, leaves a count of 4 and moves the cursor to 3.
    // Deleting the only row gives -1, the place before the first.
    if (FRecordPos >= FData->Count()) FRecordPos = FData->Count() - 1;
    FFileDirty = true;
}

// ---------------------------------------------------------------------------------------------
// Keys

void TCustomCsvDataSet::ReadCsvKeyDef()
{
    FCsvKeyFields.clear();
    FAscending.assign(1, true);
    if (FCsvKeyDef.empty()) return;
    // Sized by the number of columns, but never empty, so that the index of the last element
    // passed below is not negative.
    std::vector<String> names(static_cast<size_t>(std::max(FCsvColumns->Count(), 1)));
    const int count = SplitText(FCsvKeyDef, static_cast<char>(Separator() & 0xFF), 0, names,
                                static_cast<int>(names.size()) - 1);
    if (count < 0 || FCsvColumns->Count() == 0) RaiseTableError("Invalid CsvKeyDef property. InternalInitFieldDefs failed");
    for (int i = 0; i < count; ++i) {
        const String& name = names[static_cast<size_t>(i)];
        if (name.empty()) RaiseTableError("Internal Error parsing CsvKeyDef. InternalInitFieldDefs failed");
        // The key refers to columns by name, so it can be read only after InternalInitFieldDefs
        // has filled FCsvColumns.
        PCsvColumn column = FCsvColumns->FindByName(name);
        if (!column)
            RaiseTableError(Format("CsvKeyDef contains field '%s' which is not defined. InternalInitFieldDefs failed", {name}));
        column->FKeyFlag = true;
        FCsvKeyFields.push_back(column);
    }
    FAscending.assign(FCsvKeyFields.size() + 1, true);
}

int TCustomCsvDataSet::CompareKeyColumn(PCsvColumn column, TCsvRow* left, TCsvRow* right)
{
    return CompareCsvKeyValues(CsvKeyValue(left, *column, DecimalSeparator()), CsvKeyValue(right, *column, DecimalSeparator()),
                               column->FFlag == jcsvNumeric, FCaseInsensitive);
}

void TCustomCsvDataSet::CheckUniqueKey(TCsvRow* row, int32_t ownIndex)
{
    // The search below goes on past the row's own entry. If row 4 is being edited and is found
    // first, the next search starts at 5, and any further match is a real duplicate.
    if (!FCsvUniqueKeys || FCsvKeyFields.empty()) return;
    // Hidden rows count: a key is unique in the file, not in the view.
    for (int32_t i = FindRowByKey(row); i >= 0; i = FindRowByKey(row, i + 1))
        if (i != ownIndex) throw ECsvKeyError(Format("%s - Key is not unique ", {FTableName}));
}

// ---------------------------------------------------------------------------------------------
// Field access

namespace {

// A decimal integer with an optional sign in the 32-bit range; nothing else.
bool ReadDecimalInt32(std::string_view text, int32_t& value)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // An empty text or a sign alone is not a number.
    if (i == text.size()) return false;
    int64_t v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        v = v * 10 + (text[i] - '0');
        // Stops long before the 64-bit sum could overflow. It lets 2147483648 through because that
        // is valid with a minus sign; the range test below refuses it without one.
        if (v > int64_t(INT32_MAX) + 1) return false;
    }
    if (negative) v = -v;
    if (v < INT32_MIN || v > INT32_MAX) return false;
    // Assigned only on success, so the caller's variable keeps its value when the text is refused.
    value = static_cast<int32_t>(v);
    return true;
}

std::u16string Utf8ToUtf16(std::string_view s)
{
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        const char32_t cp = kx::utf8::Next(s, i);
        if (cp >= 0x10000) {
            // Characters above 0xFFFF need two units. For 0x1F600 the remainder is 0xF600: its
            // upper part 0x3D gives 0xD83D, and its lower ten bits 0x200 give 0xDE00.
            out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

String Utf16ToUtf8(const char16_t* s, size_t n)
{
    String out;
    for (size_t i = 0; i < n; ++i) {
        // A high surrogate followed by a low one is joined into one character, and the index steps
        // over the second unit: 0xD83D and 0xDE00 give 0x1F600.
        char32_t cp = s[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000)
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[++i] - 0xDC00);
        kx::utf8::Append(out, cp);
    }
    return out;
}

bool IsCalculatedKind(const TField* field)
{
    return field->FieldKind() == fkCalculated || field->FieldKind() == fkLookup;
}

}  // namespace

PCsvColumn TCustomCsvDataSet::LocateColumn(TField* field, bool raise)
{
    PCsvColumn column = FCsvColumns->FindByFieldNo(field->FieldNo());
    if (!column) {
        if (raise) RaiseTableError(Format("Unable to locate CSV file information for field %s", {field->FieldName()}));
        return nullptr;
    }
    // Carries out the header parse that AppendWith put off.
    if (column->FPhysical < 0 && FPendingCsvHeaderParse) ProcessCsvHeaderRow();
    if (column->FPhysical < 0) {
        // The caller chooses how a missing place is handled: GetFieldData has it raised as an
        // error, while SetFieldData gets null and drops the write.
        if (raise) RaiseTableError(Format("Physical location of CSV field %s unknown", {field->FieldName()}));
        return nullptr;
    }
    return column;
}

String TCustomCsvDataSet::ReadFieldText(TCsvRow* row, PCsvColumn column, TField* field)
{
    String text = GetCsvRowItem(row, column->FPhysical);
    // Only ftString is unquoted here; for wide strings GetFieldData does it.
    if (field->DataType() == ftString && text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = UnquoteValue(text);
    // The flag keeps a handler that reads fields of this same row from being called again without
    // end. Rows not yet in the list have no user data to pass, so they skip the event.
    if (FOnGetFieldData && row->Index >= 0 && !row->RecursionFlag) {
        String value = text;
        row->RecursionFlag = true;
        try {
            FOnGetFieldData(this, FData->GetUserTag(row->Index), FData->GetUserData(row->Index), field->FieldName(), value);
        } catch (...) {
            // Reset on failure as well, or the handler would stay switched off for this row
            // buffer.
            row->RecursionFlag = false;
            throw;
        }
        row->RecursionFlag = false;
        if (value != text) {
            // A value changed by the handler goes into the row passed in, so the next read sees
            // it; the file is not marked as changed.
            SetCsvRowItem(row, column->FPhysical, value);
            text = value;
        }
    }
    return text;
}

bool TCustomCsvDataSet::DateTimeFromText(PCsvColumn column, std::string_view text, TDateTime& value) const
{
    switch (column->FFlag) {
    // A result not above 1.0 counts as no value, and the field then reads as null.
    case jcsvAsciiDateTime: value = AsciiDateTimeToDateTime(text); return value > 1.0;
    case jcsvGMTDateTime: return TryTimeTHexToDateTime(text, 0, value);
    // The same hexadecimal form as the GMT case, but shifted by FTimeZoneCorrection; SetFieldData
    // passes the same correction when writing.
    case jcsvTZDateTime: return TryTimeTHexToDateTime(text, FTimeZoneCorrection, value);
    case jcsvAsciiDate: value = AsciiDateToDateTime(text); return value > 1.0;
    case jcsvAsciiTime: value = AsciiTimeToDateTime(text); return value > 1.0;
    default: RaiseTableError("SetFieldData Error - TimeT-to-DateTime conversion error");
    }
}

bool TCustomCsvDataSet::GetFieldData(TField* field, void* buffer)
{
    // False means null throughout this method. A null buffer asks only whether there is a value.
    if (!FCursorOpen || !field) return false;
    if (FHeaderRow.empty()) {
        FHeaderRow = GetColumnsAsString();
        ProcessCsvHeaderRow();
    }
    const TRecordBuffer recordBuffer = GetActiveRecordBuffer();
    if (!recordBuffer) return false;
    TCsvRow* row = AsRow(recordBuffer);

    if (IsCalculatedKind(field)) {
        const int offset = field->Offset(), size = field->DataSize();
        // A calculated field takes one flag byte and then its data. At offset 10 with size 8 it
        // covers bytes 10 to 18, and the last of them must lie within the area.
        if (offset < 0 || offset + 1 + size > CsvCalcAreaSize) return false;
        const std::byte* place = row->Block() + RowCalcAreaOffset(row) + offset;
        if (buffer) {
            if (size == 0) *static_cast<char*>(buffer) = 0;
            else std::memcpy(buffer, place + 1, static_cast<size_t>(size));
        }
        return place[0] != std::byte{0};
    }

    PCsvColumn column = LocateColumn(field, true);
    const String text = ReadFieldText(row, column, field);
    const bool isText = field->DataType() == ftString || field->DataType() == ftWideString;
    // Empty text is null for numbers, dates and booleans. A text field goes on and delivers an
    // empty string, although the query without a buffer still answers that there is no value.
    if (text.empty() && !isText) return false;
    if (!buffer) return !text.empty();

    const auto dateTimeError = [&] {
        RaiseTableError("SetFieldData Error - TimeT-to-DateTime conversion error");
    };
    switch (field->DataType()) {
    case ftString: {
        const std::string ansi = Utf8ToCp1251(text);
        // The cut is counted in Cp1251 bytes. The caller's buffer needs one byte more than the
        // field's size for the closing zero.
        const size_t n = std::min(ansi.size(), static_cast<size_t>(std::max(0, std::min(field->Size(), TextBufferSize()))));
        std::memcpy(buffer, ansi.data(), n);
        static_cast<char*>(buffer)[n] = 0;
        return true;
    }
    case ftWideString: {
        const std::u16string wide = Utf8ToUtf16(UnquoteValue(text));
        // The row buffer's size is in bytes and a unit takes two, hence the half.
        const size_t limit = static_cast<size_t>(std::max(0, std::min(field->Size(), TextBufferSize() / 2)));
        const size_t n = std::min(wide.size(), limit);
        auto* out = static_cast<char16_t*>(buffer);
        std::memcpy(out, wide.data(), n * sizeof(char16_t));
        out[n] = 0;
        return true;
    }
    case ftInteger: {
        int32_t v;
        if (!ReadDecimalInt32(text, v)) return false;
        std::memcpy(buffer, &v, sizeof v);
        return true;
    }
    case ftBoolean: {
        int32_t v = 0;
        // True is stored as -1 in 16 bits. "1" and "2" both give -1; "0" and a text that is not a
        // whole number give 0, which is false and not null.
        const int16_t b = ReadDecimalInt32(text, v) && v != 0 ? int16_t(-1) : int16_t(0);
        std::memcpy(buffer, &b, sizeof b);
        return true;
    }
    case ftFloat: {
        double v;
        if (!FilteredTextToFloat(text, DecimalSeparator(), v)) return false;
        std::memcpy(buffer, &v, sizeof v);
        return true;
    }
    case ftDate: {
        if (column->FFlag != jcsvAsciiDate) dateTimeError();
        const TDateTime v = AsciiDateToDateTime(text);
        if (!(v > 1.0)) return false;
        // A date field travels as a day number, a time field as milliseconds within the day, and a
        // date-time as milliseconds in a double. SetFieldData expects the same three forms.
        const int32_t days = DateTimeToTimeStamp(v).Date;
        std::memcpy(buffer, &days, sizeof days);
        return true;
    }
    case ftTime: {
        if (column->FFlag != jcsvAsciiTime) dateTimeError();
        const TDateTime v = AsciiTimeToDateTime(text);
        // Zero is midnight, a valid time, so only negative results count as null, unlike the test
        // for dates.
        if (v < 0) return false;
        const int32_t ms = DateTimeToTimeStamp(v).Time;
        std::memcpy(buffer, &ms, sizeof ms);
        return true;
    }
    case ftDateTime: {
        TDateTime v = 0;
        if (!DateTimeFromText(column, text, v)) return false;
        const double ms = TimeStampToMSecs(DateTimeToTimeStamp(v));
        std::memcpy(buffer, &ms, sizeof ms);
        return true;
    }
    default:
        throw ECsvDataSetError(Format("%0:s: %1:s (%2:d)", {FTableName, String("SetFieldData Error - Field type not handled"),
                                                           static_cast<int>(field->DataType())}));
    }
}

void TCustomCsvDataSet::SetFieldData(TField* field, const void* buffer)
{
    const TRecordBuffer recordBuffer = GetActiveRecordBuffer();
    TCsvRow* row = AsRow(recordBuffer);
    // The magic value is checked before anything is written, so a buffer that is not a CSV row is
    // refused instead of overwritten. A state without an active buffer ends here as well.
    if (!row || row->Magic != CsvRowMagic)
        throw EAssertionFailed("Internal data corruption detected in CustomCsvDataSet.SetFieldData (CsvData)");
    if (FHeaderRow.empty()) {
        FHeaderRow = GetColumnsAsString();
        ProcessCsvHeaderRow();
    }

    if (IsCalculatedKind(field)) {
        const int offset = field->Offset(), size = field->DataSize();
        if (offset < 0 || offset + 1 + size > CsvCalcAreaSize) return;
        std::byte* place = row->Block() + RowCalcAreaOffset(row) + offset;
        // A null buffer clears the flag byte, which makes the field null; the old data bytes stay
        // but are no longer reported as a value.
        place[0] = std::byte{buffer != nullptr};
        if (buffer && size > 0) std::memcpy(place + 1, buffer, static_cast<size_t>(size));
        DataEvent(deFieldChange, reinterpret_cast<intptr_t>(field));
        return;
    }

    PCsvColumn column = LocateColumn(field, false);
    if (!column) return;
    const auto kindError = [&](const char* message) {
        throw ECsvDataSetError(Format("%0:s: %1:s (%2:d)", {FTableName, String(message), static_cast<int>(column->FFlag)}));
    };
    // Stays empty when the buffer is null, so setting a field to null stores an empty item.
    String text;
    if (buffer) {
        switch (field->DataType()) {
        case ftString: {
            const auto* bytes = static_cast<const char*>(buffer);
            // The text ends at its zero or at the field's size, whichever comes first, so a full
            // buffer without a terminator is not read past that size.
            text = Cp1251ToUtf8(std::string_view(bytes, static_cast<size_t>(BoundedLength(bytes, std::max(field->Size(), 0)))));
            const char sep = static_cast<char>(Separator() & 0xFF);
            const char special[] = {sep, '\r', '\n', '"'};
            // Quotes are added when the bare text would be read back wrongly or when they are
            // asked for. With a comma as the separator, a,b must be stored as "a,b", or it would
            // split into two items.
            const bool quote = FAlwaysEnquoteStrings ||
                               text.find_first_of(std::string_view(special, sizeof special)) != String::npos ||
                               (EnquoteBackslash() && text.find('\\') != String::npos);
            if (quote) text = QuoteValue(text);
            break;
        }
        case ftWideString: {
            const auto* units = static_cast<const char16_t*>(buffer);
            size_t n = 0;
            while (n < static_cast<size_t>(std::max(field->Size(), 0)) && units[n] != 0) ++n;
            // Quoted in every case; GetFieldData passes wide strings through UnquoteValue to
            // match.
            text = QuoteValue(Utf16ToUtf8(units, n));
            break;
        }
        case ftInteger: {
            int32_t v;
            std::memcpy(&v, buffer, sizeof v);
            text = IntToStr(v);
            break;
        }
        case ftBoolean: {
            int16_t v;
            std::memcpy(&v, buffer, sizeof v);
            text.assign(1, v != 0 ? '1' : '0');
            break;
        }
        case ftFloat: {
            double v;
            std::memcpy(&v, buffer, sizeof v);
            text = FloatToCsvText(v);
            // When the decimal sign is also the separator, 1,5 would fall into two columns unless
            // quoted.
            if (FAlwaysEnquoteFloats || Separator() == DecimalSeparator()) text = QuoteValue(text);
            break;
        }
        case ftDate: {
            if (column->FFlag != jcsvAsciiDate) kindError("SetFieldData Error - Field type not handled");
            int32_t days;
            std::memcpy(&days, buffer, sizeof days);
            // The time part is zero, as the field holds just a day number.
            text = DateTimeToAsciiDate(TimeStampToDateTime(TTimeStamp{0, days}));
            break;
        }
        case ftTime: {
            if (column->FFlag != jcsvAsciiTime) kindError("SetFieldData Error - Field type not handled");
            int32_t ms;
            std::memcpy(&ms, buffer, sizeof ms);
            // DateDelta is the day number that becomes date zero in a TDateTime, so the result
            // holds the time of day alone.
            text = DateTimeToAsciiTime(TimeStampToDateTime(TTimeStamp{ms, DateDelta}));
            break;
        }
        case ftDateTime: {
            double ms;
            std::memcpy(&ms, buffer, sizeof ms);
            const TDateTime v = TimeStampToDateTime(MSecsToTimeStamp(ms));
            switch (column->FFlag) {
            case jcsvAsciiDateTime: text = DateTimeToAsciiDateTime(v); break;
            case jcsvGMTDateTime: text = DateTimeToTimeTHex(0, v); break;
            case jcsvTZDateTime: text = DateTimeToTimeTHex(FTimeZoneCorrection, v); break;
            case jcsvAsciiDate: text = DateTimeToAsciiDate(v); break;
            case jcsvAsciiTime: text = DateTimeToAsciiTime(v); break;
            default: kindError("SetFieldData Error - TimeT-to-DateTime conversion error");
            }
            break;
        }
        default: kindError("SetFieldData Error - Field type not handled");
        }
    }
    // Changes the record buffer's row. The list keeps its old version until InternalPost.
    SetCsvRowItem(row, column->FPhysical, text);
    // The handler runs after the item is stored and receives the text in its stored form, quotes
    // included.
    if (FOnSetFieldData && row->Index >= 0)
        FOnSetFieldData(this, FData->GetUserTag(row->Index), FData->GetUserData(row->Index), field->FieldName(), text);
    SetCsvRowColumnDirty(row, column->FPhysical);
    FFileDirty = true;
    DataEvent(deFieldChange, reinterpret_cast<intptr_t>(field));
}

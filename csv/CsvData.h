#pragma once
// The CSV data set: a data set that holds a CSV table in memory, one row record per line of the
// file, and reads and writes the goods files. No Qt.
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "csv/CsvDataDefs.h"
#include "csv/CsvDataErrors.h"
#include "csv/CsvDataFiles.h"
#include "csv/CsvDataRows.h"
#include "csv/CsvDataText.h"
#include "csv/CsvDataTime.h"
#include "platform/db/DB.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/FormatSettings.h"

class TCustomCsvDataSet;

// The comparison of SetFilterNum.
enum TCsvFilterNumCompare : uint8_t { jfIntEqual, jfIntNotEqual, jfLessThan, jfGreaterThan };
// Called with each row's 0-based index; true keeps the row visible.
using TCustomCsvDataSetFilterFunction = std::function<bool(int32_t recNo)>;

// The pattern of SetFilter: "?" stands for exactly one character, "%" for any run of characters, and
// the whole value must match; "|" separates alternatives of which one must match, "&" parts that
// must all match ("&" binds looser: A|B&C is (A or B) and C). An empty pattern matches every value;
// an empty value matches only the pattern "%".
bool MatchPattern(std::string_view value, std::string_view pattern);
bool MatchAlternatives(std::string_view value, std::string_view pattern, char separator);
bool CompareNum(TCsvFilterNumCompare compareOperator, double fieldValue, double numValue);

// The row's text without field `column`, `count` being taken as the number of fields: the field goes
// with the separator before it (after it for the first field); the other fields keep their raw form.
std::string CsvRowDeleteColumn(TCsvRow* row, int32_t column, int32_t count);

using TCsvOnSpecialData = std::function<void(TCustomCsvDataSet* sender, int32_t index, const std::string& nonCsvData)>;
using TCsvOnGetFieldData = std::function<void(TCustomCsvDataSet* sender, int32_t userTag, void* userData,
                                              const String& fieldName, String& value)>;
using TCsvOnSetFieldData = std::function<void(TCustomCsvDataSet* sender, int32_t userTag, void* userData,
                                              const String& fieldName, const String& value)>;

class TCustomCsvDataSet : public TDataSet {
public:
    explicit TCustomCsvDataSet(TComponent* owner = nullptr);
    ~TCustomCsvDataSet() override;

    // Properties
    const String& FileName() const { return FTableName; }
    virtual void SetFileName(const String& value);
    const String& TableName() const { return FTableName; }
    const String& OpenFileName() const { return FOpenFileName; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool v) { FReadOnly = v; }
    bool Changed() const { return FFileDirty; }
    void SetChanged(bool v) { FFileDirty = v; }
    const String& CsvFieldDef() const { return FCsvFieldDef; }
    void SetCsvFieldDef(const String& value);
    const String& CsvKeyDef() const { return FCsvKeyDef; }
    void SetCsvKeyDef(const String& v) { FCsvKeyDef = v; }
    bool CsvUniqueKeys() const { return FCsvUniqueKeys; }
    void SetCsvUniqueKeys(bool v) { FCsvUniqueKeys = v; }
    bool HasHeaderRow() const { return FHasHeaderRow; }
    void SetHasHeaderRow(bool v) { FHasHeaderRow = v; }
    bool ValidateHeaderRow() const { return FValidateHeaderRow; }
    void SetValidateHeaderRow(bool v) { FValidateHeaderRow = v; }
    bool ExtendedHeaderInfo() const { return FExtendedHeaderInfo; }
    void SetExtendedHeaderInfo(bool v) { FExtendedHeaderInfo = v; }
    bool CaseInsensitive() const { return FCaseInsensitive; }
    void SetCaseInsensitive(bool v) { FCaseInsensitive = v; }
    char16_t Separator() const;
    void SetSeparator(char16_t value);
    bool LoadsFromFile() const { return FLoadsFromFile; }
    void SetLoadsFromFile(bool v) { FLoadsFromFile = v; }
    bool SavesChanges() const { return FSavesChanges; }
    void SetSavesChanges(bool v) { FSavesChanges = v; }
    int32_t AutoBackupCount() const { return FAutoBackupCount; }
    void SetAutoBackupCount(int32_t v) { FAutoBackupCount = v; }
    bool StoreDefs() const { return FStoreDefs; }
    void SetStoreDefs(bool v) { FStoreDefs = v; }
    const TCsvOnSpecialData& OnSpecialData() const { return FOnSpecialData; }
    void SetOnSpecialData(TCsvOnSpecialData h) { FOnSpecialData = std::move(h); }
    const std::string& SpecialDataMarker() const { return FSpecialDataMarker; }
    void SetSpecialDataMarker(std::string m) { FSpecialDataMarker = std::move(m); }
    const TCsvOnGetFieldData& OnGetFieldData() const { return FOnGetFieldData; }
    void SetOnGetFieldData(TCsvOnGetFieldData h) { FOnGetFieldData = std::move(h); }
    const TCsvOnSetFieldData& OnSetFieldData() const { return FOnSetFieldData; }
    void SetOnSetFieldData(TCsvOnSetFieldData h) { FOnSetFieldData = std::move(h); }
    int32_t TimeZoneCorrection() const { return FTimeZoneCorrection; }
    void SetTimeZoneCorrection(int32_t v) { FTimeZoneCorrection = v; }
    bool EnquoteBackslash() const;
    void SetEnquoteBackslash(bool v);
    const String& HeaderRow() const { return FHeaderRow; }
    bool AlwaysEnquoteStrings() const { return FAlwaysEnquoteStrings; }
    void SetAlwaysEnquoteStrings(bool v) { FAlwaysEnquoteStrings = v; }
    bool AlwaysEnquoteFloats() const { return FAlwaysEnquoteFloats; }
    void SetAlwaysEnquoteFloats(bool v) { FAlwaysEnquoteFloats = v; }
    bool UseSystemDecimalSeparator() const { return FUseSystemDecimalSeparator; }
    void SetUseSystemDecimalSeparator(bool v) { FUseSystemDecimalSeparator = v; }
    bool AppendOnly() const { return FAppendOnly; }
    void SetAppendOnly(bool v) { FAppendOnly = v; }
    char16_t DecimalSeparator() const;
    void SetDecimalSeparator(char16_t v);
    int32_t TextBufferSize() const;
    void SetTextBufferSize(int32_t v);
    int32_t MarginSize() const;
    void SetMarginSize(int32_t v);
    void* UserData();
    void SetUserData(void* v);
    int32_t UserTag();
    void SetUserTag(int32_t v);

    // Per-row user values, by row position.
    int32_t GetUserTag(int32_t recNo) const;
    void SetUserTag(int32_t recNo, int32_t newValue);
    void* GetUserData(int32_t recNo) const;
    void SetUserData(int32_t recNo, void* newValue);
    void SetAllUserTags(int32_t tagValue);
    void SetAllUserData(void* data);
    bool IsKeyUnique() const { return false; }

    // Field text of a floating-point value with `DecimalSeparator`.
    String FloatToCsvText(double value) const;

    bool BookmarkValid(const TBookmark& bookmark) override;
    int CompareBookmarks(const TBookmark& a, const TBookmark& b) override;
    void SetActive(bool value) override;
    void SetRecNo(int value) override;
    bool GetFieldData(TField* field, void* buffer) override;
    void SetFieldData(TField* field, const void* buffer) override;
    // A new row block for a caller that fills and adds it itself.
    TCsvRowPtr _AllocateRow();

    // Core: emptying, writing back, loading and saving.
    void EmptyTable();
    // Browse state only: back to the first row and again to the current one.
    void Refresh();
    virtual void Flush();
    void LoadFromFile(const String& fileName);
    void SaveToFile(const String& fileName);
    virtual void ExportCsvFile(const String& fileName);
    void ExportRows(const String& fileName, int32_t fromRow, int32_t toRow);
    virtual void AssignToStrings(TStringList& strings);
    virtual void AssignFromStrings(const TStringList* strings);
    virtual void OpenWith(const TStringList* strings);
    virtual void AppendWith(const TStringList* strings);
    void AppendRowString(const String& rowAsString);
    virtual String GetAsString(int32_t row, int32_t column);
    virtual String GetRowAsString(int32_t index);
    virtual std::string GetRowAsAnsiString(int32_t index);
    virtual String CurrentRowAsString();
    virtual String GetColumnsAsString();
    String GetCsvHeader();
    virtual String QuoteValue(const String& value);
    virtual String UnquoteValue(const String& value);
    int32_t AppendedFieldCount() const { return FAppendedFieldCount; }

    // Filters on the rows' stored text: hidden rows stay in the list and in the file, and navigation,
    // the record count and the searches pass them over. Column filters only hide, so they combine as AND.
    void SetFilter(const String& fieldName, const String& pattern);
    void SetFilterNum(const String& fieldName, TCsvFilterNumCompare compareOperator, double numValue);
    void SetFilterOnNull(const String& fieldName, bool nullFlag);
    void CustomFilter(const TCustomCsvDataSetFilterFunction& filterCallback);
    void ClearPreviousFilter();
    void ClearFilter();
    bool IsFiltered() const { return FIsFiltered; }
    // The next free number of an integer column over the visible rows; -1 for another type, for a
    // value that is no integer, or when the largest value leaves no next one.
    int32_t GetAutoincrement(const String& fieldName);

    bool Locate(const String& keyFields, const Variant& keyValues, TLocateOptions options) override;
    Variant Lookup(const String& keyFields, const Variant& keyValues, const String& resultFields) override;

    // Keys and sorting.
    bool FindByCsvKey(const String& keyValues);
    void Sort(const String& fieldNames, bool ascending);
    int InternalCompare(const std::vector<PCsvColumn>& columns, int32_t columnCount, TCsvRow* left, TCsvRow* right,
                        const std::vector<bool>& ascending);
    // The first row from `from` on whose key columns equal the row's; -1 when none. `visibleOnly`
    // passes over hidden rows.
    int32_t FindRowByKey(TCsvRow* row, int32_t from = 0, bool visibleOnly = false);

    // Utilities.
    void DeleteRows(int32_t fromRow, int32_t toRow);
    void CloneRow(TCustomCsvDataSet* dataSet);
    int32_t CopyFromDataset(TDataSet* dataSet);
    void DeleteCsvColumn(const String& fieldName);

    // The storage, for the data set's own parts and tests.
    TCsvRows& Rows() { return *FData; }
    TCsvColumns& Columns() { return *FCsvColumns; }

protected:
    virtual TRecordBuffer GetActiveRecordBuffer();

    TRecordBuffer AllocRecordBuffer() override;
    void FreeRecordBuffer(TRecordBuffer& buffer) override;
    void InternalInitRecord(TRecordBuffer buffer) override;
    void ClearCalcFields(TRecordBuffer buffer) override;
    // Makes a row block an empty row of the defined columns (or of 10 when there are none).
    void MakeEmptyRow(TCsvRow* row);

    // Core overrides of the data-set protocol.
    void InternalOpen() override;
    void InternalClose() override;
    bool IsCursorOpen() const override { return FCursorOpen; }
    void InternalInitFieldDefs() override;
    bool GetCanModify() const override { return !FReadOnly; }
    int GetRecordCount() const override;
    int GetRecordSize() override { return FData->GetRowAllocSize(); }
    void DefChanged() override { FStoreDefs = true; }
    TGetResult GetRecord(TRecordBuffer buffer, TGetMode getMode, bool doCheck) override;
    void InternalFirst() override;
    void InternalLast() override;
    int GetRecNo() const override;
    void GetBookmarkData(TRecordBuffer buffer, TBookmark& data) override;
    void SetBookmarkData(TRecordBuffer buffer, const TBookmark& data) override;
    TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) override;
    void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag value) override;
    void InternalGotoBookmark(const TBookmark& bookmark) override;
    void InternalSetToRecord(TRecordBuffer buffer) override;
    void InternalAddRecord(TRecordBuffer buffer, bool append) override;
    void InternalPost() override;
    void InternalDelete() override;

    // One column of one row as a typed value; unassigned when the text does not convert.
    void ReadRowValue(PCsvColumn column, TField* field, Variant& value, int32_t rowIndex);
    // The record search of Locate and Lookup: moves to the first visible matching row.
    bool LocateRow(const String& keyFields, const Variant& keyValues, TLocateOptions options);
    TGetResult SkipHiddenRows(TGetResult result, bool forward);

private:
    String GetFileName() const;
    // The index of the row LocateRow moves to, or -1.
    int32_t FindLocateRow(const String& keyFields, const Variant& keyValues, TLocateOptions options);
    // The column of a column filter, or nullptr; the pass over the visible rows, hiding those for which
    // `keep` is false, then the end of every filter call.
    void FilterRows(const String& fieldName, const std::function<bool(std::string_view text)>& keep);
    void FilterApplied();
    // Reads the header and the rows of the file as opening does; the field definitions are read.
    void LoadHeaderAndRows(bool keepHeader);
    void SortRowList(const std::vector<PCsvColumn>& columns, const std::vector<bool>& ascending);
    void CheckMemoryPropertiesChangeable() const;
    bool ReadTopLine();
    void ProcessCsvHeaderRow();
    // `utf16Length` where the caller knows it, else -1.
    void ProcessCsvDataRow(std::string_view text, int32_t index, int64_t utf16Length = -1);
    void CreateFilePath(const String& fileName) const;
    [[noreturn]] void RaiseTableError(const String& message) const;
    // The field's text in a row, as field access reads it (trimmed, text unquoted, the read hook applied).
    String ReadFieldText(TCsvRow* row, PCsvColumn column, TField* field);
    PCsvColumn LocateColumn(TField* field, bool raise);
    // The date-time of a field text by the column's kind; false when the text gives none. Raises for
    // a kind that has no date-time form.
    bool DateTimeFromText(PCsvColumn column, std::string_view text, TDateTime& value) const;
    bool IsFieldDefsStored() const { return FStoreDefs && FieldDefs().Count() > 0; }
    // Writes the rows, after the header where asked, each line in the ANSI code page ended by CR LF.
    void SaveRows(const String& fileName, bool withHeader, std::string_view header, bool stripLineEnds) const;
    void WriteStrings(const String& fileName, const TStringList& lines) const;
    void ReadCsvKeyDef();
    int CompareKeyColumn(PCsvColumn column, TCsvRow* left, TCsvRow* right);
    // Refuses a row whose key columns equal those of any row but the one at `ownIndex`.
    void CheckUniqueKey(TCsvRow* row, int32_t ownIndex);

    std::unique_ptr<TCsvRows> FData;
    std::unique_ptr<TCsvColumns> FCsvColumns;
    std::unique_ptr<TCsvStream> FCsvStream;
    TFormatSettings FFormatSettings;
    bool FCreatePaths = false;
    String FInitialWorkingDirectory;

    String FTableName;
    String FOpenFileName;
    bool FReadOnly = false;
    bool FFileDirty = false;
    String FCsvFieldDef;
    String FCsvKeyDef;
    bool FCsvUniqueKeys = false;
    bool FHasHeaderRow = false;
    bool FValidateHeaderRow = false;
    bool FExtendedHeaderInfo = false;
    bool FCaseInsensitive = false;
    bool FLoadsFromFile = false;
    bool FSavesChanges = false;
    int32_t FAutoBackupCount = 0;
    bool FStoreDefs = false;
    TCsvOnSpecialData FOnSpecialData;
    std::string FSpecialDataMarker;
    TCsvOnGetFieldData FOnGetFieldData;
    TCsvOnSetFieldData FOnSetFieldData;
    int32_t FTimeZoneCorrection = 0;
    String FHeaderRow;
    bool FAlwaysEnquoteStrings = false;
    bool FAlwaysEnquoteFloats = false;
    bool FUseSystemDecimalSeparator = false;
    bool FAppendOnly = false;

    bool FCursorOpen = false;
    int32_t FRecordPos = -1;
    bool FDefaultCsvFieldDefs = false;
    String FCsvFileTopLine;
    bool FCsvFileLoaded = false;
    bool FUtf8Detected = false;
    String FEmptyRowStr;
    int32_t FAppendedFieldCount = 0;
    bool FPendingCsvHeaderParse = false;
    bool FKeepHeaderRow = false;
    std::vector<PCsvColumn> FCsvKeyFields;  // OpenWith's header line survives the next opening
    std::vector<bool> FAscending;           // one per key column, and one more
    bool FIsFiltered = false;
};

// Publishes the properties; no behaviour of its own.
class TCsvDataSet : public TCustomCsvDataSet {
public:
    using TCustomCsvDataSet::TCustomCsvDataSet;
};

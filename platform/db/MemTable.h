#pragma once
// The in-memory data set: rows held in memory, fields from FieldDefs or from field objects added before Open.
// With its default settings an empty text reads back as null (setting "" to a text field stores null).
// Close discards the rows.
// Besides the TDataSet interface it offers direct reads by record index for views that keep their own row
// order (a grid sorting or grouping by itself): GetValue, BookmarkOfRecord, RecordIndexOf, SortedOrder. No Qt.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/db/DB.h"

class TMemTable : public TDataSet {
public:
    explicit TMemTable(TComponent* owner = nullptr);
    ~TMemTable() override;

    // Deletes every row (the data set stays open; the position goes to the empty start).
    void EmptyTable();

    // Record indexes count from 0 over the rows the filter lets through, in the table's own order (all rows
    // without a filter); RecordCount is their number. RecNo counts from 1.
    // The value of a field (by index in Fields) of any row, without moving; null for no value.
    // Calculated fields are computed for that row. Raises EListError for an index outside the table.
    Variant GetValue(int recordIndex, int fieldIndex);
    // The stable identity of a row: its bookmark, valid until the row is deleted.
    TBookmark BookmarkOfRecord(int recordIndex) const;
    // The record index of a bookmark, -1 when the row no longer exists.
    int RecordIndexOf(const TBookmark& bookmark) const;
    // The record index of the current record, -1 when there is none (also while appending a new one).
    int ActiveRecordIndex() const;
    // The record indexes ordered by a field's values (nulls lowest; ties keep the table's order).
    std::vector<int> SortedOrder(int fieldIndex, bool ascending);

    bool BookmarkValid(const TBookmark& bookmark) override;
    int CompareBookmarks(const TBookmark& a, const TBookmark& b) override;
    bool Locate(const String& keyFields, const Variant& keyValues, TLocateOptions options) override;
    Variant Lookup(const String& keyFields, const Variant& keyValues, const String& resultFields) override;
    void SetRecNo(int value) override;

    // The table's defaults: an empty text set to a string field stores null.
    bool EmptyTextAsNull = true;

protected:
    TRecordBuffer AllocRecordBuffer() override;
    void FreeRecordBuffer(TRecordBuffer& buffer) override;
    void InternalInitRecord(TRecordBuffer buffer) override;
    TGetResult GetRecord(TRecordBuffer buffer, TGetMode getMode, bool doCheck) override;
    int GetRecordSize() override;
    void GetBookmarkData(TRecordBuffer buffer, TBookmark& data) override;
    void SetBookmarkData(TRecordBuffer buffer, const TBookmark& data) override;
    TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) override;
    void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag value) override;
    void InternalGotoBookmark(const TBookmark& bookmark) override;
    void InternalSetToRecord(TRecordBuffer buffer) override;
    void InternalFirst() override;
    void InternalLast() override;
    void InternalAddRecord(TRecordBuffer buffer, bool append) override;
    void InternalPost() override;
    void InternalDelete() override;
    int GetRecordCount() const override;
    int GetRecNo() const override;
    bool IsCursorOpen() const override;
    void InternalInitFieldDefs() override;
    void InternalOpen() override;
    void InternalClose() override;
    void ClearCalcFields(TRecordBuffer buffer) override;
    void InternalRefresh() override;
    void DoFilterChanged() override;

public:
    bool GetFieldData(TField* field, void* buffer) override;
    void SetFieldData(TField* field, const void* buffer) override;

private:
    struct Row {
        int64_t id;
        std::unique_ptr<std::byte[]> data;   // FDataSize bytes: the data fields' slots
    };
    TRecordBuffer BufferFor(TDataSetState state) const;
    std::byte* FieldSlot(TRecordBuffer buffer, const TField* field) const;   // nullptr when the field has none
    void LoadBuffer(TRecordBuffer buffer, int rowIndex);                     // row into buffer, calculated fields too
    bool Accepts(int rowIndex);                                              // filter test of a stored row
    int IndexOfId(int64_t id) const;                                         // -1 when absent
    void RowsChanged(bool appendedAtEnd);
    void DropRows();                                                         // every row, its index, the cursor
    const std::vector<int>& Visible();                                       // row indexes the filter lets through
    int RowOfRecord(int recordIndex);                                        // raises EListError when out of range
    Variant ReadValue(int rowIndex, TField* field);
    bool FilterActive() const;

    std::vector<Row> FRows;
    mutable std::unordered_map<int64_t, int> FIndexOfId;   // row id -> index in FRows, rebuilt lazily
    mutable bool FIndexValid = true;
    std::vector<int> FVisible;
    bool FVisibleValid = false;
    std::vector<int> FSlotOffsets;                 // by FieldNo - 1: offset of the slot in a row's data
    std::vector<int> FSlotSizes;                   // by FieldNo - 1: native size of the value
    int FDataSize = 0;                             // bytes of a row's data
    int64_t FNextId = 1;
    int FCurrent = -1;                             // cursor: row index, -1 before the first, Count after the last
    bool FCursorOpen = false;
    std::vector<std::unique_ptr<std::byte[]>> FBuffers;   // every record buffer handed out
    TRecordBuffer FScratch = nullptr;              // rows read outside the cursor (GetValue, filter, Locate)
};

#pragma once
// The data controller of a grid table view: which records the view lists and in which order, the
// values of any record by record index and column (item) index, the focused and the selected rows,
// and the data-set operations the view performs (cell writes, append, delete).
//
// Record indexes count from 0 in the data set's own order; row indexes count the rows the view
// lists, in the view's order. An in-memory table is read directly by record index; any other data
// set is read once per change into a cache by walking it.
//
// While the data set inserts a record, that record is listed as the last row with the next free
// record index (PendingRecordIndex); it is read from the fields and stays unposted until the data
// set leaves insert state (a move posts it when modified and drops it when untouched).
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/DB.h"
#include "platform/grid/cxFilter.h"
#include "platform/grid/cxGridSort.h"

class TMemTable;
class TcxGridDBTableView;

// One row the view lists: a data row (a record), a group row (the records of one value of a grouping
// column; `record` is the group's first record) or the detail of an expanded master row (`record` is the
// master's record). The model maps Qt's rows to these one to one.
// A group footer row closes an expanded group with the group's summaries.
enum TcxGridRowKind : uint8_t { rkData, rkGroup, rkDetail, rkGroupFooter };

struct TcxGridRow {
    TcxGridRowKind kind = rkData;
    int record = -1;
    int level = 0;   // the grouping depth: a group row's level; data rows of a grouped view lie one deeper
    int first = 0;   // group and group footer rows: the group's records are GroupedRecords()[first, first + count)
    int count = 0;
    bool operator==(const TcxGridRow&) const = default;
};

class TcxGridDataController {
public:
    explicit TcxGridDataController(TcxGridDBTableView* view);
    ~TcxGridDataController();
    TcxGridDataController(const TcxGridDataController&) = delete;
    TcxGridDataController& operator=(const TcxGridDataController&) = delete;

    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);
    TDataSet* DataSet() const;

    int RecordCount() const { return int(rowOfRecord_.size()); }
    // The rows the view lists.
    int RowCount() const { return int(rows_.size()); }
    // The k-th row the view lists, or null outside 0..RowCount-1.
    const TcxGridRow* Row(int rowIndex) const;
    // The record index of the k-th row the view lists when it is a data row, else -1.
    int GetRowRecordIndex(int rowIndex) const;
    // The row that lists the record, -1 when none does.
    int GetRecordRowIndex(int recordIndex) const;
    // The value of the record in the column's field; null outside the records or for a column without a field.
    Variant GetValue(int recordIndex, int itemIndex) const;
    // The text the cell shows, and the text its editor starts with.
    String GetDisplayText(int recordIndex, int itemIndex) const;
    String GetEditText(int recordIndex, int itemIndex) const;

    int FocusedRowIndex() const;
    void SetFocusedRowIndex(int rowIndex);
    int FocusedRecordIndex() const { return GetRowRecordIndex(FocusedRowIndex()); }
    // The selected rows in the view's order.
    int GetSelectedCount() const;
    int GetSelectedRowIndex(int index) const;
    std::vector<int> SelectedRowIndexes() const;

    // The record the data set is inserting, -1 when it inserts none.
    int PendingRecordIndex() const { return pendingRecord_; }

    // Visits the data rows the view lists (or only the selected ones) in the view's order, after the data
    // set has ended an insert or edit in progress, so readers see the table as it stands.
    void ForEachRow(bool selectedOnly, const std::function<void(int rowIndex)>& visit) const;

    // Writes the text through the field's text setting (its OnSetText handler decides) and posts the
    // record. A refusal cancels the record's edit, so the cell keeps its old value, and is re-raised.
    // The record being inserted takes the text and stays unposted; a refusal leaves it as it was.
    void SetEditText(int recordIndex, int itemIndex, const String& text);
    // Puts the record into edit state (its cell editor's text is pending); the record being inserted is left so.
    void EditRecord(int recordIndex);
    // Ends an edit state that holds no written value, so the record stays as it was.
    void CancelEdit();
    // Starts appending a record at the end of the data set (left unposted); returns its record index.
    int AppendRecord();
    // Drops the record being inserted, if any; returns whether there was one.
    bool CancelInsert();
    // Deletes the records of the selected rows (the one being inserted is dropped).
    void DeleteSelection();
    void DeleteFocused();
    // Moves the data set's cursor onto the record.
    void GoToRecord(int recordIndex);

    // Sorting by one column at a time: soNone lists the records in the data set's order.
    int SortItemIndex() const { return sortItem_; }
    TcxDataSortOrder SortOrder() const { return sortOrder_; }
    void SetSort(int itemIndex, TcxDataSortOrder order);
    void ClearSorting() { SetSort(-1, soNone); }

    // The filter: only the records it passes are listed (the record being inserted always is, until it
    // is posted). A change of the tree re-lists the rows; so does every change of the data.
    TcxDataFilterCriteria& Filter() { return filter_; }
    const TcxDataFilterCriteria& Filter() const { return filter_; }

    // Grouping: the items (column indexes) the rows are grouped by, outermost first. A group row heads the
    // records of one value (nulls make a group too) and counts them; a collapsed group lists its group
    // row only. Groups start expanded.
    const std::vector<int>& GroupItems() const { return groupItems_; }
    int GroupIndexOf(int itemIndex) const;
    // Puts the item at that place among the grouping items (clamped), or ungroups it with -1.
    void SetGroupIndex(int itemIndex, int groupIndex);
    bool GroupExpanded(int rowIndex) const;
    void SetGroupExpanded(int rowIndex, bool expanded);
    void FullExpand();
    bool ShowGroupFooters() const { return groupFooters_; }
    void SetShowGroupFooters(bool value);
    // Every listed record in the view's order, those of collapsed groups included.
    const std::vector<int>& GroupedRecords() const { return grouped_; }

    // A detail view's link to its master: its records are the ones whose detail key field holds the value
    // of the master record's master key field (one field each, by name).
    const String& MasterKeyFieldNames() const { return masterKey_; }
    void SetMasterKeyFieldNames(const String& names) { masterKey_ = names; }
    const String& DetailKeyFieldNames() const { return detailKey_; }
    void SetDetailKeyFieldNames(const String& names) { detailKey_ = names; }
    // In a detail view that shows the details of one master row: that row's master key value; the view
    // lists only the records whose detail key equals it (a null key: none).
    void SetDetailKeyValue(const Variant& value);
    // The value of the record in the field of that name (no column needed), null when there is none.
    Variant GetFieldValue(int recordIndex, const String& fieldName) const;

    // Master rows whose detail rows are shown (by the view's master-detail unit).
    bool Expanded(int recordIndex) const;
    void SetExpanded(int recordIndex, bool expanded);
    void SetHasDetails(bool value);
    bool HasDetails() const { return hasDetails_; }

    // While updating, the view does not follow the data set; EndUpdate reloads everything.
    void BeginUpdate();
    void EndUpdate();
    bool Updating() const { return updateCount_ > 0; }
    // Re-reads the data set and re-applies the sort, keeping the focus on the same record.
    void Refresh();

private:
    class Link;
    friend class Link;
    void DataSetChanged();
    void RecordPosted(int recordIndex);
    void DataSetScrolled();
    void FieldChanged();
    void InsertEnded();
    void FilterChanged();
    void Reload();
    void RebuildOrder();
    // Tells the model how the rows changed since `before` (with `recordsBefore` records): rows inserted or
    // removed where the other rows kept their order, else moved, else all new. `removed`: the records
    // that may have gone, by their index before the change.
    void AnnounceRows(const std::vector<TcxGridRow>& before, int recordsBefore, std::vector<int> removed, bool refold = false);
    void Rebuild(std::vector<int> removed);
    void GroupRows(std::vector<int>& order);
    void AddGroupedRows(const std::vector<int>& order);
    void AddDataRow(int record, int level);
    std::string GroupPath(int record, int level) const;
    // Lists the rows again after groups or details were shown or hidden: rows come and go, records stay.
    void Refold();
    // The records of leaving_ that the data set no longer holds.
    std::vector<int> RecordsGone();
    // The bookmark of a record, empty for the one being inserted.
    TBookmark BookmarkOf(int recordIndex) const;
    int CurrentRecordIndex() const;
    TField* ItemField(int itemIndex) const;
    Variant ReadValue(int recordIndex, int itemIndex) const;

    TcxGridDBTableView* view_;
    std::unique_ptr<Link> link_;
    TMemTable* memTable_ = nullptr;                 // direct reads when the data set is one
    // Other data sets: the values [item][record] and each record's bookmark (their RecNo may count
    // from 0 or from 1, so positions go by bookmark).
    std::vector<std::vector<Variant>> cache_;
    std::vector<TBookmark> bookmarks_;
    // Bookmarks ordered by length, then bytes.
    struct BookmarkLess {
        bool operator()(const TBookmark& a, const TBookmark& b) const
        {
            if (a.size() != b.size()) return a.size() < b.size();
            return !a.empty() && std::memcmp(a.data(), b.data(), a.size()) < 0;
        }
    };
    std::map<TBookmark, int, BookmarkLess> recordOfBookmark_;
    std::vector<TcxGridRow> rows_;                  // the rows the view lists
    std::vector<int> rowOfRecord_;                  // record -> its data row
    TcxDataFilterCriteria filter_;
    int sortItem_ = -1;
    TcxDataSortOrder sortOrder_ = soNone;
    int updateCount_ = 0;
    bool busy_ = false;                             // our own cursor moves and reloads are not news
    int editedRecord_ = -1;                         // the record in edit state, so its post reloads only it
    int pendingRecord_ = -1;                        // the record in insert state, listed last
    std::vector<std::pair<int, TBookmark>> leaving_;   // records (and bookmarks) the data set may be deleting
    String masterKey_, detailKey_;
    bool keyed_ = false;                            // a detail key value is set
    Variant detailKeyValue_;
    bool hasDetails_ = false;                       // the rows are master rows that can expand
    std::vector<TBookmark> expanded_;               // the expanded master records, by bookmark (few)
    std::vector<int> groupItems_;
    std::vector<std::string> collapsed_;            // collapsed groups by their values' path (few)
    bool groupFooters_ = false;
    std::vector<int> grouped_;                      // the listed records in the view's order
};

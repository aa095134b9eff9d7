#include "platform/grid/cxGridDataController.h"

#include <QItemSelectionModel>
#include <algorithm>
#include <numeric>
#include <utility>

#include "platform/db/MemTable.h"
#include "platform/grid/cxGridDBTableView.h"
#include "platform/grid/cxGridDataModel.h"
#include "platform/rtl/Format.h"

namespace {

// Sets a flag for a scope, so the data set's news caused by our own moves are not taken for the user's.
class Busy {
public:
    explicit Busy(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
    ~Busy() { flag_ = old_; }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

private:
    bool& flag_;
    bool old_;
};

}

class TcxGridDataController::Link : public TDataLink {
public:
    explicit Link(TcxGridDataController* owner) : owner_(owner) {}

protected:
    void ActiveChanged() override { owner_->DataSetChanged(); }
    void LayoutChanged() override { owner_->DataSetChanged(); }
    void DataSetChanged() override
    {
        TDataSet* ds = DataSet();
        const int edited = owner_->editedRecord_;
        owner_->editedRecord_ = -1;
        // A post or cancel of an edited record changes that record only.
        if (edited >= 0 && ds && ds->Active() && ds->RecordCount() == owner_->RecordCount())
            owner_->RecordPosted(edited);
        else
            owner_->DataSetChanged();
    }
    void DataSetScrolled(int) override { owner_->DataSetScrolled(); }
    void EditingChanged() override
    {
        TDataSet* ds = DataSet();
        if (ds && ds->State() == dsEdit) owner_->editedRecord_ = owner_->CurrentRecordIndex();
    }
    void RecordChanged(TField*) override { owner_->FieldChanged(); }
    // Sent before the data set posts, cancels or deletes its current record: the one that may leave.
    void CheckBrowseMode() override
    {
        if (owner_->busy_) return;
        const int record = owner_->CurrentRecordIndex();
        owner_->leaving_ = {{record, owner_->BookmarkOf(record)}};
    }
    // The data set is about to post or read its record: an open cell editor's text goes into the field first.
    void UpdateData() override { owner_->view_->PostEditorText(); }

private:
    TcxGridDataController* owner_;
};

TcxGridDataController::TcxGridDataController(TcxGridDBTableView* view) : view_(view), link_(std::make_unique<Link>(this))
{
    filter_.OnChanged = [this] { FilterChanged(); };
}

TcxGridDataController::~TcxGridDataController()
{
    busy_ = true;   // the view is going away: the news of the detach concern no one
    link_->SetDataSource(nullptr);
}

TDataSource* TcxGridDataController::DataSource() const
{
    return link_->DataSource();
}

void TcxGridDataController::SetDataSource(TDataSource* source)
{
    link_->SetDataSource(source);
    DataSetChanged();
}

TDataSet* TcxGridDataController::DataSet() const
{
    return link_->DataSource() ? link_->DataSource()->DataSet() : nullptr;
}

const TcxGridRow* TcxGridDataController::Row(int rowIndex) const
{
    return rowIndex >= 0 && rowIndex < RowCount() ? &rows_[size_t(rowIndex)] : nullptr;
}

int TcxGridDataController::GetRowRecordIndex(int rowIndex) const
{
    const TcxGridRow* row = Row(rowIndex);
    return row && row->kind == rkData ? row->record : -1;
}

int TcxGridDataController::GetRecordRowIndex(int recordIndex) const
{
    return recordIndex >= 0 && recordIndex < RecordCount() ? rowOfRecord_[size_t(recordIndex)] : -1;
}

TField* TcxGridDataController::ItemField(int itemIndex) const
{
    TcxGridDBColumn* column = view_->Column(itemIndex);
    return column ? column->Field() : nullptr;
}

Variant TcxGridDataController::ReadValue(int recordIndex, int itemIndex) const
{
    TField* field = ItemField(itemIndex);
    if (!field) return Null;
    if (recordIndex == pendingRecord_) return field->Value();
    if (memTable_) return memTable_->GetValue(recordIndex, field->Index());
    if (size_t(itemIndex) < cache_.size() && size_t(recordIndex) < cache_[size_t(itemIndex)].size())
        return cache_[size_t(itemIndex)][size_t(recordIndex)];
    return Null;
}

Variant TcxGridDataController::GetValue(int recordIndex, int itemIndex) const
{
    if (recordIndex < 0 || recordIndex >= RecordCount()) return Null;
    return ReadValue(recordIndex, itemIndex);
}

String TcxGridDataController::GetDisplayText(int recordIndex, int itemIndex) const
{
    TcxGridDBColumn* column = view_->Column(itemIndex);
    TField* field = ItemField(itemIndex);
    if (!column || !field) return String();
    Variant v = GetValue(recordIndex, itemIndex);
    if (v.IsClear()) return String();
    if (column->EditKind() == ekCurrency && !column->DisplayFormat().empty())
        return FormatCurr(column->DisplayFormat(), v.AsCurrency());
    return field->FormatValue(v, true);
}

String TcxGridDataController::GetEditText(int recordIndex, int itemIndex) const
{
    TcxGridDBColumn* column = view_->Column(itemIndex);
    TField* field = ItemField(itemIndex);
    if (!column || !field) return String();
    Variant v = GetValue(recordIndex, itemIndex);
    if (v.IsClear()) return String();
    // The currency editor edits the exact amount, all four decimals, with the locale's separator.
    if (column->EditKind() == ekCurrency) return CurrToStr(v.AsCurrency());
    return field->FormatValue(v, false);
}

int TcxGridDataController::FocusedRowIndex() const
{
    QModelIndex current = view_->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void TcxGridDataController::SetFocusedRowIndex(int rowIndex)
{
    view_->FocusCell(rowIndex, -1);
}

std::vector<int> TcxGridDataController::SelectedRowIndexes() const
{
    std::vector<int> rows;
    if (QItemSelectionModel* sm = view_->selectionModel())
        for (const QModelIndex& index : sm->selectedRows()) rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

int TcxGridDataController::GetSelectedCount() const
{
    return int(SelectedRowIndexes().size());
}

int TcxGridDataController::GetSelectedRowIndex(int index) const
{
    std::vector<int> rows = SelectedRowIndexes();
    return index >= 0 && size_t(index) < rows.size() ? rows[size_t(index)] : -1;
}

void TcxGridDataController::ForEachRow(bool selectedOnly, const std::function<void(int rowIndex)>& visit) const
{
    if (TDataSet* ds = DataSet(); ds && ds->Active() && IsEditState(ds->State())) ds->CheckBrowseMode();
    if (selectedOnly) {
        for (int row : SelectedRowIndexes())
            if (GetRowRecordIndex(row) >= 0) visit(row);
        return;
    }
    // The rows of collapsed groups are listed too: they are shown again first, so every listed record has a row.
    const_cast<TcxGridDataController*>(this)->FullExpand();
    // A visit that removes rows ends the walk early instead of reading past the end.
    for (int row = 0; row < RowCount(); ++row)
        if (rows_[size_t(row)].kind == rkData) visit(row);
}

int TcxGridDataController::CurrentRecordIndex() const
{
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active() || ds->IsEmpty()) return -1;
    if (ds->State() == dsInsert) return pendingRecord_;
    if (memTable_) return memTable_->ActiveRecordIndex();
    auto found = recordOfBookmark_.find(ds->GetBookmark());
    return found != recordOfBookmark_.end() ? found->second : -1;
}

void TcxGridDataController::GoToRecord(int recordIndex)
{
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active() || recordIndex < 0 || recordIndex >= RecordCount()) return;
    if (CurrentRecordIndex() == recordIndex || recordIndex == pendingRecord_) return;
    const bool inserting = pendingRecord_ >= 0;
    {
        Busy busy(busy_);
        // The bookmark is taken first: leaving the inserted record may post it.
        ds->GotoBookmark(BookmarkOf(recordIndex));
    }
    if (inserting && ds->State() != dsInsert) InsertEnded();
}

void TcxGridDataController::SetEditText(int recordIndex, int itemIndex, const String& text)
{
    TDataSet* ds = DataSet();
    TField* field = ItemField(itemIndex);
    if (!ds || !field || !ds->Active() || recordIndex < 0 || recordIndex >= RecordCount()) return;
    GoToRecord(recordIndex);
    if (recordIndex == pendingRecord_ && ds->State() == dsInsert) {
        field->SetText(text);   // FieldChanged shows it; leaving the row posts it
        return;
    }
    ds->Edit();
    try {
        field->SetText(text);
        ds->Post();
    } catch (...) {
        if (IsEditState(ds->State())) ds->Cancel();
        throw;
    }
}

void TcxGridDataController::EditRecord(int recordIndex)
{
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active() || recordIndex < 0 || recordIndex >= RecordCount() || recordIndex == pendingRecord_) return;
    GoToRecord(recordIndex);
    if (ds->State() == dsBrowse) ds->Edit();
}

void TcxGridDataController::CancelEdit()
{
    TDataSet* ds = DataSet();
    if (ds && ds->Active() && ds->State() == dsEdit && !ds->Modified()) ds->Cancel();
}

int TcxGridDataController::AppendRecord()
{
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active()) return -1;
    ds->Append();
    return CurrentRecordIndex();
}

bool TcxGridDataController::CancelInsert()
{
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active() || ds->State() != dsInsert) return false;
    ds->Cancel();
    return true;
}

void TcxGridDataController::DeleteSelection()
{
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active()) return;
    // By bookmark: ending an insert first may post a record and re-read the rows.
    std::vector<TBookmark> targets;
    std::vector<std::pair<int, TBookmark>> records;   // the same with their record indexes, for the view
    bool pendingSelected = false;
    int firstRow = -1;   // the first deleted row in the view's order: the focus takes its place
    for (int row : SelectedRowIndexes()) {
        const int record = GetRowRecordIndex(row);
        if (record < 0) continue;
        if (record == pendingRecord_) {
            pendingSelected = true;
            continue;
        }
        TBookmark target = BookmarkOf(record);
        if (target.empty()) continue;
        if (firstRow < 0) firstRow = row;
        records.push_back({record, target});
        targets.push_back(std::move(target));
    }
    if (targets.empty() && !pendingSelected) return;
    if (pendingSelected) ds->Cancel();
    else ds->CheckBrowseMode();
    if (targets.empty()) return;
    ds->DisableControls();
    try {
        for (const TBookmark& target : targets) {
            if (!ds->BookmarkValid(target)) continue;
            ds->GotoBookmark(target);
            ds->Delete();
        }
    } catch (...) {
        leaving_.clear();
        ds->EnableControls();
        throw;
    }
    leaving_ = std::move(records);
    ds->EnableControls();
    // The data set's cursor stands after the last deleted record in the table's own order, which in a sorted
    // or grouped view may be anywhere: the focus goes to the row that now stands where the first one was.
    if (RowCount() > 0) {
        const int row = std::min(firstRow, RowCount() - 1);
        GoToRecord(GetRowRecordIndex(row));
        view_->FocusCell(row, -1);
        if (QItemSelectionModel* sm = view_->selectionModel())
            sm->select(view_->model()->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

void TcxGridDataController::DeleteFocused()
{
    TDataSet* ds = DataSet();
    const int record = FocusedRecordIndex();
    if (!ds || !ds->Active() || record < 0) return;
    if (record == pendingRecord_) {
        ds->Cancel();
        return;
    }
    const TBookmark target = BookmarkOf(record);
    ds->CheckBrowseMode();
    if (target.empty() || !ds->BookmarkValid(target)) return;
    ds->GotoBookmark(target);
    ds->Delete();
}

void TcxGridDataController::SetSort(int itemIndex, TcxDataSortOrder order)
{
    if (itemIndex < 0 || itemIndex >= view_->ColumnCount()) order = soNone;
    if (order == soNone) itemIndex = -1;
    sortItem_ = itemIndex;
    sortOrder_ = order;
    std::vector<TcxGridRow> oldRows = rows_;
    RebuildOrder();
    if (TcxGridDataModel* model = view_->GridModel()) model->RowsReordered(oldRows);
}

void TcxGridDataController::SetDetailKeyValue(const Variant& value)
{
    keyed_ = true;
    detailKeyValue_ = value;
    Refresh();
}

Variant TcxGridDataController::GetFieldValue(int recordIndex, const String& fieldName) const
{
    TDataSet* ds = DataSet();
    TField* field = ds && !fieldName.empty() ? ds->FindField(fieldName) : nullptr;
    if (!field || recordIndex < 0 || recordIndex >= RecordCount()) return Null;
    if (recordIndex == pendingRecord_) return field->Value();
    if (memTable_) return memTable_->GetValue(recordIndex, field->Index());
    // Other data sets: from the cache, through a column bound to the field.
    for (int i = 0; i < view_->ColumnCount(); ++i)
        if (ItemField(i) == field) return ReadValue(recordIndex, i);
    return Null;
}

bool TcxGridDataController::Expanded(int recordIndex) const
{
    const TBookmark bookmark = BookmarkOf(recordIndex);
    return !bookmark.empty() && std::find(expanded_.begin(), expanded_.end(), bookmark) != expanded_.end();
}

void TcxGridDataController::SetExpanded(int recordIndex, bool expanded)
{
    const TBookmark bookmark = BookmarkOf(recordIndex);
    if (!hasDetails_ || bookmark.empty() || Expanded(recordIndex) == expanded) return;
    if (expanded) expanded_.push_back(bookmark);
    else std::erase(expanded_, bookmark);
    Refold();
}

void TcxGridDataController::SetHasDetails(bool value)
{
    hasDetails_ = value;
    if (!value) expanded_.clear();
    Refresh();
}

void TcxGridDataController::BeginUpdate()
{
    ++updateCount_;
}

void TcxGridDataController::EndUpdate()
{
    if (updateCount_ > 0 && --updateCount_ == 0) DataSetChanged();
}

void TcxGridDataController::Refresh()
{
    DataSetChanged();
}

void TcxGridDataController::Reload()
{
    TDataSet* ds = DataSet();
    memTable_ = dynamic_cast<TMemTable*>(ds);
    const bool inserting = ds && ds->Active() && ds->State() == dsInsert;
    pendingRecord_ = -1;
    int count = 0;
    if (inserting && !memTable_) {
        // Walking the records would end the insert: the other records are as last read.
        count = int(bookmarks_.size());
        for (auto& column : cache_)
            if (column.size() > size_t(count)) column.resize(size_t(count));
    } else {
        cache_.clear();
        bookmarks_.clear();
        recordOfBookmark_.clear();
    }
    if (ds && ds->Active() && !inserting) {
        if (memTable_) {
            count = ds->RecordCount();
        } else {
            // Walk the records once and keep what every column shows.
            Busy busy(busy_);
            const int items = view_->ColumnCount();
            cache_.assign(size_t(items), {});
            std::vector<TField*> fields(static_cast<size_t>(items));
            for (int i = 0; i < items; ++i) fields[size_t(i)] = ItemField(i);
            TBookmark position = ds->GetBookmark();
            ds->DisableControls();
            try {
                for (ds->First(); !ds->Eof(); ds->Next()) {
                    for (int i = 0; i < items; ++i)
                        cache_[size_t(i)].push_back(fields[size_t(i)] ? fields[size_t(i)]->Value() : Null);
                    bookmarks_.push_back(ds->GetBookmark());
                    recordOfBookmark_.emplace(bookmarks_.back(), count);
                    ++count;
                }
                if (!position.empty() && ds->BookmarkValid(position)) ds->GotoBookmark(position);
            } catch (...) {
                ds->EnableControls();
                throw;
            }
            ds->EnableControls();
        }
    } else if (inserting && memTable_) {
        count = ds->RecordCount();
    }
    if (inserting) pendingRecord_ = count++;
    rowOfRecord_.assign(size_t(count), -1);
}

void TcxGridDataController::RebuildOrder()
{
    const int count = RecordCount();
    // The record being inserted stays the last row whatever the order and the filter.
    const int settled = pendingRecord_ >= 0 ? count - 1 : count;
    std::vector<int> listed;
    listed.reserve(size_t(settled));
    const TcxFilterEvaluator filter(filter_);
    if (filter.PassesAll()) {
        listed.resize(size_t(settled));
        std::iota(listed.begin(), listed.end(), 0);
    } else {
        int record = 0;
        const TcxFilterValueReader read = [&](int item) { return ReadValue(record, item); };
        for (; record < settled; ++record)
            if (filter.Passes(read)) listed.push_back(record);
    }
    std::vector<int> order;
    if (sortOrder_ != soNone && sortItem_ >= 0) {
        order.reserve(listed.size() + 1);
        const auto valueOf = [&](size_t i) { return ReadValue(listed[i], sortItem_); };
        for (int k : SortedRecordIndexes(listed.size(), valueOf, sortOrder_)) order.push_back(listed[size_t(k)]);
    } else {
        order = std::move(listed);
    }
    if (keyed_) {
        // A detail view lists its master's records only.
        TDataSet* ds = DataSet();
        TField* key = ds && !detailKey_.empty() ? ds->FindField(detailKey_) : nullptr;
        std::erase_if(order, [&](int record) {
            if (!key || detailKeyValue_.IsClear()) return true;
            const Variant v = memTable_ && record != pendingRecord_ ? memTable_->GetValue(record, key->Index())
                                                                   : GetFieldValue(record, detailKey_);
            return v.IsClear() || !(v == detailKeyValue_);
        });
    }
    if (!groupItems_.empty()) GroupRows(order);
    if (pendingRecord_ >= 0 && !keyed_) order.push_back(pendingRecord_);
    rows_.clear();
    rows_.reserve(order.size());
    grouped_ = order;
    if (groupItems_.empty()) {
        for (int record : order) AddDataRow(record, 0);
    } else {
        AddGroupedRows(order);
    }
    rowOfRecord_.assign(size_t(count), -1);
    for (size_t row = 0; row < rows_.size(); ++row)
        if (rows_[row].kind == rkData) rowOfRecord_[size_t(rows_[row].record)] = int(row);
}

void TcxGridDataController::AddDataRow(int record, int level)
{
    rows_.push_back({rkData, record, level});
    if (hasDetails_ && !expanded_.empty() && Expanded(record)) rows_.push_back({rkDetail, record, level});
}

void TcxGridDataController::GroupRows(std::vector<int>& order)
{
    // Stable sorts from the innermost grouping item out: the groups in value order (descending while their
    // column is the one sorted so), and inside a group the order the rows had (the sort column's).
    for (auto item = groupItems_.rbegin(); item != groupItems_.rend(); ++item) {
        const TcxDataSortOrder direction = *item == sortItem_ && sortOrder_ == soDescending ? soDescending : soAscending;
        std::vector<int> sorted;
        sorted.reserve(order.size());
        const auto valueOf = [&](size_t i) { return ReadValue(order[i], *item); };
        for (int k : SortedRecordIndexes(order.size(), valueOf, direction)) sorted.push_back(order[size_t(k)]);
        order = std::move(sorted);
    }
}

std::string TcxGridDataController::GroupPath(int record, int level) const
{
    std::string path;
    for (int l = 0; l <= level && size_t(l) < groupItems_.size(); ++l) {
        const Variant v = ReadValue(record, groupItems_[size_t(l)]);
        path += v.IsClear() ? std::string("\x1e") : VarToStr(v);
        path += '\x1f';
    }
    return path;
}

void TcxGridDataController::AddGroupedRows(const std::vector<int>& order)
{
    const size_t levels = groupItems_.size();
    const size_t npos = size_t(-1);
    std::vector<Variant> current(levels);
    std::vector<size_t> head(levels, npos);     // the open group row of each level, npos when hidden
    size_t hiddenFrom = levels;                 // the outermost collapsed open group: deeper rows hidden
    auto closeGroups = [&](size_t from) {
        // Footers close the groups from the innermost out, each under its group's rows, with its final count.
        for (size_t l = levels; l-- > from;) {
            if (head[l] == npos || !groupFooters_ || hiddenFrom <= l) continue;
            TcxGridRow footer = rows_[head[l]];
            footer.kind = rkGroupFooter;
            rows_.push_back(footer);
        }
    };
    bool started = false;
    for (size_t k = 0; k < order.size(); ++k) {
        const int record = order[k];
        if (record == pendingRecord_) {
            if (started) closeGroups(0);
            started = false;
            rows_.push_back({rkData, record, 0});
            continue;
        }
        std::vector<Variant> values(levels);
        for (size_t l = 0; l < levels; ++l) values[l] = ReadValue(record, groupItems_[l]);
        size_t differs = 0;
        if (started)
            while (differs < levels && values[differs] == current[differs]) ++differs;
        if (started && differs < levels) closeGroups(differs);
        if (hiddenFrom >= differs) hiddenFrom = levels;
        for (size_t l = differs; l < levels; ++l) {
            current[l] = values[l];
            head[l] = npos;
            if (hiddenFrom < l) continue;
            rows_.push_back({rkGroup, record, int(l), int(k), 0});
            head[l] = rows_.size() - 1;
            if (!collapsed_.empty() && std::find(collapsed_.begin(), collapsed_.end(), GroupPath(record, int(l))) != collapsed_.end())
                hiddenFrom = l;
        }
        started = true;
        for (size_t l = 0; l < levels; ++l)
            if (head[l] != npos) ++rows_[head[l]].count;
        if (hiddenFrom == levels) AddDataRow(record, int(levels));
    }
    if (started) closeGroups(0);
}

int TcxGridDataController::GroupIndexOf(int itemIndex) const
{
    const auto found = std::find(groupItems_.begin(), groupItems_.end(), itemIndex);
    return found == groupItems_.end() ? -1 : int(found - groupItems_.begin());
}

void TcxGridDataController::SetGroupIndex(int itemIndex, int groupIndex)
{
    if (itemIndex < 0 || itemIndex >= view_->ColumnCount()) return;
    std::erase(groupItems_, itemIndex);
    if (groupIndex >= 0) {
        groupIndex = std::min(groupIndex, int(groupItems_.size()));
        groupItems_.insert(groupItems_.begin() + groupIndex, itemIndex);
    }
    collapsed_.clear();
    {
        Busy busy(busy_);
        RebuildOrder();
    }
    const int focusedItem = view_->FocusedItemIndex();
    if (TcxGridDataModel* model = view_->GridModel()) model->ResetRows();
    view_->FocusCell(GetRecordRowIndex(CurrentRecordIndex()), focusedItem);
}

bool TcxGridDataController::GroupExpanded(int rowIndex) const
{
    const TcxGridRow* row = Row(rowIndex);
    if (!row || row->kind != rkGroup) return false;
    return std::find(collapsed_.begin(), collapsed_.end(), GroupPath(row->record, row->level)) == collapsed_.end();
}

void TcxGridDataController::SetGroupExpanded(int rowIndex, bool expanded)
{
    const TcxGridRow* row = Row(rowIndex);
    if (!row || row->kind != rkGroup || GroupExpanded(rowIndex) == expanded) return;
    const std::string path = GroupPath(row->record, row->level);
    if (expanded) std::erase(collapsed_, path);
    else collapsed_.push_back(path);
    Refold();
}

void TcxGridDataController::FullExpand()
{
    if (collapsed_.empty()) return;
    collapsed_.clear();
    Refold();
}

void TcxGridDataController::SetShowGroupFooters(bool value)
{
    if (groupFooters_ == value) return;
    groupFooters_ = value;
    Refold();
}

void TcxGridDataController::Refold()
{
    const std::vector<TcxGridRow> before = rows_;
    {
        Busy busy(busy_);
        RebuildOrder();
    }
    AnnounceRows(before, RecordCount(), {}, true);
}

void TcxGridDataController::FilterChanged()
{
    view_->FilterChanged();
    if (updateCount_ > 0) return;   // EndUpdate lists the rows anew
    {
        Busy busy(busy_);
        RebuildOrder();
    }
    const int focusedItem = view_->FocusedItemIndex();
    if (TcxGridDataModel* model = view_->GridModel()) model->ResetRows();
    // The focus stays on its record while it is listed, else it goes to the first row.
    const int row = GetRecordRowIndex(CurrentRecordIndex());
    view_->FocusCell(row >= 0 ? row : 0, focusedItem);
}

void TcxGridDataController::AnnounceRows(const std::vector<TcxGridRow>& before, int recordsBefore, std::vector<int> removed, bool refold)
{
    TcxGridDataModel* model = view_->GridModel();
    if (!model) return;
    const int records = RecordCount();
    std::sort(removed.begin(), removed.end());
    removed.erase(std::remove(removed.begin(), removed.end(), -1), removed.end());
    removed.erase(std::unique(removed.begin(), removed.end()), removed.end());
    // Deleted records (and collapsed details): the rows of the other records, renumbered as the data set
    // renumbers them, stand as before, less some group or detail rows.
    if (records + int(removed.size()) == recordsBefore && rows_.size() < before.size() &&
        (removed.empty() || removed.back() < recordsBefore)) {
        std::vector<int> gone;
        size_t k = 0;
        bool fits = true;
        for (size_t i = 0; i < before.size() && fits; ++i) {
            TcxGridRow row = before[i];
            const auto below = std::lower_bound(removed.begin(), removed.end(), row.record);
            if (below != removed.end() && *below == row.record) {
                gone.push_back(int(i));
                continue;
            }
            row.record -= int(below - removed.begin());
            if (k < rows_.size() && rows_[k] == row) ++k;
            else if (row.kind != rkData || refold) gone.push_back(int(i));
            else fits = false;
        }
        if (fits && k == rows_.size()) {
            model->RowsRemoved(gone);
            return;
        }
    }
    // New records: every row listed before is still there in the same order; the others are new.
    if (records >= recordsBefore) {
        std::vector<int> added;
        size_t k = 0;
        bool fits = true;
        for (size_t i = 0; i < rows_.size() && fits; ++i) {
            if (k < before.size() && rows_[i] == before[k]) ++k;
            else if (refold || rows_[i].kind != rkData || rows_[i].record >= recordsBefore) added.push_back(int(i));
            else fits = false;
        }
        if (fits && k == before.size()) {
            if (added.empty()) model->RowsChanged();
            else model->RowsInserted(added);
            return;
        }
    }
    // The same records, listed in another order.
    if (records == recordsBefore && rows_.size() == before.size()) {
        model->RowsReordered(before);
        return;
    }
    model->ResetRows();
}

void TcxGridDataController::Rebuild(std::vector<int> removed)
{
    const std::vector<TcxGridRow> before = rows_;
    const int recordsBefore = RecordCount();
    {
        Busy busy(busy_);
        Reload();
        RebuildOrder();
    }
    AnnounceRows(before, recordsBefore, std::move(removed));
}

std::vector<int> TcxGridDataController::RecordsGone()
{
    // Only records whose bookmarks no longer lead anywhere have left; the one being inserted has no bookmark.
    std::vector<int> gone;
    TDataSet* ds = DataSet();
    const bool inserting = ds && ds->Active() && ds->State() == dsInsert;
    for (const auto& [record, bookmark] : std::exchange(leaving_, {})) {
        if (record < 0) continue;
        if (bookmark.empty() ? record == pendingRecord_ && !inserting : !(ds && ds->Active() && ds->BookmarkValid(bookmark)))
            gone.push_back(record);
    }
    return gone;
}

TBookmark TcxGridDataController::BookmarkOf(int recordIndex) const
{
    if (recordIndex < 0 || recordIndex == pendingRecord_) return {};
    if (memTable_) return recordIndex < memTable_->RecordCount() ? memTable_->BookmarkOfRecord(recordIndex) : TBookmark();
    return size_t(recordIndex) < bookmarks_.size() ? bookmarks_[size_t(recordIndex)] : TBookmark();
}

void TcxGridDataController::DataSetChanged()
{
    if (busy_ || updateCount_ > 0) return;
    const int focusedItem = view_->FocusedItemIndex();
    Rebuild(RecordsGone());
    view_->FocusCell(GetRecordRowIndex(CurrentRecordIndex()), focusedItem);
}

void TcxGridDataController::RecordPosted(int recordIndex)
{
    if (busy_ || updateCount_ > 0) return;
    leaving_.clear();
    std::vector<TcxGridRow> oldRows = rows_;
    if (!memTable_) {
        // Re-read the one record into the cache.
        TDataSet* ds = DataSet();
        for (int i = 0; i < view_->ColumnCount() && size_t(i) < cache_.size(); ++i) {
            TField* field = ItemField(i);
            if (size_t(recordIndex) < cache_[size_t(i)].size()) cache_[size_t(i)][size_t(recordIndex)] = field && ds ? field->Value() : Null;
        }
    }
    std::vector<int> oldRowOfRecord = rowOfRecord_;
    // A written value may move the record to another group (or make and empty groups), so grouped rows
    // are listed anew like sorted and filtered ones.
    if (!groupItems_.empty()) {
        RebuildOrder();
        AnnounceRows(oldRows, RecordCount(), {});
        return;
    }
    if (sortOrder_ != soNone || !filter_.IsEmpty()) RebuildOrder();
    if (TcxGridDataModel* model = view_->GridModel()) {
        // A record the filter no longer passes leaves its row; the others keep theirs.
        const int oldRow = recordIndex >= 0 && size_t(recordIndex) < oldRowOfRecord.size() ? oldRowOfRecord[size_t(recordIndex)] : -1;
        std::vector<TcxGridRow> withoutIt = oldRows;
        if (oldRow >= 0) withoutIt.erase(withoutIt.begin() + oldRow);
        if (oldRow >= 0 && GetRecordRowIndex(recordIndex) < 0 && withoutIt == rows_) model->RowsRemoved({oldRow});
        else if (oldRows != rows_) model->RowsReordered(oldRows);
        else model->RowChanged(GetRecordRowIndex(recordIndex));
    }
}

void TcxGridDataController::DataSetScrolled()
{
    if (busy_ || updateCount_ > 0) return;
    view_->FocusCell(GetRecordRowIndex(CurrentRecordIndex()), -1);
}

void TcxGridDataController::FieldChanged()
{
    if (busy_ || updateCount_ > 0 || pendingRecord_ < 0) return;
    if (TcxGridDataModel* model = view_->GridModel()) model->RowChanged(GetRecordRowIndex(pendingRecord_));
}

void TcxGridDataController::InsertEnded()
{
    // Called while the view moves its focus to another row: the rows change under it without a reset.
    // A posted record keeps the record index it had while inserted; a dropped one leaves its row.
    if (updateCount_ > 0) return;
    leaving_.clear();
    Rebuild({pendingRecord_});
    // Where the rows could only be listed anew (the posted row opened a group of its own), the focus
    // goes to the record the move was for.
    if (!view_->currentIndex().isValid()) view_->FocusCell(GetRecordRowIndex(CurrentRecordIndex()), -1);
}

/*
 * Presents the data controller's rows to Qt as a flat table and writes edited texts back. Reads go
 * from data through CellData, which leaves group and group footer rows to helpers of their own and
 * asks the controller for the rest. The model keeps its own row count, because the controller's
 * rows have already changed when a notice arrives; inserts and removals move that count run by
 * run, and a full reset follows if it still differs. Edits go through setData, which notes whether
 * the last one was refused and can hold its exception until TakePendingError collects it.
 */
#include "platform/grid/cxGridDataModel.h"

#include <QBrush>
#include <algorithm>

#include "platform/grid/cxGridDBTableView.h"
#include "platform/grid/cxGridDataController.h"
#include "platform/grid/cxGridFooter.h"
#include "platform/grid/cxGridSummary.h"
#include "platform/ui/Messages.h"

// Both arguments are held by reference, so they must outlive the model; the column list is read
// afresh on each call.
TcxGridDataModel::TcxGridDataModel(TcxGridDataController& controller, const std::vector<std::unique_ptr<TcxGridDBColumn>>& columns)
    : controller_(controller), columns_(columns), rowCount_(controller.RowCount())
{
}

TcxGridDBColumn* TcxGridDataModel::Column(int index) const
{
    // An index out of range, negative ones included, gives null, so callers can pass a section or
    // column number unchecked.
    return index >= 0 && size_t(index) < columns_.size() ? columns_[size_t(index)].get() : nullptr;
}

int TcxGridDataModel::rowCount(const QModelIndex& parent) const
{
    // Cells have no children, hence 0 for a valid parent. The count is the model's own, since Qt
    // needs it to agree with the begin and end calls made so far.
    return parent.isValid() ? 0 : rowCount_;
}

int TcxGridDataModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant TcxGridDataModel::data(const QModelIndex& index, int role) const
{
    // Painting must not unwind through Qt: a value that cannot be shown shows as nothing.
    try {
        return CellData(index, role);
    } catch (...) {
        return {};
    }
}

QVariant TcxGridDataModel::GroupRowData(const TcxGridRow& row, int column, int role) const
{
    const TcxGridDataController& dc = controller_;
    if (role == Qt::BackgroundRole) return QBrush(QColor(0xec, 0xec, 0xec));
    // The row spans the columns: its first cell shows the text.
    if (role != Qt::DisplayRole || column != 0 || size_t(row.level) >= dc.GroupItems().size()) return {};
    // "Caption : value (records)"
    const int item = dc.GroupItems()[size_t(row.level)];
    // The level selects the grouping column: with group items {3, 1}, a row of level 1 takes its
    // caption and value from column 1. An empty caption falls back on the field name.
    const TcxGridDBColumn* by = Column(item);
    const QString caption = by ? QString::fromStdString(by->Caption().empty() ? by->FieldName() : by->Caption()) : QString();
    return caption + " : " + QString::fromStdString(dc.GetDisplayText(row.record, item)) + " (" + QString::number(row.count) + ")";
}

QVariant TcxGridDataModel::GroupFooterData(const TcxGridRow& row, int column, int role) const
{
    // Answered before the summary kind is looked up, so the tint covers the whole row, also under
    // columns without a summary.
    if (role == Qt::BackgroundRole) return QBrush(QColor(0xf4, 0xf4, 0xf4));
    TcxGridDBColumn* c = Column(column);
    // The kind comes from the view's footer strip, so setting it there decides what the group
    // footers show as well.
    const TcxGridFooter* footer = c && c->GridView() ? c->GridView()->Footer() : nullptr;
    const TcxSummaryKind kind = footer ? footer->Kind(c) : skNone;
    if (kind == skNone) return {};
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole) return {};
    const std::vector<int>& records = controller_.GroupedRecords();
    TcxSummaryAccumulator sum;
    // The range counts positions in the grouped record list, not view rows: first 4 with count 3
    // adds positions 4, 5 and 6. The size check stops a range that reaches past the list.
    for (int k = row.first; k < row.first + row.count && size_t(k) < records.size(); ++k)
        sum.Add(controller_.GetValue(records[size_t(k)], column));
    return QString::fromStdString(cxSummaryDisplayText(*c, kind, sum.Result(kind)));
}

QVariant TcxGridDataModel::CellData(const QModelIndex& index, int role) const
{
    if (!index.isValid()) return {};
    // These rows must be settled before the record lookup, as their cells are not plain field
    // values.
    if (const TcxGridRow* row = controller_.Row(index.row()); row && row->kind == rkGroup) return GroupRowData(*row, index.column(), role);
    else if (row && row->kind == rkGroupFooter) return GroupFooterData(*row, index.column(), role);
    const TcxGridDataController& dc = controller_;
    const int record = dc.GetRowRecordIndex(index.row());
    TcxGridDBColumn* column = Column(index.column());
    if (record < 0 || !column) return {};
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(dc.GetDisplayText(record, index.column()));
    // The same text that setData compares with to recognise an unchanged edit.
    case Qt::EditRole:
        return QString::fromStdString(dc.GetEditText(record, index.column()));
    case Qt::BackgroundRole:
        // A handler may leave the style null or without a colour; the empty value then leaves the
        // background to the view.
        if (column->OnGetContentStyle) {
            TcxStyle* style = nullptr;
            column->OnGetContentStyle(column->GridView(), record, column, style);
            if (style && style->HasColor()) return QBrush(style->Color());
        }
        return {};
    case Qt::TextAlignmentRole:
        // An alignment set on the column wins; otherwise numeric fields go right, and other types
        // or a column without a field go left.
        if (column->Alignment() != taDefault)
            return int((column->Alignment() == taLeftJustify ? Qt::AlignLeft : column->Alignment() == taCenter ? Qt::AlignHCenter : Qt::AlignRight) |
                       Qt::AlignVCenter);
        if (TField* field = column->Field()) {
            switch (field->DataType()) {
            case ftSmallint: case ftInteger: case ftWord: case ftLargeint: case ftAutoInc: case ftFloat: case ftCurrency: case ftBCD:
                return int(Qt::AlignRight | Qt::AlignVCenter);
            default:
                break;
            }
        }
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant TcxGridDataModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    TcxGridDBColumn* column = Column(section);
    if (!column) return {};
    return QString::fromStdString(column->Caption().empty() ? column->FieldName() : column->Caption());
}

Qt::ItemFlags TcxGridDataModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    // A detail row holds a view of its own; the master view neither focuses nor selects it.
    if (const TcxGridRow* row = controller_.Row(index.row()); row && (row->kind == rkDetail || row->kind == rkGroupFooter))
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    TcxGridDBColumn* column = Column(index.column());
    // A row needs a record behind it to be editable; setData turns away a negative record index
    // too.
    if (column && column->Editable() && controller_.GetRowRecordIndex(index.row()) >= 0) f |= Qt::ItemIsEditable;
    return f;
}

bool TcxGridDataModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // A write that arrives while SetEditText is still running is turned away. This return leaves
    // lastWriteRefused_ as it was.
    if (role != Qt::EditRole || !index.isValid() || writing_) return false;
    TcxGridDataController& dc = controller_;
    const int record = dc.GetRowRecordIndex(index.row());
    if (record < 0) return false;
    // An unchanged text is no edit: nothing is written, so nothing can be refused.
    const String text = value.toString().toStdString();
    if (text == dc.GetEditText(record, index.column())) {
        lastWriteRefused_ = false;
        return true;
    }
    writing_ = true;
    lastWriteRefused_ = false;
    try {
        dc.SetEditText(record, index.column(), text);
    } catch (...) {
        // Cleared on this path too, or one refused text would block every later write.
        writing_ = false;
        lastWriteRefused_ = true;
        // The exception pointer keeps the error alive after the catch block ends. There is one
        // slot, so a later refusal replaces an error not yet taken.
        if (deferErrors_) pending_ = std::current_exception();
        else HandleException();
        return false;
    }
    writing_ = false;
    return true;
}

std::exception_ptr TcxGridDataModel::TakePendingError()
{
    // Hands the error over once: a second call gives null until another write is refused.
    std::exception_ptr e = pending_;
    pending_ = nullptr;
    return e;
}

void TcxGridDataModel::ResetRows()
{
    beginResetModel();
    // Taken between the begin and end calls, so that views reading the model after the reset find
    // the new count.
    rowCount_ = controller_.RowCount();
    endResetModel();
}

namespace {

// The runs of consecutive positions, as (first, last), in the order of `rows` once sorted.
std::vector<std::pair<int, int>> Runs(std::vector<int> rows)
{
    // Sorting lets one pass join neighbours: {5, 2, 3, 3} becomes (2, 3) and (5, 5). The second 3
    // neither extends the run nor starts one, so duplicates drop out.
    std::sort(rows.begin(), rows.end());
    std::vector<std::pair<int, int>> runs;
    for (int row : rows) {
        if (!runs.empty() && runs.back().second + 1 == row) runs.back().second = row;
        else if (runs.empty() || runs.back().second < row) runs.push_back({row, row});
    }
    return runs;
}

}

void TcxGridDataModel::RowsInserted(const std::vector<int>& rows)
{
    // Front to back: each run's positions are final once the runs before it are in.
    for (auto [first, last] : Runs(rows)) {
        // New rows {1, 2, 5} are announced as 1 to 2, then 5 to 5. The count grows inside each
        // pair because Qt checks its rows against it.
        beginInsertRows(QModelIndex(), first, last);
        rowCount_ += last - first + 1;
        endInsertRows();
    }
    // A count that still differs means the positions did not describe the whole change, so only a
    // reset brings Qt level.
    if (rowCount_ != controller_.RowCount()) ResetRows();
}

void TcxGridDataModel::RowsRemoved(const std::vector<int>& rows)
{
    // Back to front: the positions before a run stay as they were.
    std::vector<std::pair<int, int>> runs = Runs(rows);
    // With 10 rows and {2, 3, 7} gone, row 7 leaves first (9 remain), then 2 to 3 (7 remain).
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        // Qt must not be told to remove rows it never knew of; the skipped run is left to the
        // count check below.
        if (run->second >= rowCount_) continue;
        beginRemoveRows(QModelIndex(), run->first, run->second);
        rowCount_ -= run->second - run->first + 1;
        endRemoveRows();
    }
    if (rowCount_ != controller_.RowCount()) ResetRows();
}

void TcxGridDataModel::RowsReordered(const std::vector<TcxGridRow>& oldRows)
{
    const TcxGridDataController& dc = controller_;
    // A pure reordering keeps the count, so old rows, controller and model must all agree before
    // positions can be mapped.
    if (int(oldRows.size()) != dc.RowCount() || rowCount_ != dc.RowCount()) {
        ResetRows();
        return;
    }
    // Where each row stands now: data rows by their record, the others by what they show.
    auto newRowOf = [&](const TcxGridRow& row) {
        // Other rows have no such lookup, so they are searched from the top for the first equal
        // row; -1 means the row was not found.
        if (row.kind == rkData) return dc.GetRecordRowIndex(row.record);
        for (int r = 0; r < dc.RowCount(); ++r)
            if (*dc.Row(r) == row) return r;
        return -1;
    };
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Read after layoutAboutToBeChanged, since views may create persistent indexes in answer to
    // that signal. The old positions are looked up in oldRows because the controller already has
    // the new order.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& p : before) {
        const int row = p.row() >= 0 && size_t(p.row()) < oldRows.size() ? newRowOf(oldRows[size_t(p.row())]) : -1;
        after.push_back(row >= 0 ? index(row, p.column()) : QModelIndex());
    }
    // The lists are matched by position. An invalid entry ends its persistent index, so nothing
    // stays attached to a wrong row.
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TcxGridDataModel::RowChanged(int row)
{
    // Checked against the model's own count: a row Qt has not been told of cannot be reported as
    // changed.
    if (row < 0 || row >= rowCount()) return;
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void TcxGridDataModel::RowsChanged()
{
    if (rowCount_ > 0 && columnCount() > 0) emit dataChanged(index(0, 0), index(rowCount_ - 1, columnCount() - 1));
}

void TcxGridDataModel::ColumnsChanged()
{
    // A reset also makes views ask again for the column count and headers, which an ordinary row
    // notice would not.
    ResetRows();
}

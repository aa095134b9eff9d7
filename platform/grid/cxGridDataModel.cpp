#include "platform/grid/cxGridDataModel.h"

#include <QBrush>

#include "platform/grid/cxGridDBTableView.h"
#include "platform/ui/Messages.h"

TcxGridDataModel::TcxGridDataModel(TcxGridDBTableView* view) : view_(view) {}

int TcxGridDataModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : view_->DataController().RowCount();
}

int TcxGridDataModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : view_->ColumnCount();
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

QVariant TcxGridDataModel::CellData(const QModelIndex& index, int role) const
{
    if (!index.isValid()) return {};
    const TcxGridDataController& dc = view_->DataController();
    const int record = dc.GetRowRecordIndex(index.row());
    TcxGridDBColumn* column = view_->Column(index.column());
    if (record < 0 || !column) return {};
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(dc.GetDisplayText(record, index.column()));
    case Qt::EditRole:
        return QString::fromStdString(dc.GetEditText(record, index.column()));
    case Qt::BackgroundRole:
        if (column->OnGetContentStyle) {
            TcxStyle* style = nullptr;
            column->OnGetContentStyle(view_, record, column, style);
            if (style && style->HasColor()) return QBrush(style->Color());
        }
        return {};
    case Qt::TextAlignmentRole:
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
    TcxGridDBColumn* column = view_->Column(section);
    if (!column) return {};
    return QString::fromStdString(column->Caption().empty() ? column->FieldName() : column->Caption());
}

Qt::ItemFlags TcxGridDataModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    TcxGridDBColumn* column = view_->Column(index.column());
    TField* field = column ? column->Field() : nullptr;
    if (view_->OptionsData.Editing && field && !field->ReadOnly()) f |= Qt::ItemIsEditable;
    return f;
}

bool TcxGridDataModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || writing_) return false;
    TcxGridDataController& dc = view_->DataController();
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
        writing_ = false;
        lastWriteRefused_ = true;
        if (deferErrors_) pending_ = std::current_exception();
        else HandleException();
        return false;
    }
    writing_ = false;
    return true;
}

std::exception_ptr TcxGridDataModel::TakePendingError()
{
    std::exception_ptr e = pending_;
    pending_ = nullptr;
    return e;
}

void TcxGridDataModel::ResetRows()
{
    beginResetModel();
    endResetModel();
}

void TcxGridDataModel::RowsReordered(const std::vector<int>& oldRows)
{
    const TcxGridDataController& dc = view_->DataController();
    if (int(oldRows.size()) != dc.RowCount()) {
        ResetRows();
        return;
    }
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& p : before) {
        const int record = p.row() >= 0 && size_t(p.row()) < oldRows.size() ? oldRows[size_t(p.row())] : -1;
        const int row = dc.GetRecordRowIndex(record);
        after.push_back(row >= 0 ? index(row, p.column()) : QModelIndex());
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TcxGridDataModel::RowChanged(int row)
{
    if (row < 0 || row >= rowCount()) return;
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void TcxGridDataModel::ColumnsChanged()
{
    beginResetModel();
    endResetModel();
}

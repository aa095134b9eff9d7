#pragma once
// The Qt item model of a grid table view: one row per row the view lists, one column per view column
// (hidden ones included, so column numbers are the data controller's item indexes).
#include <QAbstractTableModel>
#include <exception>
#include <vector>

class TcxGridDBTableView;

class TcxGridDataModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TcxGridDataModel(TcxGridDBTableView* view);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // A refused text is shown through the exception display (or kept for the view to show once the
    // editor has closed, while it commits an editor) and the cell keeps its value.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // News from the data controller.
    void ResetRows();
    void RowsReordered(const std::vector<int>& oldRows);   // oldRows: row -> record before the change
    void RowChanged(int row);
    void BeginRemoveRow(int row) { beginRemoveRows(QModelIndex(), row, row); }
    void EndRemoveRow() { endRemoveRows(); }
    void ColumnsChanged();

    // While the view commits an editor, refusals wait here instead of showing at once.
    void SetDeferErrors(bool value) { deferErrors_ = value; }
    std::exception_ptr TakePendingError();
    bool LastWriteRefused() const { return lastWriteRefused_; }

private:
    QVariant CellData(const QModelIndex& index, int role) const;
    TcxGridDBTableView* view_;
    bool writing_ = false;
    bool deferErrors_ = false;
    bool lastWriteRefused_ = false;
    std::exception_ptr pending_;
};

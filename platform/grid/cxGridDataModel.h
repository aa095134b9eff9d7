#pragma once
// The Qt item model of a grid table view: one row per row its data controller lists (data, group and
// detail rows), one column per view column (hidden ones included, so column numbers are the data
// controller's item indexes). It knows the data controller and the columns, not the view; the
// controller tells it how the rows changed, so appends and deletes reach Qt as row inserts and
// removals and a resort as a layout change, and only wholesale changes reset it (a reset closes
// editors and loses the scroll position).
#include <QAbstractTableModel>
#include <exception>
#include <memory>
#include <vector>

class TcxGridDataController;
class TcxGridDBColumn;
struct TcxGridRow;

class TcxGridDataModel : public QAbstractTableModel {
    Q_OBJECT
public:
    TcxGridDataModel(TcxGridDataController& controller, const std::vector<std::unique_ptr<TcxGridDBColumn>>& columns);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // A refused text is shown through the exception display (or kept for the view to show once the
    // editor has closed, while it commits an editor) and the cell keeps its value.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // News from the data controller, whose rows already stand as after the change.
    void ResetRows();
    // The rows at these positions (after the change) are new; the others kept their order.
    void RowsInserted(const std::vector<int>& rows);
    // The rows at these positions (before the change) are gone; the others kept their order.
    void RowsRemoved(const std::vector<int>& rows);
    // The same rows in another order; `oldRows` lists them as before.
    void RowsReordered(const std::vector<TcxGridRow>& oldRows);
    void RowChanged(int row);
    void RowsChanged();
    void ColumnsChanged();

    // While the view commits an editor, refusals wait here instead of showing at once.
    void SetDeferErrors(bool value) { deferErrors_ = value; }
    std::exception_ptr TakePendingError();
    bool LastWriteRefused() const { return lastWriteRefused_; }

private:
    QVariant CellData(const QModelIndex& index, int role) const;
    QVariant GroupRowData(const TcxGridRow& row, int column, int role) const;
    QVariant GroupFooterData(const TcxGridRow& row, int column, int role) const;
    TcxGridDBColumn* Column(int index) const;
    TcxGridDataController& controller_;
    const std::vector<std::unique_ptr<TcxGridDBColumn>>& columns_;
    int rowCount_ = 0;   // the rows Qt knows of: the controller's may already be more or fewer
    bool writing_ = false;
    bool deferErrors_ = false;
    bool lastWriteRefused_ = false;
    std::exception_ptr pending_;
};

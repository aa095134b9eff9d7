/*
 * Shows detail grids inside a master grid, each in the row right below its master record. Clicks
 * and keypad keys only change the expanded state in the master's data controller; the widgets are
 * made later, when Sync walks the rows and finds detail rows without one. Each detail view is a
 * fresh copy of the pattern view, tied to its master record by key values. Sync therefore has to
 * run after the controller's rows and the model have changed.
 */
#include "platform/grid/cxGridMasterDetail.h"

#include <QHeaderView>
#include <QScrollBar>

#include "platform/grid/cxGridDBTableView.h"
#include "platform/grid/cxGridDataModel.h"
#include "platform/grid/cxGridFooter.h"
#include "platform/grid/cxGridGrouping.h"

namespace {

const int maxDetailRows = 10;   // a longer detail scrolls inside its row

}

TcxGridMasterDetail::TcxGridMasterDetail(TcxGridDBTableView* master, TcxGridDBTableView* pattern)
    : QObject(master), master_(master), pattern_(pattern)
{
}

// Looks one row below the given one and accepts it only if it is a detail row of the same record.
// The result is also null for an expanded record whose widget Sync hasn't made yet.
TcxGridDBTableView* TcxGridMasterDetail::DetailView(int rowIndex) const
{
    const TcxGridRow* row = master_->DataController().Row(rowIndex + 1);
    if (!row || row->kind != rkDetail || master_->DataController().GetRowRecordIndex(rowIndex) != row->record) return nullptr;
    return qobject_cast<TcxGridDBTableView*>(master_->indexWidget(master_->model()->index(rowIndex + 1, 0)));
}

bool TcxGridMasterDetail::Expanded(int rowIndex) const
{
    const int record = master_->DataController().GetRowRecordIndex(rowIndex);
    return record >= 0 && master_->DataController().Expanded(record);
}

void TcxGridMasterDetail::SetExpanded(int rowIndex, bool expanded)
{
    const int record = master_->DataController().GetRowRecordIndex(rowIndex);
    if (record >= 0) master_->DataController().SetExpanded(record, expanded);
}

QRect TcxGridMasterDetail::ButtonRect(const QRect& cell)
{
    const int size = 9;   // pixels, an odd size so the plus sits in the middle
    // In a cell 20 pixels high the button starts (20 - 9) / 2 = 5 pixels below the top and 3 from
    // the left.
    return QRect(cell.left() + 3, cell.top() + (cell.height() - size) / 2, size, size);
}

// The button sits in the first shown column by column index, so it moves to the next one when that
// column is hidden.
int TcxGridMasterDetail::ButtonItem() const
{
    for (int i = 0; i < master_->ColumnCount(); ++i)
        if (master_->Column(i)->Shown()) return i;
    return -1;
}

bool TcxGridMasterDetail::MousePressed(const QModelIndex& index, const QPoint& pos)
{
    if (!index.isValid() || index.column() != ButtonItem() || master_->DataController().GetRowRecordIndex(index.row()) < 0)
        return false;
    // The target reaches 2 pixels beyond the drawn button on each side, making it 13 by 13,
    // because 9 pixels are hard to hit.
    if (!ButtonRect(master_->visualRect(index)).adjusted(-2, -2, 2, 2).contains(pos)) return false;
    SetExpanded(index.row(), !Expanded(index.row()));
    return true;
}

bool TcxGridMasterDetail::KeyPressed(int key, Qt::KeyboardModifiers modifiers)
{
    if (!(modifiers & Qt::KeypadModifier) || (key != Qt::Key_Plus && key != Qt::Key_Minus)) return false;
    const int row = master_->DataController().FocusedRowIndex();
    if (master_->DataController().GetRowRecordIndex(row) < 0) return false;
    // Sets the state instead of toggling it, so plus on an expanded row leaves it open and the key
    // still counts as used.
    SetExpanded(row, key == Qt::Key_Plus);
    return true;
}

// Copies the pattern's settings and columns one by one; a new option or column property has to be
// added here as well, or detail views will lack it.
TcxGridDBTableView* TcxGridMasterDetail::CreateDetailView(int masterRecord) const
{
    auto* detail = new TcxGridDBTableView(master_->viewport());
    detail->setObjectName(pattern_->objectName());
    detail->OptionsBehavior = pattern_->OptionsBehavior;
    detail->OptionsData = pattern_->OptionsData;
    detail->SetMultiSelect(pattern_->MultiSelect());
    for (int i = 0; i < pattern_->ColumnCount(); ++i) {
        const TcxGridDBColumn* from = pattern_->Column(i);
        // Columns are created in the pattern's order, so both views use the same indexes; the
        // footer loop below relies on that.
        TcxGridDBColumn* to = detail->CreateColumn(from->Name());
        to->SetCaption(from->Caption());
        to->SetFieldName(from->FieldName());
        to->SetVisible(from->Visible());
        to->SetVisibleForCustomization(from->VisibleForCustomization());
        to->SetEditKind(from->EditKind());
        to->SetDisplayFormat(from->DisplayFormat());
        to->SetWidth(from->Width());
        to->OnGetContentStyle = from->OnGetContentStyle;
    }
    TcxGridDataController& dc = detail->DataController();
    const TcxGridDataController& patternDc = pattern_->DataController();
    dc.SetMasterKeyFieldNames(patternDc.MasterKeyFieldNames());
    dc.SetDetailKeyFieldNames(patternDc.DetailKeyFieldNames());
    // Keys and value are set before the data source, so the link to the master record is in place
    // when the data is attached.
    dc.SetDetailKeyValue(master_->DataController().GetFieldValue(masterRecord, patternDc.MasterKeyFieldNames()));
    detail->SetDataSource(pattern_->DataSource());
    detail->SetColumnAutoWidth(pattern_->ColumnAutoWidth());
    detail->SetShowGroupByBox(pattern_->ShowGroupByBox());
    if (pattern_->ShowFooter()) {
        // The footer is turned on before its kinds are set through Footer().
        detail->SetShowFooter(true);
        for (int i = 0; i < pattern_->ColumnCount(); ++i)
            detail->Footer()->SetKind(detail->Column(i), pattern_->Footer()->Kind(pattern_->Column(i)));
    }
    return detail;
}

int TcxGridMasterDetail::DetailRowHeight(const TcxGridDBTableView& detail) const
{
    // An empty detail still gets the height of one row, and one with 25 rows gets that of 10.
    const int rows = std::clamp(detail.DataController().RowCount(), 1, maxDetailRows);
    const int footer = detail.ShowFooter() && detail.Footer() ? detail.Footer()->HeightHint() : 0;
    const int box = detail.Grouping() ? detail.Grouping()->BoxHeight() : 0;
    // With no box or footer, a header of 24, three rows of 20 and a frame of 1, the height is 24 +
    // 60 + 2 + 4 = 90.
    return box + detail.horizontalHeader()->sizeHint().height() + rows * detail.verticalHeader()->defaultSectionSize() + footer +
           2 * detail.frameWidth() + 4;
}

void TcxGridMasterDetail::Sync()
{
    // Creating views and changing row heights can lead back here through signals and layout; the
    // flag makes such nested calls return at once.
    if (syncing_ || !pattern_) return;
    syncing_ = true;
    const TcxGridDataController& dc = master_->DataController();
    QAbstractItemModel* model = master_->model();

    // Bounded by both counts, since the model may not yet have caught up with the controller's
    // rows.
    for (int row = 0; row < dc.RowCount() && row < model->rowCount(); ++row) {
        const TcxGridRow* entry = dc.Row(row);
        if (entry->kind != rkDetail) {
            // Rows shift as details open and close, so an ordinary row can be left with a detail's
            // height; it gets the default back once no widget sits in it.
            if (master_->rowHeight(row) != master_->verticalHeader()->defaultSectionSize() && !master_->indexWidget(model->index(row, 0)))
                master_->setRowHeight(row, master_->verticalHeader()->defaultSectionSize());
            continue;
        }
        const QModelIndex cell = model->index(row, 0);
        // An existing view is kept, so its focus and scroll position survive repeated calls.
        auto* detail = qobject_cast<TcxGridDBTableView*>(master_->indexWidget(cell));
        if (!detail) {
            detail = CreateDetailView(entry->record);
            // The master view takes ownership of the widget and deletes it along with its cell.
            master_->setIndexWidget(cell, detail);
        }
        // Measured again on each pass, because the detail's row count or footer may have changed
        // since.
        master_->setRowHeight(row, DetailRowHeight(*detail));
    }
    syncing_ = false;
}

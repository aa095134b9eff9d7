#include "platform/grid/cxGridDBTableView.h"

#include <QApplication>
#include <QBrush>
#include <QContextMenuEvent>
#include <QDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "platform/grid/cxGridDataModel.h"
#include "platform/grid/cxFilterControlDialog.h"
#include "platform/grid/cxFilterDialog.h"
#include "platform/grid/cxGridFilterBox.h"
#include "platform/grid/cxGridFilterPopup.h"
#include "platform/grid/cxGridHeader.h"
#include "platform/grid/cxGridStrs.h"
#include "platform/rtl/Format.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Messages.h"

namespace {

// Selection keeps a marked cell's colour visible: a selected cell with a background of its own is
// highlighted in a darker shade of that background.
class TcxGridCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (!(option->state & QStyle::State_Selected)) return;
        const QVariant background = index.data(Qt::BackgroundRole);
        if (!background.canConvert<QBrush>()) return;
        const QColor color = background.value<QBrush>().color();
        option->palette.setColor(QPalette::Highlight, color.darker(140));
        option->palette.setColor(QPalette::HighlightedText, Qt::white);
    }

public:
    // The in-place editor keeps the cell's alignment, so a number does not jump aside when edited.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        const QVariant alignment = index.data(Qt::TextAlignmentRole);
        if (auto* edit = qobject_cast<QLineEdit*>(editor); edit && alignment.isValid())
            edit->setAlignment(Qt::Alignment(alignment.toInt()));
        return editor;
    }
};

}

// ---- Column ----

int TcxGridDBColumn::Index() const
{
    for (int i = 0; i < view_->ColumnCount(); ++i)
        if (view_->Column(i) == this) return i;
    return -1;
}

void TcxGridDBColumn::SetCaption(const String& caption)
{
    caption_ = caption;
    view_->ColumnChanged(this, false);
}

void TcxGridDBColumn::SetFieldName(const String& fieldName)
{
    fieldName_ = fieldName;
    view_->ColumnChanged(this, true);
}

TField* TcxGridDBColumn::Field() const
{
    TDataSet* ds = view_->DataSet();
    return ds && !fieldName_.empty() ? ds->FindField(fieldName_) : nullptr;
}

void TcxGridDBColumn::SetVisible(bool visible)
{
    visible_ = visible;
    view_->ColumnChanged(this, false);
}

void TcxGridDBColumn::SetDisplayFormat(const String& format)
{
    displayFormat_ = format;
    view_->ColumnChanged(this, false);
}

void TcxGridDBColumn::SetWidth(int width)
{
    width_ = std::max(width, 1);
    view_->ColumnChanged(this, false);
}

TcxDataSortOrder TcxGridDBColumn::SortOrder() const
{
    const TcxGridDataController& dc = view_->DataController();
    return dc.SortItemIndex() == Index() ? dc.SortOrder() : soNone;
}

void TcxGridDBColumn::SetSortOrder(TcxDataSortOrder order)
{
    TcxGridDataController& dc = view_->DataController();
    if (order == soNone) {
        if (dc.SortItemIndex() == Index()) dc.ClearSorting();
    } else {
        dc.SetSort(Index(), order);
    }
    view_->ColumnChanged(this, false);
}

// ---- View ----

TcxGridDBTableView::TcxGridDBTableView(QWidget* parent)
    : QTableView(parent), controller_(std::make_unique<TcxGridDataController>(this)),
      model_(std::make_unique<TcxGridDataModel>(this))
{
    setModel(model_.get());
    verticalHeader()->hide();
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    setTabKeyNavigation(true);
    setWordWrap(false);
    setItemDelegate(new TcxGridCellDelegate(this));
    verticalHeader()->setMinimumSectionSize(1);
    ApplyRowHeight();

    header_ = new TcxGridHeader(this);   // owned by the view as its child
    setHorizontalHeader(header_);
    header_->SortOrderOf = [this](int section) { return Column(section) ? Column(section)->SortOrder() : soNone; };
    header_->FilterButtonOf = [this](int section) { return OptionsCustomize.ColumnFiltering && Column(section); };
    header_->FilterActiveOf = [this](int section) { return controller_->Filter().FiltersItem(section); };
    connect(header_, &TcxGridHeader::FilterButtonClicked, this, [this](int section) {
        ShowingExceptions([&] { ShowFilterDropDown(Column(section)); });
    });
    filterBox_ = new TcxGridFilterBox(this);   // a child of the view, placed under the rows
    QHeaderView* header = header_;
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QHeaderView::sectionClicked, this, [this](int section) {
        ShowingExceptions([&] { HeaderClicked(section); });
    });
    connect(header, &QHeaderView::customContextMenuRequested, this, [this](const QPoint& pos) {
        ShowingExceptions([&] { HeaderMenuRequested(pos); });
    });
    connect(header, &QHeaderView::sectionResized, this, &TcxGridDBTableView::SectionResizedByUser);
}

TcxGridDBTableView::~TcxGridDBTableView()
{
    setModel(nullptr);
    model_.reset();
    controller_.reset();
}

void TcxGridDBTableView::SetDataSource(TDataSource* source)
{
    controller_->SetDataSource(source);
    model_->ColumnsChanged();
    ApplyColumnLayout();
}

TDataSource* TcxGridDBTableView::DataSource() const
{
    return controller_ ? controller_->DataSource() : nullptr;
}

TDataSet* TcxGridDBTableView::DataSet() const
{
    return controller_ ? controller_->DataSet() : nullptr;
}

TcxGridDBColumn* TcxGridDBTableView::CreateColumn(const String& name)
{
    columns_.push_back(std::make_unique<TcxGridDBColumn>(this, name));
    model_->ColumnsChanged();
    controller_->Refresh();
    ApplyColumnLayout();
    return columns_.back().get();
}

TcxGridDBColumn* TcxGridDBTableView::Column(int index) const
{
    return index >= 0 && size_t(index) < columns_.size() ? columns_[size_t(index)].get() : nullptr;
}

TcxGridDBColumn* TcxGridDBTableView::GetColumnByFieldName(std::string_view fieldName) const
{
    for (const auto& c : columns_)
        if (!c->FieldName().empty() && AnsiSameText(c->FieldName(), fieldName)) return c.get();
    return nullptr;
}

void TcxGridDBTableView::SetMultiSelect(bool value)
{
    multiSelect_ = value;
    setSelectionMode(value ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

void TcxGridDBTableView::SetColumnAutoWidth(bool value)
{
    columnAutoWidth_ = value;
    setHorizontalScrollBarPolicy(value ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    ApplyAutoWidth();
}

void TcxGridDBTableView::ColumnChanged(TcxGridDBColumn* column, bool layout)
{
    if (layout) {
        model_->ColumnsChanged();
        controller_->Refresh();
    } else if (int i = column->Index(); i >= 0) {
        emit model_->headerDataChanged(Qt::Horizontal, i, i);
        viewport()->update();
    }
    ApplyColumnLayout();
}

void TcxGridDBTableView::ApplyColumnLayout()
{
    applyingWidths_ = true;   // hiding and showing sections resizes them; that is no user's choice of width
    for (int i = 0; i < ColumnCount(); ++i) setColumnHidden(i, !Column(i)->Visible());
    applyingWidths_ = false;
    header_->viewport()->update();   // the sort arrows and filter buttons follow the columns
    if (columnAutoWidth_) ApplyAutoWidth();
    else {
        applyingWidths_ = true;
        for (int i = 0; i < ColumnCount(); ++i) setColumnWidth(i, Column(i)->Width());
        applyingWidths_ = false;
    }
}

void TcxGridDBTableView::ApplyAutoWidth()
{
    if (!columnAutoWidth_) return;
    std::vector<int> visible;
    long total = 0;
    for (int i = 0; i < ColumnCount(); ++i)
        if (Column(i)->Visible()) {
            visible.push_back(i);
            total += Column(i)->Width();
        }
    if (visible.empty() || total <= 0) return;
    const int available = std::max(viewport()->width(), int(visible.size()));
    applyingWidths_ = true;
    int used = 0;
    for (size_t k = 0; k < visible.size(); ++k) {
        const int i = visible[k];
        const int w = k + 1 == visible.size() ? available - used : int(long(Column(i)->Width()) * available / total);
        setColumnWidth(i, std::max(w, 1));
        used += w;
    }
    applyingWidths_ = false;
}

void TcxGridDBTableView::SectionResizedByUser(int section, int, int newSize)
{
    if (applyingWidths_ || newSize <= 0 || isColumnHidden(section)) return;
    if (TcxGridDBColumn* c = Column(section)) {
        c->width_ = std::max(newSize, 1);
        ApplyAutoWidth();
    }
}

int TcxGridDBTableView::FirstVisibleItem() const
{
    for (int i = 0; i < ColumnCount(); ++i)
        if (Column(i)->Visible()) return i;
    return -1;
}

int TcxGridDBTableView::LastVisibleItem() const
{
    for (int i = ColumnCount() - 1; i >= 0; --i)
        if (Column(i)->Visible()) return i;
    return -1;
}

int TcxGridDBTableView::NextVisibleItem(int item, bool forward) const
{
    for (int i = item + (forward ? 1 : -1); i >= 0 && i < ColumnCount(); i += forward ? 1 : -1)
        if (Column(i)->Visible()) return i;
    return -1;
}

int TcxGridDBTableView::FocusedItemIndex() const
{
    QModelIndex current = currentIndex();
    return current.isValid() ? current.column() : -1;
}

void TcxGridDBTableView::FocusCell(int rowIndex, int itemIndex)
{
    if (rowIndex < 0 || rowIndex >= controller_->RowCount()) {
        if (currentIndex().isValid() && controller_->RowCount() == 0) selectionModel()->clearCurrentIndex();
        return;
    }
    if (itemIndex < 0) itemIndex = FocusedItemIndex();
    if (itemIndex < 0 || !Column(itemIndex) || !Column(itemIndex)->Visible()) itemIndex = FirstVisibleItem();
    if (itemIndex < 0) return;
    QModelIndex target = model_->index(rowIndex, itemIndex);
    if (target == currentIndex()) return;
    setCurrentIndex(target);
    scrollTo(target);
}

bool TcxGridDBTableView::FocusNextCell(bool forward)
{
    const int row = controller_->FocusedRowIndex();
    const int item = FocusedItemIndex();
    if (row < 0 || item < 0) {
        if (controller_->RowCount() > 0) {
            FocusCell(0, FirstVisibleItem());
            return true;
        }
        if (forward && OptionsData.Appending) {
            AppendRow();
            return true;
        }
        return false;
    }
    const int next = NextVisibleItem(item, forward);
    if (next >= 0) {
        FocusCell(row, next);
        return true;
    }
    if (!OptionsBehavior.FocusCellOnCycle) return false;
    if (forward) {
        if (row + 1 < controller_->RowCount()) {
            FocusCell(row + 1, FirstVisibleItem());
            return true;
        }
        if (OptionsData.Appending) {
            AppendRow();
            return true;
        }
        return false;
    }
    if (row > 0) {
        FocusCell(row - 1, LastVisibleItem());
        return true;
    }
    return false;
}

void TcxGridDBTableView::AppendRow()
{
    const int item = OptionsBehavior.FocusFirstCellOnNewRecord ? FirstVisibleItem() : FocusedItemIndex();
    const int record = controller_->AppendRecord();
    const int row = controller_->GetRecordRowIndex(record);
    if (row < 0) return;
    selectionModel()->clearSelection();
    FocusCell(row, item);
    selectionModel()->select(model_->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

bool TcxGridDBTableView::event(QEvent* e)
{
    if (e->type() == QEvent::KeyPress && OptionsBehavior.FocusCellOnTab) {
        auto* key = static_cast<QKeyEvent*>(e);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            const bool forward = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
            ShowingExceptions([&] { FocusNextCell(forward); });
            e->accept();
            return true;
        }
    }
    return QTableView::event(e);
}

void TcxGridDBTableView::keyPressEvent(QKeyEvent* e)
{
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    if (enter && OptionsBehavior.GoToNextCellOnEnter && state() != QAbstractItemView::EditingState) {
        ShowingExceptions([&] { FocusNextCell(!(e->modifiers() & Qt::ShiftModifier)); });
        e->accept();
        return;
    }
    // Escape drops a new row; its editor, while open, takes the key itself.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier && state() != QAbstractItemView::EditingState &&
        controller_->PendingRecordIndex() >= 0) {
        ShowingExceptions([&] { controller_->CancelInsert(); });
        e->accept();
        return;
    }
    if (e->key() == Qt::Key_Delete && (e->modifiers() & Qt::ControlModifier)) {
        if (OptionsData.Deleting) ShowingExceptions([&] { controller_->DeleteSelection(); });
        e->accept();
        return;
    }
    QTableView::keyPressEvent(e);
}

void TcxGridDBTableView::commitData(QWidget* editor)
{
    model_->SetDeferErrors(true);
    QTableView::commitData(editor);
    model_->SetDeferErrors(false);
}

void TcxGridDBTableView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    const bool refused = model_->LastWriteRefused();
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    // The message of a refused value shows once its editor is gone, so the box takes no focus from it.
    if (std::exception_ptr error = model_->TakePendingError()) {
        try {
            std::rethrow_exception(error);
        } catch (...) {
            HandleException();
        }
    }
    // Leaving an editor by moving the focus elsewhere also ends with this hint: then the focus is where it was put.
    if (refused || changingCurrent_) return;
    ShowingExceptions([&] {
        if (hint == QAbstractItemDelegate::EditNextItem && OptionsBehavior.FocusCellOnTab) FocusNextCell(true);
        else if (hint == QAbstractItemDelegate::EditPreviousItem && OptionsBehavior.FocusCellOnTab) FocusNextCell(false);
        else if (hint == QAbstractItemDelegate::SubmitModelCache && OptionsBehavior.GoToNextCellOnEnter) FocusNextCell(true);
    });
}

void TcxGridDBTableView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    changingCurrent_ = true;
    QTableView::currentChanged(current, previous);
    changingCurrent_ = false;
    if (!current.isValid() || (previous.isValid() && current.row() == previous.row())) return;
    ShowingExceptions([&] { controller_->GoToRecord(controller_->GetRowRecordIndex(current.row())); });
    // A new row that could not be posted keeps the focus, so the user can mend it.
    const int pendingRow = controller_->GetRecordRowIndex(controller_->PendingRecordIndex());
    if (pendingRow >= 0 && currentIndex().isValid() && currentIndex().row() != pendingRow)
        FocusCell(pendingRow, currentIndex().column());
}

void TcxGridDBTableView::paintEvent(QPaintEvent* e)
{
    QTableView::paintEvent(e);
    if (controller_->RowCount() > 0) return;
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
    const QRect area = viewport()->rect().adjusted(4, 4, -4, -4);
    painter.drawText(area, Qt::AlignHCenter | Qt::AlignTop, cxGetResourceString(scxGridNoDataInfoText));
}

void TcxGridDBTableView::changeEvent(QEvent* e)
{
    QTableView::changeEvent(e);
    if (e->type() == QEvent::FontChange) ApplyRowHeight();
}

void TcxGridDBTableView::ApplyRowHeight()
{
    const int padding = 6;   // pixels above and below the text, as compact as a list of goods wants
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + padding);
}

void TcxGridDBTableView::resizeEvent(QResizeEvent* e)
{
    QTableView::resizeEvent(e);
    ApplyAutoWidth();
}

void TcxGridDBTableView::contextMenuEvent(QContextMenuEvent* e)
{
    if (popupMenu_) {
        popupMenu_->popup(e->globalPos());
        e->accept();
        return;
    }
    QTableView::contextMenuEvent(e);
}

void TcxGridDBTableView::Invalidate()
{
    viewport()->update();
}

void TcxGridDBTableView::HeaderClicked(int section)
{
    TcxGridDBColumn* column = Column(section);
    if (!column) return;
    column->SetSortOrder(column->SortOrder() == soAscending ? soDescending : soAscending);
}

void TcxGridDBTableView::HeaderMenuRequested(const QPoint& pos)
{
    TcxGridDBColumn* column = Column(horizontalHeader()->logicalIndexAt(pos));
    if (!column) return;
    std::unique_ptr<QMenu> menu = CreateHeaderMenu(column);
    menu->exec(horizontalHeader()->mapToGlobal(pos));
}

std::unique_ptr<QMenu> TcxGridDBTableView::CreateHeaderMenu(TcxGridDBColumn* column)
{
    auto menu = std::make_unique<QMenu>(this);
    auto add = [&](TcxResourceId text, auto handler) {
        QAction* action = menu->addAction(cxGetResourceString(text));
        connect(action, &QAction::triggered, this, [handler] { ShowingExceptions(handler); });
        return action;
    };
    QAction* asc = add(cxSGridSortColumnAsc, [column] { column->SetSortOrder(soAscending); });
    QAction* desc = add(cxSGridSortColumnDesc, [column] { column->SetSortOrder(soDescending); });
    asc->setCheckable(true);
    desc->setCheckable(true);
    asc->setChecked(column->SortOrder() == soAscending);
    desc->setChecked(column->SortOrder() == soDescending);
    menu->addSeparator();
    QAction* remove = add(cxSGridRemoveColumn, [column] { column->SetVisible(false); });
    remove->setEnabled(column->VisibleForCustomization());
    add(cxSGridFieldChooser, [this] { ShowFieldChooser(); });
    menu->addSeparator();
    add(cxSGridBestFit, [this, column] { ApplyBestFit(column); });
    add(cxSGridBestFitAllColumns, [this] { ApplyBestFit(nullptr); });
    return menu;
}

QString TcxGridDBTableView::ColumnCaption(const TcxGridDBColumn* column) const
{
    if (!column) return QString();
    return QString::fromStdString(column->Caption().empty() ? column->FieldName() : column->Caption());
}

QString TcxGridDBTableView::ValueDisplayText(int itemIndex, const Variant& value) const
{
    TcxGridDBColumn* column = Column(itemIndex);
    TField* field = column ? column->Field() : nullptr;
    if (value.IsClear()) return QString();
    if (column && column->EditKind() == ekCurrency && !column->DisplayFormat().empty() && value.IsNumeric())
        return QString::fromStdString(FormatCurr(column->DisplayFormat(), value.AsCurrency()));
    if (field && !value.IsString()) return QString::fromStdString(field->FormatValue(value, true));
    return QString::fromStdString(VarToStr(value));
}

std::unique_ptr<QMenu> TcxGridDBTableView::CreateFilterDropDown(TcxGridDBColumn* column)
{
    return cxCreateFilterDropDown(this, column);
}

void TcxGridDBTableView::ShowFilterDropDown(TcxGridDBColumn* column)
{
    if (!column) return;
    std::unique_ptr<QMenu> menu = CreateFilterDropDown(column);
    const QRect button = header_->FilterButtonRect(column->Index());
    const QPoint at = button.isEmpty() ? QPoint(header_->sectionViewportPosition(column->Index()), header_->height())
                                       : button.bottomLeft() + QPoint(0, 1);
    menu->exec(header_->viewport()->mapToGlobal(at));
}

void TcxGridDBTableView::ShowCustomFilterDialog(TcxGridDBColumn* column)
{
    if (!column) return;
    TcxFilterDialog dialog(this, column);
    dialog.exec();
}

void TcxGridDBTableView::ShowFilterBuilder()
{
    TcxFilterControlDialog dialog(this);
    dialog.exec();
}

void TcxGridDBTableView::FilterChanged()
{
    filterBox_->ShowFilter();
    header_->viewport()->update();
    updateGeometries();
}

void TcxGridDBTableView::updateGeometries()
{
    QTableView::updateGeometries();
    if (placingFilterBox_ || !filterBox_) return;
    placingFilterBox_ = true;
    // The filter bar takes a strip under the rows, inside the frame.
    const QMargins m = viewportMargins();
    const int height = filterBox_->isVisible() ? filterBox_->sizeHint().height() : 0;
    if (m.bottom() != height) setViewportMargins(m.left(), m.top(), m.right(), height);
    if (height > 0) {
        const QRect vp = viewport()->geometry();
        filterBox_->setGeometry(vp.left() - m.left(), vp.bottom() + 1, vp.width() + m.left() + m.right(), height);
    }
    placingFilterBox_ = false;
}

void TcxGridDBTableView::ApplyBestFit(TcxGridDBColumn* column)
{
    for (int i = 0; i < ColumnCount(); ++i) {
        TcxGridDBColumn* c = Column(i);
        if ((column && c != column) || !c->Visible()) continue;
        const int content = sizeHintForColumn(i);
        const int header = horizontalHeader()->sectionSizeHint(i);
        c->width_ = std::max({content, header, 1});
    }
    ApplyColumnLayout();
}

void TcxGridDBTableView::ShowFieldChooser()
{
    auto* dialog = new QDialog(this);   // owned by the view; deletes itself when closed
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName("FieldChooser");
    dialog->setWindowTitle(cxGetResourceString(cxSGridFieldChooser));
    auto* layout = new QVBoxLayout(dialog);
    auto* list = new QListWidget(dialog);
    layout->addWidget(list);
    for (int i = 0; i < ColumnCount(); ++i) {
        TcxGridDBColumn* c = Column(i);
        if (!c->VisibleForCustomization()) continue;
        auto* item = new QListWidgetItem(QString::fromStdString(c->Caption().empty() ? c->FieldName() : c->Caption()), list);
        item->setData(Qt::UserRole, i);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(c->Visible() ? Qt::Checked : Qt::Unchecked);
    }
    connect(list, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        ShowingExceptions([&] {
            if (TcxGridDBColumn* c = Column(item->data(Qt::UserRole).toInt())) c->SetVisible(item->checkState() == Qt::Checked);
        });
    });
    dialog->show();
}

#include "platform/grid/cxGridDBTableView.h"

#include <algorithm>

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
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "platform/grid/cxGridDataModel.h"
#include "platform/grid/cxGridGrouping.h"
#include "platform/grid/cxGridHeaderMenu.h"
#include "platform/grid/cxGridMasterDetail.h"
#include "platform/grid/cxFilterControlDialog.h"
#include "platform/grid/cxFilterDialog.h"
#include "platform/grid/cxGridFilterBox.h"
#include "platform/grid/cxGridFilterPopup.h"
#include "platform/grid/cxGridFooter.h"
#include "platform/grid/cxGridHeader.h"
#include "platform/grid/cxGridStrs.h"
#include "platform/rtl/Format.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Messages.h"

namespace {

// A boxed plus (collapsed) or minus (expanded).
QIcon ExpandIcon(bool expanded)
{
    QPixmap pixmap(9, 9);
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    painter.setPen(Qt::darkGray);
    painter.drawRect(0, 0, 8, 8);
    painter.setPen(Qt::black);
    painter.drawLine(2, 4, 6, 4);
    if (!expanded) painter.drawLine(4, 2, 4, 6);
    return QIcon(pixmap);
}

// Selection keeps a marked cell's colour visible: a selected cell with a background of its own is
// highlighted in a darker shade of that background.
class TcxGridCellDelegate : public QStyledItemDelegate {
public:
    explicit TcxGridCellDelegate(TcxGridDBTableView* view) : QStyledItemDelegate(view), view_(view) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // A group row shows its expand button before its text.
        if (const TcxGridRow* row = view_->DataController().Row(index.row()); row && row->kind == rkGroup && index.column() == 0) {
            option->features |= QStyleOptionViewItem::HasDecoration;
            option->icon = ExpandIcon(view_->DataController().GroupExpanded(index.row()));
            option->decorationSize = QSize(9, 9);
            option->decorationPosition = QStyleOptionViewItem::Left;
            option->font.setBold(true);
            return;
        }
        // A master row shows its expand button before the text of its first visible cell.
        if (TcxGridMasterDetail* details = view_->MasterDetail();
            details && index.column() == details->ButtonItem() && view_->DataController().GetRowRecordIndex(index.row()) >= 0) {
            option->features |= QStyleOptionViewItem::HasDecoration;
            option->icon = ExpandIcon(details->Expanded(index.row()));
            option->decorationSize = QSize(9, 9);
            option->decorationPosition = QStyleOptionViewItem::Left;
        }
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
        if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
            if (alignment.isValid()) edit->setAlignment(Qt::Alignment(alignment.toInt()));
            // The first change of the text puts the record into edit state, so the data set knows a text is pending.
            connect(edit, &QLineEdit::textEdited, view_, [view = view_] { view->EditorTextEdited(); });
        }
        return editor;
    }

    // A detail view stands indented under its master row's expand button.
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const TcxGridRow* row = view_->DataController().Row(index.row());
        if (!row || row->kind != rkDetail) {
            QStyledItemDelegate::updateEditorGeometry(editor, option, index);
            return;
        }
        const int indent = 16;   // pixels: the width of the expand button's place
        editor->setGeometry(option.rect.adjusted(indent, 0, 0, -1));
    }

private:
    TcxGridDBTableView* view_;
};

bool IsMoveKey(int key)
{
    switch (key) {
    case Qt::Key_Up: case Qt::Key_Down: case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Home: case Qt::Key_End:
    case Qt::Key_PageUp: case Qt::Key_PageDown: case Qt::Key_Tab: case Qt::Key_Backtab:
        return true;
    default:
        return false;
    }
}

// A key that types a character into a cell (Ctrl and Alt make it a shortcut).
bool IsTypingKey(const QKeyEvent* e)
{
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    const QString text = e->text();
    return !text.isEmpty() && text.at(0).isPrint();
}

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

bool TcxGridDBColumn::Editable() const
{
    TField* field = Field();
    return view_->OptionsData.Editing && field && !field->ReadOnly();
}

void TcxGridDBColumn::SetVisible(bool visible)
{
    visible_ = visible;
    view_->ColumnChanged(this, false);
}

bool TcxGridDBColumn::Shown() const
{
    return visible_ && (!view_->OptionsView.HideGroupedColumns || GroupIndex() < 0);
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

void TcxGridDBColumn::SetAlignment(TcxAlignment alignment)
{
    alignment_ = alignment;
    view_->ColumnChanged(this, false);
}

int TcxGridDBColumn::GroupIndex() const
{
    return view_->DataController().GroupIndexOf(Index());
}

void TcxGridDBColumn::SetGroupIndex(int index)
{
    view_->DataController().SetGroupIndex(Index(), index);
    view_->ColumnChanged(this, false);
    view_->GroupingChanged();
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
    // The focus stays on its record wherever the new order puts it; typed keys go there, so it is shown.
    view_->ShowFocusedCell();
}

// ---- View ----

TcxGridDBTableView::TcxGridDBTableView(QWidget* parent)
    : QTableView(parent), controller_(std::make_unique<TcxGridDataController>(this)),
      model_(std::make_unique<TcxGridDataModel>(*controller_, columns_))
{
    setModel(model_.get());
    verticalHeader()->hide();
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // A click on the focused row opens its editor after a double-click interval (the view's own timer, so a
    // key typed meanwhile opens it at once instead of being lost).
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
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
    footer_ = new TcxGridFooter(this);
    footer_->hide();
    grouping_ = new TcxGridGrouping(this);
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(model_.get(), signal, this, &TcxGridDBTableView::ApplyRowSpans);
    connect(model_.get(), &QAbstractItemModel::modelReset, this, &TcxGridDBTableView::ApplyRowSpans);
    connect(model_.get(), &QAbstractItemModel::layoutChanged, this, &TcxGridDBTableView::ApplyRowSpans);
}

TcxGridDBTableView::~TcxGridDBTableView()
{
    delete grouping_;
    grouping_ = nullptr;
    delete footer_;
    footer_ = nullptr;
    setModel(nullptr);
    model_.reset();
    controller_.reset();
}

bool TcxGridDBTableView::ShowGroupByBox() const
{
    return grouping_ && grouping_->BoxVisible();
}

void TcxGridDBTableView::SetShowGroupByBox(bool value)
{
    if (grouping_) grouping_->SetBoxVisible(value);
    updateGeometries();
}

void TcxGridDBTableView::GroupingChanged()
{
    // The focused cell's column may have left the header: the focus goes to the row's first shown cell.
    if (const QModelIndex current = currentIndex(); current.isValid() && Column(current.column()) && !Column(current.column())->Shown())
        FocusCell(current.row(), FirstVisibleItem());
    updateGeometries();
    if (grouping_) grouping_->Box()->update();
}

void TcxGridDBTableView::ApplyRowSpans()
{
    clearSpans();
    const int columns = model_->columnCount();
    for (int row = 0; row < controller_->RowCount() && row < model_->rowCount(); ++row) {
        const TcxGridRowKind kind = controller_->Row(row)->kind;
        if ((kind == rkGroup || kind == rkDetail) && columns > 1) setSpan(row, 0, 1, columns);
    }
    if (masterDetail_) masterDetail_->Sync();
}

void TcxGridDBTableView::SetDetailView(TcxGridDBTableView* pattern)
{
    delete masterDetail_;
    masterDetail_ = pattern ? new TcxGridMasterDetail(this, pattern) : nullptr;
    controller_->SetHasDetails(pattern != nullptr);
    ApplyRowSpans();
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

void TcxGridDBTableView::ShowFocusedCell()
{
    if (!currentIndex().isValid()) return;
    executeDelayedItemsLayout();   // the rows' positions as reordered, not as they were
    scrollTo(currentIndex());
}

void TcxGridDBTableView::ApplyColumnLayout()
{
    applyingWidths_ = true;   // hiding and showing sections resizes them; that is no user's choice of width
    for (int i = 0; i < ColumnCount(); ++i) setColumnHidden(i, !Column(i)->Shown());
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
        if (Column(i)->Shown()) {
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

int TcxGridDBTableView::ItemAtPosition(int position) const
{
    const QHeaderView* h = horizontalHeader();
    return h && h->count() == ColumnCount() ? h->logicalIndex(position) : position;
}

int TcxGridDBTableView::PositionOfItem(int item) const
{
    const QHeaderView* h = horizontalHeader();
    return h && h->count() == ColumnCount() ? h->visualIndex(item) : item;
}

// The focus moves along the columns as the header shows them, which the customisation may have reordered.
int TcxGridDBTableView::FirstVisibleItem() const
{
    for (int p = 0; p < ColumnCount(); ++p)
        if (const int i = ItemAtPosition(p); Column(i) && Column(i)->Shown()) return i;
    return -1;
}

int TcxGridDBTableView::LastVisibleItem() const
{
    for (int p = ColumnCount() - 1; p >= 0; --p)
        if (const int i = ItemAtPosition(p); Column(i) && Column(i)->Shown()) return i;
    return -1;
}

int TcxGridDBTableView::NextVisibleItem(int item, bool forward) const
{
    for (int p = PositionOfItem(item) + (forward ? 1 : -1); p >= 0 && p < ColumnCount(); p += forward ? 1 : -1)
        if (const int i = ItemAtPosition(p); Column(i) && Column(i)->Shown()) return i;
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
    if (itemIndex < 0 || !Column(itemIndex) || !Column(itemIndex)->Shown()) itemIndex = FirstVisibleItem();
    if (itemIndex < 0) return;
    QModelIndex target = model_->index(rowIndex, itemIndex);
    if (target == currentIndex()) return;
    plainMove_ = true;   // whatever keys are held: a move of the focus, not an extension of the selection
    setCurrentIndex(target);
    plainMove_ = false;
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
    const int nextRow = NextFocusableRow(row, forward);
    if (nextRow >= 0) {
        FocusCell(nextRow, forward ? FirstVisibleItem() : LastVisibleItem());
        return true;
    }
    if (forward && OptionsData.Appending) {
        AppendRow();
        return true;
    }
    return false;
}

int TcxGridDBTableView::NextFocusableRow(int row, bool forward) const
{
    // Detail rows and group footers take no focus: the step passes over them.
    for (int r = row + (forward ? 1 : -1); r >= 0 && r < controller_->RowCount(); r += forward ? 1 : -1) {
        const TcxGridRowKind kind = controller_->Row(r)->kind;
        if (kind == rkData || kind == rkGroup) return r;
    }
    return -1;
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
    if (state() != QAbstractItemView::EditingState) {
        bool taken = false;
        ShowingExceptions([&] {
            taken = (grouping_ && grouping_->KeyPressed(e->key(), e->modifiers())) ||
                    (masterDetail_ && masterDetail_->KeyPressed(e->key(), e->modifiers()));
        });
        if (taken) {
            e->accept();
            return;
        }
    }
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
    // The keyboard's own ways to the popup menu; not every platform turns them into a context menu event.
    const bool menuKey = (e->key() == Qt::Key_Menu && e->modifiers() == Qt::NoModifier) ||
                         (e->key() == Qt::Key_F10 && e->modifiers() == Qt::ShiftModifier);
    if (menuKey && popupMenu_ && state() != QAbstractItemView::EditingState) {
        ShowPopupMenuAtFocus();
        e->accept();
        return;
    }
    if (e->key() == Qt::Key_Delete && (e->modifiers() & Qt::ControlModifier)) {
        if (OptionsData.Deleting) ShowingExceptions([&] { controller_->DeleteSelection(); });
        e->accept();
        return;
    }
    if (IsTypingKey(e)) clickEdit_.stop();
    QTableView::keyPressEvent(e);
}

// A grid of this kind has no type-to-search: a typed key edits the focused cell (AnyKeyPressed).
void TcxGridDBTableView::keyboardSearch(const QString&) {}

QItemSelectionModel::SelectionFlags TcxGridDBTableView::selectionCommand(const QModelIndex& index, const QEvent* e) const
{
    // A move from the keyboard without Shift selects the row it lands on, Ctrl or not: the highlighted rows are
    // the ones the commands act on, so they never stay behind the focus.
    if (plainMove_) return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
    if (e && e->type() == QEvent::KeyPress && selectionMode() == QAbstractItemView::ExtendedSelection) {
        const auto* key = static_cast<const QKeyEvent*>(e);
        const bool extend = (key->modifiers() & Qt::ShiftModifier) && key->key() != Qt::Key_Backtab;
        if (IsMoveKey(key->key()) && !extend) return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
    }
    return QTableView::selectionCommand(index, e);
}

void TcxGridDBTableView::mousePressEvent(QMouseEvent* e)
{
    clickEdit_.stop();
    const QModelIndex index = indexAt(e->position().toPoint());
    if ((masterDetail_ || grouping_) && e->button() == Qt::LeftButton) {
        bool taken = false;
        ShowingExceptions([&] {
            taken = (grouping_ && grouping_->MousePressed(index, e->position().toPoint())) ||
                    (masterDetail_ && masterDetail_->MousePressed(index, e->position().toPoint()));
        });
        if (taken) {
            e->accept();
            return;
        }
    }
    clickedSelected_ = e->button() == Qt::LeftButton && e->modifiers() == Qt::NoModifier && index.isValid() &&
                       selectionModel()->isSelected(index);
    QTableView::mousePressEvent(e);
}

void TcxGridDBTableView::mouseReleaseEvent(QMouseEvent* e)
{
    const QModelIndex index = indexAt(e->position().toPoint());
    QTableView::mouseReleaseEvent(e);
    if (clickedSelected_ && e->button() == Qt::LeftButton && index.isValid() && index == currentIndex() &&
        state() != QAbstractItemView::EditingState)
        clickEdit_.start(QApplication::doubleClickInterval(), this);
    clickedSelected_ = false;
}

void TcxGridDBTableView::mouseDoubleClickEvent(QMouseEvent* e)
{
    clickEdit_.stop();
    QTableView::mouseDoubleClickEvent(e);
}

void TcxGridDBTableView::timerEvent(QTimerEvent* e)
{
    if (e->timerId() != clickEdit_.timerId()) {
        QTableView::timerEvent(e);
        return;
    }
    clickEdit_.stop();
    if (state() != QAbstractItemView::EditingState && currentIndex().isValid())
        edit(currentIndex(), QAbstractItemView::EditKeyPressed, nullptr);
}

void TcxGridDBTableView::EditorTextEdited()
{
    if (editorEditing_) return;
    editorEditing_ = true;
    ShowingExceptions([&] { controller_->EditRecord(controller_->GetRowRecordIndex(currentIndex().row())); });
}

void TcxGridDBTableView::CloseEditorKeepingFocus(QWidget* editor)
{
    // The window's focus widget, not the application's: the editor also closes when a menu of the window
    // takes the keyboard, and once the menu is gone the keys belong to the view again.
    QWidget* focus = window()->focusWidget();
    const bool hadFocus = focus && (focus == editor || editor->isAncestorOf(focus));
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    editorEditing_ = false;
    if (hadFocus) setFocus();
}

void TcxGridDBTableView::PostEditorText()
{
    if (committing_ || state() != QAbstractItemView::EditingState) return;
    QWidget* editor = indexWidget(currentIndex());
    if (!editor) return;
    commitData(editor);
    std::exception_ptr error = model_->TakePendingError();
    CloseEditorKeepingFocus(editor);
    if (error) std::rethrow_exception(error);
}

void TcxGridDBTableView::commitData(QWidget* editor)
{
    const QModelIndex cell = currentIndex();
    const int record = controller_->GetRowRecordIndex(cell.row());
    model_->SetDeferErrors(true);
    committing_ = true;
    QTableView::commitData(editor);
    committing_ = false;
    model_->SetDeferErrors(false);
    // The written row may have moved (sorting, grouping) or left the rows (the filter no longer passes it),
    // and Qt would put the focus on the row above it: the focus follows the record, or goes to the row that
    // moved into its place, in the same column, so the move that ends the edit (Tab, Enter) goes on from
    // there and the next keys do not land in a row not worked on.
    if (record < 0 || controller_->GetRowRecordIndex(currentIndex().row()) == record) return;
    const int row = controller_->GetRecordRowIndex(record);
    if (row >= 0) FocusCell(row, cell.column());
    else if (controller_->RowCount() > 0) FocusCell(std::min(cell.row(), controller_->RowCount() - 1), cell.column());
}

void TcxGridDBTableView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    const bool refused = model_->LastWriteRefused();
    CloseEditorKeepingFocus(editor);
    // Escape drops the text and with it the record's edit; a new row stays in progress.
    if (hint == QAbstractItemDelegate::RevertModelCache) ShowingExceptions([&] { controller_->CancelEdit(); });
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

bool TcxGridDBTableView::SpansMisplaced(int row) const
{
    const TcxGridRow* r = controller_->Row(row);
    return r && (r->kind == rkGroup || r->kind == rkDetail) && horizontalHeader()->sectionsMoved() && columnSpan(row, 0) > 1;
}

QRect TcxGridDBTableView::visualRect(const QModelIndex& index) const
{
    // Qt places a span at the header position of its first column; once the customisation moved the
    // columns that is no longer the row's left end, so a group row is given the whole row here.
    if (index.isValid() && SpansMisplaced(index.row()))
        return QRect(-horizontalOffset(), rowViewportPosition(index.row()), horizontalHeader()->length(), rowHeight(index.row()));
    return QTableView::visualRect(index);
}

void TcxGridDBTableView::paintEvent(QPaintEvent* e)
{
    QTableView::paintEvent(e);
    if (horizontalHeader()->sectionsMoved() && controller_->RowCount() > 0) {
        // Group rows drawn again over the whole row (see visualRect).
        QPainter painter(viewport());
        const int first = std::max(rowAt(0), 0);
        const int last = rowAt(viewport()->height() - 1) < 0 ? model_->rowCount() - 1 : rowAt(viewport()->height() - 1);
        for (int row = first; row <= last; ++row) {
            if (!SpansMisplaced(row) || controller_->Row(row)->kind != rkGroup) continue;   // a detail row holds its view
            const QModelIndex index = model_->index(row, 0);
            QStyleOptionViewItem option;
            initViewItemOption(&option);
            option.rect = visualRect(index);
            if (selectionModel()->isSelected(index)) option.state |= QStyle::State_Selected;
            if (index == currentIndex()) option.state |= QStyle::State_HasFocus;
            painter.fillRect(option.rect, palette().brush(QPalette::Base));
            itemDelegateForIndex(index)->paint(&painter, option, index);
        }
    }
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

void TcxGridDBTableView::SetShowFooter(bool value)
{
    showFooter_ = value;
    footer_->setVisible(value);
    updateGeometries();
    // The footer takes its room from the bottom of the rows: a focused row there is moved into sight.
    if (value) ShowFocusedCell();
}

void TcxGridDBTableView::updateGeometries()
{
    // The table view lays the viewport out below the header with no room at the bottom; the room of
    // the footer and, under it, of the filter bar is taken afterwards, and the layout news that this
    // causes must not undo it again.
    if (placingFooter_) return;
    placingFooter_ = true;
    // The table view clamps the position to a range that knows nothing of our strips: a view scrolled
    // to its end (by the range set below) stays at its end, e.g. when the window grows.
    const bool atEnd = verticalScrollBar()->maximum() > 0 && verticalScrollBar()->value() == verticalScrollBar()->maximum();
    QTableView::updateGeometries();
    // The group-by box takes its room above the header.
    const int boxHeight = grouping_ ? grouping_->BoxHeight() : 0;
    if (boxHeight > 0) {
        const QMargins m = viewportMargins();
        const int headerHeight = horizontalHeader()->isHidden() ? 0 : m.top();
        setViewportMargins(m.left(), headerHeight + boxHeight, m.right(), m.bottom());
        const QRect area = viewport()->geometry();
        horizontalHeader()->setGeometry(area.left(), area.top() - headerHeight, area.width(), headerHeight);
        grouping_->PlaceBox(QRect(frameWidth(), frameWidth(), width() - 2 * frameWidth(), boxHeight));
    } else if (grouping_) {
        grouping_->PlaceBox(QRect());
    }
    const int footerHeight = showFooter_ && footer_ ? footer_->HeightHint() : 0;
    const int filterHeight = filterBox_ && !filterBox_->isHidden() ? filterBox_->sizeHint().height() : 0;
    const QMargins m = viewportMargins();
    if (m.bottom() != footerHeight + filterHeight) setViewportMargins(m.left(), m.top(), m.right(), footerHeight + filterHeight);
    const QRect area = viewport()->geometry();
    if (footerHeight > 0) footer_->setGeometry(area.left(), area.bottom() + 1, area.width(), footerHeight);
    if (filterHeight > 0)
        filterBox_->setGeometry(area.left() - m.left(), area.bottom() + 1 + footerHeight, area.width() + m.left() + m.right(), filterHeight);
    if (footerHeight + filterHeight + boxHeight > 0) {
        FitScrollRangeAboveFooter();
        if (atEnd) verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    }
    placingFooter_ = false;
}

void TcxGridDBTableView::FitScrollRangeAboveFooter()
{
    // The table view computed the vertical range for the viewport before the group-by box and the
    // footer took their room.
    QHeaderView* rows = verticalHeader();
    QScrollBar* bar = verticalScrollBar();
    if (verticalScrollMode() == QAbstractItemView::ScrollPerPixel) {
        bar->setPageStep(viewport()->height());
        bar->setRange(0, std::max(rows->length() - viewport()->height(), 0));
        return;
    }
    int fitting = 0, used = 0;
    for (int i = rows->count() - 1; i >= 0; --i) {
        const int logical = rows->logicalIndex(i);
        if (rows->isSectionHidden(logical)) continue;
        used += rows->sectionSize(logical);
        if (used > viewport()->height()) break;
        ++fitting;
    }
    fitting = std::max(fitting, 1);
    const int shown = rows->count() - rows->hiddenSectionCount();
    bar->setPageStep(fitting);
    bar->setRange(0, std::max(shown - fitting, 0));
    AlignLastRowAboveFooter();
}

void TcxGridDBTableView::AlignLastRowAboveFooter()
{
    // Scrolled to the end row by row, the table view puts the last row at the bottom of the row
    // header's own viewport, which knows nothing of the footer or the group-by box.
    QScrollBar* bar = verticalScrollBar();
    if ((viewportMargins().bottom() == 0 && !ShowGroupByBox()) || verticalScrollMode() != QAbstractItemView::ScrollPerItem || bar->maximum() <= 0 ||
        bar->value() != bar->maximum())
        return;
    const int offset = std::max(verticalHeader()->length() - viewport()->height(), 0);
    if (verticalHeader()->offset() == offset) return;
    verticalHeader()->setOffset(offset);
    viewport()->update();
    updateEditorGeometries();
}

void TcxGridDBTableView::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    if (dy) AlignLastRowAboveFooter();
}

void TcxGridDBTableView::resizeEvent(QResizeEvent* e)
{
    QTableView::resizeEvent(e);
    ApplyAutoWidth();
}

void TcxGridDBTableView::contextMenuEvent(QContextMenuEvent* e)
{
    if (popupMenu_) {
        if (e->reason() == QContextMenuEvent::Keyboard) ShowPopupMenuAtFocus();
        else popupMenu_->popup(e->globalPos());
        e->accept();
        return;
    }
    QTableView::contextMenuEvent(e);
}

void TcxGridDBTableView::ShowPopupMenuAtFocus()
{
    // The key and the context menu event it may also cause open the menu once.
    if (!popupMenu_ || popupMenu_->isVisible()) return;
    // Under the focused cell's left edge, or at the rows' top left while no cell has the focus.
    const QRect cell = currentIndex().isValid() ? visualRect(currentIndex()) : QRect();
    const QPoint at = cell.isValid() && viewport()->rect().intersects(cell) ? QPoint(cell.left(), cell.bottom() + 1) : QPoint(0, 0);
    popupMenu_->popup(viewport()->mapToGlobal(at));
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
    return cxCreateHeaderMenu(this, column);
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

void TcxGridDBTableView::ApplyBestFit(TcxGridDBColumn* column)
{
    for (int i = 0; i < ColumnCount(); ++i) {
        TcxGridDBColumn* c = Column(i);
        if ((column && c != column) || !c->Shown()) continue;
        const int content = sizeHintForColumn(i);
        const int header = horizontalHeader()->sectionSizeHint(i);
        c->width_ = std::max({content, header, 1});
    }
    ApplyColumnLayout();
}

void TcxGridDBTableView::ShowFieldChooser()
{
    cxShowFieldChooser(this);
}

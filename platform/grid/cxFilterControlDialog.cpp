/*
 * Lets a user build a filter as a tree of rows and puts it into the grid view on request. The
 * constructor copies the view's filter into edited_, and BuildTree turns that copy into rows whose
 * boxes write operators and columns straight back into it. Typed operands wait in texts_ until
 * ReadOperands parses them, which Apply and uiSaveClick do first. Code that adds, removes or
 * replaces criteria items has to call BuildTree afterwards, since rows_ and the editors' handlers
 * refer to those items by address.
 */
#include "platform/grid/cxFilterControlDialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <filesystem>
#include <functional>

#include "platform/grid/cxFilterFile.h"
#include "platform/grid/cxFilterValueList.h"
#include "platform/grid/cxGridDBTableView.h"
#include "platform/grid/cxGridStrs.h"
#include "platform/rtl/SaveFile.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/Forms.h"

namespace {

constexpr std::uintmax_t MaxFilterFileBytes = 1u << 20;   // a filter a person builds is a few kilobytes

QString Text(TcxResourceId id)
{
    return cxGetResourceString(id);
}


}

// The view must not be null: its filter is copied at once, before BuildTree makes rows from the
// copy.
TcxFilterControlDialog::TcxFilterControlDialog(TcxGridDBTableView* view) : QDialog(view), view_(view)
{
    const QSize clientSize(560, 360);
    setObjectName("FilterBuilder");
    setWindowTitle(Text(cxSFilterControlDialogCaption));
    resize(clientSize);
    view->DataController().Filter().CopyTo(edited_);

    auto* layout = new QVBoxLayout(this);
    uiRoot = new QToolButton(this);
    uiRoot->setText(Text(cxSFilterRootButtonCaption));
    uiRoot->setPopupMode(QToolButton::InstantPopup);
    auto* rootMenu = new QMenu(uiRoot);
    uiRoot->setMenu(rootMenu);
    layout->addWidget(uiRoot);

    uiTree = new QTreeWidget(this);
    uiTree->setColumnCount(1);
    uiTree->header()->hide();
    uiTree->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(uiTree, 1);
    uiFooter = new QLabel(Text(cxSFilterFooterAddCondition), this);
    uiFooter->setEnabled(false);
    layout->addWidget(uiFooter);

    auto* edits = new QHBoxLayout;
    uiAddCondition = new QPushButton(Text(cxSFilterAddCondition), this);
    uiAddGroup = new QPushButton(Text(cxSFilterAddGroup), this);
    uiRemoveRow = new QPushButton(Text(cxSFilterRemoveRow), this);
    uiClearAll = new QPushButton(Text(cxSFilterClearAll), this);
    for (QPushButton* b : {uiAddCondition, uiAddGroup, uiRemoveRow, uiClearAll}) edits->addWidget(b);
    edits->addStretch();
    layout->addLayout(edits);

    auto* bottom = new QHBoxLayout;
    uiOpen = new QPushButton(Text(cxSFilterControlDialogActionOpenCaption), this);
    uiSave = new QPushButton(Text(cxSFilterControlDialogActionSaveCaption), this);
    uiOk = new QPushButton(Text(cxSFilterControlDialogActionOkCaption), this);
    uiCancel = new QPushButton(Text(cxSFilterControlDialogActionCancelCaption), this);
    uiApply = new QPushButton(Text(cxSFilterControlDialogActionApplyCaption), this);
    bottom->addWidget(uiOpen);
    bottom->addWidget(uiSave);
    bottom->addStretch();
    for (QPushButton* b : {uiOk, uiCancel, uiApply}) bottom->addWidget(b);
    layout->addLayout(bottom);
    // Qt makes push buttons in a dialog auto-default, so Enter would press whichever had the
    // focus. Turning that off leaves OK as the button Enter presses.
    for (QPushButton* b : {uiAddCondition, uiAddGroup, uiRemoveRow, uiClearAll, uiOpen, uiSave, uiCancel, uiApply}) b->setAutoDefault(false);
    uiOk->setDefault(true);

    Bind(uiAddCondition, &QPushButton::clicked, this, &TcxFilterControlDialog::uiAddConditionClick);
    Bind(uiAddGroup, &QPushButton::clicked, this, &TcxFilterControlDialog::uiAddGroupClick);
    Bind(uiRemoveRow, &QPushButton::clicked, this, &TcxFilterControlDialog::uiRemoveRowClick);
    Bind(uiClearAll, &QPushButton::clicked, this, &TcxFilterControlDialog::uiClearAllClick);
    Bind(uiOpen, &QPushButton::clicked, this, &TcxFilterControlDialog::uiOpenClick);
    Bind(uiSave, &QPushButton::clicked, this, &TcxFilterControlDialog::uiSaveClick);
    Bind(uiOk, &QPushButton::clicked, this, &TcxFilterControlDialog::uiOkClick);
    Bind(uiApply, &QPushButton::clicked, this, &TcxFilterControlDialog::uiApplyClick);
    // Cancel has nothing to undo: edits live in edited_, and the view's filter changes in Apply.
    connect(uiCancel, &QPushButton::clicked, this, &QDialog::reject);
    Bind(rootMenu->addAction(Text(cxSFilterAddCondition)), &QAction::triggered, this, &TcxFilterControlDialog::uiAddConditionClick);
    Bind(rootMenu->addAction(Text(cxSFilterAddGroup)), &QAction::triggered, this, &TcxFilterControlDialog::uiAddGroupClick);
    Bind(rootMenu->addAction(Text(cxSFilterRemoveRow)), &QAction::triggered, this, &TcxFilterControlDialog::uiRemoveRowClick);
    rootMenu->addSeparator();
    Bind(rootMenu->addAction(Text(cxSFilterClearAll)), &QAction::triggered, this, &TcxFilterControlDialog::uiClearAllClick);
    BuildTree();
}

// Gives new conditions a column to start with: the first that is visible and bound to a field.
// With none it returns -1, and the add handlers leave the tree alone.
int TcxFilterControlDialog::FirstColumn() const
{
    for (int i = 0; i < view_->ColumnCount(); ++i)
        if (view_->Column(i)->Visible() && view_->Column(i)->Field()) return i;
    return -1;
}

// rows_ is keyed by tree item, so finding a criteria item takes a scan. The pointer returned lasts
// until BuildTree clears rows_.
const TcxFilterControlDialog::Row* TcxFilterControlDialog::RowOf(const TcxFilterCriteriaItem* item) const
{
    for (const auto& [treeItem, row] : rows_)
        if (row.item == item) return &row;
    return nullptr;
}

QTreeWidgetItem* TcxFilterControlDialog::TreeItemOf(const TcxFilterCriteriaItem* item) const
{
    for (const auto& [treeItem, row] : rows_)
        if (row.item == item) return treeItem;
    return nullptr;
}

// This and the three lookups below return null when the item has no row. BuildTree replaces the
// editors, so do not keep a pointer to one across a rebuild.
QComboBox* TcxFilterControlDialog::BoolOperatorBox(const TcxFilterCriteriaItemList* group) const
{
    const Row* r = RowOf(group);
    return r ? r->boolOperator : nullptr;
}

QComboBox* TcxFilterControlDialog::ColumnBox(const TcxFilterCriteriaCondition* condition) const
{
    const Row* r = RowOf(condition);
    return r ? r->column : nullptr;
}

QComboBox* TcxFilterControlDialog::OperatorBox(const TcxFilterCriteriaCondition* condition) const
{
    const Row* r = RowOf(condition);
    return r ? r->op : nullptr;
}

QLineEdit* TcxFilterControlDialog::ValueEdit(const TcxFilterCriteriaCondition* condition) const
{
    const Row* r = RowOf(condition);
    return r ? r->value : nullptr;
}

// Makes the editors of a group and stores the operator box in row. The widget has no parent yet;
// setItemWidget hands it to the tree.
QWidget* TcxFilterControlDialog::GroupRow(TcxFilterCriteriaItemList& list, Row& row)
{
    auto* w = new QWidget;
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(2, 1, 2, 1);
    if (&list == &edited_.Root()) h->addWidget(new QLabel(Text(cxSFilterRootGroupCaption), w));
    row.boolOperator = new QComboBox(w);
    for (TcxFilterBoolOperatorKind k : {fboAnd, fboOr, fboNotAnd, fboNotOr}) row.boolOperator->addItem(cxFilterBoolOperatorText(k), int(k));
    row.boolOperator->setCurrentIndex(row.boolOperator->findData(int(list.BoolOperator)));
    // Writes into the group inside edited_ at once, and holds it by reference, so the group has to
    // live as long as this row.
    connect(row.boolOperator, &QComboBox::currentIndexChanged, this, [this, &list, box = row.boolOperator] {
        list.BoolOperator = TcxFilterBoolOperatorKind(box->currentData().toInt());
    });
    h->addWidget(row.boolOperator);
    h->addWidget(new QLabel(Text(cxSFilterGroupCaption), w));
    h->addStretch();
    return w;
}

// Leaves out the date ranges unless the column holds dates, but keeps the current operator in any
// case: a "today" condition moved to a text column still shows "today" instead of silently
// becoming another test.
void TcxFilterControlDialog::FillOperators(QComboBox* box, int itemIndex, TcxFilterOperatorKind current)
{
    // Refilling would emit currentIndexChanged, and the handler in ConditionRow would store a
    // passing selection in the condition.
    QSignalBlocker block(box);
    box->clear();
    TcxGridDBColumn* column = view_->Column(itemIndex);
    const bool dates = column && cxIsDateTimeField(column->Field());
    for (int k = 0; k < cxFilterOperatorCount; ++k) {
        const auto op = TcxFilterOperatorKind(k);
        if (cxFilterOperatorIsDateRange(op) && !dates && op != current) continue;
        box->addItem(cxFilterOperatorText(op), k);
    }
    box->setCurrentIndex(std::max(box->findData(int(current)), 0));
}

// Column and operator changes go straight into the condition. The operand text goes to texts_
// instead, because half-typed text need not be a value yet.
QWidget* TcxFilterControlDialog::ConditionRow(TcxFilterCriteriaCondition& condition, Row& row)
{
    auto* w = new QWidget;
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(2, 1, 2, 1);
    row.column = new QComboBox(w);
    for (int i = 0; i < view_->ColumnCount(); ++i) {
        TcxGridDBColumn* c = view_->Column(i);
        // A hidden column is offered only if this condition already tests it. The item data holds
        // the view's column index, which differs from the box position once a column is skipped:
        // with column 1 left out, column 2 sits at position 1.
        if (c->Field() && (c->Visible() || i == condition.ItemIndex)) row.column->addItem(view_->ColumnCaption(c), i);
    }
    row.column->setCurrentIndex(std::max(row.column->findData(condition.ItemIndex), 0));
    row.op = new QComboBox(w);
    FillOperators(row.op, condition.ItemIndex, condition.Operator);
    row.value = new QLineEdit(w);
    row.value->setPlaceholderText(Text(cxSFilterControlNullString));
    // Text typed but not yet read wins over the stored operands, so a rebuild after adding a row
    // does not lose it.
    auto typed = texts_.find(&condition);
    if (typed != texts_.end()) {
        row.value->setText(typed->second);
    } else {
        TcxGridDBColumn* column = view_->Column(condition.ItemIndex);
        row.value->setText(QString::fromStdString(cxFilterOperandsToText(column ? column->Field() : nullptr, condition.Values)));
    }
    row.value->setEnabled(cxFilterOperandCount(condition.Operator) != 0);
    connect(row.column, &QComboBox::currentIndexChanged, this, [this, &condition, row] {
        condition.ItemIndex = row.column->currentData().toInt();
        FillOperators(row.op, condition.ItemIndex, condition.Operator);
        // FillOperators blocks the box's signals, so the operator has to be fetched by hand.
        condition.Operator = TcxFilterOperatorKind(row.op->currentData().toInt());
    });
    connect(row.op, &QComboBox::currentIndexChanged, this, [&condition, row] {
        condition.Operator = TcxFilterOperatorKind(row.op->currentData().toInt());
        row.value->setEnabled(cxFilterOperandCount(condition.Operator) != 0);
    });
    // Connected after setText, so filling the edit makes no entry in texts_. ReadOperands relies
    // on this to tell untouched operands from edited ones.
    connect(row.value, &QLineEdit::textChanged, this, [this, &condition](const QString& text) { texts_[&condition] = text; });
    h->addWidget(row.column);
    h->addWidget(row.op);
    h->addWidget(row.value, 1);
    return w;
}

// Walks the group depth first, giving each member a tree item and a row. The Row reference
// survives the recursion, since inserting into a std::map does not move its elements.
void TcxFilterControlDialog::AddRows(TcxFilterCriteriaItemList& list, QTreeWidgetItem* parent)
{
    for (int i = 0; i < list.Count(); ++i) {
        TcxFilterCriteriaItem* item = list.Items(i);
        auto* treeItem = new QTreeWidgetItem(parent);
        Row& row = rows_[treeItem];
        row.item = item;
        if (item->IsItemList()) {
            auto& sub = static_cast<TcxFilterCriteriaItemList&>(*item);
            uiTree->setItemWidget(treeItem, 0, GroupRow(sub, row));
            AddRows(sub, treeItem);
        } else {
            uiTree->setItemWidget(treeItem, 0, ConditionRow(static_cast<TcxFilterCriteriaCondition&>(*item), row));
        }
    }
}

// Throws all rows away and makes them anew from edited_, then selects the row of the given item,
// or the root when it has none.
void TcxFilterControlDialog::BuildTree(const TcxFilterCriteriaItem* select)
{
    uiTree->clear();
    rows_.clear();
    auto* rootItem = new QTreeWidgetItem(uiTree);
    Row& root = rows_[rootItem];
    root.item = &edited_.Root();
    uiTree->setItemWidget(rootItem, 0, GroupRow(edited_.Root(), root));
    AddRows(edited_.Root(), rootItem);
    uiTree->expandAll();
    QTreeWidgetItem* selected = select ? TreeItemOf(select) : nullptr;
    uiTree->setCurrentItem(selected ? selected : rootItem);
}

TcxFilterCriteriaItem* TcxFilterControlDialog::SelectedItem() const
{
    auto found = rows_.find(uiTree->currentItem());
    return found != rows_.end() ? found->second.item : nullptr;
}

// A group answers for itself and a condition for its parent, so new rows land inside the selected
// group or beside the selected condition.
TcxFilterCriteriaItemList* TcxFilterControlDialog::SelectedGroup() const
{
    TcxFilterCriteriaItem* item = SelectedItem();
    if (!item) return const_cast<TcxFilterCriteriaItemList*>(&edited_.Root());
    return item->IsItemList() ? static_cast<TcxFilterCriteriaItemList*>(item) : item->Parent();
}

void TcxFilterControlDialog::uiAddConditionClick()
{
    const int column = FirstColumn();
    if (column < 0) return;
    TcxFilterCriteriaCondition* added = SelectedGroup()->AddItem(column, foEqual);
    BuildTree(added);
    if (QComboBox* box = ColumnBox(added)) box->setFocus();
}

// The column is looked up before the group is added, so a view without a usable column does not
// end up with an empty group.
void TcxFilterControlDialog::uiAddGroupClick()
{
    const int column = FirstColumn();
    if (column < 0) return;
    TcxFilterCriteriaItemList* group = SelectedGroup()->AddItemList(fboAnd);
    TcxFilterCriteriaCondition* added = group->AddItem(column, foEqual);
    BuildTree(added);
    if (QComboBox* box = ColumnBox(added)) box->setFocus();
}

// Removes the selected row with all below it and selects its parent. The root itself cannot be
// removed.
void TcxFilterControlDialog::uiRemoveRowClick()
{
    TcxFilterCriteriaItem* item = SelectedItem();
    if (!item || item == &edited_.Root() || !item->Parent()) return;
    TcxFilterCriteriaItemList* parent = item->Parent();
    // The typed operands of the row and of every row below it go with them.
    std::function<void(const TcxFilterCriteriaItem*)> forget = [&](const TcxFilterCriteriaItem* gone) {
        if (!gone->IsItemList()) {
            texts_.erase(static_cast<const TcxFilterCriteriaCondition*>(gone));
            return;
        }
        const auto* list = static_cast<const TcxFilterCriteriaItemList*>(gone);
        for (int i = 0; i < list->Count(); ++i) forget(list->Items(i));
    };
    // Must come before Remove, as it walks the subtree. texts_ is keyed by address: an entry left
    // behind could show up in a later condition at the same address.
    forget(item);
    parent->Remove(item);
    BuildTree(parent);
}

void TcxFilterControlDialog::uiClearAllClick()
{
    edited_.Root().Clear();
    texts_.clear();
    BuildTree();
}

// Parses the operands into edited_ and stops at the first text that is no value; conditions read
// before it keep their new values. Rows are visited in the order of the map's pointer keys, not as
// they stand on screen.
bool TcxFilterControlDialog::ReadOperands()
{
    for (auto& [treeItem, row] : rows_) {
        if (row.item->IsItemList()) continue;
        auto* c = static_cast<TcxFilterCriteriaCondition*>(row.item);
        auto text = texts_.find(c);
        // Untouched operands stay as stored if their number suits the operator. After a switch
        // from equal to between, one stored value is too few for the two needed, so the edit's
        // text is parsed although nobody changed it.
        if (text == texts_.end() && cxFilterOperandCountFits(c->Operator, c->Values.size())) continue;
        const QString typedText = text != texts_.end() ? text->second : row.value->text();
        TcxGridDBColumn* column = view_->Column(c->ItemIndex);
        std::vector<Variant> values;
        if (!cxFilterOperandsFromText(column ? column->Field() : nullptr, c->Operator, typedText.toStdString(), values)) {
            uiTree->setCurrentItem(treeItem);
            row.value->setFocus();
            ShowMessage(Text(cxSFilterDialogInvalidValue).toStdString());
            return false;
        }
        c->Values = std::move(values);
        texts_.erase(c);
    }
    return true;
}

// The view is given a second copy, so the rows keep pointing into edited_ and editing can go on
// after Apply.
bool TcxFilterControlDialog::Apply()
{
    if (!ReadOperands()) return false;
    TcxDataFilterCriteria applied;
    edited_.CopyTo(applied);
    view_->DataController().Filter().Assign(applied);
    return true;
}

void TcxFilterControlDialog::uiApplyClick()
{
    Apply();
}

void TcxFilterControlDialog::uiOkClick()
{
    if (Apply()) accept();
}

// Writes edited_ as it stands, without text still waiting in texts_; uiSaveClick reads that first.
// An index without a column gives an empty field name.
void TcxFilterControlDialog::SaveToFile(const String& fileName)
{
    const String text = cxFilterToText(edited_, [this](int item) {
        TcxGridDBColumn* c = view_->Column(item);
        return c ? c->FieldName() : String();
    });
    SaveFileBytes(fileName, text);
}

// Checks the size on disk before reading the file, and parses into a separate filter, so edited_
// is replaced only once the whole text has been accepted.
bool TcxFilterControlDialog::OpenFile(const String& fileName)
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(std::filesystem::path(fileName), error);
    bool read = false;
    if (!error && size <= MaxFilterFileBytes) {
        const std::string bytes = ReadFileBytes(fileName);
        TcxDataFilterCriteria loaded;
        read = cxFilterFromText(bytes, [this](const String& field) {
            TcxGridDBColumn* c = view_->GetColumnByFieldName(field);
            return c ? c->Index() : -1;
        }, loaded);
        if (read) {
            loaded.CopyTo(edited_);
            // Typed texts belong to the conditions just replaced, so they go too, and the rows are
            // rebuilt.
            texts_.clear();
            BuildTree();
        }
    }
    if (!read) ShowMessage(Text(cxSFilterErrorBuilding).toStdString());
    return read;
}

// An operand that cannot be read ends the save before a file name is asked for. Saving does not
// change the view's filter.
void TcxFilterControlDialog::uiSaveClick()
{
    if (!ReadOperands()) return;
    TSaveDialog dialog(this);
    dialog.Title = Text(cxSFilterControlDialogSaveDialogCaption).toStdString();
    dialog.FileName = Text(cxSFilterControlDialogNewFile).toStdString();
    dialog.Filter = Text(cxSFilterControlDialogFileFilter).toStdString();
    dialog.DefaultExt = Text(cxSFilterControlDialogFileExt).toStdString();
    dialog.Options = ofHideReadOnly | ofOverwritePrompt | ofEnableSizing;
    if (dialog.Execute()) SaveToFile(dialog.FileName);
}

// The result of OpenFile is not needed here, as it reports a failure itself.
void TcxFilterControlDialog::uiOpenClick()
{
    TOpenDialog dialog(this);
    dialog.Title = Text(cxSFilterControlDialogOpenDialogCaption).toStdString();
    dialog.Filter = Text(cxSFilterControlDialogFileFilter).toStdString();
    dialog.DefaultExt = Text(cxSFilterControlDialogFileExt).toStdString();
    dialog.Options = ofHideReadOnly | ofPathMustExist | ofFileMustExist | ofEnableSizing;
    if (dialog.Execute()) OpenFile(dialog.FileName);
}

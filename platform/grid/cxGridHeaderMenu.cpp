/*
 * Builds the popup menu for a column header and the two dialogs that list a view's columns. Menu
 * entries are closures over the view and column that run when triggered, with exceptions from them
 * caught and shown. Both dialogs come from one function: ticking an entry changes the column's
 * visibility at once, and the customisation variant also moves header sections. There is no OK or
 * Cancel step, as the grid itself holds the state and the list is filled from it.
 */
#include "platform/grid/cxGridHeaderMenu.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/grid/cxGridDBTableView.h"
#include "platform/grid/cxGridStrs.h"
#include "platform/ui/Forms.h"

// The caller owns the menu and must keep it alive while it is open. The column may not be null and
// must outlive the menu, since the handlers keep its bare pointer.
std::unique_ptr<QMenu> cxCreateHeaderMenu(TcxGridDBTableView* view, TcxGridDBColumn* column)
{
    auto menu = std::make_unique<QMenu>(view);
    auto add = [&](QMenu* into, TcxResourceId text, auto handler) {
        QAction* action = into->addAction(cxGetResourceString(text));
        // The handler is copied into the connection because it runs long after add has returned.
        // Naming the view as context drops the connection when the view is destroyed.
        QObject::connect(action, &QAction::triggered, view, [handler] { ShowingExceptions(handler); });
        return action;
    };
    auto check = [](QAction* action, bool checked) {
        action->setCheckable(true);
        // The tick shows the state when the menu was built; changing it does nothing to the grid,
        // which only the handler alters.
        action->setChecked(checked);
        return action;
    };
    const TcxDataSortOrder sort = column->SortOrder();
    // Works from the order read while building: on an ascending column this entry passes soNone,
    // on an unsorted or descending one soAscending.
    check(add(menu.get(), cxSGridSortColumnAsc, [column, sort] { column->SetSortOrder(sort == soAscending ? soNone : soAscending); }),
          sort == soAscending);
    check(add(menu.get(), cxSGridSortColumnDesc, [column, sort] { column->SetSortOrder(sort == soDescending ? soNone : soDescending); }),
          sort == soDescending);
    menu->addSeparator();
    const bool grouped = column->GroupIndex() >= 0;
    check(add(menu.get(), cxSGridGroupByThisField, [view, column, grouped] {
              // Ungrouping passes -1. Otherwise the count is read at the moment of the click, so
              // the column goes behind the existing groups as the innermost.
              column->SetGroupIndex(grouped ? -1 : int(view->DataController().GroupItems().size()));
          }), grouped);
    check(add(menu.get(), cxSGridGroupByBox, [view] { view->SetShowGroupByBox(!view->ShowGroupByBox()); }), view->ShowGroupByBox());
    menu->addSeparator();
    check(add(menu.get(), cxSGridShowFooter, [view] { view->SetShowFooter(!view->ShowFooter()); }), view->ShowFooter());
    check(add(menu.get(), cxSGridShowGroupFooter, [view] {
              view->DataController().SetShowGroupFooters(!view->DataController().ShowGroupFooters());
          }), view->DataController().ShowGroupFooters());
    menu->addSeparator();
    // Greyed out for a column not offered for customisation: the column lists leave it out too, so
    // the user could not bring it back from there.
    add(menu.get(), cxSGridRemoveColumn, [column] { column->SetVisible(false); })->setEnabled(column->VisibleForCustomization());
    add(menu.get(), cxSGridFieldChooser, [view] { view->ShowFieldChooser(); });
    menu->addSeparator();
    QMenu* alignment = menu->addMenu(cxGetResourceString(cxSGridAlignmentSubMenu));
    const std::pair<TcxResourceId, TcxAlignment> alignments[] = {
        {cxSGridAlignLeft, taLeftJustify}, {cxSGridAlignRight, taRightJustify}, {cxSGridAlignCenter, taCenter}};
    for (auto [text, value] : alignments)
        check(add(alignment, text, [column, value] { column->SetAlignment(value); }), column->Alignment() == value);
    add(menu.get(), cxSGridBestFit, [view, column] { view->ApplyBestFit(column); });
    add(menu.get(), cxSGridBestFitAllColumns, [view] { view->ApplyBestFit(nullptr); });
    menu->addSeparator();
    add(menu.get(), scxGridFilterCustomizeButtonCaption, [view] { cxShowColumnCustomization(view); });
    return menu;
}

namespace {

// Shows the dialog without blocking and returns at once. The pointer is good only until the dialog
// is closed, so a caller that keeps it needs to track its destruction.
QDialog* ShowColumnList(TcxGridDBTableView* view, const char* name, TcxResourceId title, bool movable)
{
    auto* dialog = new QDialog(view);   // owned by the view; deletes itself when closed
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(name);
    dialog->setWindowTitle(cxGetResourceString(title));
    auto* layout = new QHBoxLayout(dialog);
    auto* list = new QListWidget(dialog);
    layout->addWidget(list);

    QHeaderView* header = view->horizontalHeader();
    // Captures by value, because copies of it live on in the button handlers after this function
    // has returned.
    auto fill = [view, list, header](int selectItem) {
        // Setting an item's data or tick emits itemChanged, which would call SetVisible on columns
        // while the list is still being built.
        const QSignalBlocker quiet(list);
        list->clear();
        // Walks visual positions to list the columns as they stand on screen; logicalIndex turns
        // each into the column's index.
        for (int visual = 0; visual < header->count(); ++visual) {
            TcxGridDBColumn* c = view->Column(header->logicalIndex(visual));
            if (!c || !c->VisibleForCustomization()) continue;
            auto* item = new QListWidgetItem(view->ColumnCaption(c), list);
            // Rows of the list don't match column indexes once columns are moved or left out, so
            // each item carries its own.
            item->setData(Qt::UserRole, c->Index());
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setCheckState(c->Visible() ? Qt::Checked : Qt::Unchecked);
            if (c->Index() == selectItem) list->setCurrentItem(item);
        }
    };
    // No column is preselected at first, as -1 is no column's index.
    fill(-1);
    QObject::connect(list, &QListWidget::itemChanged, view, [view](QListWidgetItem* item) {
        ShowingExceptions([&] {
            if (TcxGridDBColumn* c = view->Column(item->data(Qt::UserRole).toInt())) c->SetVisible(item->checkState() == Qt::Checked);
        });
    });
    if (!movable) {
        dialog->show();
        return dialog;
    }
    auto* buttons = new QVBoxLayout;
    layout->addLayout(buttons);
    auto* up = new QPushButton(QStringLiteral("▲"), dialog);
    auto* down = new QPushButton(QStringLiteral("▼"), dialog);
    up->setObjectName("Up");
    down->setObjectName("Down");
    buttons->addWidget(up);
    buttons->addWidget(down);
    buttons->addStretch();
    // A move swaps the column with its neighbour in the list (columns not offered keep their places).
    auto move = [view, list, header, fill](int step) {
        const int row = list->currentRow();
        const int other = row + step;
        // Nothing happens without a selection or at either end: from row 0 a step of -1 gives -1.
        if (row < 0 || other < 0 || other >= list->count()) return;
        const int item = list->item(row)->data(Qt::UserRole).toInt();
        const int neighbour = list->item(other)->data(Qt::UserRole).toInt();
        // The items hold logical indexes while moveSection expects visual positions, hence the
        // conversion. Both indexes were read beforehand, since the refill destroys the items.
        header->moveSection(header->visualIndex(item), header->visualIndex(neighbour));
        // Selects the moved column again in its new row, so repeated clicks carry the same column
        // further.
        fill(item);
        view->viewport()->update();
    };
    QObject::connect(up, &QPushButton::clicked, view, [move] { move(-1); });
    QObject::connect(down, &QPushButton::clicked, view, [move] { move(1); });
    dialog->show();
    return dialog;
}

}

QDialog* cxShowColumnCustomization(TcxGridDBTableView* view)
{
    return ShowColumnList(view, "ColumnCustomization", scxGridFilterCustomizeButtonCaption, true);
}

QDialog* cxShowFieldChooser(TcxGridDBTableView* view)
{
    return ShowColumnList(view, "FieldChooser", cxSGridFieldChooser, false);
}

/*
 * Shows flat rows in a tree widget and reports selection by the user. AddItem, Clear and
 * SetItemIndex hold a TcxProgramChange on programmatic_, which silences the selection handler;
 * mousePressEvent covers a repeated click on the selected row. updating_ is a separate nesting
 * count for switching repaints off around a rebuild.
 */
#include "platform/ui/cxListView.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <algorithm>

#include "platform/ui/cxProgramChange.h"

TcxListView::TcxListView(int columns, QWidget* parent) : QTreeWidget(parent)
{
    // At least one column, since section 0 is made to stretch below.
    setColumnCount(std::max(columns, 1));
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    header()->setStretchLastSection(false);
    header()->setSectionsClickable(false);
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // the first column takes what the others leave, so a selected row is highlighted across the view
    header()->setSectionResizeMode(0, QHeaderView::Stretch);
    connect(this, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (programmatic_ == 0 && ItemIndex() >= 0) emit Clicked();
    });
}

int TcxListView::AddItem(const QStringList& texts)
{
    TcxProgramChange change(programmatic_);
    auto* item = new QTreeWidgetItem(this);   // owned by the view
    // Texts beyond the last column are dropped; missing ones leave their cells empty.
    for (int c = 0; c < std::min<int>(texts.size(), columnCount()); ++c) item->setText(c, texts[c]);
    return Count() - 1;
}

void TcxListView::Clear()
{
    TcxProgramChange change(programmatic_);
    clear();
}

QString TcxListView::ItemText(int index, int column) const
{
    const QTreeWidgetItem* it = topLevelItem(index);
    return it ? it->text(column) : QString();
}

int TcxListView::ItemIndex() const
{
    const QList<QTreeWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? -1 : indexOfTopLevelItem(selected.front());
}

void TcxListView::SetItemIndex(int index)
{
    TcxProgramChange change(programmatic_);
    // topLevelItem gives null outside the rows, so such an index clears the selection.
    if (QTreeWidgetItem* it = topLevelItem(index)) {
        setCurrentItem(it, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    } else {
        clearSelection();
        setCurrentItem(nullptr, 0, QItemSelectionModel::NoUpdate);
    }
}

void TcxListView::BeginUpdate()
{
    // Calls nest: with two begins, painting resumes at the second end.
    if (updating_++ == 0) setUpdatesEnabled(false);
}

void TcxListView::EndUpdate()
{
    // An end without a begin is ignored and cannot drive the count below zero.
    if (updating_ == 0) return;
    if (--updating_ == 0) setUpdatesEnabled(true);
}

void TcxListView::mousePressEvent(QMouseEvent* event)
{
    // The row before the press; a press that moves the selection has already been reported by the
    // handler, so it fails the comparison.
    const int before = ItemIndex();
    QTreeWidget::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && before >= 0 && ItemIndex() == before
        && itemAt(event->position().toPoint()) == topLevelItem(before))
        emit Clicked();
}

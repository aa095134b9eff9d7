/*
 * Tells the user's selections from the program's with a counter: methods that may move the
 * selection hold a TcxProgramChange on programmatic_, and the selection handler emits Clicked()
 * when the counter is zero and an item is selected. mousePressEvent adds the click that changes no
 * selection.
 */
#include "platform/ui/cxListBox.h"

#include <QMouseEvent>

#include "platform/ui/cxProgramChange.h"

TcxListBox::TcxListBox(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    connect(this, &QListWidget::itemSelectionChanged, this, [this] {
        if (programmatic_ == 0 && ItemIndex() >= 0) emit Clicked();
    });
}

int TcxListBox::AddItem(const QString& text)
{
    TcxProgramChange change(programmatic_);
    addItem(text);
    return count() - 1;
}

void TcxListBox::Clear()
{
    TcxProgramChange change(programmatic_);
    clear();
}

QString TcxListBox::ItemText(int index) const
{
    const QListWidgetItem* it = item(index);
    return it ? it->text() : QString();
}

void TcxListBox::SetItemText(int index, const QString& text)
{
    if (QListWidgetItem* it = item(index)) it->setText(text);
}

int TcxListBox::ItemIndex() const
{
    const QList<QListWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? -1 : row(selected.front());
}

void TcxListBox::SetItemIndex(int index)
{
    TcxProgramChange change(programmatic_);
    if (index >= 0 && index < count()) {
        setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
    } else {
        // Clearing the selection leaves the current item, so that is reset as well; NoUpdate keeps
        // this from touching the selection.
        clearSelection();
        setCurrentRow(-1, QItemSelectionModel::NoUpdate);
    }
}

void TcxListBox::mousePressEvent(QMouseEvent* event)
{
    // Read before the base class handles the press: if the selection moves there, the selection
    // handler has already emitted, and the comparison prevents a second Clicked().
    const int before = ItemIndex();
    QListWidget::mousePressEvent(event);
    // a click on the item already selected changes no selection, yet it is a click
    if (event->button() == Qt::LeftButton && before >= 0 && ItemIndex() == before
        && itemAt(event->position().toPoint()) == item(before))
        emit Clicked();
}

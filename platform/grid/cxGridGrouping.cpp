/*
 * Draws the strip of grouping buttons above a grid's header and turns mouse and key input into
 * calls on the columns and the data controller. The box keeps no list of its own: painting, hit
 * testing and sizing read the controller's GroupItems afresh, so they follow the grouping as it
 * stands. Header drags arrive through an event filter that remembers the pressed section from
 * press to release. Presses and keys on group rows come in through MousePressed and KeyPressed,
 * whose result tells the caller whether the input was used up.
 */
#include "platform/grid/cxGridGrouping.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>

#include "platform/grid/cxGridDBTableView.h"
#include "platform/grid/cxGridStrs.h"
#include "platform/ui/Forms.h"

namespace {

const int boxPadding = 6;     // pixels around the hint and the buttons
const int buttonStep = 10;    // each deeper grouping column's button stands this much right and down

}

// ---- Box ----

TcxGridGroupByBox::TcxGridGroupByBox(TcxGridDBTableView* view) : QWidget(view), view_(view)
{
    setObjectName("GroupByBox");
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Dark);
}

// Adds up the widths of the buttons before this one, so a longer caption or another font shifts
// the later ones. With a first caption 40 pixels wide, the second button starts at x = 6 + 40 + 12
// + 10 = 68 and y = 6 + 10 / 2 = 11. An index outside the grouping gives an empty rectangle, which
// contains no point.
QRect TcxGridGroupByBox::ButtonRect(int groupIndex) const
{
    const std::vector<int>& items = view_->DataController().GroupItems();
    if (groupIndex < 0 || size_t(groupIndex) >= items.size()) return {};
    const QFontMetrics fm = fontMetrics();
    int left = boxPadding;
    for (int k = 0; k < groupIndex; ++k)
        left += fm.horizontalAdvance(view_->ColumnCaption(view_->Column(items[size_t(k)]))) + 2 * boxPadding + buttonStep;
    const QString caption = view_->ColumnCaption(view_->Column(items[size_t(groupIndex)]));
    return QRect(left, boxPadding + groupIndex * buttonStep / 2, fm.horizontalAdvance(caption) + 2 * boxPadding, fm.height() + boxPadding);
}

int TcxGridGroupByBox::ItemAt(const QPoint& pos) const
{
    const std::vector<int>& items = view_->DataController().GroupItems();
    for (size_t k = 0; k < items.size(); ++k)
        if (ButtonRect(int(k)).contains(pos)) return items[k];
    return -1;
}

QSize TcxGridGroupByBox::sizeHint() const
{
    const size_t groups = view_->DataController().GroupItems().size();
    // Each deeper button sits 5 pixels lower, so three groups add 10 and the lowest button keeps
    // the same padding below it as the first has above.
    const int deeper = groups > 1 ? int(groups - 1) * buttonStep / 2 : 0;
    return QSize(100, fontMetrics().height() + 3 * boxPadding + deeper);
}

void TcxGridGroupByBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const std::vector<int>& items = view_->DataController().GroupItems();
    if (items.empty()) {
        painter.setPen(palette().color(QPalette::Light));
        painter.drawText(rect().adjusted(boxPadding, 0, -boxPadding, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         cxGetResourceString(scxGridGroupByBoxCaption));
        return;
    }
    for (size_t k = 0; k < items.size(); ++k) {
        const QRect button = ButtonRect(int(k));
        painter.fillRect(button, palette().color(QPalette::Button));
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawRect(button.adjusted(0, 0, -1, -1));
        painter.setPen(palette().color(QPalette::ButtonText));
        painter.drawText(button, Qt::AlignCenter, view_->ColumnCaption(view_->Column(items[k])));
    }
}

void TcxGridGroupByBox::mousePressEvent(QMouseEvent* e)
{
    pressedItem_ = e->button() == Qt::LeftButton ? ItemAt(e->position().toPoint()) : -1;
}

void TcxGridGroupByBox::mouseReleaseEvent(QMouseEvent* e)
{
    const int item = pressedItem_;
    // Cleared before the column is changed, so neither an early return nor a failing regroup
    // leaves an old item for the next release.
    pressedItem_ = -1;
    TcxGridDBColumn* column = view_->Column(item);
    if (!column || e->button() != Qt::LeftButton) return;
    // Letting go inside the box but off the pressed button changes nothing, which gives the user a
    // way to call off a click.
    ShowingExceptions([&] {
        // A button dragged out of the box ungroups its column; a click turns its groups' order (they
        // start ascending).
        if (!rect().contains(e->position().toPoint())) column->SetGroupIndex(-1);
        else if (ItemAt(e->position().toPoint()) == item)
            column->SetSortOrder(column->SortOrder() == soDescending ? soAscending : soDescending);
    });
}

// ---- Grouping ----

TcxGridGrouping::TcxGridGrouping(TcxGridDBTableView* view) : QObject(view), view_(view), box_(new TcxGridGroupByBox(view))
{
    // Qt delivers a header's mouse events to its viewport, so the filter is installed there. The
    // viewport is fetched once, so the view must already have its lasting header when this object
    // is made.
    headerArea_ = view_->horizontalHeader()->viewport();
    headerArea_->installEventFilter(this);
}

void TcxGridGrouping::SetBoxVisible(bool visible)
{
    boxVisible_ = visible;
    box_->setVisible(visible);
}

int TcxGridGrouping::BoxHeight() const
{
    // Goes by the wanted state and not by the widget's own visibility, so room can be reserved
    // before the box is on screen.
    return boxVisible_ ? box_->sizeHint().height() : 0;
}

void TcxGridGrouping::PlaceBox(const QRect& area)
{
    box_->setGeometry(area);
    // An area without height hides the box but leaves boxVisible_ alone, so a later call with room
    // shows it again.
    box_->setVisible(boxVisible_ && area.height() > 0);
    // Setting the same geometry causes no repaint, yet the grouping columns may have changed since
    // the last one.
    box_->update();
}

bool TcxGridGrouping::MousePressed(const QModelIndex& index, const QPoint& pos)
{
    TcxGridDataController& dc = view_->DataController();
    const TcxGridRow* row = dc.Row(index.row());
    if (!row || row->kind != rkGroup) return false;
    const QRect cell = view_->visualRect(index);
    const int buttonWidth = 16;   // pixels at the row's left holding its expand button
    // Measured from the cell's left edge in viewport coordinates, so it also holds when the grid
    // is scrolled sideways. A press further right is handed back to the caller.
    if (pos.x() - cell.left() > buttonWidth) return false;
    dc.SetGroupExpanded(index.row(), !dc.GroupExpanded(index.row()));
    return true;
}

bool TcxGridGrouping::KeyPressed(int key, Qt::KeyboardModifiers modifiers)
{
    TcxGridDataController& dc = view_->DataController();
    const int rowIndex = dc.FocusedRowIndex();
    const TcxGridRow* row = dc.Row(rowIndex);
    if (!row || row->kind != rkGroup) return false;
    const bool keypad = modifiers & Qt::KeypadModifier;
    // The arrows work from any part of the keyboard, while plus and minus count only with the
    // keypad modifier. A matching key is taken even if the group is already in that state.
    const bool expand = key == Qt::Key_Right || (keypad && key == Qt::Key_Plus);
    const bool collapse = key == Qt::Key_Left || (keypad && key == Qt::Key_Minus);
    if (!expand && !collapse) return false;
    dc.SetGroupExpanded(rowIndex, expand);
    return true;
}

bool TcxGridGrouping::eventFilter(QObject* watched, QEvent* e)
{
    if (!headerArea_ || watched != headerArea_) return false;
    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(e);
        pressedSection_ = m->button() == Qt::LeftButton ? view_->horizontalHeader()->logicalIndexAt(m->position().toPoint()) : -1;
        pressPos_ = m->position().toPoint();
        dragging_ = false;
        // Press and move are only observed: returning false lets the header go on with its own
        // handling of them.
        return false;
    }
    case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(e);
        if (pressedSection_ >= 0 && (m->buttons() & Qt::LeftButton) &&
            (m->position().toPoint() - pressPos_).manhattanLength() >= QApplication::startDragDistance())
            dragging_ = true;
        return false;
    }
    case QEvent::MouseButtonRelease: {
        auto* m = static_cast<QMouseEvent*>(e);
        const int section = pressedSection_;
        // The release still goes to the header that got the press, so its point is taken through
        // global coordinates into the box. The visibility test matters because PlaceBox can hide
        // the box while boxVisible_ is true.
        const bool dropped = dragging_ && boxVisible_ && box_->isVisible() &&
                             box_->rect().contains(box_->mapFromGlobal(m->globalPosition().toPoint()));
        pressedSection_ = -1;
        dragging_ = false;
        TcxGridDBColumn* column = view_->Column(section);
        if (!dropped || !column) return false;
        // The current count is the index one past the last group: with two grouping columns the
        // dropped one gets index 2 and becomes the innermost.
        ShowingExceptions([&] { column->SetGroupIndex(int(view_->DataController().GroupItems().size())); });
        return true;   // a drop, not a click that sorts
    }
    default:
        return false;
    }
}

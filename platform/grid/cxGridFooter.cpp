/*
 * Draws a strip of column summaries below a grid view and lets the user pick each column's kind
 * from a context menu. Model signals only mark the cached results stale and ask for a repaint; the
 * records are added up when a value is next read, which painting does through Text. Cell positions
 * come from the view's header at each use, so they need no cache. The chosen kinds also serve the
 * data model's group footer rows.
 */
#include "platform/grid/cxGridFooter.h"

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>

#include "platform/grid/cxGridDBTableView.h"
#include "platform/grid/cxGridStrs.h"
#include "platform/ui/Forms.h"

namespace {

constexpr int FooterPadding = 8;   // pixels above and below the text: a little taller than a row

struct KindItem { TcxSummaryKind kind; TcxResourceId text; };
// The menu's order.
constexpr KindItem KindItems[] = {
    {skSum, cxSGridSumMenuItem},     {skMin, cxSGridMinMenuItem},     {skMax, cxSGridMaxMenuItem},
    {skCount, cxSGridCountMenuItem}, {skAverage, cxSGridAvgMenuItem}, {skNone, cxSGridNoneMenuItem},
};

}

TcxGridFooter::TcxGridFooter(TcxGridDBTableView* view) : QWidget(view), view_(view)
{
    setObjectName("Footer");
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    QAbstractItemModel* model = view->model();
    // Changes to the model may alter the sums, so they mark them stale. The header and scroll bar
    // signals further down only move cells, so a repaint is enough for them.
    connect(model, &QAbstractItemModel::modelReset, this, &TcxGridFooter::RowsChanged);
    connect(model, &QAbstractItemModel::layoutChanged, this, &TcxGridFooter::RowsChanged);
    connect(model, &QAbstractItemModel::rowsInserted, this, &TcxGridFooter::RowsChanged);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &TcxGridFooter::RowsChanged);
    connect(model, &QAbstractItemModel::dataChanged, this, &TcxGridFooter::RowsChanged);
    QHeaderView* header = view->horizontalHeader();
    connect(header, &QHeaderView::sectionResized, this, qOverload<>(&QWidget::update));
    connect(header, &QHeaderView::sectionMoved, this, qOverload<>(&QWidget::update));
    connect(header, &QHeaderView::geometriesChanged, this, qOverload<>(&QWidget::update));
    connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
}

TcxSummaryKind TcxGridFooter::Kind(const TcxGridDBColumn* column) const
{
    auto found = kinds_.find(column);
    return found == kinds_.end() ? skNone : found->second;
}

void TcxGridFooter::SetKind(TcxGridDBColumn* column, TcxSummaryKind kind)
{
    if (!column) return;
    // Erasing instead of storing skNone keeps the map to columns that have a summary, and Compute
    // visits just those. The column pointers are the keys, so a column must stay alive while it is
    // listed.
    if (kind == skNone) kinds_.erase(column);
    else kinds_[column] = kind;
    RowsChanged();
}

void TcxGridFooter::RowsChanged()
{
    // Nothing is computed here, so a burst of model signals costs one pass over the records, at
    // the next read.
    stale_ = true;
    update();
}

void TcxGridFooter::Compute() const
{
    if (!stale_) return;
    // Emptied first, so a column whose kind was removed does not keep its old result.
    values_.clear();
    const TcxGridDataController& dc = view_->DataController();
    for (const auto& [column, kind] : kinds_) {
        const int item = column->Index();
        TcxSummaryAccumulator sum;
        // Every record the view lists, also those a collapsed group keeps out of the rows.
        for (int record : dc.GroupedRecords()) sum.Add(dc.GetValue(record, item));
        values_[column] = sum.Result(kind);
    }
    // Set last: if reading a value throws, the results stay stale and the next read tries again.
    stale_ = false;
}

Variant TcxGridFooter::Value(const TcxGridDBColumn* column) const
{
    // Brings the cache up to date first; a column without a summary then has no entry and gives
    // Null.
    Compute();
    auto found = values_.find(column);
    return found == values_.end() ? Null : found->second;
}

String TcxGridFooter::Text(const TcxGridDBColumn* column) const
{
    return column ? cxSummaryDisplayText(*column, Kind(column), Value(column)) : String();
}

int TcxGridFooter::HeightHint() const
{
    return view_->fontMetrics().height() + FooterPadding;
}

QRect TcxGridFooter::CellRect(int itemIndex) const
{
    QHeaderView* header = view_->horizontalHeader();
    TcxGridDBColumn* column = view_->Column(itemIndex);
    // An empty rectangle contains no point and is skipped when painting, so ItemAt and paintEvent
    // need no visibility test of their own.
    if (!column || !column->Visible() || header->isSectionHidden(itemIndex)) return {};
    // The header's viewport position already allows for scrolling and moved columns: a section at
    // 200 scrolled by 50 starts at 150.
    return QRect(header->sectionViewportPosition(itemIndex), 0, header->sectionSize(itemIndex), height());
}

int TcxGridFooter::ItemAt(const QPoint& pos) const
{
    for (int i = 0; i < view_->ColumnCount(); ++i)
        if (CellRect(i).contains(pos)) return i;
    return -1;
}

void TcxGridFooter::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(0, 0, width(), 0);
    for (int i = 0; i < view_->ColumnCount(); ++i) {
        const QRect cell = CellRect(i);
        // Cells scrolled out on either side are skipped before their text is built.
        if (cell.isEmpty() || cell.right() < 0 || cell.left() > width()) continue;
        TcxGridDBColumn* column = view_->Column(i);
        if (Kind(column) == skNone) continue;
        const QRect box = cell.adjusted(2, 3, -2, -3);
        painter.setPen(palette().color(QPalette::Mid));
        // A one pixel pen draws a rectangle one pixel wider and higher than its size. For a cell
        // of 100 by 24 the box is 96 by 18, so 95 by 17 is passed to stay inside it.
        painter.drawRect(box.adjusted(0, 0, -1, -1));
        TField* field = column->Field();
        // A count is a number whatever the field holds, so it goes right; other kinds do so only
        // if the field can be summed.
        const bool number = Kind(column) == skCount || (field && cxSummaryKindApplies(skSum, field->DataType()));
        painter.setPen(palette().color(QPalette::ButtonText));
        const QRect text = box.adjusted(3, 0, -3, 0);
        painter.drawText(text, (number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                         fontMetrics().elidedText(QString::fromStdString(Text(column)), Qt::ElideRight, text.width()));
    }
}

std::unique_ptr<QMenu> TcxGridFooter::CreateSummaryMenu(TcxGridDBColumn* column)
{
    auto menu = std::make_unique<QMenu>(this);
    auto* kinds = new QActionGroup(menu.get());   // one kind at a time
    TField* field = column ? column->Field() : nullptr;
    for (const KindItem& k : KindItems) {
        QAction* action = menu->addAction(cxGetResourceString(k.text));
        action->setCheckable(true);
        action->setActionGroup(kinds);
        action->setChecked(Kind(column) == k.kind);
        // None and Count work without a field; the other kinds need one whose type suits them.
        action->setEnabled(k.kind == skNone || k.kind == skCount || (field && cxSummaryKindApplies(k.kind, field->DataType())));
        const TcxSummaryKind kind = k.kind;
        connect(action, &QAction::triggered, this, [this, column, kind] { ShowingExceptions([&] { SetKind(column, kind); }); });
    }
    return menu;
}

void TcxGridFooter::contextMenuEvent(QContextMenuEvent* e)
{
    TcxGridDBColumn* column = view_->Column(ItemAt(e->pos()));
    // Accepted before the column is checked, so a click beside the cells does not go on to the
    // parent widget.
    e->accept();
    if (!column) return;
    std::unique_ptr<QMenu> menu = CreateSummaryMenu(column);
    // Blocks until the menu closes, so the menu lives long enough for the chosen action's handler
    // to run.
    menu->exec(e->globalPos());
}

#include "platform/ui/cxSplitter.h"

#include <QResizeEvent>
#include <algorithm>

TcxSplitter::TcxSplitter(Qt::Orientation orientation, QWidget* side, QWidget* rest, int sideSize, QWidget* parent)
    : QSplitter(orientation, parent), sideSize_(sideSize)
{
    setChildrenCollapsible(false);
    addWidget(side);
    addWidget(rest);
    setStretchFactor(0, 0);
    setStretchFactor(1, 1);
}

void TcxSplitter::resizeEvent(QResizeEvent* event)
{
    QSplitter::resizeEvent(event);
    // setSizes() shares out the space in proportion, so the side's pixels are set once the whole is known
    if (placed_) return;
    placed_ = true;
    const int whole = orientation() == Qt::Horizontal ? event->size().width() : event->size().height();
    setSizes({sideSize_, std::max(whole - sideSize_ - handleWidth(), 1)});
}

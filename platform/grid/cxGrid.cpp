#include "platform/grid/cxGrid.h"

#include <QStackedLayout>

void TcxGridLevel::SetGridView(QWidget* view)
{
    view_ = view;
    grid_->LevelChanged();
}

TcxGrid::TcxGrid(QWidget* parent) : QWidget(parent), layout_(new QStackedLayout(this))
{
    layout_->setContentsMargins(0, 0, 0, 0);
}

TcxGrid::~TcxGrid() = default;

TcxGridLevel* TcxGrid::CreateLevel()
{
    levels_.push_back(std::make_unique<TcxGridLevel>(this));
    return levels_.back().get();
}

TcxGridLevel* TcxGrid::Level(int index) const
{
    return index >= 0 && size_t(index) < levels_.size() ? levels_[size_t(index)].get() : nullptr;
}

QWidget* TcxGrid::ActiveView() const
{
    return levels_.empty() ? nullptr : levels_.front()->GridView();
}

void TcxGrid::LevelChanged()
{
    QWidget* view = ActiveView();
    if (!view) return;
    if (view->parentWidget() != this) view->setParent(this);
    if (layout_->indexOf(view) < 0) layout_->addWidget(view);
    layout_->setCurrentWidget(view);
}

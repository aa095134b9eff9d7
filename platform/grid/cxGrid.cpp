/*
 * Keeps a tree of levels and puts each level's view in its place. Setting a view calls back into
 * the grid: a detail level's view is hidden and handed to its parent's table view, while a change
 * of a top level shows the first level's view on the stacked layout.
 */
#include "platform/grid/cxGrid.h"

#include <QStackedLayout>

#include "platform/grid/cxGridDBTableView.h"

void TcxGridLevel::SetGridView(QWidget* view)
{
    view_ = view;
    grid_->LevelChanged(this);
}

TcxGridLevel* TcxGridLevel::Add()
{
    children_.push_back(std::make_unique<TcxGridLevel>(grid_, this));
    return children_.back().get();
}

TcxGridLevel* TcxGridLevel::Items(int index) const
{
    return index >= 0 && size_t(index) < children_.size() ? children_[size_t(index)].get() : nullptr;
}

TcxGrid::TcxGrid(QWidget* parent) : QWidget(parent), layout_(new QStackedLayout(this))
{
    layout_->setContentsMargins(0, 0, 0, 0);
}

TcxGrid::~TcxGrid() = default;

TcxGridLevel* TcxGrid::CreateLevel()
{
    levels_.push_back(std::make_unique<TcxGridLevel>(this, nullptr));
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

void TcxGrid::LevelChanged(TcxGridLevel* level)
{
    if (TcxGridLevel* parent = level->Parent()) {
        QWidget* pattern = level->GridView();
        if (pattern) {
            if (pattern->parentWidget() != this) pattern->setParent(this);
            pattern->hide();
        }
        // Set the parent level's view before the detail's, because the pattern is handed over only
        // at this point. A pattern of another class casts to null.
        if (auto* master = qobject_cast<TcxGridDBTableView*>(parent->GridView()))
            master->SetDetailView(qobject_cast<TcxGridDBTableView*>(pattern));
        return;
    }
    QWidget* view = ActiveView();
    if (!view) return;
    if (view->parentWidget() != this) view->setParent(this);
    // The index test keeps a view that is set again from being added to the layout twice.
    if (layout_->indexOf(view) < 0) layout_->addWidget(view);
    layout_->setCurrentWidget(view);
}

#pragma once
// The grid container: levels, each showing one view; the root level's view fills the grid, and a detail
// level under a level makes the rows of that level's table view expand into its view's details.
#include <QWidget>
#include <memory>
#include <vector>

class QStackedLayout;
class TcxGrid;

class TcxGridLevel {
public:
    TcxGridLevel(TcxGrid* grid, TcxGridLevel* parent) : grid_(grid), parent_(parent) {}
    TcxGrid* Grid() const { return grid_; }
    // The level whose rows this level details, null for a top level.
    TcxGridLevel* Parent() const { return parent_; }
    QWidget* GridView() const { return view_; }
    // The view this level shows; the grid becomes its parent. The view of a detail level is the pattern of
    // the detail views that the parent level's rows expand into; it is not shown itself.
    void SetGridView(QWidget* view);
    // A detail level under this one.
    TcxGridLevel* Add();
    int Count() const { return int(children_.size()); }
    TcxGridLevel* Items(int index) const;

private:
    TcxGrid* grid_;
    TcxGridLevel* parent_;
    QWidget* view_ = nullptr;
    std::vector<std::unique_ptr<TcxGridLevel>> children_;
};

class TcxGrid : public QWidget {
    Q_OBJECT
public:
    explicit TcxGrid(QWidget* parent = nullptr);
    ~TcxGrid() override;

    TcxGridLevel* CreateLevel();
    int LevelCount() const { return int(levels_.size()); }
    TcxGridLevel* Level(int index) const;
    // A view owned by the grid, to be shown by a level.
    template <class View>
    View* CreateView()
    {
        return new View(this);   // a child widget: the grid deletes it
    }
    // The view of the active (root) level, or null.
    QWidget* ActiveView() const;

private:
    friend class TcxGridLevel;
    void LevelChanged(TcxGridLevel* level);
    QStackedLayout* layout_;
    std::vector<std::unique_ptr<TcxGridLevel>> levels_;
};

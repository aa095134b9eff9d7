#pragma once
// The grid container: levels, each showing one view; the root level's view fills the grid.
#include <QWidget>
#include <memory>
#include <vector>

class QStackedLayout;
class TcxGrid;

class TcxGridLevel {
public:
    explicit TcxGridLevel(TcxGrid* grid) : grid_(grid) {}
    TcxGrid* Grid() const { return grid_; }
    QWidget* GridView() const { return view_; }
    // The view this level shows; the grid becomes its parent.
    void SetGridView(QWidget* view);

private:
    TcxGrid* grid_;
    QWidget* view_ = nullptr;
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
    void LevelChanged();
    QStackedLayout* layout_;
    std::vector<std::unique_ptr<TcxGridLevel>> levels_;
};

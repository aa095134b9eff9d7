#pragma once
// The footer strip under a table view's rows: one cell per visible column, following the columns'
// widths and the horizontal scrolling, each showing its column's summary (cxGridSummary.h) over the
// records the view lists, whether or not a collapsed group hides their rows. A right click on a cell opens the summary menu (Sum, Min, Max, Count,
// Average, None) for its column. The view places the strip and shows it while its footer option is on.
#include <QWidget>
#include <map>
#include <memory>

#include "platform/grid/cxGridSummary.h"

class QMenu;
class TcxGridDBColumn;
class TcxGridDBTableView;

class TcxGridFooter : public QWidget {
    Q_OBJECT
public:
    explicit TcxGridFooter(TcxGridDBTableView* view);

    // The column's footer summary; skNone (the default) leaves its cell empty.
    TcxSummaryKind Kind(const TcxGridDBColumn* column) const;
    void SetKind(TcxGridDBColumn* column, TcxSummaryKind kind);
    // The summary over the records the view lists (those of collapsed groups too), and the text its cell shows.
    Variant Value(const TcxGridDBColumn* column) const;
    String Text(const TcxGridDBColumn* column) const;

    // The cell of the view's column (item index) in the strip's coordinates; empty for a hidden column.
    QRect CellRect(int itemIndex) const;
    // The item index of the column whose cell holds the point, -1 when none.
    int ItemAt(const QPoint& pos) const;
    // The summary menu of the column: its kind is checked, kinds that do not suit its field are disabled.
    std::unique_ptr<QMenu> CreateSummaryMenu(TcxGridDBColumn* column);

    // The strip's height for the view's font.
    int HeightHint() const;
    // The rows changed: the summaries are computed again before they are next shown.
    void RowsChanged();

protected:
    void paintEvent(QPaintEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void Compute() const;
    TcxGridDBTableView* view_;
    std::map<const TcxGridDBColumn*, TcxSummaryKind> kinds_;
    mutable std::map<const TcxGridDBColumn*, Variant> values_;
    mutable bool stale_ = true;
};

#pragma once
// Grouping in a grid table view: the group-by box above the header (its hint text while the rows are
// not grouped, else one button per grouping column), dragging a header into the box to group by its
// column and a button out of it to ungroup, and the group rows' expand buttons and keys. The rows
// themselves are grouped by the data controller; the view delegates the rest to this unit.
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

class QModelIndex;
class TcxGridDBTableView;

// The box above the header.
class TcxGridGroupByBox : public QWidget {
    Q_OBJECT
public:
    explicit TcxGridGroupByBox(TcxGridDBTableView* view);
    // The item index whose button holds the point, -1 when none.
    int ItemAt(const QPoint& pos) const;
    // The buttons of the grouping columns, outermost first, each a step to the right and down.
    QRect ButtonRect(int groupIndex) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    TcxGridDBTableView* view_;
    int pressedItem_ = -1;
};

class TcxGridGrouping : public QObject {
    Q_OBJECT
public:
    explicit TcxGridGrouping(TcxGridDBTableView* view);

    TcxGridGroupByBox* Box() const { return box_; }
    bool BoxVisible() const { return boxVisible_; }
    void SetBoxVisible(bool visible);
    // The room the box takes above the header, 0 while it is hidden.
    int BoxHeight() const;
    void PlaceBox(const QRect& area);

    // A press on a group row's expand button toggles the group; returns whether the press was taken.
    bool MousePressed(const QModelIndex& index, const QPoint& pos);
    // On a group row the keypad's plus and minus and the arrows Right and Left expand and collapse it.
    bool KeyPressed(int key, Qt::KeyboardModifiers modifiers);

protected:
    // Dragging a header section and letting go over the box groups the rows by its column.
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    TcxGridDBTableView* view_;
    TcxGridGroupByBox* box_;
    QPointer<QWidget> headerArea_;   // the header's viewport, whose mouse events the unit watches
    bool boxVisible_ = true;
    int pressedSection_ = -1;
    QPoint pressPos_;
    bool dragging_ = false;
};

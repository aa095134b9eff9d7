#pragma once
// Master-detail in a grid table view: the rows of a master view expand into a detail row that holds a
// detail view, a copy of the detail level's view (its columns, options and footer) that lists the
// records whose detail key field equals the master row's master key field. The master view delegates
// to this unit: the expand buttons and the keys on them, and the detail views kept in their rows as the
// rows change. Qt owns a detail view once it stands in its row (an index widget) and deletes it with
// the row.
#include <QObject>
#include <QPointer>
#include <QRect>

class QModelIndex;
class TcxGridDBTableView;

class TcxGridMasterDetail : public QObject {
    Q_OBJECT
public:
    TcxGridMasterDetail(TcxGridDBTableView* master, TcxGridDBTableView* pattern);

    // The detail level's view, the pattern of every detail view.
    TcxGridDBTableView* Pattern() const { return pattern_; }
    // The detail view under the master row (a view position), or null while it is collapsed.
    TcxGridDBTableView* DetailView(int rowIndex) const;
    bool Expanded(int rowIndex) const;
    void SetExpanded(int rowIndex, bool expanded);

    // The expand button inside the first visible cell of a master row.
    static QRect ButtonRect(const QRect& cell);
    // The item index whose cells hold the buttons, -1 when no column is visible.
    int ButtonItem() const;
    // A press on a master row's button toggles the row; returns whether the press was taken.
    bool MousePressed(const QModelIndex& index, const QPoint& pos);
    // The keypad's plus and minus expand and collapse the focused master row; returns whether taken.
    bool KeyPressed(int key, Qt::KeyboardModifiers modifiers);

    // Puts every detail view in its row (the view spans the row's cells) and sizes the row to it.
    void Sync();

private:
    TcxGridDBTableView* CreateDetailView(int masterRecord) const;
    int DetailRowHeight(const TcxGridDBTableView& detail) const;
    TcxGridDBTableView* master_;
    QPointer<TcxGridDBTableView> pattern_;
    bool syncing_ = false;
};

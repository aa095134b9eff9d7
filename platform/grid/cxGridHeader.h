#pragma once
// The column header of a grid table view: each section shows its caption, the sort arrow of the
// column the view is sorted by (pointing up for ascending, down for descending) and, at its right
// edge, the drop-down button of the column's filter. A press on the button reports the section and
// is no click on the section, so it neither sorts nor starts a drag.
#include <QHeaderView>
#include <functional>

#include "platform/grid/cxGridSort.h"

class TcxGridHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit TcxGridHeader(QWidget* parent = nullptr);

    // What each section shows, asked while painting (logical index in, state out).
    std::function<TcxDataSortOrder(int section)> SortOrderOf;
    // A section whose column filters the rows draws its button in the highlight colour.
    std::function<bool(int section)> FilterActiveOf;
    // Whether the section has a filter button at all.
    std::function<bool(int section)> FilterButtonOf;

    // Where the section's filter button and sort arrow lie, in the header's viewport coordinates;
    // empty when the section shows none.
    QRect FilterButtonRect(int section) const;
    QRect SortArrowRect(int section) const;
    // The filter button under the viewport point, or -1.
    int FilterButtonAt(const QPoint& pos) const;

signals:
    void FilterButtonClicked(int section);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int section) const override;
    QSize sectionSizeFromContents(int section) const override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    bool HasButton(int section) const;
    TcxDataSortOrder SortOf(int section) const;
    QRect SectionRect(int section) const;
    QRect ButtonRectIn(const QRect& sectionRect) const;
    QRect ArrowRectIn(const QRect& sectionRect, bool withButton) const;
    bool pressedOnButton_ = false;
};

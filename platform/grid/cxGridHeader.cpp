/*
 * Paints column header sections with a caption, sort arrow and filter button, and keeps mouse
 * input on that button away from the base header. What a section shows is asked of the owner
 * through callbacks whenever it is needed, so the header stores no sort or filter state and the
 * owner must trigger repaints. Painting and hit testing share the same rectangle helpers, which
 * keeps the drawn button and the clickable one in step. A press on the button sets a flag that
 * holds back moves and the release until the button is let go.
 */
#include "platform/grid/cxGridHeader.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionHeader>

namespace {

// Pixel sizes of the header's own parts.
constexpr int ButtonWidth = 14;
constexpr int ButtonMargin = 2;
constexpr int ArrowWidth = 9;
constexpr int ArrowHeight = 5;
constexpr int ArrowGap = 4;

}

TcxGridHeader::TcxGridHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    // Besides avoiding a second arrow, this leaves the style no indicator to lay out, so the
    // helpers below alone decide where things go.
    setSortIndicatorShown(false);   // the arrow is drawn here, beside the filter button
    setSectionsClickable(true);
    setHighlightSections(false);
    setMouseTracking(true);
}

bool TcxGridHeader::HasButton(int section) const
{
    // Without a callback each valid section has a button; FilterButtonOf is only needed to take
    // some away.
    return section >= 0 && (!FilterButtonOf || FilterButtonOf(section));
}

TcxDataSortOrder TcxGridHeader::SortOf(int section) const
{
    return SortOrderOf ? SortOrderOf(section) : soNone;
}

QRect TcxGridHeader::SectionRect(int section) const
{
    // Hidden or out-of-range sections give an empty rectangle, which the callers take as nothing
    // to show or hit.
    if (section < 0 || section >= count() || isSectionHidden(section)) return {};
    return QRect(sectionViewportPosition(section), 0, sectionSize(section), viewport()->height());
}

// Places the button against the right edge and shrinks it in narrow sections. QRect's right() is
// the last pixel inside, hence the + 1: a section 100 wide starting at 0 has right() 99, so the
// button starts at 99 - 2 - 14 + 1 = 84 and ends at 97. At a width of 10 it is 6 wide, and from 4
// down it has no width.
QRect TcxGridHeader::ButtonRectIn(const QRect& r) const
{
    const int w = std::min(ButtonWidth, std::max(r.width() - 2 * ButtonMargin, 0));
    return QRect(r.right() - ButtonMargin - w + 1, r.top() + ButtonMargin, w, std::max(r.height() - 2 * ButtonMargin, 0));
}

// The arrow stands left of the button, or takes the right edge when there is none. In a section
// 100 wide starting at 0 it covers x 72 to 80 beside a button and 87 to 95 without one.
QRect TcxGridHeader::ArrowRectIn(const QRect& r, bool withButton) const
{
    const int right = withButton ? ButtonRectIn(r).left() - ArrowGap : r.right() - ArrowGap;
    return QRect(right - ArrowWidth + 1, r.center().y() - ArrowHeight / 2, ArrowWidth, ArrowHeight);
}

QRect TcxGridHeader::FilterButtonRect(int section) const
{
    const QRect r = SectionRect(section);
    return r.isEmpty() || !HasButton(section) ? QRect() : ButtonRectIn(r);
}

QRect TcxGridHeader::SortArrowRect(int section) const
{
    const QRect r = SectionRect(section);
    return r.isEmpty() || SortOf(section) == soNone ? QRect() : ArrowRectIn(r, HasButton(section));
}

int TcxGridHeader::FilterButtonAt(const QPoint& pos) const
{
    const int section = logicalIndexAt(pos);
    return section >= 0 && FilterButtonRect(section).contains(pos) ? section : -1;
}

void TcxGridHeader::paintSection(QPainter* painter, const QRect& rect, int section) const
{
    if (!rect.isValid()) return;
        const bool button = HasButton(section);
    const TcxDataSortOrder sort = SortOf(section);

    QStyleOptionHeader opt;
    initStyleOption(&opt);
    opt.rect = rect;
    opt.section = section;
    opt.text = model() ? model()->headerData(section, orientation(), Qt::DisplayRole).toString() : QString();
    opt.textAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    opt.sortIndicator = QStyleOptionHeader::None;
    opt.position = QStyleOptionHeader::Middle;
    // The caption leaves room for the arrow and the button on the right.
    QStyleOptionHeader bare = opt;
    // The style gets an option without text, so it draws only the background and frame; the
    // caption follows separately, cut to the room that is left.
    bare.text.clear();
    painter->save();   // the style leaves its own pen and clip behind
    style()->drawControl(QStyle::CE_Header, &bare, painter, this);
    painter->restore();
    int textRight = rect.right() - 4;
    if (button) textRight = ButtonRectIn(rect).left() - 2;
    // Overrides the button's limit, because the arrow lies further left. With both in a section
    // 100 wide the text ends at 72 - 2 = 70 and has 66 pixels; a negative width is raised to 0.
    if (sort != soNone) textRight = ArrowRectIn(rect, button).left() - 2;
    const QRect textRect(rect.left() + 4, rect.top(), std::max(textRight - rect.left() - 4, 0), rect.height());
    painter->save();
    painter->setPen(palette().color(QPalette::ButtonText));
    painter->drawText(textRect, int(Qt::AlignLeft | Qt::AlignVCenter),
                      fontMetrics().elidedText(opt.text, Qt::ElideRight, textRect.width()));
    painter->setRenderHint(QPainter::Antialiasing, false);

    if (sort != soNone) {
        const QRect a = ArrowRectIn(rect, button);
        QPainterPath path;
        if (sort == soDescending) {   // base on top, point below
            // Path points lie on pixel edges while right() and bottom() name the last pixel
            // inside, so 1 is added to cover the whole rectangle.
            path.moveTo(a.left(), a.top());
            path.lineTo(a.right() + 1, a.top());
            path.lineTo(a.left() + a.width() / 2.0, a.bottom() + 1);
        } else {
            path.moveTo(a.left(), a.bottom() + 1);
            path.lineTo(a.right() + 1, a.bottom() + 1);
            path.lineTo(a.left() + a.width() / 2.0, a.top());
        }
        path.closeSubpath();
        painter->fillPath(path, palette().color(QPalette::ButtonText));
    }
    if (button) {
        const QRect b = ButtonRectIn(rect);
        const bool active = FilterActiveOf && FilterActiveOf(section);
        painter->setPen(palette().color(QPalette::Mid));
        painter->setBrush(palette().color(QPalette::Button));
        painter->drawRect(b.adjusted(0, 0, -1, -1));
        // A small down-pointing triangle, in the highlight colour while the column filters.
        const QColor glyph = active ? palette().color(QPalette::Highlight) : palette().color(QPalette::ButtonText);
        // A full button of 14 pixels gives the glyph its largest width, 7; a narrower one shrinks
        // it to keep 2 pixels free on each side.
        const int w = std::min(7, b.width() - 4);
        const QPointF c(b.left() + b.width() / 2.0, b.top() + b.height() / 2.0);
        QPainterPath tri;
        tri.moveTo(c.x() - w / 2.0, c.y() - w / 4.0);
        tri.lineTo(c.x() + w / 2.0, c.y() - w / 4.0);
        tri.lineTo(c.x(), c.y() + w / 4.0 + 1);
        tri.closeSubpath();
        painter->fillPath(tri, glyph);
    }
    painter->restore();
}

QSize TcxGridHeader::sectionSizeFromContents(int section) const
{
    QSize size = QHeaderView::sectionSizeFromContents(section);
    // Room for the arrow is added even to unsorted sections, so sorting a best-fitted column
    // doesn't cut its caption. A section with a button gets 14 + 4 + 9 + 4 = 31 extra pixels, one
    // without gets 13.
    size.rwidth() += (HasButton(section) ? ButtonWidth + 2 * ButtonMargin : 0) + ArrowWidth + ArrowGap;
    return size;
}

void TcxGridHeader::mousePressEvent(QMouseEvent* e)
{
    const int section = e->button() == Qt::LeftButton ? FilterButtonAt(e->position().toPoint()) : -1;
    if (section >= 0) {
        // Set before the signal, because a slot may open a popup with its own event loop and moves
        // can arrive before emit returns.
        pressedOnButton_ = true;
        e->accept();
        emit FilterButtonClicked(section);
        // A drop-down shown modally took the release itself: the next moves are the header's again.
        if (!(QApplication::mouseButtons() & Qt::LeftButton)) pressedOnButton_ = false;
        return;
    }
    pressedOnButton_ = false;
    QHeaderView::mousePressEvent(e);
}

void TcxGridHeader::mouseReleaseEvent(QMouseEvent* e)
{
    if (pressedOnButton_) {
        // The base class never saw the press, so it must not see the release either.
        pressedOnButton_ = false;
        e->accept();
        return;
    }
    QHeaderView::mouseReleaseEvent(e);
}

void TcxGridHeader::mouseMoveEvent(QMouseEvent* e)
{
    if (pressedOnButton_) {
        e->accept();
        return;
    }
    QHeaderView::mouseMoveEvent(e);
}

void TcxGridHeader::mouseDoubleClickEvent(QMouseEvent* e)
{
    // Qt sends the second press of a quick pair as a double click, which the base class could
    // otherwise take as one on the section or its resize edge.
    if (FilterButtonAt(e->position().toPoint()) >= 0) {
        e->accept();
        return;
    }
    QHeaderView::mouseDoubleClickEvent(e);
}

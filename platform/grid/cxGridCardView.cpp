/*
 * Shows a dataset's records as one column of cards, with a caption and a value for each visible
 * row. Reload walks the dataset and copies the values and a bookmark of every record, so that
 * painting and hit testing work by card index without moving the cursor. The data link reloads on
 * data changes and follows the cursor when it moves. Clicks and keys go the other way, through
 * SetFocusedRecordIndex, which sends the dataset to the card's bookmark. The flag busy_ keeps
 * these two directions from triggering each other.
 */
#include "platform/grid/cxGridCardView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <algorithm>

#include "platform/grid/cxGridStrs.h"
#include "platform/ui/Forms.h"

namespace {

constexpr int LinePadding = 4;    // pixels of a card line above and below its text
constexpr int CardPadding = 3;    // pixels inside a card's border around its lines
constexpr int CaptionGap = 8;     // pixels between the captions and the values
constexpr int ValueIndent = 6;    // pixels between the captions' shaded area and the values

}

class TcxGridDBCardView::Link : public TDataLink {
public:
    explicit Link(TcxGridDBCardView* owner) : owner_(owner) {}

protected:
    void ActiveChanged() override { owner_->Reload(); }
    void LayoutChanged() override { owner_->Reload(); }
    void DataSetChanged() override { owner_->Reload(); }
    void DataSetScrolled(int) override
    {
        // The test stands here and not in FollowCursor, because Reload calls FollowCursor itself
        // while busy_ is still set.
        if (!owner_->busy_) owner_->FollowCursor();
    }

private:
    TcxGridDBCardView* owner_;
};

// ---- Row ----

int TcxGridDBCardViewRow::Index() const
{
    for (int i = 0; i < view_->RowCount(); ++i)
        if (view_->Row(i) == this) return i;
    return -1;
}

void TcxGridDBCardViewRow::SetCaption(const String& caption)
{
    caption_ = caption;
    view_->RowChanged();
}

void TcxGridDBCardViewRow::SetFieldName(const String& fieldName)
{
    fieldName_ = fieldName;
    view_->RowChanged();
}

// Looked up by name on each call, so a changed dataset or field name leaves no stale pointer
// behind. Null without a dataset or a field name.
TField* TcxGridDBCardViewRow::Field() const
{
    TDataSet* ds = view_->DataSet();
    return ds && !fieldName_.empty() ? ds->FindField(fieldName_) : nullptr;
}

void TcxGridDBCardViewRow::SetVisible(bool visible)
{
    visible_ = visible;
    view_->RowChanged();
}

// ---- View ----

TcxGridDBCardView::TcxGridDBCardView(QWidget* parent) : QAbstractScrollArea(parent), link_(std::make_unique<Link>(this))
{
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
}

TcxGridDBCardView::~TcxGridDBCardView()
{
    busy_ = true;   // the view is going away: the news of the detach concern no one
    link_->SetDataSource(nullptr);
}

TDataSource* TcxGridDBCardView::DataSource() const
{
    return link_->DataSource();
}

void TcxGridDBCardView::SetDataSource(TDataSource* source)
{
    link_->SetDataSource(source);
    Reload();
}

TDataSet* TcxGridDBCardView::DataSet() const
{
    return link_->DataSource() ? link_->DataSource()->DataSet() : nullptr;
}

TcxGridDBCardViewRow* TcxGridDBCardView::CreateRow(const String& name)
{
    // The view owns the row; the returned pointer stays valid as rows_ grows, because only the
    // unique_ptr moves. The row must be in the list before RowChanged, so that the reload stores a
    // value for it.
    rows_.push_back(std::make_unique<TcxGridDBCardViewRow>(this, name));
    RowChanged();
    return rows_.back().get();
}

TcxGridDBCardViewRow* TcxGridDBCardView::Row(int index) const
{
    return index >= 0 && size_t(index) < rows_.size() ? rows_[size_t(index)].get() : nullptr;
}

TcxGridDBCardViewRow* TcxGridDBCardView::GetRowByFieldName(std::string_view fieldName) const
{
    // Rows without a field name are passed over, so an empty name finds nothing.
    for (const auto& r : rows_)
        if (!r->FieldName().empty() && AnsiSameText(r->FieldName(), fieldName)) return r.get();
    return nullptr;
}

void TcxGridDBCardView::SetCardAutoWidth(bool value)
{
    cardAutoWidth_ = value;
    viewport()->update();
}

void TcxGridDBCardView::SetCardWidth(int width)
{
    // The width doesn't enter the scroll range, so a repaint is enough here, whereas the indent
    // also changes the height of the content.
    cardWidth_ = std::max(width, 1);
    viewport()->update();
}

void TcxGridDBCardView::SetCardIndent(int indent)
{
    cardIndent_ = std::max(indent, 0);
    UpdateScrollBar();
    viewport()->update();
}

void TcxGridDBCardView::RowChanged()
{
    Reload();
}

// The second index counts all rows, hidden ones included, as in rows_. An index out of range gives
// Null.
Variant TcxGridDBCardView::GetValue(int recordIndex, int rowIndex) const
{
    if (recordIndex < 0 || recordIndex >= CardCount()) return Null;
    const auto& values = values_[size_t(recordIndex)];
    return rowIndex >= 0 && size_t(rowIndex) < values.size() ? values[size_t(rowIndex)] : Null;
}

String TcxGridDBCardView::GetDisplayText(int recordIndex, int rowIndex) const
{
    TcxGridDBCardViewRow* row = Row(rowIndex);
    TField* field = row ? row->Field() : nullptr;
    if (!field) return String();
    // The value comes from the stored copy, but the live field formats it; a row whose field isn't
    // found shows nothing.
    const Variant v = GetValue(recordIndex, rowIndex);
    return v.IsClear() ? String() : field->FormatValue(v, true);
}

void TcxGridDBCardView::Reload()
{
    if (busy_) return;
    // The walk below moves the dataset's cursor, and news of that must not start another reload.
    // The rollback restores the flag when an exception leaves the method too.
    QScopedValueRollback<bool> busy(busy_, true);
    values_.clear();
    bookmarks_.clear();
    TDataSet* ds = DataSet();
    // A dataset that is closed or in an edit state isn't walked, which leaves the view without
    // cards.
    if (ds && ds->Active() && !IsEditState(ds->State())) {
        std::vector<TField*> fields;
        // Fields are resolved once before the walk. A missing one stays in the list as null and
        // yields Null, so that the values keep the positions of rows_.
        for (const auto& r : rows_) fields.push_back(r->Field());
        const TBookmark position = ds->GetBookmark();
        ds->DisableControls();
        // Holds back the linked controls during the walk; each call needs its EnableControls,
        // hence the second one in the catch block.
        try {
            for (ds->First(); !ds->Eof(); ds->Next()) {
                std::vector<Variant> values;
                values.reserve(fields.size());
                for (TField* f : fields) values.push_back(f ? f->Value() : Null);
                values_.push_back(std::move(values));
                bookmarks_.push_back(ds->GetBookmark());
            }
            // Puts the cursor back where it was, or on the first record if that bookmark is empty
            // or no longer valid.
            if (!position.empty() && ds->BookmarkValid(position)) ds->GotoBookmark(position);
            else ds->First();
        } catch (...) {
            ds->EnableControls();
            throw;
        }
        ds->EnableControls();
    }
    // With the focus reset, FollowCursor sees a change and scrolls even if the current record
    // keeps its card index. The scroll range has to be updated first, because the bar clamps a new
    // value to it.
    focused_ = -1;
    UpdateScrollBar();
    FollowCursor();
    viewport()->update();
}

void TcxGridDBCardView::FollowCursor()
{
    TDataSet* ds = DataSet();
    int found = -1;
    if (ds && ds->Active() && !ds->IsEmpty()) {
        const TBookmark current = ds->GetBookmark();
        for (size_t i = 0; i < bookmarks_.size() && found < 0; ++i)
            if (bookmarks_[i] == current) found = int(i);
    }
    // Leaving early when the card is the same keeps the user's scroll position.
    if (found == focused_) return;
    focused_ = found;
    if (found >= 0) ScrollToCard(found);
    viewport()->update();
}

void TcxGridDBCardView::SetFocusedRecordIndex(int recordIndex)
{
    if (recordIndex < 0 || recordIndex >= CardCount()) return;
    focused_ = recordIndex;
    if (TDataSet* ds = DataSet(); ds && ds->Active()) {
        // Besides muting the view's own cursor move, the flag keeps Reload from clearing
        // bookmarks_ while `target` still refers into it.
        QScopedValueRollback<bool> busy(busy_, true);
        const TBookmark& target = bookmarks_[size_t(recordIndex)];
        if (ds->BookmarkValid(target)) ds->GotoBookmark(target);
    }
    ScrollToCard(recordIndex);
    viewport()->update();
}

int TcxGridDBCardView::LineHeight() const
{
    // LinePadding is added once, so it is the sum of the space above and below: a font height of
    // 16 gives a line of 20.
    return fontMetrics().height() + LinePadding;
}

// Returns indexes into rows_, in row order, which can be used directly with GetValue and
// GetDisplayText.
std::vector<int> TcxGridDBCardView::VisibleRows() const
{
    std::vector<int> visible;
    for (int i = 0; i < RowCount(); ++i)
        if (rows_[size_t(i)]->Visible()) visible.push_back(i);
    return visible;
}

// Every card has the same height, which lets CardRect and CardAt compute positions by
// multiplication and division. Three visible rows of 20 pixels give 66.
int TcxGridDBCardView::CardHeight() const
{
    return int(VisibleRows().size()) * LineHeight() + 2 * CardPadding;
}

int TcxGridDBCardView::CaptionWidth() const
{
    int width = 0;
    for (int i : VisibleRows())
        width = std::max(width, fontMetrics().horizontalAdvance(QString::fromStdString(rows_[size_t(i)]->DisplayCaption())));
    return width + CaptionGap;
}

QRect TcxGridDBCardView::CardRect(int recordIndex) const
{
    if (recordIndex < 0 || recordIndex >= CardCount()) return {};
    const int width = cardAutoWidth_ ? std::max(viewport()->width() - 2 * cardIndent_, 1) : cardWidth_;
    // In viewport coordinates, so the result may lie outside the visible area. With an indent of
    // 10 and a height of 66, card 2 at scroll position 50 starts at 10 + 2 * 76 - 50 = 112.
    const int top = cardIndent_ + recordIndex * (CardHeight() + cardIndent_) - verticalScrollBar()->value();
    return QRect(cardIndent_, top, width, CardHeight());
}

// Reverses the formula of CardRect. The division counts the gap under a card as part of it, so the
// rectangle has the last word: with a pitch of 76 and an indent of 10, y = 80 gives card 0, which
// ends at 75, and the result is -1.
int TcxGridDBCardView::CardAt(const QPoint& viewportPos) const
{
    const int pitch = CardHeight() + cardIndent_;
    if (pitch <= 0) return -1;
    const int y = viewportPos.y() + verticalScrollBar()->value() - cardIndent_;
    if (y < 0) return -1;
    const int card = y / pitch;
    return card < CardCount() && CardRect(card).contains(viewportPos) ? card : -1;
}

void TcxGridDBCardView::UpdateScrollBar()
{
    // One indent above the first card and one below each: three cards of 66 with an indent of 10
    // take 238 pixels, so a viewport of 200 scrolls up to 38.
    const int content = cardIndent_ + CardCount() * (CardHeight() + cardIndent_);
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, std::max(content - viewport()->height(), 0));
    bar->setPageStep(std::max(viewport()->height(), 1));
    bar->setSingleStep(LineHeight());
}

void TcxGridDBCardView::ScrollToCard(int recordIndex)
{
    const QRect card = CardRect(recordIndex);
    if (card.isNull()) return;
    QScrollBar* bar = verticalScrollBar();
    // A card cut off at the top is aligned to the upper indent. One cut off at the bottom moves up
    // just enough to show its end, but never so far that its top passes the indent: in a viewport
    // of 200 with an indent of 10, a card from 150 to 215 moves by 25, while one from 30 to 329
    // moves by only 20.
    if (card.top() < cardIndent_) bar->setValue(bar->value() + card.top() - cardIndent_);
    else if (card.bottom() > viewport()->height() - cardIndent_)
        bar->setValue(bar->value() + std::min(card.top() - cardIndent_, card.bottom() - viewport()->height() + cardIndent_));
}

void TcxGridDBCardView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    if (CardCount() == 0) {
        painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
        const QRect area = viewport()->rect().adjusted(4, 4, -4, -4);
        painter.drawText(area, Qt::AlignHCenter | Qt::AlignTop, cxGetResourceString(scxGridNoDataInfoText));
        return;
    }
    const std::vector<int> visible = VisibleRows();
    const int line = LineHeight();
    const int captionWidth = CaptionWidth();
    for (int card = 0; card < CardCount(); ++card) {
        const QRect rect = CardRect(card);
        if (rect.bottom() < 0) continue;
        // Tops grow with the index, so no later card can be visible either.
        if (rect.top() > viewport()->height()) break;
        const bool focused = card == focused_;
        painter.fillRect(rect, palette().color(QPalette::Base));
        painter.setPen(focused ? palette().color(QPalette::Highlight) : palette().color(QPalette::Mid));
        // A one-pixel pen draws the right and bottom edges one pixel outside the given rectangle,
        // hence the reduction by 1. The focused card gets a second frame inside the first.
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
        if (focused) painter.drawRect(rect.adjusted(1, 1, -2, -2));
        // Captions get at most half the card, so long ones are elided instead of pushing the
        // values out: in a card 300 wide at 10, a caption width of 200 ends at 160, not 213.
        const int captionRight = std::min(rect.left() + CardPadding + captionWidth, rect.left() + rect.width() / 2);
        for (size_t k = 0; k < visible.size(); ++k) {
            const int row = visible[k];
            const QRect lineRect(rect.left() + CardPadding, rect.top() + CardPadding + int(k) * line,
                                 rect.width() - 2 * CardPadding, line);
            const QRect caption(lineRect.left() + 2, lineRect.top(), captionRight - lineRect.left() - 2, line);
            const QRect value(captionRight + ValueIndent, lineRect.top(), lineRect.right() - captionRight - ValueIndent - 2, line);
            painter.fillRect(QRect(caption.left() - 2, caption.top(), caption.width() + 2, caption.height()),
                             palette().color(QPalette::AlternateBase));
            painter.setPen(palette().color(QPalette::Text));
            painter.drawText(caption, Qt::AlignLeft | Qt::AlignVCenter,
                             fontMetrics().elidedText(QString::fromStdString(rows_[size_t(row)]->DisplayCaption()), Qt::ElideRight, caption.width()));
            painter.setPen(palette().color(QPalette::Text));
            painter.drawText(value, Qt::AlignLeft | Qt::AlignVCenter,
                             fontMetrics().elidedText(QString::fromStdString(GetDisplayText(card, row)), Qt::ElideRight, value.width()));
        }
    }
}

void TcxGridDBCardView::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    UpdateScrollBar();
}

// Card positions are computed from the scroll value at each paint, so a full repaint replaces
// moving the pixels.
void TcxGridDBCardView::scrollContentsBy(int, int)
{
    viewport()->update();
}

void TcxGridDBCardView::changeEvent(QEvent* e)
{
    QAbstractScrollArea::changeEvent(e);
    // Line and card heights follow from the font, and with them the scroll range.
    if (e->type() == QEvent::FontChange) UpdateScrollBar();
}

void TcxGridDBCardView::mousePressEvent(QMouseEvent* e)
{
    const int card = CardAt(e->position().toPoint());
    if (card < 0) {
        QAbstractScrollArea::mousePressEvent(e);
        return;
    }
    // Moving the dataset may raise an exception, which must not escape from a Qt event handler.
    ShowingExceptions([&] { SetFocusedRecordIndex(card); });
    e->accept();
}

void TcxGridDBCardView::mouseReleaseEvent(QMouseEvent* e)
{
    e->accept();
}

void TcxGridDBCardView::mouseDoubleClickEvent(QMouseEvent* e)
{
    const int card = CardAt(e->position().toPoint());
    // The card is focused before the handler runs, so the handler finds its record current. A
    // double click beside the cards still calls the handler.
    if (card >= 0) ShowingExceptions([&] { SetFocusedRecordIndex(card); });
    if (OnDblClick) ShowingExceptions([&] { OnDblClick(this); });
    e->accept();
}

void TcxGridDBCardView::keyPressEvent(QKeyEvent* e)
{
    int target = -1;
    const int last = CardCount() - 1;
    // Whole cards that fit, at least one: a height of 200 with a pitch of 76 gives 2.
    const int perPage = std::max(viewport()->height() / std::max(CardHeight() + cardIndent_, 1), 1);
    // A card taller than the view scrolls line by line under Up and Down until its far edge is in sight.
    if ((e->key() == Qt::Key_Down || e->key() == Qt::Key_Up) && focused_ >= 0 && e->modifiers() == Qt::NoModifier) {
        const QRect card = CardRect(focused_);
        QScrollBar* bar = verticalScrollBar();
        // Pixels of the card hidden past the lower and upper indent; zero or less means that edge
        // is in sight. With 35 hidden below and lines of 20, Down scrolls 20, then 15, and the
        // third press moves the focus.
        const int below = card.bottom() - (viewport()->height() - cardIndent_);
        const int above = cardIndent_ - card.top();
        const int step = e->key() == Qt::Key_Down ? std::min(below, LineHeight()) : -std::min(above, LineHeight());
        const int before = bar->value();
        if ((e->key() == Qt::Key_Down ? below > 0 : above > 0)) bar->setValue(before + step);
        if (bar->value() != before) {   // at the end of the scroll range the key moves the focus instead
            e->accept();
            return;
        }
    }
    switch (e->key()) {
    // Without a focused card, Up and Down both go to the first one.
    case Qt::Key_Down: target = focused_ < 0 ? 0 : std::min(focused_ + 1, last); break;
    case Qt::Key_Up: target = focused_ < 0 ? 0 : std::max(focused_ - 1, 0); break;
    case Qt::Key_PageDown: target = std::min(std::max(focused_, 0) + perPage, last); break;
    case Qt::Key_PageUp: target = std::max(focused_ - perPage, 0); break;
    case Qt::Key_Home: target = 0; break;
    case Qt::Key_End: target = last; break;
    default: QAbstractScrollArea::keyPressEvent(e); return;
    }
    // Without cards `last` is -1, so this test turns down every target, including the 0 of Home.
    if (target >= 0 && target <= last) ShowingExceptions([&] { SetFocusedRecordIndex(target); });
    e->accept();
}

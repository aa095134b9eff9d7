#pragma once
// The grid's card view bound to a data source: one card per record, listed top to bottom in the data
// set's order; on each card a caption and a value per visible row (a row is bound to a field by name),
// each on its own line. The view only shows: nothing is edited, inserted, deleted or filtered through
// it, and the focus is on whole cards (no cell of a card takes it). One card is focused; it follows
// the data set's cursor and moves the cursor when the user focuses another card.
#include <QAbstractScrollArea>
#include <functional>
#include <memory>
#include <vector>

#include "platform/db/DB.h"

class TcxGridDBCardView;

class TcxGridDBCardViewRow {
public:
    TcxGridDBCardViewRow(TcxGridDBCardView* view, String name) : view_(view), name_(std::move(name)) {}

    const String& Name() const { return name_; }
    // Position among the view's rows, hidden ones included.
    int Index() const;
    // The caption; the bound field's name while it is empty.
    const String& Caption() const { return caption_; }
    void SetCaption(const String& caption);
    String DisplayCaption() const { return caption_.empty() ? fieldName_ : caption_; }
    const String& FieldName() const { return fieldName_; }
    void SetFieldName(const String& fieldName);
    // The field of that name in the view's data set, or null.
    TField* Field() const;
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);

private:
    TcxGridDBCardView* view_;
    String name_;
    String caption_;
    String fieldName_;
    bool visible_ = true;
};

class TcxGridDBCardView : public QAbstractScrollArea {
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(QObject* sender)>;

    explicit TcxGridDBCardView(QWidget* parent = nullptr);
    ~TcxGridDBCardView() override;

    // Null again once the data source is destroyed.
    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);
    TDataSet* DataSet() const;

    TcxGridDBCardViewRow* CreateRow(const String& name = String());
    int RowCount() const { return int(rows_.size()); }
    TcxGridDBCardViewRow* Row(int index) const;
    // The row bound to the field, by field name without regard to case, or null.
    TcxGridDBCardViewRow* GetRowByFieldName(std::string_view fieldName) const;

    // Cards take the view's width less the indent on both sides, else CardWidth pixels.
    bool CardAutoWidth() const { return cardAutoWidth_; }
    void SetCardAutoWidth(bool value);
    int CardWidth() const { return cardWidth_; }
    void SetCardWidth(int width);
    // Pixels between the cards and around them.
    int CardIndent() const { return cardIndent_; }
    void SetCardIndent(int indent);

    // One card per record, record indexes counting from 0 in the data set's order.
    int CardCount() const { return int(values_.size()); }
    // The record's value of the row's field; null outside the records or for a row without a field.
    Variant GetValue(int recordIndex, int rowIndex) const;
    // The text a card shows for the row: the field's display text of the value.
    String GetDisplayText(int recordIndex, int rowIndex) const;

    // The focused card's record index, -1 when no card is focused.
    int FocusedRecordIndex() const { return focused_; }
    // Focuses the card (scrolled into sight) and moves the data set's cursor onto its record.
    void SetFocusedRecordIndex(int recordIndex);

    // Geometry in viewport coordinates: the card's rectangle, and the card under a point (-1: none).
    QRect CardRect(int recordIndex) const;
    int CardAt(const QPoint& viewportPos) const;

    // A double click anywhere in the view.
    TNotifyEvent OnDblClick;

    // Called by a row whose property changed.
    void RowChanged();

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    class Link;
    friend class Link;
    void Reload();
    void FollowCursor();
    void UpdateScrollBar();
    void ScrollToCard(int recordIndex);
    int LineHeight() const;
    int CardHeight() const;
    int CaptionWidth() const;
    std::vector<int> VisibleRows() const;

    std::vector<std::unique_ptr<TcxGridDBCardViewRow>> rows_;
    std::unique_ptr<Link> link_;
    std::vector<std::vector<Variant>> values_;   // [record][row]
    std::vector<TBookmark> bookmarks_;           // by record
    int focused_ = -1;
    bool busy_ = false;                          // our own cursor moves and walks are not news
    bool cardAutoWidth_ = false;
    int cardWidth_ = 200;
    int cardIndent_ = 7;
};

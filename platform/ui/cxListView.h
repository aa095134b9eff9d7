#pragma once
// A report list view: rows of a caption and sub-items; the caption column takes the free width and
// the sub-item columns fit their texts; no column headers (so no column clicks), whole-row single
// selection. Clicked() tells of the user's doing only, as in TcxListBox.
#include <QStringList>
#include <QTreeWidget>

class TcxListView : public QTreeWidget {
    Q_OBJECT
public:
    explicit TcxListView(int columns, QWidget* parent = nullptr);

    int Count() const { return topLevelItemCount(); }
    // One row: texts[0] is the caption, the rest fill the following columns.
    int AddItem(const QStringList& texts);
    void Clear();
    QString ItemText(int index, int column) const;
    // The selected row's position; -1 when none is selected.
    int ItemIndex() const;
    void SetItemIndex(int index);
    // Between the two the view does not repaint, so a rebuild is drawn once.
    void BeginUpdate();
    void EndUpdate();

signals:
    void Clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    int programmatic_ = 0;
    int updating_ = 0;
};

#pragma once
// A list box of text items with a single selection. Clicked() tells of the user's doing only: a
// mouse click on an item, or a keyboard move of the selection; the program's changes stay silent.
#include <QListWidget>

class TcxListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TcxListBox(QWidget* parent = nullptr);

    int Count() const { return count(); }
    int AddItem(const QString& text);
    void Clear();
    QString ItemText(int index) const;
    void SetItemText(int index, const QString& text);
    // The selected item's position; -1 when none is selected.
    int ItemIndex() const;
    // Any value outside 0 .. Count() - 1 selects nothing.
    void SetItemIndex(int index);

signals:
    void Clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    int programmatic_ = 0;   // > 0 while the program changes the items or the selection
};

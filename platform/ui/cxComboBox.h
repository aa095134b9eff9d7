#pragma once
// A combo box with a fixed list of choices (no typing) and a real "no choice" state, ItemIndex -1.
// Changed() is the one change event: it comes once for every change of the chosen item, whether
// the user or the program made it; filling the list never makes a choice by itself.
#include <QComboBox>

class TcxComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TcxComboBox(QWidget* parent = nullptr);

    int Count() const { return count(); }
    // Appends a choice; the chosen item stays as it was (none stays none). Returns its position.
    int AddItem(const QString& text);
    // Removes every choice; a choice that was taken is given up with one Changed().
    void Clear();
    // -1 when no choice is taken.
    int ItemIndex() const { return currentIndex(); }
    // Any value outside 0 .. Count() - 1 takes no choice.
    void SetItemIndex(int index);
    QString Text() const { return currentText(); }

signals:
    void Changed();

private:
    int reported_ = -1;   // the choice that the last Changed() told about
};

#pragma once
// The filter bar under a grid table view: while the view filters its rows it shows the filter as
// text, a button that clears the filter and a button that opens the filter builder.
#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;
class TcxGridDBTableView;

class TcxGridFilterBox : public QWidget {
    Q_OBJECT
public:
    explicit TcxGridFilterBox(TcxGridDBTableView* view);

    QToolButton* uiClear = nullptr;
    QLabel* uiText = nullptr;
    QPushButton* uiCustomize = nullptr;

    // Shows the view's filter (hidden while there is none).
    void ShowFilter();
    QString FilterText() const;

private:
    TcxGridDBTableView* view_;
};

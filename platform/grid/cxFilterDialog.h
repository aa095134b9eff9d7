#pragma once
// The custom filter dialog of a column: two conditions, each an operator and an operand, joined by
// AND or OR, with the help line of the like wildcards. OK puts them in place of the column's
// conditions in the view's filter; a row without an operand (where its operator needs one) is left
// out. Between takes two operands and the lists one or more, separated by ";".
#include <QDialog>

#include "platform/grid/cxFilter.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TcxGridDBTableView;
class TcxGridDBColumn;

class TcxFilterDialog : public QDialog {
    Q_OBJECT
public:
    TcxFilterDialog(TcxGridDBTableView* view, TcxGridDBColumn* column);

    QLabel* uiRows = nullptr;
    QLabel* uiColumn = nullptr;
    QComboBox* uiOperator1 = nullptr;
    QLineEdit* uiValue1 = nullptr;
    QRadioButton* uiAnd = nullptr;
    QRadioButton* uiOr = nullptr;
    QComboBox* uiOperator2 = nullptr;
    QLineEdit* uiValue2 = nullptr;
    QLabel* uiSingleCharHelp = nullptr;
    QLabel* uiSeriesHelp = nullptr;
    QPushButton* uiOk = nullptr;
    QPushButton* uiCancel = nullptr;

    // The operators the lists offer, in their order.
    static const std::vector<TcxFilterOperatorKind>& Operators();
    void SetOperator(int row, TcxFilterOperatorKind op);

    // Puts the conditions into the view's filter; false (with "Invalid value" shown and the operand
    // focused) when an operand is no value of the column's type.
    bool Apply();
    void uiOkClick();

private:
    void ShowCurrent();
    TcxGridDBTableView* view_;
    TcxGridDBColumn* column_;
};

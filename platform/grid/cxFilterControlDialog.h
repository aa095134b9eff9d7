#pragma once
// The filter builder: the view's filter as a tree of groups (AND, OR, NOT AND, NOT OR) and
// conditions (column, operator, operands), edited on a copy; Apply and OK put the copy in place of
// the view's filter. The tree can be saved to and opened from a filter file (cxFilterFile).
#include <QDialog>
#include <map>

#include "platform/grid/cxFilter.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TcxGridDBTableView;

class TcxFilterControlDialog : public QDialog {
    Q_OBJECT
public:
    explicit TcxFilterControlDialog(TcxGridDBTableView* view);

    QToolButton* uiRoot = nullptr;
    QTreeWidget* uiTree = nullptr;
    QLabel* uiFooter = nullptr;
    QPushButton* uiAddCondition = nullptr;
    QPushButton* uiAddGroup = nullptr;
    QPushButton* uiRemoveRow = nullptr;
    QPushButton* uiClearAll = nullptr;
    QPushButton* uiOpen = nullptr;
    QPushButton* uiSave = nullptr;
    QPushButton* uiOk = nullptr;
    QPushButton* uiCancel = nullptr;
    QPushButton* uiApply = nullptr;

    // The tree being edited.
    TcxDataFilterCriteria& Edited() { return edited_; }
    // The tree item of a criteria item, and the editors of its row.
    QTreeWidgetItem* TreeItemOf(const TcxFilterCriteriaItem* item) const;
    QComboBox* BoolOperatorBox(const TcxFilterCriteriaItemList* group) const;
    QComboBox* ColumnBox(const TcxFilterCriteriaCondition* condition) const;
    QComboBox* OperatorBox(const TcxFilterCriteriaCondition* condition) const;
    QLineEdit* ValueEdit(const TcxFilterCriteriaCondition* condition) const;

    // The group the selected row is or belongs to (the root when none is selected).
    TcxFilterCriteriaItemList* SelectedGroup() const;
    void uiAddConditionClick();
    void uiAddGroupClick();
    void uiRemoveRowClick();
    void uiClearAllClick();
    void uiApplyClick();
    void uiOkClick();
    void uiSaveClick();
    void uiOpenClick();

    // Reads every typed operand into the tree and puts it in place of the view's filter; false (with
    // "Invalid value" shown and the row selected) when an operand is no value of its column.
    bool Apply();
    // The tree to and from a filter file; opening a file that does not parse shows "Can't build
    // filter from source" and leaves the tree as it was.
    void SaveToFile(const String& fileName);
    bool OpenFile(const String& fileName);

private:
    struct Row {
        TcxFilterCriteriaItem* item = nullptr;
        QComboBox* boolOperator = nullptr;
        QComboBox* column = nullptr;
        QComboBox* op = nullptr;
        QLineEdit* value = nullptr;
    };
    void BuildTree(const TcxFilterCriteriaItem* select = nullptr);
    void AddRows(TcxFilterCriteriaItemList& list, QTreeWidgetItem* parent);
    QWidget* GroupRow(TcxFilterCriteriaItemList& list, Row& row);
    QWidget* ConditionRow(TcxFilterCriteriaCondition& condition, Row& row);
    void FillOperators(QComboBox* box, int itemIndex, TcxFilterOperatorKind current);
    const Row* RowOf(const TcxFilterCriteriaItem* item) const;
    TcxFilterCriteriaItem* SelectedItem() const;
    bool ReadOperands();
    int FirstColumn() const;

    TcxGridDBTableView* view_;
    TcxDataFilterCriteria edited_;
    std::map<QTreeWidgetItem*, Row> rows_;
    std::map<const TcxFilterCriteriaCondition*, QString> texts_;   // operands as typed, until read
};

/*
 * Shows the conditions a grid column already has in two editable rows and writes the rows back as
 * new ones. The constructor builds the widgets and ends with ShowCurrent, which searches the
 * view's filter for conditions on the column. OK goes through Apply, which parses both rows first
 * and changes the filter only when neither fails. Apply writes one condition at the root or a
 * group of two, shapes that ShowCurrent can find again.
 */
#include "platform/grid/cxFilterDialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/grid/cxFilterValueList.h"
#include "platform/grid/cxGridDBTableView.h"
#include "platform/grid/cxGridStrs.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Messages.h"

// Date ranges such as today or last month are not in the list, so SetOperator cannot select them.
// Equal comes first and is what a new row starts with.
const std::vector<TcxFilterOperatorKind>& TcxFilterDialog::Operators()
{
    static const std::vector<TcxFilterOperatorKind> ops = {
        foEqual, foNotEqual, foLess, foLessEqual, foGreater, foGreaterEqual, foLike, foNotLike,
        foBetween, foNotBetween, foInList, foNotInList, foIsNull, foIsNotNull,
        foBeginsWith, foNotBeginsWith, foEndsWith, foNotEndsWith, foContains, foNotContains,
    };
    return ops;
}

TcxFilterDialog::TcxFilterDialog(TcxGridDBTableView* view, TcxGridDBColumn* column)
    : QDialog(view), view_(view), column_(column)
{
    const int valueWidth = 200;
    setObjectName("CustomFilterDialog");
    setWindowTitle(cxGetResourceString(cxSFilterDialogCaption));
    auto* layout = new QVBoxLayout(this);
    uiRows = new QLabel(cxGetResourceString(cxSFilterDialogRows), this);
    uiColumn = new QLabel(view->ColumnCaption(column), this);
    QFont bold = uiColumn->font();
    bold.setBold(true);
    uiColumn->setFont(bold);
    layout->addWidget(uiRows);
    layout->addWidget(uiColumn);

    auto* grid = new QGridLayout;
    // op and value are references to the members, so each call fills in the pointers of one row.
    auto makeRow = [&](int row, QComboBox*& op, QLineEdit*& value) {
        op = new QComboBox(this);
        for (TcxFilterOperatorKind k : Operators()) op->addItem(cxFilterOperatorText(k), int(k));
        value = new QLineEdit(this);
        value->setMinimumWidth(valueWidth);
        // The blank tests take no operand.
        connect(op, &QComboBox::currentIndexChanged, value, [op, value] {
            value->setEnabled(cxFilterOperandCount(TcxFilterOperatorKind(op->currentData().toInt())) != 0);
        });
        grid->addWidget(op, row, 0);
        grid->addWidget(value, row, 1);
    };
    makeRow(0, uiOperator1, uiValue1);
    auto* joins = new QHBoxLayout;
    uiAnd = new QRadioButton(cxGetResourceString(cxSFilterDialogOperationAnd), this);
    uiOr = new QRadioButton(cxGetResourceString(cxSFilterDialogOperationOr), this);
    // The two buttons share a parent, so Qt makes them exclusive: checking one clears the other.
    uiAnd->setChecked(true);
    joins->addWidget(uiAnd);
    joins->addWidget(uiOr);
    joins->addStretch();
    grid->addLayout(joins, 1, 0, 1, 2);
    makeRow(2, uiOperator2, uiValue2);
    layout->addLayout(grid);

    const QString use = cxGetResourceString(cxSFilterDialogUse);
    uiSingleCharHelp = new QLabel(use + " _ " + cxGetResourceString(cxSFilterDialogSingleCharacter), this);
    uiSeriesHelp = new QLabel(use + " % " + cxGetResourceString(cxSFilterDialogCharactersSeries), this);
    layout->addWidget(uiSingleCharHelp);
    layout->addWidget(uiSeriesHelp);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    uiOk = new QPushButton(cxGetResourceString(cxSFilterControlDialogActionOkCaption), this);
    uiCancel = new QPushButton(cxGetResourceString(cxSFilterControlDialogActionCancelCaption), this);
    uiOk->setDefault(true);
    buttons->addWidget(uiOk);
    buttons->addWidget(uiCancel);
    layout->addLayout(buttons);
    Bind(uiOk, &QPushButton::clicked, this, &TcxFilterDialog::uiOkClick);
    connect(uiCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Has to come last, as it fills in the widgets made above.
    ShowCurrent();
}

// Row 0 is the first row; another number means the second. An operator missing from the list
// leaves the box as it was, since findData then returns -1.
void TcxFilterDialog::SetOperator(int row, TcxFilterOperatorKind op)
{
    QComboBox* box = row == 0 ? uiOperator1 : uiOperator2;
    const int at = box->findData(int(op));
    if (at >= 0) box->setCurrentIndex(at);
}

// Loose conditions at the root are collected in order, and a group counts only while none has been
// found. For a root holding the group (Qty < 5 OR Qty > 90), both members become the pair, orJoin
// is set, and the rows show less 5 and greater 90. If nothing is found, the rows stay at equal
// with empty text.
void TcxFilterDialog::ShowCurrent()
{
    // The column's conditions when they are what this dialog makes: one or two at the root, or a
    // group of two at the root.
    const int item = column_->Index();
    const TcxFilterCriteriaItemList& root = view_->DataController().Filter().Root();
    std::vector<const TcxFilterCriteriaCondition*> found;
    bool orJoin = false;
    for (int i = 0; i < root.Count(); ++i) {
        const TcxFilterCriteriaItem* entry = root.Items(i);
        if (!entry->IsItemList()) {
            const auto* c = static_cast<const TcxFilterCriteriaCondition*>(entry);
            if (c->ItemIndex == item) found.push_back(c);
            continue;
        }
        const auto& group = static_cast<const TcxFilterCriteriaItemList&>(*entry);
        // NOT AND and NOT OR have no button here, so such groups are passed over.
        if (group.Count() != 2 || (group.BoolOperator != fboAnd && group.BoolOperator != fboOr)) continue;
        std::vector<const TcxFilterCriteriaCondition*> pair;
        for (int k = 0; k < 2; ++k)
            if (!group.Items(k)->IsItemList() && static_cast<const TcxFilterCriteriaCondition*>(group.Items(k))->ItemIndex == item)
                pair.push_back(static_cast<const TcxFilterCriteriaCondition*>(group.Items(k)));
        // Both members must be plain conditions on this column; a group that mixes columns stays
        // out.
        if (pair.size() == 2 && found.empty()) {
            found = pair;
            orJoin = group.BoolOperator == fboOr;
        }
    }
    const TField* field = column_->Field();
    // There are two rows, so a third condition and later ones are not shown.
    for (size_t r = 0; r < found.size() && r < 2; ++r) {
        SetOperator(int(r), found[r]->Operator);
        (r == 0 ? uiValue1 : uiValue2)->setText(QString::fromStdString(cxFilterOperandsToText(field, found[r]->Values)));
    }
    (orJoin ? uiOr : uiAnd)->setChecked(true);
}

// Collects the conditions of both rows before touching the filter, so a bad second operand leaves
// the filter as it was even if the first could be read.
bool TcxFilterDialog::Apply()
{
    struct Condition { TcxFilterOperatorKind op; std::vector<Variant> values; };
    std::vector<Condition> conditions;
    const TField* field = column_->Field();
    for (int r = 0; r < 2; ++r) {
        QComboBox* box = r == 0 ? uiOperator1 : uiOperator2;
        QLineEdit* edit = r == 0 ? uiValue1 : uiValue2;
        const auto op = TcxFilterOperatorKind(box->currentData().toInt());
        // A row whose operator needs an operand and has none is no condition.
        if (cxFilterOperandCount(op) != 0 && edit->text().trimmed().isEmpty()) continue;
        Condition c{op, {}};
        if (!cxFilterOperandsFromText(field, op, edit->text().toStdString(), c.values)) {
            edit->setFocus();
            edit->selectAll();
            ShowMessage(cxGetResourceString(cxSFilterDialogInvalidValue).toStdString());
            return false;
        }
        conditions.push_back(std::move(c));
    }
    const int item = column_->Index();
    const bool orJoin = uiOr->isChecked();
    // One condition goes straight to the root, and the AND or OR choice then has no effect. Two
    // get a group of their own, so their join does not depend on the root's operator. With both
    // rows left out, the callback adds nothing.
    view_->DataController().Filter().ReplaceItemConditions(item, [&](TcxFilterCriteriaItemList& root) {
        if (conditions.size() == 1) {
            root.AddItem(item, conditions[0].op, conditions[0].values);
        } else if (conditions.size() == 2) {
            TcxFilterCriteriaItemList* group = root.AddItemList(orJoin ? fboOr : fboAnd);
            for (const Condition& c : conditions) group->AddItem(item, c.op, c.values);
        }
    });
    return true;
}

void TcxFilterDialog::uiOkClick()
{
    if (Apply()) accept();
}

/*
 * Builds the menu from which a user filters one column. The column's present condition is looked
 * up first, so that the matching item can be checked; the items then change the view's filter
 * through small handlers that run later, when one is chosen. Choosing a value or range swaps out
 * the column's old conditions rather than adding to them.
 */
#include "platform/grid/cxGridFilterPopup.h"

#include <QMenu>

#include "platform/grid/cxFilter.h"
#include "platform/grid/cxFilterValueList.h"
#include "platform/grid/cxGridDBTableView.h"
#include "platform/grid/cxGridStrs.h"
#include "platform/ui/Forms.h"

namespace {

// The one condition the column has at the root, when that is all it has.
const TcxFilterCriteriaCondition* SingleCondition(const TcxDataFilterCriteria& filter, int item)
{
    const TcxFilterCriteriaCondition* found = nullptr;
    const TcxFilterCriteriaItemList& root = filter.Root();
    for (int i = 0; i < root.Count(); ++i) {
        const TcxFilterCriteriaItem* entry = root.Items(i);
        if (entry->IsItemList()) {
            // Under an "and" root a nested list is passed over, since a plain condition beside it
            // still holds by itself. Under another operator no one condition can stand for the
            // column.
            if (root.BoolOperator != fboAnd) return nullptr;
            continue;
        }
        const auto* c = static_cast<const TcxFilterCriteriaCondition*>(entry);
        if (c->ItemIndex != item) continue;
        // Two conditions on the same column, such as a lower and an upper bound, cannot be shown
        // as one checked item.
        if (found) return nullptr;
        found = c;
    }
    return root.BoolOperator == fboAnd ? found : nullptr;
}

constexpr TcxFilterOperatorKind DateRanges[] = {
    foYesterday, foToday, foTomorrow, foLastWeek, foThisWeek, foNextWeek,
    foLastMonth, foThisMonth, foNextMonth, foLastYear, foThisYear, foNextYear,
};

}

std::unique_ptr<QMenu> cxCreateFilterDropDown(TcxGridDBTableView* view, TcxGridDBColumn* column)
{
    // The caller owns the menu through the returned pointer; the view is its parent as well, so
    // the menu must be destroyed before the view.
    auto menu = std::make_unique<QMenu>(view);
    menu->setObjectName("FilterDropDown");
    const int item = column->Index();
    TcxDataFilterCriteria& filter = view->DataController().Filter();
    const TcxFilterCriteriaCondition* current = SingleCondition(filter, item);

    // Captures by value because the handlers outlive this function. The current condition is left
    // out: it points into the filter and is read only while the menu is built.
    auto set = [view, item](TcxFilterOperatorKind op, std::vector<Variant> values) {
        ShowingExceptions([&] {
            view->DataController().Filter().ReplaceItemConditions(item, [&](TcxFilterCriteriaItemList& root) {
                root.AddItem(item, op, values);
            });
        });
    };
    auto add = [&](const QString& text, auto handler, bool checked) {
        QAction* action = menu->addAction(text);
        action->setCheckable(true);
        action->setChecked(checked);
        // With the view as context object, Qt drops the connection when the view is destroyed.
        QObject::connect(action, &QAction::triggered, view, handler);
        return action;
    };
    add(cxGetResourceString(cxSFilterBoxAllCaption), [view, item] {
        ShowingExceptions([&] { view->DataController().Filter().RemoveItemConditions(item); });
    }, !filter.FiltersItem(item));
    // Checked when the column is filtered but no single condition describes it.
    add(cxGetResourceString(cxSFilterBoxCustomCaption), [view, column] { ShowingExceptions([&] { view->ShowCustomFilterDialog(column); }); },
        filter.FiltersItem(item) && !current);
    add(cxGetResourceString(cxSFilterBoxBlanksCaption), [set] { set(foIsNull, {}); }, current && current->Operator == foIsNull);
    add(cxGetResourceString(cxSFilterBoxNonBlanksCaption), [set] { set(foIsNotNull, {}); }, current && current->Operator == foIsNotNull);
    if (cxIsDateTimeField(column->Field())) {
        menu->addSeparator();
        for (TcxFilterOperatorKind op : DateRanges)
            add(cxFilterOperatorText(op), [set, op] { set(op, {}); }, current && current->Operator == op);
    }
    const std::vector<TcxFilterValueItem> values = cxGetFilterValues(view->DataController(), item);
    if (!values.empty()) menu->addSeparator();
    for (const TcxFilterValueItem& v : values) {
        // The type is compared as well as the text, because the number 1 and the string "1" read
        // alike but are different values.
        const bool checked = current && current->Operator == foEqual && current->Values.size() == 1 &&
                             current->Values[0].VarType() == v.value.VarType() && VarToStr(current->Values[0]) == VarToStr(v.value);
        // The handler keeps its own copy of the value, as the list is gone by the time an item is
        // chosen.
        add(v.text, [set, value = v.value] { set(foEqual, {value}); }, checked);
    }
    return menu;
}

#pragma once
// The filter of a grid view's data controller: a tree of groups (AND, OR, NOT AND, NOT OR) whose
// leaves are conditions on one column (item index) of a record, with the operator and its operands.
// Evaluation reads the record's values through a callback and has no Qt widgets, so the rules test
// headless.
//
// How values compare: a blank value is null, unassigned or an empty text. Numbers (integers, floats,
// currency, booleans, dates) compare by value, currency with currency exactly. Equality of two texts
// is exact; the order of texts (less, greater, between) is the sort's, without regard to case; and
// the text operators (contains, begins with, ends with, like) ignore case. A text against a number
// compares as texts. In `like`, "%" stands for any series of characters and "_" for one character.
// An empty group filters nothing, whatever its operator.
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "platform/db/Variants.h"
#include "platform/grid/cxGridStrs.h"

enum TcxFilterOperatorKind {
    foEqual, foNotEqual, foLess, foLessEqual, foGreater, foGreaterEqual,
    foLike, foNotLike, foBetween, foNotBetween, foInList, foNotInList,
    foYesterday, foToday, foTomorrow, foLastWeek, foLastMonth, foLastYear,
    foThisWeek, foThisMonth, foThisYear, foNextWeek, foNextMonth, foNextYear,
    foIsNull, foIsNotNull, foBeginsWith, foNotBeginsWith, foEndsWith, foNotEndsWith,
    foContains, foNotContains,
};
constexpr int cxFilterOperatorCount = foNotContains + 1;

enum TcxFilterBoolOperatorKind { fboAnd, fboOr, fboNotAnd, fboNotOr };

// The operator's text in the resource table ("equals", "is blank", "is today", ...).
TcxResourceId cxFilterOperatorResource(TcxFilterOperatorKind kind);
QString cxFilterOperatorText(TcxFilterOperatorKind kind);
// The group operator's text in the filter builder ("AND", "NOT OR", ...).
QString cxFilterBoolOperatorText(TcxFilterBoolOperatorKind kind);
// How many operands the operator takes: 0 (blank tests, date ranges), 1, 2 (between), or -1 for one
// or more (the lists).
int cxFilterOperandCount(TcxFilterOperatorKind kind);
bool cxFilterOperatorIsDateRange(TcxFilterOperatorKind kind);
// Whether the operator works on texts only (like, contains, begins with, ends with and their negations).
bool cxFilterOperatorIsTextual(TcxFilterOperatorKind kind);
// Whether `count` operands suit the operator.
bool cxFilterOperandCountFits(TcxFilterOperatorKind kind, size_t count);

// Whether the text matches the pattern of `like` ("%" any series, "_" one character), ignoring case.
bool cxFilterLikeMatches(const QString& text, const QString& pattern);

class TcxFilterCriteriaItemList;

class TcxFilterCriteriaItem {
public:
    explicit TcxFilterCriteriaItem(TcxFilterCriteriaItemList* parent) : parent_(parent) {}
    virtual ~TcxFilterCriteriaItem() = default;
    TcxFilterCriteriaItem(const TcxFilterCriteriaItem&) = delete;
    TcxFilterCriteriaItem& operator=(const TcxFilterCriteriaItem&) = delete;
    TcxFilterCriteriaItemList* Parent() const { return parent_; }
    virtual bool IsItemList() const { return false; }

private:
    TcxFilterCriteriaItemList* parent_;
};

// A condition on one column.
class TcxFilterCriteriaCondition : public TcxFilterCriteriaItem {
public:
    TcxFilterCriteriaCondition(TcxFilterCriteriaItemList* parent, int itemIndex, TcxFilterOperatorKind op,
                               std::vector<Variant> values)
        : TcxFilterCriteriaItem(parent), ItemIndex(itemIndex), Operator(op), Values(std::move(values))
    {
    }
    int ItemIndex;
    TcxFilterOperatorKind Operator;
    std::vector<Variant> Values;   // the operands, as many as the operator takes
};

// A group of conditions and groups.
class TcxFilterCriteriaItemList : public TcxFilterCriteriaItem {
public:
    TcxFilterCriteriaItemList(TcxFilterCriteriaItemList* parent, TcxFilterBoolOperatorKind op)
        : TcxFilterCriteriaItem(parent), BoolOperator(op)
    {
    }
    bool IsItemList() const override { return true; }

    TcxFilterBoolOperatorKind BoolOperator;
    int Count() const { return int(items_.size()); }
    TcxFilterCriteriaItem* Items(int index) const;
    TcxFilterCriteriaCondition* AddItem(int itemIndex, TcxFilterOperatorKind op, std::vector<Variant> values = {});
    TcxFilterCriteriaItemList* AddItemList(TcxFilterBoolOperatorKind op);
    // Removes and destroys the item (a direct member of this group); false when it is none.
    bool Remove(TcxFilterCriteriaItem* item);
    void Clear() { items_.clear(); }
    // No condition anywhere below.
    bool IsEmpty() const;

private:
    std::vector<std::unique_ptr<TcxFilterCriteriaItem>> items_;
};

// Reads the value of the record being tested in the column with the item index.
using TcxFilterValueReader = std::function<Variant(int itemIndex)>;

class TcxDataFilterCriteria {
public:
    TcxDataFilterCriteria() : root_(nullptr, fboAnd) {}
    TcxDataFilterCriteria(const TcxDataFilterCriteria&) = delete;
    TcxDataFilterCriteria& operator=(const TcxDataFilterCriteria&) = delete;

    TcxFilterCriteriaItemList& Root() { return root_; }
    const TcxFilterCriteriaItemList& Root() const { return root_; }
    bool IsEmpty() const { return root_.IsEmpty(); }
    // Empties the filter and reports the change.
    void Clear();
    // Takes the other filter's tree (the other is left empty) and reports the change.
    void Assign(TcxDataFilterCriteria& other);
    // A copy of the tree, e.g. for a dialog that edits it before applying.
    void CopyTo(TcxDataFilterCriteria& target) const;

    // Call after changing the tree; the owner re-lists its rows. Changes between BeginUpdate and
    // EndUpdate report once, at the end.
    std::function<void()> OnChanged;
    void Changed();
    void BeginUpdate() { ++updateCount_; }
    void EndUpdate();

    // The conditions on the column, and whether there is any.
    bool FiltersItem(int itemIndex) const;
    // Removes every condition on the column, and groups left empty; reports the change.
    void RemoveItemConditions(int itemIndex);
    // Replaces the column's conditions by what `add` puts into the root group, keeping the other
    // columns' conditions (a root that is no AND group first moves into an AND group); reports once.
    void ReplaceItemConditions(int itemIndex, const std::function<void(TcxFilterCriteriaItemList& root)>& add);

    // The day the date ranges count from (today unless set, for tests).
    TDateTime Today() const;
    void SetToday(TDateTime day) { today_ = day; }

    // The text form shown under the grid: captionOf gives a column's caption, displayOf an operand's
    // text as the column shows it (texts are put in quotes here).
    String FilterText(const std::function<QString(int itemIndex)>& captionOf,
                      const std::function<QString(int itemIndex, const Variant& value)>& displayOf = {}) const;

private:
    TcxFilterCriteriaItemList root_;
    int updateCount_ = 0;
    bool changedWhileUpdating_ = false;
    TDateTime today_ = -1;
};

// The filter prepared for many records: operands converted once, so testing a record only reads
// and compares its values.
class TcxFilterEvaluator {
public:
    explicit TcxFilterEvaluator(const TcxDataFilterCriteria& criteria);
    ~TcxFilterEvaluator();
    TcxFilterEvaluator(const TcxFilterEvaluator&) = delete;
    TcxFilterEvaluator& operator=(const TcxFilterEvaluator&) = delete;
    // Whether the filter lets every record pass (then no record needs testing).
    bool PassesAll() const;
    bool Passes(const TcxFilterValueReader& read) const;

    struct Node;   // defined where the filter is compiled

private:
    std::unique_ptr<Node> root_;
};

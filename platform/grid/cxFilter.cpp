/*
 * Keeps a filter as a tree of conditions and groups, edits and copies that tree, writes it out as
 * text and tests records against it. The criteria object owns the tree and reports edits through
 * one callback, held back while an update is open. Testing uses a second form: the evaluator
 * compiles the tree into nodes whose operands are converted beforehand and whose date ranges are
 * fixed to days, then reads each record's values through the caller's function. The compiled form
 * is a snapshot, so a changed tree or a new day needs a new evaluator.
 */
#include "platform/grid/cxFilter.h"

#include <QStringList>
#include <algorithm>
#include <array>

#include "platform/grid/cxGridSort.h"

namespace {

// Indexed by the operator's enum value, so the entries must stand in exactly the enum's order. The
// array size comes from the last enumerator; with too few entries the rest would be filled with
// default ids without a compile error.
constexpr std::array<TcxResourceId, cxFilterOperatorCount> OperatorTexts = {
    cxSFilterOperatorEqual, cxSFilterOperatorNotEqual, cxSFilterOperatorLess, cxSFilterOperatorLessEqual,
    cxSFilterOperatorGreater, cxSFilterOperatorGreaterEqual, cxSFilterOperatorLike, cxSFilterOperatorNotLike,
    cxSFilterOperatorBetween, cxSFilterOperatorNotBetween, cxSFilterOperatorInList, cxSFilterOperatorNotInList,
    cxSFilterOperatorYesterday, cxSFilterOperatorToday, cxSFilterOperatorTomorrow, cxSFilterOperatorLastWeek,
    cxSFilterOperatorLastMonth, cxSFilterOperatorLastYear, cxSFilterOperatorThisWeek, cxSFilterOperatorThisMonth,
    cxSFilterOperatorThisYear, cxSFilterOperatorNextWeek, cxSFilterOperatorNextMonth, cxSFilterOperatorNextYear,
    cxSFilterOperatorIsNull, cxSFilterOperatorIsNotNull, cxSFilterOperatorBeginsWith, cxSFilterOperatorDoesNotBeginWith,
    cxSFilterOperatorEndsWith, cxSFilterOperatorDoesNotEndWith, cxSFilterOperatorContains, cxSFilterOperatorDoesNotContain,
};

// Text made of spaces is not blank; only a length of zero counts. Clear values are sorted out
// first, so the text is read from strings alone.
bool IsBlank(const Variant& v)
{
    return v.IsClear() || (v.IsString() && v.AsString().empty());
}

// A date is not among the types IsNumeric covers, so it is added here; its day number then
// compares as a double.
bool IsNumber(const Variant& v)
{
    return v.IsNumeric() || v.VarType() == varDate;
}

// Whether the operator is the negation of the one before it in the list.
bool IsNegation(TcxFilterOperatorKind k)
{
    // Each operator listed here is evaluated as its positive partner and inverted at the end of
    // TestCondition. A new negated operator must be added here, or it would give the same result
    // as its partner.
    switch (k) {
    case foNotEqual: case foNotLike: case foNotBetween: case foNotInList: case foIsNotNull:
    case foNotBeginsWith: case foNotEndsWith: case foNotContains:
        return true;
    default:
        return false;
    }
}

// A value prepared for comparing: its kind, number and texts worked out once.
struct Operand {
    // A default operand is a blank one: Prepare returns it untouched, with both texts empty.
    enum Kind { Blank, Number, Text } kind = Blank;
    double number = 0;
    bool currency = false;
    // Holds the exact currency amount and means something only while the currency flag is set.
    int64_t raw = 0;
    String text;      // exact
    QString folded;   // for order and the text operators
};

// Numbers get their texts too, because a number operand may meet a text value, and the text
// operators use the folded form whatever the kind.
Operand Prepare(const Variant& v)
{
    Operand o;
    if (IsBlank(v)) return o;
    if (IsNumber(v)) {
        o.kind = Operand::Number;
        o.number = v.AsDouble();
        o.currency = v.VarType() == varCurrency;
        if (o.currency) o.raw = v.AsCurrency().Raw();
    } else {
        o.kind = Operand::Text;
    }
    o.text = v.AsString();
    o.folded = cxFoldText(o.text);
    return o;
}

// A blank operand matches every blank value, so null equals an empty text here, unlike in
// Variant's own equality. Two currencies compare by raw amount, which avoids rounding through
// double; a number against a text compares the two exact texts.
bool Equal(const Variant& v, const Operand& o)
{
    if (o.kind == Operand::Blank) return IsBlank(v);
    if (IsBlank(v)) return false;
    if (o.kind == Operand::Number && IsNumber(v)) {
        if (o.currency && v.VarType() == varCurrency) return v.AsCurrency().Raw() == o.raw;
        return v.AsDouble() == o.number;
    }
    return v.AsString() == o.text;
}

// The sort's order: numbers before texts, numbers by value, texts without regard to case. A blank
// record value has no place in it (nullopt).
int Compare(const Variant& v, const Operand& o)
{
    // The caller must rule out a blank record value first, since a null would raise in AsString
    // below.
    const bool number = IsNumber(v);
    if (number && o.kind == Operand::Number) {
        if (o.currency && v.VarType() == varCurrency) {
            const int64_t r = v.AsCurrency().Raw();
            return r < o.raw ? -1 : (r > o.raw ? 1 : 0);
        }
        const double d = v.AsDouble();
        return d < o.number ? -1 : (d > o.number ? 1 : 0);
    }
    // A blank operand sorts before everything, so any value that is not blank is greater than it.
    if (o.kind == Operand::Blank) return 1;
    // With one number and one text the kinds alone decide: the number 10 against the text "5"
    // gives -1.
    if (number != (o.kind == Operand::Number)) return number ? -1 : 1;
    const int c = cxFoldText(v.AsString()).compare(o.folded);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The first day of the week (Monday) of the day.
TDateTime WeekStart(TDateTime day)
{
    // DayOfWeek counts Sunday as 1, so the term is the number of days since Monday: Monday gives
    // (2 + 5) % 7 = 0 and Sunday (1 + 5) % 7 = 6.
    return day - (DayOfWeek(day) + 5) % 7;
}

// Counts months through from year 0, so a shift carries over the year's end. January 2024 with -1
// gives 2024 * 12 + 0 - 1 = 24287, which splits into year 2023 and month 11 + 1 = 12.
TDateTime MonthStart(TDateTime day, int monthsAhead)
{
    int y = 0, m = 0, d = 0;
    DecodeDate(day, y, m, d);
    int index = y * 12 + (m - 1) + monthsAhead;
    return EncodeDate(index / 12, index % 12 + 1, 1);
}

// Only the year is kept, so starting from 29 February cannot produce a date that does not exist.
TDateTime YearStart(TDateTime day, int yearsAhead)
{
    int y = 0, m = 0, d = 0;
    DecodeDate(day, y, m, d);
    return EncodeDate(y + yearsAhead, 1, 1);
}

// The days [from, to) a date-range operator stands for.
std::pair<TDateTime, TDateTime> DateRange(TcxFilterOperatorKind k, TDateTime today)
{
    // Expects a day without a time part, or every boundary would shift by that time. The open
    // upper end lets any time on the last day count.
    const TDateTime week = WeekStart(today);
    switch (k) {
    case foYesterday: return {today - 1, today};
    case foToday: return {today, today + 1};
    case foTomorrow: return {today + 1, today + 2};
    case foLastWeek: return {week - 7, week};
    case foThisWeek: return {week, week + 7};
    case foNextWeek: return {week + 7, week + 14};
    case foLastMonth: return {MonthStart(today, -1), MonthStart(today, 0)};
    case foThisMonth: return {MonthStart(today, 0), MonthStart(today, 1)};
    case foNextMonth: return {MonthStart(today, 1), MonthStart(today, 2)};
    case foLastYear: return {YearStart(today, -1), YearStart(today, 0)};
    case foThisYear: return {YearStart(today, 0), YearStart(today, 1)};
    case foNextYear: return {YearStart(today, 1), YearStart(today, 2)};
    default: return {0, 0};
    }
}

QString Quoted(const Variant& v, const QString& text)
{
    return v.IsString() ? "'" + text + "'" : text;
}

}

TcxResourceId cxFilterOperatorResource(TcxFilterOperatorKind kind)
{
    // A value outside the enum falls back to the text for equality instead of reading past the
    // table.
    return kind >= 0 && kind < cxFilterOperatorCount ? OperatorTexts[size_t(kind)] : cxSFilterOperatorEqual;
}

QString cxFilterOperatorText(TcxFilterOperatorKind kind)
{
    return cxGetResourceString(cxFilterOperatorResource(kind));
}

QString cxFilterBoolOperatorText(TcxFilterBoolOperatorKind kind)
{
    switch (kind) {
    case fboOr: return cxGetResourceString(cxSFilterBoolOperatorOr);
    case fboNotAnd: return cxGetResourceString(cxSFilterBoolOperatorNotAnd);
    case fboNotOr: return cxGetResourceString(cxSFilterBoolOperatorNotOr);
    default: return cxGetResourceString(cxSFilterBoolOperatorAnd);
    }
}

bool cxFilterOperatorIsDateRange(TcxFilterOperatorKind kind)
{
    // Relies on the date operators standing together in the enum; one inserted between these two
    // would count as a date range, and DateRange would need a case for it.
    return kind >= foYesterday && kind <= foNextYear;
}

bool cxFilterOperatorIsTextual(TcxFilterOperatorKind kind)
{
    // The second half also depends on enum order: it takes everything from foBeginsWith through
    // foNotContains.
    return kind == foLike || kind == foNotLike || (kind >= foBeginsWith && kind <= foNotContains);
}

int cxFilterOperandCount(TcxFilterOperatorKind kind)
{
    if (cxFilterOperatorIsDateRange(kind) || kind == foIsNull || kind == foIsNotNull) return 0;
    if (kind == foBetween || kind == foNotBetween) return 2;
    if (kind == foInList || kind == foNotInList) return -1;
    return 1;
}

bool cxFilterOperandCountFits(TcxFilterOperatorKind kind, size_t count)
{
    const int n = cxFilterOperandCount(kind);
    // The negative count is handled first, so -1 is never converted to an unsigned size.
    return n < 0 ? count >= 1 : count == size_t(n);
}

bool cxFilterLikeMatches(const QString& text, const QString& pattern)
{
    const QString t = text.toCaseFolded();
    const QString p = pattern.toCaseFolded();
    // Greedy matching with one backtrack point: the last "%" seen and where its series ends so far.
    qsizetype ti = 0, pi = 0, starP = -1, starT = 0;
    while (ti < t.size()) {
        // The test against "%" keeps a percent sign in the text from using up the wildcard as an
        // ordinary character. Otherwise the text "%a" would fail against the pattern "%".
        if (pi < p.size() && (p[pi] == u'_' || (p[pi] != u'%' && p[pi] == t[ti]))) {
            ++ti;
            ++pi;
        } else if (pi < p.size() && p[pi] == u'%') {
            // The series starts out empty: the pattern moves on while the text position stays.
            starP = pi++;
            starT = ti;
        } else if (starP >= 0) {
            // On a mismatch the last "%" swallows one more character and the pattern resumes right
            // after it. For "abcb" against "%b", the first "b" matches too early, so the series
            // grows to "abc" and the final "b" then matches.
            pi = starP + 1;
            ti = ++starT;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == u'%') ++pi;
    // With the text used up, only trailing "%" may remain in the pattern: "ab" matches "ab%" but
    // not "ab_".
    return pi == p.size();
}

// ---- Tree ----

TcxFilterCriteriaItem* TcxFilterCriteriaItemList::Items(int index) const
{
    // An index outside the group gives nullptr.
    return index >= 0 && index < Count() ? items_[size_t(index)].get() : nullptr;
}

TcxFilterCriteriaCondition* TcxFilterCriteriaItemList::AddItem(int itemIndex, TcxFilterOperatorKind op, std::vector<Variant> values)
{
    // The group owns the new item and sets itself as parent. The returned pointer stays good when
    // the vector grows, because the vector holds pointers. The operand count is not checked and
    // nothing is reported; the caller calls Changed.
    items_.push_back(std::make_unique<TcxFilterCriteriaCondition>(this, itemIndex, op, std::move(values)));
    return static_cast<TcxFilterCriteriaCondition*>(items_.back().get());
}

TcxFilterCriteriaItemList* TcxFilterCriteriaItemList::AddItemList(TcxFilterBoolOperatorKind op)
{
    items_.push_back(std::make_unique<TcxFilterCriteriaItemList>(this, op));
    return static_cast<TcxFilterCriteriaItemList*>(items_.back().get());
}

bool TcxFilterCriteriaItemList::Remove(TcxFilterCriteriaItem* item)
{
    auto found = std::find_if(items_.begin(), items_.end(), [item](const auto& p) { return p.get() == item; });
    if (found == items_.end()) return false;
    items_.erase(found);
    return true;
}

bool TcxFilterCriteriaItemList::IsEmpty() const
{
    // Groups that hold only empty groups count as empty too, whatever their operators.
    for (const auto& item : items_)
        if (!item->IsItemList() || !static_cast<const TcxFilterCriteriaItemList&>(*item).IsEmpty()) return false;
    return true;
}

namespace {

// Appends to the target without clearing it, so callers empty it first where needed. Items are
// built anew rather than moved because each one's parent is fixed at construction.
void CopyList(const TcxFilterCriteriaItemList& from, TcxFilterCriteriaItemList& to)
{
    to.BoolOperator = from.BoolOperator;
    for (int i = 0; i < from.Count(); ++i) {
        const TcxFilterCriteriaItem* item = from.Items(i);
        if (item->IsItemList()) {
            const auto& list = static_cast<const TcxFilterCriteriaItemList&>(*item);
            CopyList(list, *to.AddItemList(list.BoolOperator));
        } else {
            const auto& c = static_cast<const TcxFilterCriteriaCondition&>(*item);
            to.AddItem(c.ItemIndex, c.Operator, c.Values);
        }
    }
}

bool ListFiltersItem(const TcxFilterCriteriaItemList& list, int itemIndex)
{
    for (int i = 0; i < list.Count(); ++i) {
        const TcxFilterCriteriaItem* item = list.Items(i);
        if (item->IsItemList() ? ListFiltersItem(static_cast<const TcxFilterCriteriaItemList&>(*item), itemIndex)
                               : static_cast<const TcxFilterCriteriaCondition*>(item)->ItemIndex == itemIndex)
            return true;
    }
    return false;
}

// Removes the column's conditions below the group, then the groups left empty.
void RemoveFromList(TcxFilterCriteriaItemList& list, int itemIndex)
{
    // Runs backwards so that a removal does not shift the items still to be visited.
    for (int i = list.Count() - 1; i >= 0; --i) {
        TcxFilterCriteriaItem* item = list.Items(i);
        if (item->IsItemList()) {
            auto& sub = static_cast<TcxFilterCriteriaItemList&>(*item);
            RemoveFromList(sub, itemIndex);
            // Checked after the recursion, so a chain of nested groups disappears from the inside
            // out. Groups that were already empty go as well.
            if (sub.IsEmpty()) list.Remove(item);
        } else if (static_cast<TcxFilterCriteriaCondition*>(item)->ItemIndex == itemIndex) {
            list.Remove(item);
        }
    }
}

}

void TcxDataFilterCriteria::Changed()
{
    // Inside an update only the fact of a change is noted; EndUpdate reports it once when the
    // outermost update closes.
    if (updateCount_ > 0) {
        changedWhileUpdating_ = true;
        return;
    }
    if (OnChanged) OnChanged();
}

void TcxDataFilterCriteria::EndUpdate()
{
    // A call without a matching BeginUpdate does nothing. The flag is reset before reporting, so a
    // callback that opens its own update starts clean.
    if (updateCount_ > 0 && --updateCount_ == 0 && changedWhileUpdating_) {
        changedWhileUpdating_ = false;
        Changed();
    }
}

void TcxDataFilterCriteria::Clear()
{
    root_.Clear();
    root_.BoolOperator = fboAnd;
    Changed();
}

// The target's OnChanged is not called. A day fixed with SetToday goes along, so date ranges mean
// the same in the copy.
void TcxDataFilterCriteria::CopyTo(TcxDataFilterCriteria& target) const
{
    target.root_.Clear();
    CopyList(root_, target.root_);
    target.today_ = today_;
}

// Only this filter reports; the other is emptied silently. The day set by SetToday is not taken
// over.
void TcxDataFilterCriteria::Assign(TcxDataFilterCriteria& other)
{
    root_.Clear();
    CopyList(other.root_, root_);
    other.root_.Clear();
    Changed();
}

bool TcxDataFilterCriteria::FiltersItem(int itemIndex) const
{
    return ListFiltersItem(root_, itemIndex);
}

void TcxDataFilterCriteria::RemoveItemConditions(int itemIndex)
{
    RemoveFromList(root_, itemIndex);
    // Reports even when the column had no conditions.
    Changed();
}

void TcxDataFilterCriteria::ReplaceItemConditions(int itemIndex, const std::function<void(TcxFilterCriteriaItemList&)>& add)
{
    RemoveFromList(root_, itemIndex);
    // Switching a root such as OR straight to AND would change what the remaining conditions mean.
    // If OR(A, B) is left after the removal, the root becomes AND(OR(A, B), new conditions).
    if (root_.BoolOperator != fboAnd && !root_.IsEmpty()) {
        // A temporary copy is needed because the root must be emptied before the old group can be
        // put back beneath it.
        TcxFilterCriteriaItemList old(nullptr, root_.BoolOperator);
        CopyList(root_, old);
        root_.Clear();
        CopyList(old, *root_.AddItemList(old.BoolOperator));
    }
    root_.BoolOperator = fboAnd;
    if (add) add(root_);
    Changed();
}

TDateTime TcxDataFilterCriteria::Today() const
{
    // Any negative day means "not set", so day 0 is a valid setting. Without one, the date is
    // fetched anew at each call.
    return today_ >= 0 ? today_ : Date();
}

// ---- Text form ----

namespace {

struct TextForm {
    // Both members are references to the caller's functions, so an object of this type must not
    // outlive the call it is made in.
    const std::function<QString(int)>& captionOf;
    const std::function<QString(int, const Variant&)>& displayOf;

    QString Value(int item, const Variant& v) const
    {
        // Blank operands show the blank caption without quotes, and the column's display function
        // is not asked about them.
        if (IsBlank(v)) return cxGetResourceString(cxSFilterBlankCaption);
        return Quoted(v, displayOf ? displayOf(item, v) : QString::fromStdString(VarToStr(v)));
    }

    QString Condition(const TcxFilterCriteriaCondition& c) const
    {
        QString s = captionOf(c.ItemIndex) + " " + cxFilterOperatorText(c.Operator);
        const int n = cxFilterOperandCount(c.Operator);
        // A condition without values still shows its caption and operator instead of reading a
        // missing operand.
        if (n == 0 || c.Values.empty()) return s;
        if (n == 2 && c.Values.size() == 2)
            return s + " " + Value(c.ItemIndex, c.Values[0]) + " " + cxGetResourceString(cxSFilterAndCaption) + " " +
                   Value(c.ItemIndex, c.Values[1]);
        if (n < 0) {
            QStringList values;
            for (const Variant& v : c.Values) values << Value(c.ItemIndex, v);
            return s + " (" + values.join(", ") + ")";
        }
        return s + " " + Value(c.ItemIndex, c.Values[0]);
    }

    // The group's parts joined by its operator; `wrap` puts brackets round more than one part.
    QString List(const TcxFilterCriteriaItemList& list, bool wrap) const
    {
        QStringList parts;
        for (int i = 0; i < list.Count(); ++i) {
            const TcxFilterCriteriaItem* item = list.Items(i);
            if (item->IsItemList()) {
                const auto& sub = static_cast<const TcxFilterCriteriaItemList&>(*item);
                // Empty groups are left out, so neither empty brackets nor a stray joining word
                // appears.
                if (!sub.IsEmpty()) parts << List(sub, true);
            } else {
                parts << Condition(static_cast<const TcxFilterCriteriaCondition&>(*item));
            }
        }
        const bool orJoin = list.BoolOperator == fboOr || list.BoolOperator == fboNotOr;
        const QString joined =
            parts.join(" " + cxGetResourceString(orJoin ? cxSFilterOrCaption : cxSFilterAndCaption) + " ");
        const bool negated = list.BoolOperator == fboNotAnd || list.BoolOperator == fboNotOr;
        // A negated group is bracketed even with one part, because the NOT applies to the whole
        // group.
        if (negated) return cxGetResourceString(cxSFilterNotCaption) + " (" + joined + ")";
        return wrap && parts.size() > 1 ? "(" + joined + ")" : joined;
    }
};

}

String TcxDataFilterCriteria::FilterText(const std::function<QString(int)>& captionOf,
                                         const std::function<QString(int, const Variant&)>& displayOf) const
{
    // Without this return, an empty root with a negated operator would show as NOT with empty
    // brackets.
    if (IsEmpty()) return String();
    return TextForm{captionOf, displayOf}.List(root_, false).toStdString();
}

// ---- Evaluation ----

struct TcxFilterEvaluator::Node {
    // One type serves both levels: a group uses its operator and children, a condition the fields
    // after them.
    bool group = false;
    TcxFilterBoolOperatorKind boolOperator = fboAnd;
    std::vector<Node> children;
    int item = -1;
    TcxFilterOperatorKind op = foEqual;
    std::vector<Operand> operands;
    TDateTime from = 0, to = 0;   // the days of a date range

    bool Test(const TcxFilterValueReader& read) const;
    bool TestCondition(const Variant& v) const;
};

bool TcxFilterEvaluator::Node::TestCondition(const Variant& v) const
{
    // Holds the outcome of the positive operator; the last line inverts it for a negation. Cases
    // that return directly skip that step, so they must give the final answer themselves.
    bool result = false;
    switch (op) {
    case foEqual: case foNotEqual:
        result = !operands.empty() && Equal(v, operands[0]);
        break;
    case foInList: case foNotInList:
        result = std::any_of(operands.begin(), operands.end(), [&](const Operand& o) { return Equal(v, o); });
        break;
    case foLess: case foLessEqual: case foGreater: case foGreaterEqual: {
        // A blank value fails all four order operators, and Compare never gets to see it.
        if (IsBlank(v) || operands.empty()) return false;
        const int c = Compare(v, operands[0]);
        return op == foLess ? c < 0 : op == foLessEqual ? c <= 0 : op == foGreater ? c > 0 : c >= 0;
    }
    case foBetween: case foNotBetween:
        // Both bounds are included, and bounds in reverse order match nothing. A blank value is
        // not between, so it passes the negated operator.
        result = !IsBlank(v) && operands.size() == 2 && Compare(v, operands[0]) >= 0 && Compare(v, operands[1]) <= 0;
        break;
    case foIsNull: case foIsNotNull:
        result = IsBlank(v);
        break;
    case foLike: case foNotLike: case foBeginsWith: case foNotBeginsWith: case foEndsWith: case foNotEndsWith:
    case foContains: case foNotContains: {
        if (operands.empty()) return false;
        // A blank counts as empty text, since AsString raises on null; it therefore passes "does
        // not contain" for any operand that is not empty.
        const QString text = IsBlank(v) ? QString() : cxFoldText(v.AsString());
        const QString& pattern = operands[0].folded;
        if (op == foLike || op == foNotLike) result = cxFilterLikeMatches(text, pattern);
        else if (op == foBeginsWith || op == foNotBeginsWith) result = text.startsWith(pattern);
        else if (op == foEndsWith || op == foNotEndsWith) result = text.endsWith(pattern);
        else result = text.contains(pattern);
        break;
    }
    default:
        if (cxFilterOperatorIsDateRange(op)) {
            // Texts and blanks never fall in a date range. Any other number is read as a day
            // number with a time fraction: 45000.75 lies within 45000 to 45001.
            if (!IsNumber(v)) return false;
            const double d = v.AsDouble();
            return d >= from && d < to;
        }
        return false;
    }
    return IsNegation(op) ? !result : result;
}

bool TcxFilterEvaluator::Node::Test(const TcxFilterValueReader& read) const
{
    if (!group) return TestCondition(read(item));
    // Tells which child result settles the group: true for the OR kinds, false for the AND kinds.
    // The result starts as the opposite, and the loop stops at the first child that settles it, so
    // later columns are not read.
    const bool any = boolOperator == fboOr || boolOperator == fboNotOr;
    bool result = !any;
    for (const Node& child : children) {
        if (child.Test(read) == any) {
            result = any;
            break;
        }
    }
    // Inversion comes last: NOT OR with children false and true stops at the second with true and
    // gives false.
    return boolOperator == fboNotAnd || boolOperator == fboNotOr ? !result : result;
}

namespace {

// Builds the evaluation node of a group; false when nothing in it filters.
bool Compile(const TcxFilterCriteriaItemList& list, TDateTime today, TcxFilterEvaluator::Node& node)
{
    node.group = true;
    node.boolOperator = list.BoolOperator;
    for (int i = 0; i < list.Count(); ++i) {
        const TcxFilterCriteriaItem* item = list.Items(i);
        TcxFilterEvaluator::Node child;
        if (item->IsItemList()) {
            // An empty group is dropped here because evaluating it would not be neutral: an OR or
            // NOT AND without children gives false and would reject records.
            if (!Compile(static_cast<const TcxFilterCriteriaItemList&>(*item), today, child)) continue;
        } else {
            const auto& c = static_cast<const TcxFilterCriteriaCondition&>(*item);
            child.item = c.ItemIndex;
            child.op = c.Operator;
            // Converting operands here spares that work for each record.
            for (const Variant& v : c.Values) child.operands.push_back(Prepare(v));
            if (cxFilterOperatorIsDateRange(c.Operator)) std::tie(child.from, child.to) = DateRange(c.Operator, today);
        }
        node.children.push_back(std::move(child));
    }
    return !node.children.empty();
}

}

TcxFilterEvaluator::TcxFilterEvaluator(const TcxDataFilterCriteria& criteria) : root_(std::make_unique<Node>())
{
    // DateOf strips any time so that the ranges start at midnight. When nothing filters, the root
    // is released, and a null root means that every record passes.
    if (!Compile(criteria.Root(), DateOf(criteria.Today()), *root_)) root_.reset();
}

// Defined here because destroying the node pointer needs the complete Node type, which the header
// only declares.
TcxFilterEvaluator::~TcxFilterEvaluator() = default;

bool TcxFilterEvaluator::PassesAll() const
{
    return !root_;
}

bool TcxFilterEvaluator::Passes(const TcxFilterValueReader& read) const
{
    // The null test must come first, as a filter without conditions has no node to ask.
    return !root_ || root_->Test(read);
}

/*
 * Checks the filter criteria on their own, with no grid or table behind them. Conditions name an
 * item by number and sit in nested groups under the root; the evaluator asks a callback for an
 * item's value, so a record here is no more than a lambda. The tests go from single operators to
 * groups, then to the text form and to editing the tree by item. The last two count the change
 * reports, because a batch of edits must be told to the listener once.
 */
#include <gtest/gtest.h>

#include "platform/db/MemTable.h"
#include "platform/grid/cxFilter.h"
#include "platform/grid/cxGridDBTableView.h"
#include "platform/grid/cxGridStrs.h"

namespace {

// One condition on item 0 tested against one value.
bool Passes(TcxFilterOperatorKind op, std::vector<Variant> operands, const Variant& value, TDateTime today = 0)
{
    TcxDataFilterCriteria criteria;
    // Only a positive day is passed on; with the default 0 the criteria keep whatever today they
    // start with.
    if (today > 0) criteria.SetToday(today);
    criteria.Root().AddItem(0, op, std::move(operands));
    TcxFilterEvaluator evaluator(criteria);
    // The item number is ignored because the one condition asks about item 0 and there is a single
    // value to give.
    return evaluator.Passes([&](int) { return value; });
}

TEST(GridFilter, ConditionsTestOneValue)
{
    struct Case { const char* what; TcxFilterOperatorKind op; std::vector<Variant> operands; Variant value; bool passes; };
    // Null and empty text both count as blank, zero does not. A blank fails "less" but passes
    // "does not equal" and "not between". Equality respects case; order, contains, begins, ends
    // and like do not, so Banana is greater than apple although B has the lower character code. In
    // the backtracking case the first b that %a%b can reach is the third character of aab_ab, with
    // text left over, so the second % must take in more until the last b ends the text.
    const Case cases[] = {
        {"equal texts are exact", foEqual, {"Молоко"}, "Молоко", true},
        {"equal texts respect case", foEqual, {"молоко"}, "Молоко", false},
        {"numbers by value across types", foEqual, {5}, 5.0, true},
        {"currency exactly", foEqual, {Currency::FromRaw(12345)}, Currency::FromRaw(12346), false},
        {"a text against a number is no error", foEqual, {5}, "abc", false},
        {"blank operand means blank", foEqual, {Null}, "", true},
        {"does not equal passes blanks", foNotEqual, {5}, Null, true},
        {"less by value, not as text", foLess, {10}, 9, true},
        {"less: 10 is not below 9", foLess, {9}, 10, false},
        {"less or equal", foLessEqual, {9}, 9, true},
        {"greater texts without case", foGreater, {"apple"}, "Banana", true},
        {"greater or equal", foGreaterEqual, {Currency::FromRaw(10000)}, Currency::FromRaw(10000), true},
        {"a blank value is in no order", foLess, {10}, Null, false},
        {"between includes both ends", foBetween, {1, 3}, 3, true},
        {"between", foBetween, {1, 3}, 4, false},
        {"not between", foNotBetween, {1, 3}, 4, true},
        {"not between a blank", foNotBetween, {1, 3}, Null, true},
        {"in list", foInList, {1, 2, 7}, 7, true},
        {"not in list", foNotInList, {1, 2, 7}, 3, true},
        {"is blank: null", foIsNull, {}, Null, true},
        {"is blank: empty text", foIsNull, {}, "", true},
        {"is blank: zero is a value", foIsNull, {}, 0, false},
        {"is not blank", foIsNotNull, {}, "x", true},
        {"contains without case", foContains, {"ЛОК"}, "Молоко", true},
        {"does not contain", foNotContains, {"хлеб"}, "Молоко", true},
        {"begins with", foBeginsWith, {"мол"}, "Молоко", true},
        {"does not begin with", foNotBeginsWith, {"мол"}, "Кефир", true},
        {"ends with", foEndsWith, {"ОКО"}, "Молоко", true},
        {"does not end with", foNotEndsWith, {"око"}, "Молоко", false},
        {"contains on a number's text", foContains, {"23"}, 1234, true},
        {"like: % any series", foLike, {"м%о"}, "Молоко", true},
        {"like: % may be empty", foLike, {"%Молоко%"}, "молоко", true},
        {"like: _ one character", foLike, {"м_локо"}, "Молоко", true},
        {"like: _ is not none", foLike, {"Молоко_"}, "Молоко", false},
        {"like: whole text", foLike, {"мол"}, "Молоко", false},
        {"like: backtracking", foLike, {"%a%b"}, "aab_ab", true},
        {"not like", foNotLike, {"%к%"}, "Молоко", false},
        {"not like: no match passes", foNotLike, {"%к%"}, "Хлеб", true},
    };
    for (const Case& c : cases) EXPECT_EQ(Passes(c.op, c.operands, c.value), c.passes) << c.what;
}

TEST(GridFilter, DateRangesCountFromTodayWithWeeksFromMonday)
{
    const TDateTime today = EncodeDate(2026, 12, 30);   // a Wednesday
    auto day = [](int y, int m, int d) { return Variant::FromDateTime(EncodeDate(y, m, d)); };
    struct Case { TcxFilterOperatorKind op; Variant value; bool passes; };
    // The week around today runs from 28 December to 3 January and so lies in two years; 27
    // December already belongs to last week and 4 January to next week. Adding 0.75 gives 18:00 of
    // the same day, which must still be today. Null and a text are in no range and raise no error.
    const Case cases[] = {
        {foToday, Variant::FromDateTime(today + 0.75), true},
        {foToday, day(2026, 12, 31), false},
        {foYesterday, day(2026, 12, 29), true},
        {foTomorrow, day(2026, 12, 31), true},
        {foThisWeek, day(2026, 12, 28), true},    // Monday
        {foThisWeek, day(2027, 1, 3), true},      // Sunday
        {foThisWeek, day(2026, 12, 27), false},
        {foLastWeek, day(2026, 12, 27), true},
        {foNextWeek, day(2027, 1, 4), true},
        {foThisMonth, day(2026, 12, 1), true},
        {foLastMonth, day(2026, 11, 30), true},
        {foNextMonth, day(2027, 1, 31), true},    // across the year's end
        {foNextMonth, day(2027, 2, 1), false},
        {foThisYear, day(2026, 1, 1), true},
        {foLastYear, day(2025, 6, 1), true},
        {foNextYear, day(2027, 12, 31), true},
        {foToday, Null, false},
        {foToday, "сегодня", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Passes(c.op, {}, c.value, today), c.passes) << cxFilterOperatorText(c.op).toStdString() << " " << VarToStr(c.value);
}

TEST(GridFilter, GroupsCombineAndEmptyGroupsFilterNothing)
{
    // Records of two values: item 0 and item 1.
    auto passes = [](const TcxDataFilterCriteria& f, Variant a, Variant b) {
        // A new evaluator is built for each call, so a change made to the groups between two
        // checks counts in the next one.
        return TcxFilterEvaluator(f).Passes([&](int item) { return item == 0 ? a : b; });
    };
    TcxDataFilterCriteria f;
    EXPECT_TRUE(TcxFilterEvaluator(f).PassesAll());
    f.Root().AddItemList(fboNotOr);
    EXPECT_TRUE(TcxFilterEvaluator(f).PassesAll()) << "an empty group, even negated, filters nothing";
    // The root still holds a group here, yet the filter is empty because there is no condition in
    // it.
    EXPECT_TRUE(f.IsEmpty());

    f.Root().Clear();
    f.Root().BoolOperator = fboOr;
    f.Root().AddItem(0, foEqual, {1});
    TcxFilterCriteriaItemList* inner = f.Root().AddItemList(fboAnd);
    inner->AddItem(0, foGreater, {5});
    inner->AddItem(1, foEqual, {"x"});
    // The filter reads a = 1 or (a > 5 and b = x). Record (1, y) passes by the first part, (6, x)
    // by the group, and (6, y) by neither.
    EXPECT_TRUE(passes(f, 1, "y"));
    EXPECT_TRUE(passes(f, 6, "x"));
    EXPECT_FALSE(passes(f, 6, "y"));
    // Not-or turns the joined result round: (6, y), which met no part, now passes and (1, y)
    // fails.
    f.Root().BoolOperator = fboNotOr;
    EXPECT_TRUE(passes(f, 6, "y"));
    EXPECT_FALSE(passes(f, 1, "y"));
    inner->BoolOperator = fboNotAnd;
    f.Root().BoolOperator = fboAnd;   // 1 and not (a > 5 and b = x)
    // For (1, y) the inner group fails at a > 5, so its negation holds. The negation holds for (2,
    // y) as well, but a = 1 does not.
    EXPECT_TRUE(passes(f, 1, "y"));
    EXPECT_FALSE(passes(f, 2, "y"));
}

TEST(GridFilter, TextFormUsesTheResourceTexts)
{
    // These texts are not tied to one filter object, so they are reset at the end; otherwise later
    // tests in the same run would meet them.
    cxSetResourceString(cxSFilterOperatorContains, "содержит");
    cxSetResourceString(cxSFilterOperatorBetween, "между");
    cxSetResourceString(cxSFilterAndCaption, "и");
    cxSetResourceString(cxSFilterOrCaption, "или");
    cxSetResourceString(cxSFilterNotCaption, "не");
    cxSetResourceString(cxSFilterBlankCaption, "пусто");
    cxSetResourceString(cxSFilterOperatorEqual, "равно");
    cxSetResourceString(cxSFilterOperatorInList, "входит в");
    cxSetResourceString(cxSFilterOperatorIsNotNull, "не пусто");
    const QString captions[] = {"Наименование", "Цена", "Отдел"};
    auto caption = [&](int item) { return captions[item]; };

    TcxDataFilterCriteria f;
    f.Root().AddItem(0, foContains, {"мол"});
    f.Root().AddItem(1, foBetween, {10, 20});
    TcxFilterCriteriaItemList* any = f.Root().AddItemList(fboNotOr);
    any->AddItem(2, foInList, {1, 2});
    // A Null operand is written as the blank caption without quotes, while a text operand such as
    // 'мол' gets them.
    any->AddItem(0, foEqual, {Null});
    f.Root().AddItem(2, foIsNotNull);
    f.Root().AddItemList(fboOr);   // empty: not shown
    EXPECT_EQ(f.FilterText(caption),
              "Наименование содержит 'мол' и Цена между 10 и 20 и не (Отдел входит в (1, 2) или Наименование равно пусто) "
              "и Отдел не пусто");
    EXPECT_EQ(TcxDataFilterCriteria().FilterText(caption), "");

    TcxDataFilterCriteria price;
    // Raw currency counts ten-thousandths, so 12345000 is 1234.5; the second callback decides how
    // an operand is written, here with two decimals.
    price.Root().AddItem(1, foEqual, {Currency::FromRaw(12345000)});
    EXPECT_EQ(price.FilterText(caption, [](int, const Variant& v) { return QString::number(v.AsCurrency().ToDouble(), 'f', 2); }),
              "Цена равно 1234.50");
    cxResetResourceStrings();
}

TEST(GridFilter, RemovingAColumnsConditionsDropsGroupsLeftEmptyAndReportsOnce)
{
    TcxDataFilterCriteria f;
    int changes = 0;
    f.OnChanged = [&] { ++changes; };
    // Until EndUpdate the reports are held back, so both added conditions and the two explicit
    // Changed calls come out as one.
    f.BeginUpdate();
    f.Root().AddItem(0, foEqual, {1});
    f.Root().AddItemList(fboOr)->AddItem(1, foEqual, {2});
    f.Changed();
    f.Changed();
    EXPECT_EQ(changes, 0);
    f.EndUpdate();
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(f.FiltersItem(1));
    f.RemoveItemConditions(1);
    EXPECT_FALSE(f.FiltersItem(1));
    EXPECT_EQ(f.Root().Count(), 1) << "the group of column 1 went with its condition";
    EXPECT_EQ(changes, 2);
}

TEST(GridFilter, ReplacingAColumnsConditionsKeepsWhatTheOtherColumnsAsk)
{
    // Records (a, b): the root asks a = 1 or b = 1; a value-list choice on b then adds b = 2.
    auto passes = [](const TcxDataFilterCriteria& f, int a, int b) {
        return TcxFilterEvaluator(f).Passes([&](int item) { return Variant(item == 0 ? a : b); });
    };
    TcxDataFilterCriteria f;
    f.Root().BoolOperator = fboOr;
    f.Root().AddItem(0, foEqual, {1});
    f.Root().AddItem(1, foEqual, {1});
    f.Root().AddItem(0, foEqual, {3});
    int changes = 0;
    f.OnChanged = [&] { ++changes; };
    // The root was a = 1 or b = 1 or a = 3. Adding b = 2 straight to that "or" would let (2, 2)
    // through, so what is left of the old root has to be joined to the new condition by "and".
    f.ReplaceItemConditions(1, [](TcxFilterCriteriaItemList& root) { root.AddItem(1, foEqual, {2}); });
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(f.Root().BoolOperator, fboAnd);
    EXPECT_TRUE(passes(f, 1, 2));
    EXPECT_TRUE(passes(f, 3, 2));
    EXPECT_FALSE(passes(f, 1, 1)) << "b's own condition was replaced";
    EXPECT_FALSE(passes(f, 2, 2)) << "a's alternatives still hold, now joined to b's choice";
    // With no callback nothing is added: the conditions on item 0 simply go, and b = 2 alone
    // decides.
    f.ReplaceItemConditions(0, {});
    EXPECT_TRUE(passes(f, 7, 2));
    EXPECT_FALSE(f.FiltersItem(0));
}

}

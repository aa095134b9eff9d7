/*
 * The tests pin down how a variant value reports its type, converts to text, numbers and Booleans,
 * compares and behaves as an array. Most run a table of cases through one check, with an empty
 * optional meaning that the conversion must throw. Text and real numbers convert according to the
 * global FormatSettings, so a test that changes them holds a SettingsGuard to keep later tests
 * unaffected.
 */
#include <gtest/gtest.h>

#include <optional>

#include "platform/db/Variants.h"
#include "platform/rtl/FormatSettings.h"

namespace {

// Restores the global settings a test changes.
struct SettingsGuard {
    // Copied when the guard is created, so the guard has to come before the change. The destructor
    // runs even if a failed assertion leaves the test early.
    TFormatSettings saved = FormatSettings;
    ~SettingsGuard() { FormatSettings = saved; }
};

}  // namespace

TEST(Variants, TypeCodesFollowTheStoredValue)
{
    struct Case { Variant v; TVarType type; };
    // The type follows the C++ type passed in, not the size of the value: 5 as int64_t stays
    // varInt64. An array reports the array flag combined with its element type.
    const Case cases[] = {
        {Variant(), varEmpty}, {Null, varNull}, {Variant(5), varInteger}, {Variant(int64_t{5}), varInt64},
        {Variant(2.5), varDouble}, {Variant(Currency(3)), varCurrency}, {Variant(true), varBoolean},
        {Variant("x"), varString}, {Variant::FromDateTime(45000.5), varDate},
        {VarArrayOf({1, 2}), TVarType(varArray | varVariant)},
    };
    for (const auto& c : cases) EXPECT_EQ(VarType(c.v), c.type) << VarTypeName(c.type);
}

TEST(Variants, ConversionsToTextAndNumbers)
{
    SettingsGuard guard;
    FormatSettings.DecimalSeparator = ',';
    struct Case { Variant v; const char* text; std::optional<int> integer; std::optional<double> real; };
    // An unassigned variant converts to empty text and zero, but empty text itself is no number
    // and throws. Rounding goes to the even neighbour, so 2.5 gives 2, 3.5 gives 4 and 12.5 gives
    // 12. True counts as -1. Currency keeps four decimals as a scaled integer, so raw 125000 is
    // 12.5.
    const Case cases[] = {
        {Variant(), "", 0, 0.0},
        {Variant(-12), "-12", -12, -12.0},
        {Variant(int64_t{1} << 40), "1099511627776", std::nullopt, 1099511627776.0},   // does not fit 32 bits
        {Variant(2.5), "2,5", 2, 2.5},          // halves go to the even neighbour
        {Variant(3.5), "3,5", 4, 3.5},
        {Variant(Currency::FromRaw(125000)), "12,5", 12, 12.5},
        {Variant(true), "True", -1, -1.0},
        {Variant(false), "False", 0, 0.0},
        {Variant("42"), "42", 42, 42.0},
        {Variant("12,5"), "12,5", 12, 12.5},   // text reads with the settings' decimal separator
        {Variant("12.5"), "12.5", std::nullopt, std::nullopt},
        {Variant("abc"), "abc", std::nullopt, std::nullopt},
        {Variant(""), "", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.v.AsString(), c.text);
        if (c.integer) EXPECT_EQ(c.v.AsInteger(), *c.integer);
        else EXPECT_THROW(c.v.AsInteger(), EVariantError);
        if (c.real) EXPECT_DOUBLE_EQ(c.v.AsDouble(), *c.real);
        else EXPECT_THROW(c.v.AsDouble(), EVariantError);
    }
}

TEST(Variants, NullConvertsToNothingButVarToStrGivesEmptyText)
{
    EXPECT_THROW(Null.AsString(), EVariantTypeCastError);
    EXPECT_THROW(Null.AsInteger(), EVariantTypeCastError);
    EXPECT_THROW(Null.AsDouble(), EVariantTypeCastError);
    EXPECT_THROW(Null.AsBoolean(), EVariantTypeCastError);
    EXPECT_EQ(VarToStr(Null), "");
    EXPECT_EQ(VarToStr(Variant(7)), "7");
    // Written as try and catch because the message text is checked too, not just the type.
    try {
        (void)Null.AsInteger();
        FAIL() << "no exception";
    } catch (const EVariantTypeCastError& e) {
        EXPECT_EQ(e.Message(), "Could not convert variant of type (Null) into type (Integer)");
    }
}

TEST(Variants, BooleanAndCurrencyConversions)
{
    struct Case { Variant v; bool boolean; };
    // Any nonzero number is true, even the smallest currency amount, raw 1 or 0.0001.
    const Case cases[] = {{Variant("True"), true}, {Variant("false"), false}, {Variant("1"), true}, {Variant("0"), false},
                          {Variant(0.0), false}, {Variant(-3), true}, {Variant(Currency::FromRaw(1)), true}};
    for (const auto& c : cases) EXPECT_EQ(c.v.AsBoolean(), c.boolean) << c.v.AsString();
    EXPECT_THROW(Variant("maybe").AsBoolean(), EVariantTypeCastError);

    // Scaled by 10000 this is 123456.7, which rounds to 123457.
    EXPECT_EQ(Variant(12.34567).AsCurrency().Raw(), 123457);
    // The point is read as the decimal separator here, so this line needs the global settings
    // unchanged by other tests.
    EXPECT_EQ(Variant("999999.9901").AsCurrency().Raw(), 9999999901);
    // The scaled amount must fit a 64-bit integer, which 1e300 far exceeds.
    EXPECT_THROW(Variant(1e300).AsCurrency(), EVariantError);
}

TEST(Variants, EqualityFollowsTheClassLibrary)
{
    struct Case { Variant a, b; bool equal; };
    // Null and unassigned equal only themselves, not each other, zero or empty text. Mixed numeric
    // types compare by value, so raw 35000 equals 3.5. True equals -1 because that is its numeric
    // form.
    const Case cases[] = {
        {Variant(), Variant(), true},
        {Null, Null, true},
        {Null, Variant(), false},
        {Null, Variant(0), false},
        {Variant(), Variant(0), false},
        {Variant(), Variant(""), false},
        {Variant(3), Variant(int64_t{3}), true},
        {Variant(3), Variant(3.0), true},
        {Variant(3), Variant(3.5), false},
        {Variant(Currency::FromRaw(35000)), Variant(3.5), true},
        {Variant(Currency(2)), Variant(2), true},
        {Variant("12"), Variant(12), true},    // the text converts to a number
        {Variant(12), Variant("12.0"), true},
        {Variant("abc"), Variant("abc"), true},
        {Variant("abc"), Variant("ABC"), false},
        {Variant(true), Variant(-1), true},
        {Variant(true), Variant("True"), true},
        {VarArrayOf({1, "a"}), VarArrayOf({1, "a"}), true},
        {VarArrayOf({1, "a"}), VarArrayOf({1, "b"}), false},
        {VarArrayOf({1}), Variant(1), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << VarToStr(c.a) << " vs " << VarToStr(c.b);
        // Swapping the operands puts the other type on the left, so a conversion rule applied to
        // one side only would show up.
        EXPECT_EQ(c.b == c.a, c.equal) << "symmetric: " << VarToStr(c.a) << " vs " << VarToStr(c.b);
    }
    // Text that is no number cannot be compared with a number.
    EXPECT_THROW((void)(Variant("abc") == Variant(1)), EVariantTypeCastError);
}

TEST(Variants, ArraysKeepTheirBoundsAndCopyAsValues)
{
    // Both bounds are inclusive: the elements are 2, 3 and 4, each unassigned at first, and 1 and
    // 5 are out of range.
    Variant a = VarArrayCreate(2, 4);
    EXPECT_EQ(VarArrayDimCount(a), 1);
    EXPECT_EQ(VarArrayLowBound(a, 1), 2);
    EXPECT_EQ(VarArrayHighBound(a, 1), 4);
    EXPECT_TRUE(a[3].IsEmpty());
    a[3] = "x";
    // Writing to the copy must leave the first array as it was.
    Variant copy = a;
    copy[3] = "y";
    EXPECT_EQ(a[3].AsString(), "x");
    EXPECT_EQ(copy[3].AsString(), "y");
    EXPECT_THROW(a[1], EVariantBadIndexError);
    EXPECT_THROW(a[5], EVariantBadIndexError);
    // Dimensions are numbered from 1 and there is only one here. A plain value has none, so asking
    // for its bounds fails too.
    EXPECT_THROW(VarArrayLowBound(a, 2), EVariantBadIndexError);
    EXPECT_THROW(VarArrayHighBound(Variant(1), 1), EVariantBadIndexError);
    EXPECT_EQ(VarArrayDimCount(Variant(1)), 0);

    const Variant of = VarArrayOf({1, "two", Null});
    EXPECT_EQ(VarArrayLowBound(of, 1), 0);
    EXPECT_EQ(VarArrayHighBound(of, 1), 2);
    EXPECT_TRUE(of[2].IsNull());
    EXPECT_THROW(of.AsString(), EVariantTypeCastError);

    // An upper bound one below the lower gives an empty array. Two below, as in 3 and 1, is
    // refused.
    const Variant empty = VarArrayCreate(0, -1);
    EXPECT_EQ(VarArrayHighBound(empty, 1), -1);
    EXPECT_THROW(VarArrayCreate(3, 1), EVariantBadIndexError);
}

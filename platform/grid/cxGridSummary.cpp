/*
 * Folds values one by one into running results, from which any summary kind can be read
 * afterwards. Integer, Currency and double sums run side by side; the widest kind of number met
 * and the overflow flags decide which of them is reported, so the order of the values does not
 * affect that choice. Minimum and maximum use a comparison that ranks unlike types first. A result
 * becomes footer text through the column's format or its field.
 */
#include "platform/grid/cxGridSummary.h"

#include "platform/db/DB.h"
#include "platform/grid/cxGridDBTableView.h"
#include "platform/rtl/Format.h"

namespace {

bool IsIntegerVariant(TVarType t)
{
    return t == varSmallint || t == varInteger || t == varInt64;
}

bool IsNumber(const Variant& v)
{
    const TVarType t = v.VarType();
    return IsIntegerVariant(t) || t == varCurrency || t == varDouble;
}

// Numbers before dates before texts, each by its own order.
int Rank(const Variant& v)
{
    if (IsNumber(v)) return 0;
    if (v.VarType() == varDate) return 1;
    return 2;
}

int CompareValues(const Variant& a, const Variant& b)
{
    const int ra = Rank(a), rb = Rank(b);
    if (ra != rb) return ra < rb ? -1 : 1;
    auto order = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    if (ra == 0) {
        const TVarType ta = a.VarType(), tb = b.VarType();
        // Two integers compare as 64-bit values, because a double cannot tell neighbours apart
        // above 2^53.
        if (IsIntegerVariant(ta) && IsIntegerVariant(tb)) return order(a.AsInt64(), b.AsInt64());
        // Integer pairs have returned above, so this takes two Currency values; a Currency against
        // an integer compares as double.
        if ((ta == varCurrency || IsIntegerVariant(ta)) && (tb == varCurrency || IsIntegerVariant(tb)) &&
            (ta == varCurrency) == (tb == varCurrency))
            return order(a.AsCurrency(), b.AsCurrency());
        return order(a.AsDouble(), b.AsDouble());
    }
    if (ra == 1) return order(a.AsDateTime(), b.AsDateTime());
    return AnsiCompareText(a.AsString(), b.AsString());
}

bool IsWholeNumberField(TFieldType t)
{
    return t == ftSmallint || t == ftInteger || t == ftWord || t == ftLargeint || t == ftAutoInc;
}

}

void TcxSummaryAccumulator::Add(const Variant& value)
{
    if (value.IsClear()) return;
    ++count_;
    // Clear values never get this far, so an empty min_ means that none was taken yet. On a tie
    // the earlier value stays.
    if (min_.IsEmpty() || CompareValues(value, min_) < 0) min_ = value;
    if (max_.IsEmpty() || CompareValues(value, max_) > 0) max_ = value;
    if (!IsNumber(value)) return;
    ++numbers_;
    const TVarType t = value.VarType();
    // Runs for every number from the start, so the total is complete whenever a narrower sum has
    // to be given up.
    doubleSum_ += value.AsDouble();
    if (IsIntegerVariant(t)) {
        if (kind_ == Kind::None) kind_ = Kind::Integer;
        // The flag stays set once raised, since the wrapped intSum_ is of no use from then on.
        if (__builtin_add_overflow(intSum_, value.AsInt64(), &intSum_)) intOverflow_ = true;
    } else if (t == varCurrency) {
        if (kind_ != Kind::Double) kind_ = Kind::Currency;
    } else {
        kind_ = Kind::Double;
    }
    // Integers are added here too, in case money follows: 2 and then 1.50 give 3.50 as Currency.
    // Doubles are left out, as one of them makes the result double anyway.
    if (!currOverflow_ && t != varDouble) {
        try {
            currSum_ += t == varCurrency ? value.AsCurrency() : Currency(static_cast<long long>(value.AsInt64()));
        } catch (const ERangeError&) {
            currOverflow_ = true;
        }
    }
}

Variant TcxSummaryAccumulator::Sum() const
{
    // Texts and dates raise count_ but not numbers_, so a column of them has a count and no sum.
    if (numbers_ == 0) return Null;
    if (kind_ == Kind::Integer && !intOverflow_) return Variant(intSum_);
    if (kind_ == Kind::Currency && !currOverflow_) return Variant(currSum_);
    return Variant(doubleSum_);
}

Variant TcxSummaryAccumulator::Result(TcxSummaryKind kind) const
{
    switch (kind) {
    case skNone: return Null;
    case skCount: return Variant(count_);
    case skSum: return Sum();
    case skMin: return count_ ? min_ : Null;
    case skMax: return count_ ? max_ : Null;
    case skAverage:
        if (numbers_ == 0) return Null;
        // Currency divided by Currency stays money: 10.00 over three values gives 3.3333.
        if (kind_ == Kind::Currency && !currOverflow_) return Variant(currSum_ / Currency(static_cast<long long>(numbers_)));
        // Divides as doubles, so 1 and 2 average 1.5 and not 1.
        if (kind_ == Kind::Integer && !intOverflow_) return Variant(double(intSum_) / double(numbers_));
        return Variant(doubleSum_ / double(numbers_));
    }
    return Null;
}

Variant cxComputeSummary(TcxSummaryKind kind, std::span<const Variant> values)
{
    TcxSummaryAccumulator a;
    for (const Variant& v : values) a.Add(v);
    return a.Result(kind);
}

bool cxSummaryKindApplies(TcxSummaryKind kind, int fieldType)
{
    const auto t = TFieldType(fieldType);
    const bool number = IsWholeNumberField(t) || t == ftFloat || t == ftCurrency || t == ftBCD;
    switch (kind) {
    case skSum:
    case skAverage: return number;
    case skMin:
    case skMax:
        return number || t == ftDate || t == ftTime || t == ftDateTime || t == ftString || t == ftWideString ||
               t == ftFixedChar;
    case skNone:
    case skCount: return true;
    }
    return false;
}

String cxSummaryDisplayText(const TcxGridDBColumn& column, TcxSummaryKind kind, const Variant& value)
{
    if (value.IsClear() || kind == skNone) return String();
    if (kind == skCount) return IntToStr(value.AsInt64());
    TField* field = column.Field();
    try {
        // The currency format goes first, so it also applies to the average of a whole-number
        // field.
        if (IsNumber(value) && column.EditKind() == ekCurrency && !column.DisplayFormat().empty())
            return FormatCurr(column.DisplayFormat(), value.AsCurrency());
        if (kind == skAverage && (!field || IsWholeNumberField(field->DataType()))) return FloatToStr(value.AsDouble());
        if (field) return field->FormatValue(value, true);
    } catch (const Exception&) {
        // a sum beyond the column's own range shows in general form
        if (IsNumber(value)) return FloatToStr(value.AsDouble());
    }
    // Reached without a field, or when formatting a value that is not a number threw.
    return VarToStr(value);
}

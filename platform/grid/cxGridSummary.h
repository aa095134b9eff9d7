#pragma once
// Summaries of a grid column over a set of rows (the footer's and the group footers'): Sum, Min, Max,
// Count and Average of the values, nulls skipped, and the text of a result as its column shows values.
//
// Sums are exact where the values are: integers add as 64-bit integers, money (and integers with it) as
// Currency; only floating-point values add in double. A money sum beyond Currency's range continues in
// double. The Average of money is money (rounded to four decimals), of other numbers a double.
// Min and Max compare numbers by value, dates as dates and texts as the grid sorts them.
#include <cstdint>
#include <span>

#include "platform/db/Variants.h"

class TcxGridDBColumn;

enum TcxSummaryKind { skNone, skSum, skMin, skMax, skCount, skAverage };

class TcxSummaryAccumulator {
public:
    // Takes one value; null and unassigned are skipped.
    void Add(const Variant& value);
    // The number of values taken.
    int64_t Count() const { return count_; }
    // The summary of the values taken: Count gives 0 over none, the other kinds null; skNone is null.
    // Sum and Average are null over values that are not numbers.
    Variant Result(TcxSummaryKind kind) const;

private:
    enum class Kind { None, Integer, Currency, Double };
    Variant Sum() const;
    int64_t count_ = 0;
    int64_t numbers_ = 0;        // values that are numbers
    Kind kind_ = Kind::None;     // the widest kind of number taken
    int64_t intSum_ = 0;
    bool intOverflow_ = false;
    Currency currSum_;
    bool currOverflow_ = false;
    double doubleSum_ = 0;       // every number, in double, for the overflow and Double cases
    Variant min_, max_;
};

// The summary over a list of values.
Variant cxComputeSummary(TcxSummaryKind kind, std::span<const Variant> values);

// Whether the kind makes sense for a column of the field type: Sum and Average for numbers only,
// Min and Max for numbers, dates and texts, Count and None for every type.
bool cxSummaryKindApplies(TcxSummaryKind kind, int fieldType);

// The text a footer cell shows for a summary value of the column: Count as a whole number, the other
// kinds as the column shows its values (its currency display format, else its field's display text);
// the Average of a whole-number column keeps its decimals. Null shows as "".
String cxSummaryDisplayText(const TcxGridDBColumn& column, TcxSummaryKind kind, const Variant& value);

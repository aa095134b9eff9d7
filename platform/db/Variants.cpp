/*
 * Converts, compares and indexes values whose kind is selected by the active alternative of v_.
 * The As methods switch on that alternative and either return the converted value or throw a cast
 * error. Equality first settles empty, null and array operands, then picks a common type and uses
 * the same conversions. Arrays are shared between copies through a counted pointer and are
 * duplicated when a shared one is accessed for writing. The free functions wrap these methods or
 * build arrays.
 */
#include "platform/db/Variants.h"

#include <cmath>

#include "platform/rtl/Format.h"
#include "platform/rtl/FormatSettings.h"

namespace {

// Names for v_.index(), so the order must stay the same as that of the alternatives in v_.
// Inserting or moving one here alone would make the switches read the wrong alternative.
enum Alt { aEmpty, aNull, aInt, aInt64, aDouble, aCurr, aBool, aString, aDate, aArray };

[[noreturn]] void CastError(TVarType from, TVarType to)
{
    throw EVariantTypeCastError(
        Format("Could not convert variant of type (%s) into type (%s)", {VarTypeName(from), VarTypeName(to)}));
}

[[noreturn]] void Overflow()
{
    throw EVariantTypeCastError("Variant overflow");
}

// Rounding of the class library's float-to-integer conversions: halves to the even neighbour.
int64_t RoundToInt64(double d, TVarType from)
{
    // The upper limit is 2^63, which a double holds exactly but int64_t does not, hence >=. The
    // lower limit -2^63 does fit, hence <. Infinities and NaN are refused as well, since casting
    // them would be undefined.
    if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0) CastError(from, varInt64);
    // In the default rounding mode 2.5 becomes 2 and 3.5 becomes 4. Rounding cannot push a value
    // past the limits, because doubles of that size are already whole.
    return static_cast<int64_t>(std::nearbyint(d));
}

// Accepts the two words in any case and with blanks around them, then any number: "0" is false and
// "2" is true. When it returns false, value is left untouched.
bool TextToBool(const String& s, bool& value)
{
    if (SameText(Trim(s), "True")) { value = true; return true; }
    if (SameText(Trim(s), "False")) { value = false; return true; }
    double d = 0;
    if (TryStrToFloat(s, d)) { value = d != 0; return true; }
    return false;
}

}  // namespace

TVarType Variant::VarType() const
{
    switch (v_.index()) {
    case aEmpty: return varEmpty;
    case aNull: return varNull;
    case aInt: return varInteger;
    case aInt64: return varInt64;
    case aDouble: return varDouble;
    case aCurr: return varCurrency;
    case aBool: return varBoolean;
    case aString: return varString;
    case aDate: return varDate;
    default: return varArray | varVariant;
    }
}

bool Variant::IsNumeric() const
{
    // Booleans count as numeric here, but dates do not, nor do texts that contain a number.
    switch (v_.index()) {
    case aInt: case aInt64: case aDouble: case aCurr: case aBool: return true;
    default: return false;
    }
}

String Variant::AsString() const
{
    switch (v_.index()) {
    case aEmpty: return String();
    case aInt: return IntToStr(std::get<int32_t>(v_));
    case aInt64: return IntToStr(std::get<int64_t>(v_));
    case aDouble: return FloatToStr(std::get<double>(v_));
    case aCurr: return CurrToStr(std::get<Currency>(v_));
    case aBool: return std::get<bool>(v_) ? "True" : "False";
    case aString: return std::get<String>(v_);
    case aDate: return DateTimeToStr(std::get<DateTag>(v_).value);
    // Null and arrays end here and throw, whereas an empty variant gives an empty text. VarToStr
    // is the variant of this call that accepts null.
    default: CastError(VarType(), varString);
    }
}

int64_t Variant::AsInt64() const
{
    switch (v_.index()) {
    case aEmpty: return 0;
    case aInt: return std::get<int32_t>(v_);
    case aInt64: return std::get<int64_t>(v_);
    case aDouble: return RoundToInt64(std::get<double>(v_), varDouble);
    case aCurr: return std::get<Currency>(v_).Round();
    // True is -1 in the numeric conversions, not 1, and operator== relies on the same value.
    case aBool: return std::get<bool>(v_) ? -1 : 0;
    case aDate: return RoundToInt64(std::get<DateTag>(v_).value, varDate);
    case aString: {
        const String& s = std::get<String>(v_);
        int64_t i = 0;
        // The integer parse comes first to keep all digits: "9007199254740993" is 2^53 + 1, and
        // going through a double would turn it into ...992. Only a text such as "2.5" takes the
        // second way and is rounded, here to 2.
        if (TryStrToInt64(s, i)) return i;
        double d = 0;
        if (TryStrToFloat(s, d)) return RoundToInt64(d, varString);
        CastError(varString, varInt64);
    }
    default: CastError(VarType(), varInt64);
    }
}

int32_t Variant::AsInteger() const
{
    if (v_.index() == aString) {
        // The same parse as AsInt64, reported against the integer type.
        const String& s = std::get<String>(v_);
        int64_t i = 0;
        double d = 0;
        if (!TryStrToInt64(s, i)) {
            if (!TryStrToFloat(s, d)) CastError(varString, varInteger);
            i = RoundToInt64(d, varString);
        }
        // The text is parsed in 64 bits and narrowed afterwards, so "3000000000" is reported as an
        // overflow, not as unreadable text.
        if (i < INT32_MIN || i > INT32_MAX) Overflow();
        return static_cast<int32_t>(i);
    }
    // Checked before AsInt64 is called, so that the error names Integer as the target type and not
    // Int64.
    if (v_.index() == aNull || v_.index() == aArray) CastError(VarType(), varInteger);
    const int64_t i = AsInt64();
    if (i < INT32_MIN || i > INT32_MAX) Overflow();
    return static_cast<int32_t>(i);
}

double Variant::AsDouble() const
{
    switch (v_.index()) {
    case aEmpty: return 0;
    case aInt: return std::get<int32_t>(v_);
    // Above 2^53 the lowest digits can be lost, which is why operator== compares integers without
    // this conversion.
    case aInt64: return static_cast<double>(std::get<int64_t>(v_));
    case aDouble: return std::get<double>(v_);
    case aCurr: return std::get<Currency>(v_).ToDouble();
    case aBool: return std::get<bool>(v_) ? -1 : 0;
    case aDate: return std::get<DateTag>(v_).value;
    case aString: {
        double d = 0;
        if (TryStrToFloat(std::get<String>(v_), d)) return d;
        CastError(varString, varDouble);
    }
    default: CastError(VarType(), varDouble);
    }
}

Currency Variant::AsCurrency() const
{
    // Range and conversion errors raised while building the Currency are turned into the variant
    // overflow error, so callers have one exception type to catch. Null, arrays and unreadable
    // text leave the switch and reach the cast error at the end.
    try {
        switch (v_.index()) {
        case aEmpty: return Currency();
        case aInt: return Currency(std::get<int32_t>(v_));
        case aInt64: return Currency(static_cast<long long>(std::get<int64_t>(v_)));
        case aDouble: return Currency(std::get<double>(v_));
        case aCurr: return std::get<Currency>(v_);
        case aBool: return Currency(std::get<bool>(v_) ? -1 : 0);
        case aDate: return Currency(std::get<DateTag>(v_).value);
        case aString: {
            Currency c;
            if (TryStrToCurr(std::get<String>(v_), c)) return c;
            break;
        }
        default: break;
        }
    } catch (const ERangeError&) {
        Overflow();
    } catch (const EConvertError&) {
        Overflow();
    }
    CastError(VarType(), varCurrency);
}

bool Variant::AsBoolean() const
{
    switch (v_.index()) {
    case aEmpty: return false;
    case aInt: return std::get<int32_t>(v_) != 0;
    case aInt64: return std::get<int64_t>(v_) != 0;
    case aDouble: return std::get<double>(v_) != 0;
    // Testing the raw amount makes even the smallest non-zero fraction count as true.
    case aCurr: return std::get<Currency>(v_).Raw() != 0;
    case aBool: return std::get<bool>(v_);
    case aDate: return std::get<DateTag>(v_).value != 0;
    case aString: {
        bool b = false;
        if (TextToBool(std::get<String>(v_), b)) return b;
        CastError(varString, varBoolean);
    }
    default: CastError(VarType(), varBoolean);
    }
}

TDateTime Variant::AsDateTime() const
{
    // Text is read as a date and time, not as a number. The other kinds pass through AsDouble, as
    // a date is held as a floating-point number.
    if (v_.index() == aString) {
        TDateTime d = 0;
        if (TryStrToDateTime(std::get<String>(v_), d)) return d;
        CastError(varString, varDate);
    }
    if (v_.index() == aNull || v_.index() == aArray) CastError(VarType(), varDate);
    return AsDouble();
}

const Variant::Array& Variant::ConstArray() const
{
    if (v_.index() != aArray) throw EVariantBadIndexError("Variant is not an array");
    return *std::get<ArrayPtr>(v_);
}

Variant::Array& Variant::MutableArray()
{
    if (v_.index() != aArray) throw EVariantBadIndexError("Variant is not an array");
    ArrayPtr& p = std::get<ArrayPtr>(v_);
    // The copy is one level deep: nested arrays remain shared and are detached when they are
    // themselves accessed for writing.
    if (p.use_count() > 1) p = std::make_shared<Array>(*p);   // copies are values: detach before writing
    return *p;
}

int Variant::LowBound() const { return ConstArray().low; }
int Variant::HighBound() const
{
    const Array& a = ConstArray();
    // Three items from low bound 0 give 2. An array without items gives low - 1, so a loop from
    // low to high bound does not run.
    return a.low + static_cast<int>(a.items.size()) - 1;
}

const Variant& Variant::operator[](int index) const
{
    const Array& a = ConstArray();
    // Subtracting in 64 bits keeps an extreme index from overflowing before the range check. With
    // low bound 1, index 3 addresses item 2.
    const int64_t i = int64_t{index} - a.low;
    if (i < 0 || i >= static_cast<int64_t>(a.items.size())) throw EVariantBadIndexError("Variant array index out of bounds");
    return a.items[static_cast<size_t>(i)];
}

Variant& Variant::operator[](int index)
{
    // Chosen for any non-const variant, so even a read through it detaches a shared array.
    Array& a = MutableArray();
    const int64_t i = int64_t{index} - a.low;
    if (i < 0 || i >= static_cast<int64_t>(a.items.size())) throw EVariantBadIndexError("Variant array index out of bounds");
    return a.items[static_cast<size_t>(i)];
}

bool operator==(const Variant& a, const Variant& b)
{
    const size_t ia = a.v_.index(), ib = b.v_.index();
    // Empty equals only empty and null only null, so the two differ from each other. Settling this
    // first keeps null from reaching conversions that would throw.
    if (ia == aEmpty || ib == aEmpty) return ia == ib;
    if (ia == aNull || ib == aNull) return ia == ib;
    if (ia == aArray || ib == aArray) {
        if (ia != ib) return false;
        const auto& x = *std::get<Variant::ArrayPtr>(a.v_);
        const auto& y = *std::get<Variant::ArrayPtr>(b.v_);
        // Bounds are part of the value: the same items starting at a different low bound are not
        // equal. The items are then compared by this same operator, nested arrays included.
        if (x.low != y.low || x.items.size() != y.items.size()) return false;
        for (size_t i = 0; i < x.items.size(); ++i)
            if (!(x.items[i] == y.items[i])) return false;
        return true;
    }
    if (ia == aString && ib == aString) return std::get<String>(a.v_) == std::get<String>(b.v_);
    // The text is converted to the other operand's type, so "5.0" equals the integer 5. Text that
    // cannot be converted raises the cast error instead of giving false.
    if (ia == aString || ib == aString) {
        const Variant& text = ia == aString ? a : b;
        const Variant& other = ia == aString ? b : a;
        switch (other.v_.index()) {
        case aBool: return text.AsBoolean() == other.AsBoolean();
        case aDate: return text.AsDateTime() == other.AsDateTime();
        case aCurr: return text.AsCurrency() == other.AsCurrency();
        default: return text.AsDouble() == other.AsDouble();
        }
    }
    auto integral = [](size_t i) { return i == aInt || i == aInt64 || i == aBool; };
    // Exact in 64 bits. A boolean true equals the integer -1 and differs from 1.
    if (integral(ia) && integral(ib)) return a.AsInt64() == b.AsInt64();
    // An amount and an integer meet as Currency, which avoids the rounding of doubles. Once a
    // double or a date takes part, the comparison falls to doubles below.
    if ((ia == aCurr || integral(ia)) && (ib == aCurr || integral(ib))) return a.AsCurrency() == b.AsCurrency();
    return a.AsDouble() == b.AsDouble();
}

TVarType VarType(const Variant& v) { return v.VarType(); }
bool VarIsNull(const Variant& v) { return v.IsNull(); }
bool VarIsEmpty(const Variant& v) { return v.IsEmpty(); }
bool VarIsClear(const Variant& v) { return v.IsClear(); }
bool VarIsArray(const Variant& v) { return v.IsArray(); }

String VarToStr(const Variant& v)
{
    return v.IsNull() ? String() : v.AsString();
}

String VarTypeName(TVarType type)
{
    // The array bit is stripped and the element type named by a second call, so varArray |
    // varVariant reads "Array Variant".
    if (type & varArray) return "Array " + VarTypeName(type & varTypeMask);
    switch (type) {
    case varEmpty: return "Empty";
    case varNull: return "Null";
    case varSmallint: return "Smallint";
    case varInteger: return "Integer";
    case varDouble: return "Double";
    case varCurrency: return "Currency";
    case varDate: return "Date";
    case varBoolean: return "Boolean";
    case varVariant: return "Variant";
    case varInt64: return "Int64";
    case varString: return "UnicodeString";
    default: return "Unknown";
    }
}

Variant VarArrayCreate(int low, int high, TVarType elementType)
{
    (void)elementType;
    // A high bound one below the low bound is allowed and creates an array without items; anything
    // lower is an error.
    if (high < low - 1) throw EVariantBadIndexError("Variant array bounds error");
    auto a = std::make_shared<Variant::Array>();
    a->low = low;
    // Both bounds are included, so 0 to 2 makes three items. The count is computed in 64 bits
    // because the span of two int bounds can exceed int.
    a->items.resize(static_cast<size_t>(int64_t{high} - low + 1));
    Variant v;
    v.v_ = std::move(a);
    return v;
}

Variant VarArrayOf(std::initializer_list<Variant> items)
{
    auto a = std::make_shared<Variant::Array>();
    a->items.assign(items.begin(), items.end());
    Variant v;
    v.v_ = std::move(a);
    return v;
}

// Arrays have a single dimension, which is why the two bound functions below accept no dim other
// than 1.
int VarArrayDimCount(const Variant& v) { return v.IsArray() ? 1 : 0; }

int VarArrayLowBound(const Variant& v, int dim)
{
    if (dim != 1 || !v.IsArray()) throw EVariantBadIndexError("Variant array bounds error");
    return v.LowBound();
}

int VarArrayHighBound(const Variant& v, int dim)
{
    if (dim != 1 || !v.IsArray()) throw EVariantBadIndexError("Variant array bounds error");
    return v.HighBound();
}

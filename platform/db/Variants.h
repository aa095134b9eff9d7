#pragma once
// Variant values of the data-set framework: a tagged value with the class library's conversions and
// equality, and one-dimensional arrays with bounds (the key values of Locate and Lookup). No Qt.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <variant>
#include <vector>

#include "platform/rtl/Currency.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

// The class library's type codes.
using TVarType = uint16_t;
constexpr TVarType varEmpty = 0x0000;
constexpr TVarType varNull = 0x0001;
constexpr TVarType varSmallint = 0x0002;
constexpr TVarType varInteger = 0x0003;
constexpr TVarType varDouble = 0x0005;
constexpr TVarType varCurrency = 0x0006;
constexpr TVarType varDate = 0x0007;
constexpr TVarType varBoolean = 0x000B;
constexpr TVarType varVariant = 0x000C;
constexpr TVarType varInt64 = 0x0014;
constexpr TVarType varString = 0x0100;   // UTF-8 text
constexpr TVarType varTypeMask = 0x0FFF;
constexpr TVarType varArray = 0x2000;

// A failed conversion: "Could not convert variant of type (%s) into type (%s)".
class EVariantError : public Exception { public: using Exception::Exception; };
class EVariantTypeCastError : public EVariantError { public: using EVariantError::EVariantError; };
// Index outside an array's bounds, or an array operation on a value that is none.
class EVariantBadIndexError : public EVariantError { public: using EVariantError::EVariantError; };

class Variant {
public:
    struct NullTag {};
    struct DateTag { TDateTime value; };

    Variant() = default;   // unassigned (varEmpty)
    Variant(NullTag) : v_(NullTag{}) {}
    Variant(int v) : v_(int32_t{v}) {}
    Variant(int64_t v) : v_(v) {}
    Variant(long long v) : v_(static_cast<int64_t>(v)) {}
    Variant(double v) : v_(v) {}
    Variant(Currency v) : v_(v) {}
    Variant(bool v) : v_(v) {}
    Variant(const char* v) : v_(String(v ? v : "")) {}
    Variant(String v) : v_(std::move(v)) {}
    Variant(std::string_view v) : v_(String(v)) {}
    Variant(DateTag d) : v_(d) {}

    static Variant Null() { return Variant(NullTag{}); }
    static Variant FromDateTime(TDateTime v) { return Variant(DateTag{v}); }

    // varEmpty, varNull, varInteger, ... ; an array gives varArray | varVariant.
    TVarType VarType() const;
    bool IsEmpty() const { return v_.index() == 0; }
    bool IsNull() const { return std::holds_alternative<NullTag>(v_); }
    bool IsArray() const { return std::holds_alternative<ArrayPtr>(v_); }
    // Null or unassigned.
    bool IsClear() const { return IsEmpty() || IsNull(); }
    bool IsNumeric() const;   // integer, 64-bit integer, double, currency, boolean
    bool IsString() const { return std::holds_alternative<String>(v_); }
    // The text a string value holds, without a copy; nullptr for any other value.
    const String* StringIf() const { return std::get_if<String>(&v_); }

    // Conversions of the class library. Text to number uses the global FormatSettings; unassigned converts to
    // 0 / "" / false; null and arrays raise EVariantTypeCastError; so does text that is not a number.
    String AsString() const;
    int32_t AsInteger() const;
    int64_t AsInt64() const;
    double AsDouble() const;
    Currency AsCurrency() const;
    bool AsBoolean() const;
    TDateTime AsDateTime() const;

    // Array access (one dimension).
    int LowBound() const;
    int HighBound() const;
    const Variant& operator[](int index) const;
    Variant& operator[](int index);

    // The class library's equality: unassigned equals only unassigned, null equals only null, numbers compare
    // by value (integer exactly, else as double), text with a number converts the text to a number (raising
    // EVariantTypeCastError when it is not one), text with text compares exactly, booleans as -1/0.
    friend bool operator==(const Variant& a, const Variant& b);

private:
    struct Array {
        int low = 0;
        std::vector<Variant> items;
    };
    using ArrayPtr = std::shared_ptr<Array>;   // arrays copy by value on write (see MutableArray)

    friend Variant VarArrayCreate(int low, int high, TVarType elementType);
    friend Variant VarArrayOf(std::initializer_list<Variant> items);
    Array& MutableArray();
    const Array& ConstArray() const;

    std::variant<std::monostate, NullTag, int32_t, int64_t, double, Currency, bool, String, DateTag, ArrayPtr> v_;
};

// Null and unassigned as values.
inline const Variant Null = Variant::Null();
inline const Variant Unassigned{};

TVarType VarType(const Variant& v);
bool VarIsNull(const Variant& v);
bool VarIsEmpty(const Variant& v);
bool VarIsClear(const Variant& v);
bool VarIsArray(const Variant& v);
// Text of a value; null and unassigned give "".
String VarToStr(const Variant& v);
// The class library's type name for messages ("Integer", "UnicodeString", "Null" ...).
String VarTypeName(TVarType type);

// Elements start unassigned; elementType is kept for the caller's documentation only (every element is a Variant).
Variant VarArrayCreate(int low, int high, TVarType elementType = varVariant);
Variant VarArrayOf(std::initializer_list<Variant> items);
int VarArrayDimCount(const Variant& v);   // 0 for a value that is no array
// dim counts from 1; raises EVariantBadIndexError for dim other than 1 or for a value that is no array.
int VarArrayLowBound(const Variant& v, int dim);
int VarArrayHighBound(const Variant& v, int dim);

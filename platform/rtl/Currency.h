#pragma once
// Fixed-point money: the value times 10000 in 64 bits, exact for sums of prices and quantities.
#include <compare>
#include <cstdint>
#include <string_view>

#include "platform/rtl/SysUtils.h"

struct TFormatSettings;

class Currency {
public:
    static constexpr int64_t Scale = 10000;

    constexpr Currency() = default;
    constexpr Currency(int value) : raw_(int64_t{value} * Scale) {}
    constexpr Currency(long value) : raw_(CheckedScale(value)) {}
    constexpr Currency(long long value) : raw_(CheckedScale(value)) {}
    // Rounded to the nearest 1/10000, halves to the even neighbour as the class library's conversion does;
    // out of range or NaN raises EConvertError.
    explicit Currency(double value);

    static constexpr Currency FromRaw(int64_t raw) { Currency c; c.raw_ = raw; return c; }
    constexpr int64_t Raw() const { return raw_; }
    double ToDouble() const { return static_cast<double>(raw_) / Scale; }
    // Whole part towards zero / rounded to the nearest whole (halves to even).
    constexpr int64_t Trunc() const { return raw_ / Scale; }
    int64_t Round() const;

    // Overflow raises ERangeError; division by zero raises EIntError ("Division by zero").
    // Products and quotients are rounded to four decimals, halves to even.
    Currency operator+(Currency o) const;
    Currency operator-(Currency o) const;
    Currency operator-() const;
    Currency operator*(Currency o) const;
    Currency operator/(Currency o) const;
    Currency& operator+=(Currency o) { return *this = *this + o; }
    Currency& operator-=(Currency o) { return *this = *this - o; }
    Currency& operator*=(Currency o) { return *this = *this * o; }
    Currency& operator/=(Currency o) { return *this = *this / o; }

    constexpr auto operator<=>(const Currency&) const = default;
    constexpr bool operator==(const Currency&) const = default;

private:
    static constexpr int64_t CheckedScale(long long v)
    {
        if (v > INT64_MAX / Scale || v < INT64_MIN / Scale) throw ERangeError("Currency value out of range");
        return static_cast<int64_t>(v) * Scale;
    }
    int64_t raw_ = 0;
};

// Accepts leading/trailing blanks, an optional sign, digits with the settings' decimal separator and
// an optional exponent; more than four decimals are rounded to four exactly (halves to even).
// Failure: EConvertError "'<text>' is not a valid floating point value".
Currency StrToCurr(std::string_view s);
Currency StrToCurr(std::string_view s, const TFormatSettings& fs);
Currency StrToCurrDef(std::string_view s, Currency def);
bool TryStrToCurr(std::string_view s, Currency& value);
bool TryStrToCurr(std::string_view s, Currency& value, const TFormatSettings& fs);
// Shortest form: "12.5", "-0.0001", "3".
String CurrToStr(Currency value);
String CurrToStr(Currency value, const TFormatSettings& fs);

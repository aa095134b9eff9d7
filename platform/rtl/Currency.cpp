/*
 * Keeps money as an integer count of 1/10000 and does its arithmetic in 128 bits, so an
 * intermediate sum or product cannot overflow. Products and quotients pass through DivRoundEven,
 * then Checked narrows the result to 64 bits or throws. Text is parsed digit by digit into the
 * same integer, never through a double, so decimal input is rounded exactly. The overloads without
 * settings pass FormatSettings on.
 */
#include "platform/rtl/Currency.h"

#include <cmath>

#include "platform/rtl/Format.h"
#include "platform/rtl/FormatSettings.h"

namespace {

using i128 = __int128;

int64_t Checked(i128 v)
{
    if (v > INT64_MAX || v < INT64_MIN) throw ERangeError("Currency value out of range");
    return static_cast<int64_t>(v);
}

// n / d rounded to the nearest integer, halves to even; d > 0.
i128 DivRoundEven(i128 n, i128 d)
{
    // Division truncates and the remainder takes the sign of n, so its magnitude is compared with
    // half of d. 25000 / 10000 is a tie with q = 2 and stays 2; 35000 / 10000 goes from 3 to 4,
    // and -35000 / 10000 to -4.
    i128 q = n / d;
    i128 r = n % d;
    if (r < 0) r = -r;
    const i128 twice = r * 2;
    if (twice > d || (twice == d && (q % 2 != 0))) q += n < 0 ? -1 : 1;
    return q;
}

}  // namespace

Currency::Currency(double value)
{
    const double scaled = value * static_cast<double>(Scale);
    // 2^63 is the first double beyond the range.
    if (std::isnan(scaled) || scaled >= 9223372036854775808.0 || scaled < -9223372036854775808.0)
        throw EConvertError(Format("'%g' is not a valid currency value", {value}));
    // Under the default rounding mode nearbyint sends halves to even. The range test must come
    // first, because casting an out-of-range double is undefined.
    raw_ = static_cast<int64_t>(std::nearbyint(scaled));
}

int64_t Currency::Round() const
{
    return static_cast<int64_t>(DivRoundEven(raw_, Scale));
}

Currency Currency::operator+(Currency o) const { return FromRaw(Checked(i128{raw_} + o.raw_)); }
Currency Currency::operator-(Currency o) const { return FromRaw(Checked(i128{raw_} - o.raw_)); }
// The lowest raw value has no positive counterpart; widening before the negation lets Checked
// throw instead of overflowing.
Currency Currency::operator-() const { return FromRaw(Checked(-i128{raw_})); }

Currency Currency::operator*(Currency o) const
{
    // The raw product carries the scale twice, so one division removes the extra: 1.5 * 0.25 is
    // 15000 * 2500 / 10000 = 3750, or 0.375.
    return FromRaw(Checked(DivRoundEven(i128{raw_} * o.raw_, Scale)));
}

Currency Currency::operator/(Currency o) const
{
    if (o.raw_ == 0) throw EIntError("Division by zero");
    i128 n = i128{raw_} * Scale;
    i128 d = o.raw_;
    // DivRoundEven needs a positive divisor, so both signs are flipped, which leaves the quotient
    // unchanged.
    if (d < 0) { n = -n; d = -d; }
    return FromRaw(Checked(DivRoundEven(n, d)));
}

// ---- text ----

bool TryStrToCurr(std::string_view text, Currency& value, const TFormatSettings& fs)
{
    size_t b = 0;
    size_t e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= 0x20) ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= 0x20) --e;
    const std::string_view s = text.substr(b, e - b);
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    std::string digits;
    int fracCount = 0;
    bool any = false;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') { digits += s[i++]; any = true; }
    if (i < s.size() && s[i] == fs.DecimalSeparator) {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') { digits += s[i++]; ++fracCount; any = true; }
    }
    // One digit on either side of the separator is enough: ".5" and "5." pass, "." alone does not.
    if (!any) return false;
    long exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool expNegative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) expNegative = s[i++] == '-';
        bool expAny = false;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            // The exponent stops growing here to avoid overflow, while its remaining digits are
            // still consumed.
            if (exponent < 100000) exponent = exponent * 10 + (s[i] - '0');
            ++i;
            expAny = true;
        }
        if (!expAny) return false;
        if (expNegative) exponent = -exponent;
    }
    if (i != s.size()) return false;

    // Zero is settled before the exponent counts, so "0e999" is accepted.
    const size_t firstNonZero = digits.find_first_not_of('0');
    if (firstNonZero == std::string::npos) {
        value = Currency();
        return true;
    }
    digits.erase(0, firstNonZero);
    // value = digits x 10^shift in units of 1/10000
    const long shift = exponent - fracCount + 4;
    // keep is how many digits the raw value has: "12.34567" has shift -1 and keep 6, giving
    // 123456, and the dropped 7 rounds it to 123457. Twenty digits cannot fit in 64 bits.
    const long keep = static_cast<long>(digits.size()) + shift;
    if (keep > 19) return false;
    i128 raw = 0;
    for (long k = 0; k < keep; ++k) raw = raw * 10 + (k < static_cast<long>(digits.size()) ? digits[k] - '0' : 0);
    if (keep < static_cast<long>(digits.size())) {
        const size_t from = keep < 0 ? 0 : static_cast<size_t>(keep);
        const std::string_view dropped = std::string_view(digits).substr(from);
        // Digits dropped below the last kept place decide the rounding; a gap of zeros before them means < half.
        const bool gap = keep < 0;
        if (!gap) {
            const char first = dropped[0];
            const bool restZero = dropped.find_first_not_of('0', 1) == std::string_view::npos;
            if (first > '5' || (first == '5' && (!restZero || raw % 2 != 0))) ++raw;
        }
    }
    if (negative) raw = -raw;
    // Tested after the sign is applied, because the negative range reaches one unit further.
    if (raw > INT64_MAX || raw < INT64_MIN) return false;
    value = Currency::FromRaw(static_cast<int64_t>(raw));
    return true;
}

bool TryStrToCurr(std::string_view s, Currency& value)
{
    return TryStrToCurr(s, value, FormatSettings);
}

Currency StrToCurr(std::string_view s, const TFormatSettings& fs)
{
    Currency v;
    if (!TryStrToCurr(s, v, fs)) throw EConvertError(Format("'%s' is not a valid floating point value", {s}));
    return v;
}

Currency StrToCurr(std::string_view s)
{
    return StrToCurr(s, FormatSettings);
}

Currency StrToCurrDef(std::string_view s, Currency def)
{
    Currency v;
    return TryStrToCurr(s, v) ? v : def;
}

String CurrToStr(Currency value, const TFormatSettings& fs)
{
    const int64_t raw = value.Raw();
    // Negating as unsigned gives the right magnitude even for INT64_MIN.
    uint64_t mag = raw < 0 ? uint64_t{0} - static_cast<uint64_t>(raw) : static_cast<uint64_t>(raw);
    String out = raw < 0 ? "-" : "";
    out += std::to_string(mag / 10000);
    uint64_t frac = mag % 10000;
    if (frac != 0) {
        String f = std::to_string(frac);
        // Restores leading zeros lost by to_string: 12.05 has frac 500, which becomes "0500" and
        // then "05".
        f.insert(0, 4 - f.size(), '0');
        while (f.back() == '0') f.pop_back();
        out += fs.DecimalSeparator;
        out += f;
    }
    return out;
}

String CurrToStr(Currency value)
{
    return CurrToStr(value, FormatSettings);
}

/*
 * Turns numbers, currency amounts and mixed argument lists into text. Doubles and currency values
 * first become a Decimal, a digit string with an exponent, so that rounding, padding and grouping
 * work on decimal characters and not on binary fractions. DecimalToStrF then lays it out in one of
 * the fixed forms, while FormatDecimal follows a picture such as "#,##0.00". Format parses %
 * specifiers and sends its floating and currency arguments down the same Decimal path. Overloads
 * without a settings argument read the global FormatSettings; no other state is kept between
 * calls.
 */
#include "platform/rtl/Format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/rtl/FormatSettings.h"

namespace {

// A decimal number: value = 0.digits x 10^exponent; digits has no leading zeros, empty means zero.
struct Decimal {
    // The sign survives rounding to zero, so code that writes a minus also has to ask zero().
    bool negative = false;
    std::string digits;
    int exponent = 0;

    bool zero() const { return digits.empty(); }
};

// Each leading zero dropped lowers the exponent by one, so "0012" with exponent 3 becomes "12"
// with exponent 1, still 1.2. Trailing zeros add nothing to the value and go too. A string of
// zeros ends up empty, which is what zero() tests.
void Normalize(Decimal& d)
{
    const size_t nz = d.digits.find_first_not_of('0');
    if (nz == std::string::npos) {
        d.digits.clear();
        d.exponent = 0;
        return;
    }
    d.digits.erase(0, nz);
    d.exponent -= static_cast<int>(nz);
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
}

// 17 significant digits identify every double; rounding happens afterwards on the decimal digits.
Decimal FromDouble(double v)
{
    Decimal d;
    d.negative = std::signbit(v);
    v = std::fabs(v);
    if (v == 0) return d;
    char buf[48];
    // Precision 16 means 16 digits after the point and one before it. One byte of the buffer is
    // held back because to_chars writes no terminator, and the scan and atoi below need one.
    const auto r = std::to_chars(buf, buf + sizeof buf - 1, v, std::chars_format::scientific, 16);   // never locale-bound
    *r.ptr = '\0';
    const char* p = buf;
    while (*p && *p != 'e') {
        if (*p >= '0' && *p <= '9') d.digits += *p;
        ++p;
    }
    const int e = (*p == 'e') ? std::atoi(p + 1) : 0;
    // The text has one digit before the point and a Decimal has none, hence the extra 1: 1234.5 is
    // written as 1.2345...e+03 and becomes "12345" with exponent 4.
    d.exponent = e + 1;
    Normalize(d);
    return d;
}

// Raw() counts ten-thousandths, so the point sits four digits from the right: 12.5 is raw 125000,
// giving exponent 6 - 4 = 2 and, once normalized, the digits "125". No double is involved, so the
// four decimals stay exact.
Decimal FromCurrency(Currency c)
{
    Decimal d;
    const int64_t raw = c.Raw();
    d.negative = raw < 0;
    // Negating as unsigned also works for the lowest int64_t, whose magnitude does not fit in an
    // int64_t.
    const uint64_t mag = raw < 0 ? uint64_t{0} - static_cast<uint64_t>(raw) : static_cast<uint64_t>(raw);
    d.digits = std::to_string(mag);
    d.exponent = static_cast<int>(d.digits.size()) - 4;
    Normalize(d);
    return d;
}

// Keeps `count` leading digits, rounding the rest half away from zero (the class library's rule for text).
void RoundToDigits(Decimal& d, int count)
{
    if (d.zero()) return;
    // With a negative count the value is below a tenth of the last kept unit, so it rounds to zero
    // whatever its digits are.
    if (count < 0) {
        d.digits.clear();
        d.exponent = 0;
        return;
    }
    if (static_cast<size_t>(count) >= d.digits.size()) return;
    // A count of 0 still rounds by the first digit: 0.6 to no decimals loses its only digit and
    // comes back as "1" with exponent 1.
    const bool up = d.digits[static_cast<size_t>(count)] >= '5';
    d.digits.resize(static_cast<size_t>(count));
    if (up) {
        int i = count - 1;
        while (i >= 0 && d.digits[static_cast<size_t>(i)] == '9') d.digits[static_cast<size_t>(i--)] = '0';
        // The carry ran through all the kept digits: 9.96 to one decimal turns "99" into "00",
        // gains a leading 1 and exponent 2, and Normalize trims it to "1", which is 10.
        if (i < 0) {
            d.digits.insert(d.digits.begin(), '1');
            ++d.exponent;
        } else {
            ++d.digits[static_cast<size_t>(i)];
        }
    }
    Normalize(d);
}

// A positive exponent is the count of digits before the point, so 1234.567 to 2 decimals keeps 4 +
// 2 = 6 digits. 0.004 has exponent -2, which gives a count of 0.
void RoundToDecimals(Decimal& d, int decimals)
{
    RoundToDigits(d, d.exponent + decimals);
}

// The integer and fraction digits of a rounded decimal; the fraction has exactly `decimals` digits.
void SplitFixed(const Decimal& d, int decimals, std::string& intPart, std::string& fracPart)
{
    intPart.clear();
    fracPart.clear();
    // Positions past the stored digits read as zero because Normalize trimmed them: "12" with
    // exponent 4 yields 1200.
    for (int pos = 0; pos < d.exponent; ++pos)
        intPart += pos < static_cast<int>(d.digits.size()) ? d.digits[static_cast<size_t>(pos)] : '0';
    if (intPart.empty()) intPart.push_back('0');
    for (int k = 0; k < decimals; ++k) {
        // A negative position is one of the zeros between the point and the first digit: 0.05 has
        // exponent -1, so k = 0 gives '0' and k = 1 gives '5'.
        const int pos = d.exponent + k;
        fracPart += (pos >= 0 && pos < static_cast<int>(d.digits.size())) ? d.digits[static_cast<size_t>(pos)] : '0';
    }
}

// Separators go by the number of digits still to come, so groups line up from the right: "1234567"
// breaks with 6 and with 3 left. Pass bare digits, as a sign would be counted like one.
String GroupThousands(const std::string& intPart, char sep)
{
    String out;
    const size_t n = intPart.size();
    for (size_t i = 0; i < n; ++i) {
        out += intPart[i];
        const size_t left = n - 1 - i;
        if (left > 0 && left % 3 == 0) out += sep;
    }
    return out;
}

// minDigits pads but never cuts: -5 with 3 gives E-005, and 120 with 2 gives E120.
String ExponentText(int e, bool plus, int minDigits)
{
    String out = "E";
    if (e < 0) out += '-';
    else if (plus) out += '+';
    String digits = std::to_string(e < 0 ? -e : e);
    if (static_cast<int>(digits.size()) < minDigits) digits.insert(0, static_cast<size_t>(minDigits) - digits.size(), '0');
    return out + digits;
}

String SpecialText(double v)
{
    // NaN has to be tested first: v < 0 is false for it, so it would read as INF.
    if (std::isnan(v)) return "NAN";
    return v < 0 ? "-INF" : "INF";
}

// Writes plain digits while the number fits the precision, otherwise scientific form. With
// precision 15, 1e14 has exponent 15 and is written in full, while 1e15 has exponent 16 and
// becomes 1E15. At the small end 0.00001 stays plain and 0.000001 becomes 1E-6.
String GeneralText(Decimal d, int precision, int expDigits, const TFormatSettings& fs)
{
    RoundToDigits(d, precision);
    if (d.zero()) return "0";
    String out = d.negative ? "-" : "";
    if (d.exponent > precision || d.exponent < -4) {
        out += d.digits[0];
        if (d.digits.size() > 1) {
            out += fs.DecimalSeparator;
            out += d.digits.substr(1);
        }
        return out + ExponentText(d.exponent - 1, false, expDigits);
    }
    if (d.exponent <= 0) {
        out += '0';
        out += fs.DecimalSeparator;
        out.append(static_cast<size_t>(-d.exponent), '0');
        return out + d.digits;
    }
    const auto e = static_cast<size_t>(d.exponent);
    // For a whole number the digits end at or before the point, so zeros fill up to it and no
    // separator is written.
    if (d.digits.size() <= e) return out + d.digits + std::string(e - d.digits.size(), '0');
    return out + d.digits.substr(0, e) + fs.DecimalSeparator + d.digits.substr(e);
}

// Precision counts all significant digits, including the one before the point, and trailing zeros
// are kept: 1234.5 with precision 6 and expDigits 3 gives 1.23450E+003.
String ExponentFormText(Decimal d, int precision, int expDigits, const TFormatSettings& fs)
{
    RoundToDigits(d, precision);
    String out = (d.negative && !d.zero()) ? "-" : "";
    std::string digits = d.digits;
    // This only pads, since rounding left at most precision digits; zero has none and becomes a
    // row of zeros.
    digits.resize(static_cast<size_t>(precision), '0');
    if (digits.empty()) digits.push_back('0');
    out += digits[0];
    if (digits.size() > 1) {
        out += fs.DecimalSeparator;
        out += digits.substr(1);
    }
    // Zero is stored with exponent 0, which would come out as E-001 if 1 were subtracted.
    return out + ExponentText(d.zero() ? 0 : d.exponent - 1, true, expDigits);
}

String FixedText(Decimal d, int decimals, bool thousands, const TFormatSettings& fs)
{
    RoundToDecimals(d, decimals);
    std::string ip;
    std::string fp;
    SplitFixed(d, decimals, ip, fp);
    // The sign is decided after rounding, so -0.001 with 2 decimals reads 0.00 and not -0.00.
    String out = (d.negative && !d.zero()) ? "-" : "";
    out += thousands ? GroupThousands(ip, fs.ThousandSeparator) : ip;
    if (decimals > 0) {
        out += fs.DecimalSeparator;
        out += fp;
    }
    return out;
}

// The sign is taken off before FixedText runs, so that the NegCurrFormat layout can place it. If
// rounding leaves only zeros and separators, the positive layout is used: -0.001 with 2 decimals
// is shown as a plain 0.00 with the symbol.
String CurrencyText(Decimal d, int decimals, const TFormatSettings& fs)
{
    const bool negative = d.negative;
    d.negative = false;
    const String num = FixedText(d, decimals, true, fs);
    const bool showNegative = negative && num.find_first_not_of(String("0") + fs.DecimalSeparator + fs.ThousandSeparator) != String::npos;
    const String& c = fs.CurrencyString;
    if (!showNegative) {
        switch (fs.CurrencyFormat) {
        case 0: return c + num;
        case 1: return num + c;
        case 2: return c + " " + num;
        default: return num + " " + c;
        }
    }
    switch (fs.NegCurrFormat) {
    case 0: return "(" + c + num + ")";
    case 1: return "-" + c + num;
    case 2: return c + "-" + num;
    case 3: return c + num + "-";
    case 4: return "(" + num + c + ")";
    case 5: return "-" + num + c;
    case 6: return num + "-" + c;
    case 7: return num + c + "-";
    case 8: return "-" + num + " " + c;
    case 9: return "-" + c + " " + num;
    case 10: return num + " " + c + "-";
    case 11: return c + " " + num + "-";
    case 12: return c + " -" + num;
    case 13: return num + "- " + c;
    case 14: return "(" + c + " " + num + ")";
    default: return "(" + num + " " + c + ")";
    }
}

// digits has two meanings: the least number of exponent digits for ffGeneral and ffExponent, the
// number of decimals for the other three, which ignore precision. Callers clamp both first,
// because the layouts cast them to unsigned sizes.
String DecimalToStrF(const Decimal& d, TFloatFormat format, int precision, int digits, const TFormatSettings& fs)
{
    switch (format) {
    case TFloatFormat::ffGeneral: return GeneralText(d, precision, digits, fs);
    case TFloatFormat::ffExponent: return ExponentFormText(d, precision, digits, fs);
    case TFloatFormat::ffFixed: return FixedText(d, digits, false, fs);
    case TFloatFormat::ffNumber: return FixedText(d, digits, true, fs);
    case TFloatFormat::ffCurrency: return CurrencyText(d, digits, fs);
    }
    return String();
}

}  // namespace

String FloatToStrF(double value, TFloatFormat format, int precision, int digits, const TFormatSettings& fs)
{
    // This must precede FromDouble: to_chars writes letters for NaN and infinity, so no digits
    // would be collected and they would read as zero.
    if (!std::isfinite(value)) return SpecialText(value);
    // FromDouble delivers 17 digits at most, and the general and exponent forms need at least one.
    precision = std::clamp(precision, 1, 17);
    digits = std::clamp(digits, 0, 18);
    return DecimalToStrF(FromDouble(value), format, precision, digits, fs);
}

String FloatToStrF(double value, TFloatFormat format, int precision, int digits)
{
    return FloatToStrF(value, format, precision, digits, FormatSettings);
}

String FloatToStr(double value, const TFormatSettings& fs)
{
    // Fifteen digits hide the binary remainder, so 0.1 does not read 0.10000000000000001. Doubles
    // that differ only beyond them give the same text.
    return FloatToStrF(value, TFloatFormat::ffGeneral, 15, 0, fs);
}

String FloatToStr(double value)
{
    return FloatToStr(value, FormatSettings);
}

// ---- number pictures ----

namespace {

// For "#,##0.0#" the counts are intPlaces 4, intZeros 1, fracPlaces 2 and fracZeros 1, with
// thousands set. The text is a view, so the format string has to outlive the Picture.
struct Picture {
    std::string_view text;
    int intPlaces = 0;        // placeholders before the decimal point
    int intZeros = 0;         // placeholders from the first '0' to the decimal point
    int fracPlaces = 0;       // placeholders after the decimal point
    int fracZeros = 0;        // placeholders up to the last '0' after the decimal point
    bool point = false;
    bool thousands = false;
    bool scientific = false;
    bool expPlus = false;
    int expDigits = 0;
};

// Splits at semicolons outside quotes. After two splits further semicolons stay in the third
// section as text. The result has at least one section, even for an empty format, so callers may
// read the first unchecked.
std::vector<std::string_view> SplitSections(std::string_view fmt)
{
    std::vector<std::string_view> out;
    size_t start = 0;
    char quote = 0;
    for (size_t i = 0; i < fmt.size(); ++i) {
        const char c = fmt[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';' && out.size() < 2) {
            out.push_back(fmt.substr(start, i - start));
            start = i + 1;
        }
    }
    out.push_back(fmt.substr(start));
    return out;
}

Picture ParsePicture(std::string_view text)
{
    Picture p;
    p.text = text;
    bool firstZeroSeen = false;
    char quote = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '"' || c == '\'') { quote = c; continue; }
        // Past the exponent mark nothing more is counted, or the zeros of E+00 would be taken for
        // digit places.
        if (p.scientific) continue;
        if (c == '0' || c == '#') {
            if (!p.point) {
                ++p.intPlaces;
                if (c == '0') firstZeroSeen = true;
                // Once a '0' has been seen, a '#' forces a digit too: "0##" shows 7 as 007.
                if (firstZeroSeen) ++p.intZeros;
            } else {
                ++p.fracPlaces;
                if (c == '0') p.fracZeros = p.fracPlaces;
            }
        } else if (c == '.') {
            p.point = true;
        } else if (c == ',') {
            if (!p.point) p.thousands = true;
        } else if ((c == 'E' || c == 'e') && i + 1 < text.size() && (text[i + 1] == '+' || text[i + 1] == '-')) {
            // An E without a sign after it is a literal. The index need not move past the zeros,
            // as the test near the top of the loop skips them.
            p.scientific = true;
            p.expPlus = text[i + 1] == '+';
            size_t j = i + 2;
            while (j < text.size() && text[j] == '0' && p.expDigits < 4) { ++p.expDigits; ++j; }
        }
    }
    return p;
}

// Lays out the picture: literals before the first placeholder lead, literals after the last one follow.
String ApplyPicture(const Picture& p, const String& number)
{
    // The number takes the place of the whole stretch from the first placeholder to the last, so
    // 'Total '0.00 kg puts "Total " in the prefix and " kg" in the suffix.
    String prefix;
    String suffix;
    bool seenPlace = false;
    char quote = 0;
    bool inExponent = false;
    for (size_t i = 0; i < p.text.size(); ++i) {
        const char c = p.text[i];
        String& target = seenPlace ? suffix : prefix;
        if (quote) {
            if (c == quote) quote = 0;
            else target += c;
            continue;
        }
        if (c == '"' || c == '\'') { quote = c; continue; }
        if (inExponent) {
            // These zeros are already part of the number text, so they are dropped here.
            if (c == '0') continue;
            inExponent = false;
        }
        if (c == '0' || c == '#' || c == '.' || c == ',') {
            seenPlace = true;
            suffix.clear();   // literals between placeholders are not kept
            continue;
        }
        if ((c == 'E' || c == 'e') && p.scientific && i + 1 < p.text.size() && (p.text[i + 1] == '+' || p.text[i + 1] == '-')) {
            ++i;
            inExponent = true;
            continue;
        }
        target += c;
    }
    return prefix + number + suffix;
}

// Returns the digits without a sign, which FormatDecimal adds. roundedZero tells it that nothing
// was left after rounding, so that it can switch to the zero section.
String PictureNumber(const Picture& p, Decimal d, const TFormatSettings& fs, bool& roundedZero)
{
    d.negative = false;
    if (p.scientific) {
        const int intPlaces = std::max(1, p.intPlaces);
        const int total = intPlaces + p.fracPlaces;
        int exponent = 0;
        if (!d.zero()) {
            RoundToDigits(d, total);
            // This leaves intPlaces digits before the point: 12345 in "0.00E+00" rounds to "123"
            // with exponent 5 - 1 = 4, giving 1.23E+04, while "##0.0E+0" gives 123.5E+2.
            exponent = d.exponent - intPlaces;
        }
        roundedZero = d.zero();
        std::string digits = d.digits;
        digits.resize(static_cast<size_t>(total), '0');
        String intText = digits.substr(0, static_cast<size_t>(intPlaces));
        // '#' places before the point drop leading zeros but keep one digit
        const size_t lead = intText.find_first_not_of('0');
        // The digits of a nonzero value never start with '0', so this shortens zero only: "##0"
        // before the point leaves "0", and "000" keeps all three.
        const size_t keepFrom = std::min(lead == String::npos ? intText.size() - 1 : lead,
                                         static_cast<size_t>(intPlaces - std::max(1, p.intZeros)));
        intText.erase(0, keepFrom);
        std::string frac = digits.substr(static_cast<size_t>(intPlaces));
        while (static_cast<int>(frac.size()) > p.fracZeros && !frac.empty() && frac.back() == '0') frac.pop_back();
        String out = intText;
        if (!frac.empty()) out += fs.DecimalSeparator + frac;
        return out + ExponentText(exponent, p.expPlus, p.expDigits);
    }
    RoundToDecimals(d, p.fracPlaces);
    roundedZero = d.zero();
    std::string ip;
    std::string fp;
    SplitFixed(d, p.fracPlaces, ip, fp);
    // Dropping the lone zero lets the padding below decide: 0.5 reads .5 in "#.##" and 0.50 in
    // "0.00".
    if (ip == "0") ip.clear();
    if (static_cast<int>(ip.size()) < p.intZeros) ip.insert(0, static_cast<size_t>(p.intZeros) - ip.size(), '0');
    while (static_cast<int>(fp.size()) > p.fracZeros && fp.back() == '0') fp.pop_back();
    // Grouping follows the padding so that added zeros are grouped as well: 5 in "0,000" gives
    // 0,005.
    String out = p.thousands ? GroupThousands(ip, fs.ThousandSeparator) : ip;
    if (!fp.empty()) {
        out += fs.DecimalSeparator;
        out += fp;
    }
    return out;
}

String FormatDecimal(std::string_view fmt, const Decimal& value, const TFormatSettings& fs)
{
    const std::vector<std::string_view> sections = SplitSections(fmt);
    // An empty section counts as absent, so "0.00;;" behaves like "0.00".
    const bool haveNegative = sections.size() >= 2 && !sections[1].empty();
    const bool haveZero = sections.size() >= 3 && !sections[2].empty();
    if (value.zero() && haveZero) {
        const Picture z = ParsePicture(sections[2]);
        bool dummy = false;
        return ApplyPicture(z, PictureNumber(z, value, fs, dummy));
    }
    const bool useNegative = value.negative && haveNegative;
    const Picture p = ParsePicture(useNegative ? sections[1] : sections[0]);
    bool roundedZero = false;
    const String number = PictureNumber(p, value, fs, roundedZero);
    // The value was not zero but rounded to it, as 0.004 does in "0.00". A fresh Decimal is passed
    // because a zero section with more decimals would otherwise show the 4 again.
    if (roundedZero && haveZero) {
        const Picture z = ParsePicture(sections[2]);
        bool dummy = false;
        return ApplyPicture(z, PictureNumber(z, Decimal(), fs, dummy));
    }
    // A negative section supplies its own sign or brackets: -5 in "0.00;(0.00)" gives (5.00).
    // Without one the minus goes before any leading literal, so "$0" gives -$5.
    const bool minus = value.negative && !useNegative && !roundedZero;
    String text = ApplyPicture(p, number);
    if (minus) text.insert(text.begin(), '-');
    return text;
}

}  // namespace

String FormatFloat(std::string_view format, double value, const TFormatSettings& fs)
{
    if (!std::isfinite(value)) return SpecialText(value);
    if (format.empty()) return FloatToStr(value, fs);
    return FormatDecimal(format, FromDouble(value), fs);
}

String FormatFloat(std::string_view format, double value)
{
    return FormatFloat(format, value, FormatSettings);
}

String FormatCurr(std::string_view format, Currency value, const TFormatSettings& fs)
{
    if (format.empty()) return CurrToStr(value, fs);
    return FormatDecimal(format, FromCurrency(value), fs);
}

String FormatCurr(std::string_view format, Currency value)
{
    return FormatCurr(format, value, FormatSettings);
}

// ---- Format ----

namespace {

// Being noreturn, it can end the branches and lambdas below that have no value to give.
[[noreturn]] void ThrowFormat(std::string_view format)
{
    String msg = "Format '";
    msg += format;
    msg += "' invalid or incompatible with argument";
    throw EConvertError(msg);
}

String UnsignedHex(uint64_t v)
{
    static const char hexDigits[] = "0123456789ABCDEF";
    String out;
    // The loop runs at least once so that zero gives "0" and not an empty text.
    do {
        out.insert(out.begin(), hexDigits[v & 0xF]);
        v >>= 4;
    } while (v != 0);
    return out;
}

// A signed argument shown unsigned keeps the width it was given in: 32 bits when it fits.
uint64_t AsUnsigned(const FormatArg& a)
{
    if (a.kind() == FormatArg::Kind::UInt) return a.asUInt();
    const int64_t v = a.asInt();
    // The value decides, not the type it was passed as: -1 gives 4294967295 even from a long long,
    // while -3000000000 wraps at 64 bits.
    if (v >= INT32_MIN && v <= INT32_MAX) return static_cast<uint32_t>(static_cast<int32_t>(v));
    return static_cast<uint64_t>(v);
}

// Precision counts digits only, so callers add a minus afterwards: -5 with precision 3 becomes
// -005. Zero or a negative precision leaves the digits alone.
String PadDigits(String digits, int precision)
{
    if (precision > 0 && static_cast<int>(digits.size()) < precision)
        digits.insert(0, static_cast<size_t>(precision) - digits.size(), '0');
    return digits;
}

}  // namespace

String Format(std::string_view format, std::initializer_list<FormatArg> args, const TFormatSettings& fs)
{
    const FormatArg* argv = args.begin();
    const size_t argc = args.size();
    // One cursor serves the whole call. A specifier takes its width star first, then its precision
    // star, then its value, so the order of these reads must stay as it is.
    size_t next = 0;
    String out;
    out.reserve(format.size() + 16);

    auto takeArg = [&]() -> const FormatArg& {
        if (next >= argc) ThrowFormat(format);
        return argv[next++];
    };
    auto takeCount = [&]() -> int {
        const FormatArg& a = takeArg();
        // The limits keep the later negation of a width from overflowing and bound the padding.
        if (a.kind() == FormatArg::Kind::Int) return static_cast<int>(std::clamp<int64_t>(a.asInt(), -1000000, 1000000));
        if (a.kind() == FormatArg::Kind::UInt) return static_cast<int>(std::min<uint64_t>(a.asUInt(), 1000000));
        ThrowFormat(format);
    };

    size_t i = 0;
    while (i < format.size()) {
        const char c = format[i];
        if (c != '%') {
            out += c;
            ++i;
            continue;
        }
        ++i;
        if (i >= format.size()) ThrowFormat(format);
        if (format[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        auto readNumber = [&](int& value) -> bool {
            if (i < format.size() && format[i] == '*') {
                ++i;
                value = takeCount();
                return true;
            }
            bool any = false;
            value = 0;
            while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
                // Further digits are consumed but no longer added once the value reaches 1000000,
                // so a long run of digits cannot overflow the int.
                if (value < 1000000) value = value * 10 + (format[i] - '0');
                ++i;
                any = true;
            }
            return any;
        };
        // "index:" looks like a width until the colon shows up
        const size_t mark = i;
        int n = 0;
        if (i < format.size() && format[i] >= '0' && format[i] <= '9') {
            readNumber(n);
            if (i < format.size() && format[i] == ':') {
                // The cursor moves for good: after "%1:s" a plain "%s" takes argument 2. An index
                // past the end is caught by takeArg.
                next = static_cast<size_t>(n);
                ++i;
            } else {
                // No colon followed, so the digits are read again below as the width.
                i = mark;
            }
        }
        bool left = false;
        if (i < format.size() && format[i] == '-') {
            left = true;
            ++i;
        }
        int width = 0;
        readNumber(width);
        // Only a star can deliver a negative width; it means left alignment, like the '-' flag.
        if (width < 0) {
            left = true;
            width = -width;
        }
        // -1 stands for no precision, and a negative one from a star has the same effect. A bare
        // "." means 0.
        int precision = -1;
        if (i < format.size() && format[i] == '.') {
            ++i;
            if (!readNumber(precision)) precision = 0;
        }
        if (i >= format.size()) ThrowFormat(format);
        const char type = static_cast<char>(format[i] >= 'A' && format[i] <= 'Z' ? format[i] + 32 : format[i]);
        ++i;
        const FormatArg& a = takeArg();
        using K = FormatArg::Kind;
        String text;
        switch (type) {
        case 'd':
        case 'i':
            if (a.kind() == K::Int) {
                const int64_t v = a.asInt();
                // As in FromCurrency, unsigned negation covers the lowest int64_t.
                const uint64_t mag = v < 0 ? uint64_t{0} - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
                text = PadDigits(std::to_string(mag), precision);
                if (v < 0) text.insert(text.begin(), '-');
            } else if (a.kind() == K::UInt) {
                text = PadDigits(std::to_string(a.asUInt()), precision);
            } else {
                ThrowFormat(format);
            }
            break;
        case 'u':
            if (a.kind() != K::Int && a.kind() != K::UInt) ThrowFormat(format);
            text = PadDigits(std::to_string(AsUnsigned(a)), precision);
            break;
        case 'x':
            if (a.kind() != K::Int && a.kind() != K::UInt) ThrowFormat(format);
            text = PadDigits(UnsignedHex(AsUnsigned(a)), precision);
            break;
        case 'p':
            if (a.kind() != K::Pointer) ThrowFormat(format);
            // Two hex digits per byte, so a pointer has a fixed length and the written precision
            // is ignored.
            text = PadDigits(UnsignedHex(reinterpret_cast<uintptr_t>(a.asPointer())), 2 * static_cast<int>(sizeof(void*)));
            break;
        case 's':
            if (a.kind() != K::Text) ThrowFormat(format);
            // The test also keeps -1 from being cast to size_t, where it would become a huge
            // length.
            text = precision >= 0 ? Utf16Left(a.asText(), static_cast<size_t>(precision)) : String(a.asText());
            break;
        case 'e': case 'f': case 'g': case 'n': case 'm': {
            Decimal d;
            if (a.kind() == K::Float) {
                if (!std::isfinite(a.asFloat())) {
                    text = SpecialText(a.asFloat());
                    // This leaves the outer switch, so NAN and INF are still padded to the width.
                    break;
                }
                d = FromDouble(a.asFloat());
            } else if (a.kind() == K::Curr) {
                d = FromCurrency(a.asCurr());
            } else {
                ThrowFormat(format);
            }
            switch (type) {
            // Precision here is the total of significant digits, unlike in printf: "%.3e" shows
            // 1234.5 as 1.23E+003.
            case 'e': text = DecimalToStrF(d, TFloatFormat::ffExponent, std::clamp(precision < 0 ? 15 : precision, 1, 18), 3, fs); break;
            case 'g': text = DecimalToStrF(d, TFloatFormat::ffGeneral, std::clamp(precision < 0 ? 15 : precision, 1, 18), 0, fs); break;
            // The 18 passed as precision has no effect in the fixed forms; the decimals go in as
            // digits.
            case 'f': text = DecimalToStrF(d, TFloatFormat::ffFixed, 18, std::clamp(precision < 0 ? 2 : precision, 0, 18), fs); break;
            case 'n': text = DecimalToStrF(d, TFloatFormat::ffNumber, 18, std::clamp(precision < 0 ? 2 : precision, 0, 18), fs); break;
            default:
                text = DecimalToStrF(d, TFloatFormat::ffCurrency, 18,
                                     std::clamp(precision < 0 ? static_cast<int>(fs.CurrencyDecimals) : precision, 0, 18), fs);
                break;
            }
            break;
        }
        default:
            ThrowFormat(format);
        }
        // String holds UTF-8, so size() would count bytes and pad accented text too little. Text
        // longer than the width is never cut.
        const size_t len = Utf16Length(text);
        if (static_cast<size_t>(width) > len) {
            const String pad(static_cast<size_t>(width) - len, ' ');
            text = left ? text + pad : pad + text;
        }
        out += text;
    }
    return out;
}

String Format(std::string_view format, std::initializer_list<FormatArg> args)
{
    return Format(format, args, FormatSettings);
}

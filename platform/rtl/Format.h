#pragma once
// Format and the number pictures of the class library.
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "platform/rtl/Currency.h"
#include "platform/rtl/SysUtils.h"

struct TFormatSettings;

// One argument of Format: an integer, a floating value, a text or a currency.
class FormatArg {
public:
    enum class Kind { Int, UInt, Float, Text, Curr, Pointer };

    FormatArg(int v) : kind_(Kind::Int), i_(v) {}
    FormatArg(unsigned v) : kind_(Kind::UInt), u_(v) {}
    FormatArg(long v) : kind_(Kind::Int), i_(v) {}
    FormatArg(unsigned long v) : kind_(Kind::UInt), u_(v) {}
    FormatArg(long long v) : kind_(Kind::Int), i_(v) {}
    FormatArg(unsigned long long v) : kind_(Kind::UInt), u_(v) {}
    FormatArg(double v) : kind_(Kind::Float), f_(v) {}
    FormatArg(const char* v) : kind_(Kind::Text), s_(v ? std::string_view(v) : std::string_view()) {}
    FormatArg(const String& v) : kind_(Kind::Text), s_(v) {}
    FormatArg(std::string_view v) : kind_(Kind::Text), s_(v) {}
    FormatArg(Currency v) : kind_(Kind::Curr), c_(v) {}
    FormatArg(const void* v) : kind_(Kind::Pointer), p_(v) {}
    FormatArg(char) = delete;   // ambiguous between a letter and a number: pass a String or an int

    Kind kind() const { return kind_; }
    int64_t asInt() const { return i_; }
    uint64_t asUInt() const { return u_; }
    double asFloat() const { return f_; }
    std::string_view asText() const { return s_; }
    Currency asCurr() const { return c_; }
    const void* asPointer() const { return p_; }

private:
    Kind kind_;
    int64_t i_ = 0;
    uint64_t u_ = 0;
    double f_ = 0;
    std::string_view s_;   // arguments live for the duration of the Format call only
    Currency c_;
    const void* p_ = nullptr;
};

// "%" [index ":"] ["-"] [width] ["." precision] type, type one of d i u e f g n m p s x (either case),
// width and precision may be "*" (taken from the next argument), "%%" is a percent sign.
// A missing or mismatching argument raises EConvertError "Format '<format>' invalid or incompatible with argument".
// f, n and m use the settings' separators (the global FormatSettings by default).
String Format(std::string_view format, std::initializer_list<FormatArg> args);
String Format(std::string_view format, std::initializer_list<FormatArg> args, const TFormatSettings& fs);

// Number pictures: "0" digit, "#" optional digit, "." decimal point, "," thousands separation,
// "E+00"/"E-00" exponent, quoted text, up to three sections "positive;negative;zero".
String FormatFloat(std::string_view format, double value);
String FormatFloat(std::string_view format, double value, const TFormatSettings& fs);
String FormatCurr(std::string_view format, Currency value);
String FormatCurr(std::string_view format, Currency value, const TFormatSettings& fs);

// The class library's FloatToStrF forms.
enum class TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };
String FloatToStrF(double value, TFloatFormat format, int precision, int digits);
String FloatToStrF(double value, TFloatFormat format, int precision, int digits, const TFormatSettings& fs);

/*
 * Text, number, path and file helpers that the other units build on. Case functions come in two
 * kinds: the plain ones change ASCII letters alone, the Ansi ones decode UTF-8 and map whole code
 * points. Integer parsing runs through one template and float parsing through one scanner; the
 * wrappers differ in how they report bad text: Try returns false, Def returns the default and the
 * plain form raises EConvertError. Float calls without explicit settings read the global
 * FormatSettings, so InitFormatSettingsFromLocale should have run before the user's text is
 * parsed.
 */
#include "platform/rtl/SysUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <charconv>
#include <climits>
#include <cstring>
#include <limits>
#include <random>

#include "platform/rtl/Format.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Utf8.h"

void Abort()
{
    throw EAbort("Operation aborted");
}

// ---- trimming and case ----

namespace {

// Compared as unsigned, because UTF-8 bytes from 0x80 up would otherwise be negative where char is
// signed and be trimmed away.
bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// Maps one code point to one code point. The result may differ from the input in byte length, so
// the reserve is just a first guess.
String MapUnicode(std::string_view s, char32_t (*map)(char32_t))
{
    String out;
    out.reserve(s.size());
    size_t pos = 0;
    while (pos < s.size()) {
        const size_t start = pos;
        bool valid = true;
        const char32_t cp = kx::utf8::Next(s, pos, &valid);
        if (!valid) out.append(s.substr(start, pos - start));   // keep stray bytes as they were
        else kx::utf8::Append(out, map(cp));
    }
    return out;
}

// Bytes of multi-byte UTF-8 characters lie outside both ranges and pass unchanged, so these can
// run byte by byte over UTF-8.
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

int Sign(long long v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

}  // namespace

String Trim(std::string_view s)
{
    return TrimRight(TrimLeft(s));
}

String TrimLeft(std::string_view s)
{
    size_t i = 0;
    while (i < s.size() && IsTrimmed(s[i])) ++i;
    return String(s.substr(i));
}

String TrimRight(std::string_view s)
{
    size_t n = s.size();
    while (n > 0 && IsTrimmed(s[n - 1])) --n;
    return String(s.substr(0, n));
}

String UpperCase(std::string_view s)
{
    String out(s);
    for (char& c : out) c = AsciiUpper(c);
    return out;
}

String LowerCase(std::string_view s)
{
    String out(s);
    for (char& c : out) c = AsciiLower(c);
    return out;
}

// Compares in upper case, so "_" sorts after the letters; AnsiCompareText uses lower case and puts
// it before them. When one text begins the other, the shorter is less: "ab" against "ABC" gives
// -1.
int CompareText(std::string_view a, std::string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const auto ca = static_cast<unsigned char>(AsciiUpper(a[i]));
        const auto cb = static_cast<unsigned char>(AsciiUpper(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return Sign(static_cast<long long>(a.size()) - static_cast<long long>(b.size()));
}

bool SameText(std::string_view a, std::string_view b)
{
    // Differing lengths settle it at once, which holds because ASCII case mapping keeps the byte
    // count.
    return a.size() == b.size() && CompareText(a, b) == 0;
}

int CompareStr(std::string_view a, std::string_view b)
{
    // string_view::compare promises just the sign, so the result is brought to -1, 0 or 1.
    return Sign(a.compare(b));
}

bool SameStr(std::string_view a, std::string_view b)
{
    return a == b;
}

String AnsiUpperCase(std::string_view s)
{
    return MapUnicode(s, kx::utf8::ToUpper);
}

String AnsiLowerCase(std::string_view s)
{
    return MapUnicode(s, kx::utf8::ToLower);
}

// The order is that of lower-case code points, not a language's alphabet. The two positions move
// separately because the same letter may take a different number of bytes in each case.
int AnsiCompareText(std::string_view a, std::string_view b)
{
    size_t pa = 0;
    size_t pb = 0;
    while (pa < a.size() && pb < b.size()) {
        const char32_t ca = kx::utf8::ToLower(kx::utf8::Next(a, pa));
        const char32_t cb = kx::utf8::ToLower(kx::utf8::Next(b, pb));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    // At most one text has anything left here, and that one is the greater.
    if (pa < a.size()) return 1;
    if (pb < b.size()) return -1;
    return 0;
}

bool AnsiSameText(std::string_view a, std::string_view b)
{
    return AnsiCompareText(a, b) == 0;
}

int AnsiCompareStr(std::string_view a, std::string_view b)
{
    // UTF-8 byte order is code point order.
    return Sign(a.compare(b));
}

// ---- integers ----

namespace {

// The class library's integer scan. Hexadecimal takes up to the full width unsigned and reinterprets it,
// so "$FFFFFFFF" is -1 for 32 bits.
template <typename T>
bool ScanInteger(std::string_view s, T& value)
{
    using U = std::make_unsigned_t<T>;
    // Leading spaces and tabs are skipped, but trailing ones are not: "12 " fails at the blank in
    // the digit loop.
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    bool negative = false;
    // The sign stands before the prefix, so "-$10" is -16.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    bool hex = false;
    if (i < s.size() && s[i] == '$') {
        hex = true;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    // Rejects texts with no digit at all: "", "-", "$" and "0x".
    if (i >= s.size()) return false;
    uint64_t acc = 0;
    // For 32 bits the decimal limit is 2147483647, or 2147483648 after a minus, so that the lowest
    // value can be read.
    const uint64_t limit = hex ? static_cast<uint64_t>(std::numeric_limits<U>::max())
                               : static_cast<uint64_t>(std::numeric_limits<T>::max()) + (negative ? 1u : 0u);
    const unsigned base = hex ? 16 : 10;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        unsigned d;
        if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
        else if (hex && c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
        else return false;
        // Tested before multiplying, so acc cannot wrap. With limit 2147483647 and acc 214748364,
        // a next digit 7 passes, while 8 gives 214748363 on the right and is refused.
        if (acc > (limit - d) / base) return false;
        acc = acc * base + d;
    }
    const U bits = static_cast<U>(acc);
    // Negated as unsigned, since negating the lowest value as signed would overflow: 0x80000000
    // stays 0x80000000 and becomes -2147483648.
    U result = negative ? static_cast<U>(U{0} - bits) : bits;
    value = static_cast<T>(result);
    return true;
}

[[noreturn]] void ThrowNotInteger(std::string_view s)
{
    throw EConvertError(Format("'%s' is not a valid integer value", {s}));
}

template <typename T>
T ScanIntegerOrRaise(std::string_view s)
{
    T v = 0;
    if (!ScanInteger<T>(s, v)) ThrowNotInteger(s);
    return v;
}

template <typename T>
T ScanIntegerOr(std::string_view s, T def)
{
    T v = 0;
    return ScanInteger<T>(s, v) ? v : def;
}

}  // namespace

bool TryStrToInt(std::string_view s, int& value)
{
    // The fixed 32-bit type sets the range, and `value` keeps its old content on failure.
    int32_t v = 0;
    if (!ScanInteger<int32_t>(s, v)) return false;
    value = v;
    return true;
}

int StrToInt(std::string_view s)
{
    return ScanIntegerOrRaise<int32_t>(s);
}

// A number out of range is not clamped: "2147483648" gives the default, just like text that is no
// number.
int StrToIntDef(std::string_view s, int def)
{
    return ScanIntegerOr<int32_t>(s, def);
}

bool TryStrToInt64(std::string_view s, int64_t& value)
{
    return ScanInteger<int64_t>(s, value);
}

int64_t StrToInt64(std::string_view s)
{
    return ScanIntegerOrRaise<int64_t>(s);
}

int64_t StrToInt64Def(std::string_view s, int64_t def)
{
    return ScanIntegerOr<int64_t>(s, def);
}

String IntToStr(int64_t value)
{
    // The longest result, "-9223372036854775808", has 20 characters, so to_chars cannot run out of
    // room. It writes no terminating zero; r.ptr marks the end.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return String(buf, r.ptr);
}

String IntToHex(int32_t value, int digits)
{
    // Passing through uint32_t stops sign extension: -1 gives "FFFFFFFF", where the int64_t
    // overload gives sixteen F's.
    return IntToHex(static_cast<uint64_t>(static_cast<uint32_t>(value)), digits);
}

String IntToHex(uint32_t value, int digits)
{
    return IntToHex(static_cast<uint64_t>(value), digits);
}

String IntToHex(int64_t value, int digits)
{
    return IntToHex(static_cast<uint64_t>(value), digits);
}

String IntToHex(uint64_t value, int digits)
{
    static const char hexDigits[] = "0123456789ABCDEF";
    uint64_t u = value;
    String out;
    // Runs at least once, so zero gives "0" and not an empty text.
    do {
        out.insert(out.begin(), hexDigits[u & 0xF]);
        u >>= 4;
    } while (u != 0);
    // `digits` is a least width, capped at 32, and longer numbers are not cut: 0x1F gives "001F"
    // for 4 and "1F" for 1.
    const size_t want = digits > 0 ? static_cast<size_t>(std::min(digits, 32)) : 0;
    if (out.size() < want) out.insert(0, want - out.size(), '0');
    return out;
}

// ---- floating point ----

namespace {

// Leading and trailing blanks, sign, digits with `sep` as decimal point, optional exponent.
bool ScanFloat(std::string_view text, char sep, double& value)
{
    size_t b = 0;
    size_t e = text.size();
    while (b < e && IsTrimmed(text[b])) ++b;
    while (e > b && IsTrimmed(text[e - 1])) --e;
    const std::string_view s = text.substr(b, e - b);
    // The number rewritten in the form from_chars reads: "." as decimal point and no leading "+",
    // which from_chars refuses.
    String norm;
    norm.reserve(s.size());
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        if (s[i] == '-') norm += '-';
        ++i;
    }
    bool mantissaDigits = false;
    // decimal magnitude of the mantissa, to tell overflow from underflow
    long magnitude = 0;
    // Leading zeros do not count, so magnitude is the power of ten when the value is written as
    // 0.d...: "1500" gives 4 and "0.002" gives -2.
    bool leading = true;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        if (s[i] != '0') leading = false;
        if (!leading) ++magnitude;
        norm += s[i++];
        mantissaDigits = true;
    }
    if (i < s.size() && s[i] == sep) {
        norm += '.';
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            if (leading && s[i] == '0') --magnitude;
            else leading = false;
            norm += s[i++];
            mantissaDigits = true;
        }
    }
    // Digits on one side of the separator are enough, so "5." and ".5" pass with "." as separator,
    // but a lone separator does not.
    if (!mantissaDigits) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        norm += 'e';
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) norm += s[i++];
        bool expDigits = false;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') { norm += s[i++]; expDigits = true; }
        if (!expDigits) return false;
        long exponent = 0;
        // The last non-digit in norm is the "e" or the exponent's sign, so the exponent's digits
        // start right after it.
        const size_t digitsAt = norm.find_last_not_of("0123456789") + 1;
        // Stopping once 100000 is reached keeps a very long exponent from overflowing the long; by
        // then the sign of magnitude is settled for ordinary input.
        for (size_t k = digitsAt; k < norm.size() && exponent < 100000; ++k) exponent = exponent * 10 + (norm[k] - '0');
        magnitude += norm[digitsAt - 1] == '-' ? -exponent : exponent;
    }
    // Leftover text makes the whole input invalid, thousand separators included.
    if (i != s.size()) return false;
    double v = 0;
    const auto r = std::from_chars(norm.data(), norm.data() + norm.size(), v);
    // from_chars reports both directions with the same error, so magnitude decides: "1e-400" gives
    // -399 and reads as 0, "1e400" gives 401 and fails.
    if (r.ec == std::errc::result_out_of_range) {
        // Underflow reads as zero; overflow is no valid value.
        if (magnitude <= 0) {
            value = 0.0;
            return true;
        }
        return false;
    }
    if (r.ec != std::errc() || r.ptr != norm.data() + norm.size()) return false;
    value = v;
    return true;
}

}  // namespace

bool TryStrToFloat(std::string_view s, double& value, const TFormatSettings& fs)
{
    // Of the settings just the decimal separator matters here. With "," set, "1.5" is refused.
    return ScanFloat(s, fs.DecimalSeparator, value);
}

bool TryStrToFloat(std::string_view s, double& value)
{
    return TryStrToFloat(s, value, FormatSettings);
}

double StrToFloat(std::string_view s, const TFormatSettings& fs)
{
    double v = 0;
    if (!TryStrToFloat(s, v, fs)) throw EConvertError(Format("'%s' is not a valid floating point value", {s}));
    return v;
}

double StrToFloat(std::string_view s)
{
    return StrToFloat(s, FormatSettings);
}

double StrToFloatDef(std::string_view s, double def)
{
    double v = 0;
    return TryStrToFloat(s, v) ? v : def;
}

String BoolToStr(bool value, bool useBoolStrs)
{
    if (useBoolStrs) return value ? "True" : "False";
    // True is "-1", not "1", so code reading it back should test for nonzero.
    return value ? "-1" : "0";
}

// ---- UTF-16 lengths ----

size_t Utf16Length(std::string_view utf8)
{
    // Code points from U+10000 up need a surrogate pair and count 2. A Cyrillic letter counts 1,
    // though it takes two bytes in UTF-8.
    size_t units = 0;
    size_t pos = 0;
    while (pos < utf8.size()) units += kx::utf8::Next(utf8, pos) >= 0x10000 ? 2 : 1;
    return units;
}

String Utf16Left(std::string_view utf8, size_t units)
{
    size_t used = 0;
    size_t pos = 0;
    while (pos < utf8.size()) {
        // Decoded on a copy of pos, so a code point that does not fit is left out whole. A limit
        // of 1 before a pair gives an empty text.
        size_t next = pos;
        const size_t width = kx::utf8::Next(utf8, next) >= 0x10000 ? 2 : 1;
        if (used + width > units) break;
        used += width;
        pos = next;
    }
    return String(utf8.substr(0, pos));
}

// Decodes and encodes everything again, so a malformed sequence is replaced by whatever Next
// returns for it, unlike in MapUnicode, which keeps the bytes.
String SanitizeUtf8(std::string_view bytes)
{
    String out;
    out.reserve(bytes.size());
    size_t pos = 0;
    while (pos < bytes.size()) kx::utf8::Append(out, kx::utf8::Next(bytes, pos));
    return out;
}

// ---- paths and files ----

String ExtractFilePath(std::string_view path)
{
    const size_t slash = path.rfind('/');
    // The slash stays: "/a/b.txt" gives "/a/", and a bare name gives "".
    return slash == std::string_view::npos ? String() : String(path.substr(0, slash + 1));
}

String ExtractFileDir(std::string_view path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return String();
    // For "/b.txt" the part before the slash is empty, so the root is named explicitly.
    if (slash == 0) return "/";
    return String(path.substr(0, slash));
}

String ExtractFileName(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return String(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

String ExtractFileExt(std::string_view path)
{
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    // A dot before the last slash belongs to a folder, so "/a.d/file" has no extension. Otherwise
    // the result includes the dot.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return String();
    return String(path.substr(dot));
}

// `ext` brings its own dot, and an empty one removes the extension. A name without one gets it
// appended: "/a.d/file" with ".bak" gives "/a.d/file.bak".
String ChangeFileExt(std::string_view path, std::string_view ext)
{
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return String(path) + String(ext);
    return String(path.substr(0, dot)) + String(ext);
}

String IncludeTrailingPathDelimiter(std::string_view path)
{
    String out(path);
    if (out.empty() || out.back() != '/') out += '/';
    return out;
}

bool FileExists(std::string_view path)
{
    struct stat st {};
    // stat follows links, so a link to a regular file counts. The String copy supplies the
    // terminating zero that a string_view need not have.
    return ::stat(String(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(std::string_view path)
{
    struct stat st {};
    return ::stat(String(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DeleteFile(std::string_view path)
{
    // unlink removes a symbolic link itself, not its target, and fails on a directory.
    return ::unlink(String(path).c_str()) == 0;
}

String ApplicationExeName()
{
    std::string buf(PATH_MAX, '\0');
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return String();
        // readlink cuts a long path without an error and adds no terminating zero. A completely
        // filled buffer may therefore be a cut path, and the call is repeated with twice the room.
        if (static_cast<size_t>(n) < buf.size()) {
            buf.resize(static_cast<size_t>(n));
            return buf;
        }
        buf.resize(buf.size() * 2);
    }
}

namespace {

// Closes the descriptor on every way out of the scope, exceptions included. It must not be copied,
// or both copies would close the same descriptor.
struct Fd {
    int fd = -1;
    ~Fd() { if (fd >= 0) ::close(fd); }
};

}  // namespace

// Reads until end of file rather than trusting a reported size, and returns the bytes without any
// conversion. A failed open or read raises EInOutError, which TIniFile::Load relies on to treat
// the file as empty.
std::string ReadFileBytes(const String& path)
{
    Fd f;
    f.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (f.fd < 0) throw EInOutError(Format("Cannot open file \"%s\". %s", {path, std::strerror(errno)}));
    std::string out;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(f.fd, buf, sizeof buf);
        if (n < 0) {
            // A signal interrupted the read before any data came, so it is simply tried again.
            if (errno == EINTR) continue;
            throw EInOutError(Format("Cannot read file \"%s\". %s", {path, std::strerror(errno)}));
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

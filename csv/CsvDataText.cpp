/*
 * Moves CSV text between a file descriptor and strings, and converts single values to and from
 * their text forms. Reading goes through an 8192-byte buffer: ReadLine consumes it, calls Refill
 * when it runs dry, and hands each byte that matters to a TCsvQuoteState, which decides whether a
 * line end counts. Writing bypasses that buffer and goes straight to the descriptor. The free
 * functions keep no state of their own; SplitText applies the same quoting rules as the line
 * reader, and CsvQuote and CsvUnquote build and resolve the quoted form.
 */
#include "csv/CsvDataText.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/rtl/Format.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Utf8.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsBlank16(char16_t c) { return c == u' ' || c == u'\t'; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// TCsvStream

TCsvStream::TCsvStream(const String& fileName, uint32_t mode, uint32_t /*rights*/) : FFilename(fileName)
{
    const uint32_t fileMode = mode & 0xFFFF;
    // All eight bits of 0xFF00 must be set, so a sharing flag such as 0x0020 neither triggers nor
    // hides creation.
    const bool create = (fileMode & csvFmCreate) == csvFmCreate;
    // Sharing flags have no counterpart on this platform: other processes are not locked out.
    int flags = O_CLOEXEC;
    if (create) {
        // Creating empties a file that already exists, unless the exclusive bit makes the open
        // fail instead.
        flags |= O_RDWR | O_CREAT | ((mode & csvModeExclusive) ? O_EXCL : O_TRUNC);
    } else {
        // Only the two low bits carry the access: 0x0022 gives 2, read and write, with the sharing
        // bit ignored. The value 3 falls to read-only.
        switch (fileMode & 3) {
        case csvFmOpenWrite: flags |= O_WRONLY; break;
        case csvFmOpenReadWrite: flags |= O_RDWR; break;
        default: flags |= O_RDONLY; break;
        }
    }
    do {
        FStream = ::open(fileName.c_str(), flags, 0666);
    } while (FStream < 0 && errno == EINTR);
    if (FStream < 0) {
        // The reason is taken first, because later library calls may change errno.
        const String reason = std::strerror(errno);
        if (create) throw EInOutError(Format("Cannot create file \"%s\". %s", {fileName, reason}));
        throw EInOutError(Format("Cannot open file \"%s\". %s", {fileName, reason}));
    }
    // Rewrite comes after the positioning, so with both flags set the file ends up empty and the
    // position at its start.
    if (mode & csvModeAppend) Append();
    else ::lseek(FStream, 0, SEEK_SET);
    if (mode & csvModeRewrite) Rewrite();
    FStreamBuffer = std::make_unique<uint8_t[]>(BufferSize);
}

TCsvStream::~TCsvStream()
{
    if (FStream >= 0) ::close(FStream);
}

// Replaces the whole buffer, so it may run only once FStreamIndex has reached FStreamSize; unread
// bytes would be lost. A read of fewer than 8192 bytes counts as the last: a file of 10000 bytes
// takes reads of 8192 and 1808, and the second sets FLastReadFlag.
void TCsvStream::Refill()
{
    ssize_t n;
    do {
        n = ::read(FStream, FStreamBuffer.get(), BufferSize);
    } while (n < 0 && errno == EINTR);
    if (n < 0) throw ECsvDataSetError(Format("Can't read CSV file %s", {FFilename}));
    FStreamSize = static_cast<int32_t>(n);
    FStreamIndex = 0;
    if (n == 0) {
        // Reading nothing is the proper end only when the position has reached the file's size;
        // stopping before it is reported as a read error.
        const off_t pos = ::lseek(FStream, 0, SEEK_CUR);
        if (pos < Size()) throw ECsvDataSetError(Format("Can't read CSV file %s", {FFilename}));
        FLastReadFlag = true;
    } else if (n < BufferSize) {
        FLastReadFlag = true;
    }
}

namespace {

// The bytes at which the line reader looks closer: the NUL, the line ends, the quote and the escape.
constexpr auto LineReaderStops = [] {
    std::array<bool, 256> stops{};
    for (unsigned char c : {'\0', '\n', '\r', '"', '\\'}) stops[c] = true;
    return stops;
}();

}  // namespace

std::string TCsvStream::ReadLine()
{
    std::string line;
    line.reserve(150);
    ReadLine(line);
    return line;
}

// Runs of ordinary bytes are copied whole, the stop bytes one at a time. It returns at a line end
// outside quotes, or leaves the loop when the data runs out, so a last line without a line end is
// still delivered. The quote state lives for one call and outlasts a Refill, so a quoted field may
// span buffers.
void TCsvStream::ReadLine(std::string& line)
{
    line.clear();
    TCsvQuoteState quotes(FEnquoteBackslash);
    bool afterCr = false;
    int64_t quoteLine = 0;
    for (;;) {
        if (FStreamIndex >= FStreamSize) {
            if (FLastReadFlag) break;
            Refill();
            if (FStreamSize == 0) break;
        }
        // After an escape the next byte must pass through Plain by itself. Copied as part of a
        // run, it would leave the escape pending and a later quote would be taken literally.
        if (!quotes.Escaped()) {
            // A run of bytes that neither quote, escape nor end anything goes across whole.
            const uint8_t* run = FStreamBuffer.get() + FStreamIndex;
            const uint8_t* end = FStreamBuffer.get() + FStreamSize;
            const uint8_t* stop = run;
            while (stop < end && !LineReaderStops[*stop]) ++stop;
            if (stop > run) {
                line.append(reinterpret_cast<const char*>(run), static_cast<size_t>(stop - run));
                FStreamIndex += static_cast<int32_t>(stop - run);
                // The run held no CR, so an LF that follows it is a line end of its own.
                afterCr = false;
                continue;
            }
        }
        const uint8_t c = FStreamBuffer[FStreamIndex++];
        // A row's text ends at a NUL: such a line would be read, and written back, cut.
        if (c == 0)
            throw ECsvDataSetError(Format("CSV file %s holds a NUL byte at line %d",
                                          {FFilename, static_cast<int>(FPhysicalLine)}));
        // Plain changes the state, so the old value is kept to notice an opening quote below.
        const bool wasInQuotes = quotes.InQuotes();
        const bool plain = quotes.Plain(static_cast<char>(c));
        if (plain && c == '\n') {
            ++FPhysicalLine;
            return;
        }
        if (plain && c == '\r') {
            ++FPhysicalLine;
            // A CR LF pair split across two reads is still one line end.
            if (FStreamIndex >= FStreamSize && !FLastReadFlag) Refill();
            // The size is checked again because the Refill may have found the end of the file, as
            // after a closing lone CR.
            if (FStreamIndex < FStreamSize && FStreamBuffer[FStreamIndex] == '\n') ++FStreamIndex;
            return;
        }
        if (!wasInQuotes && quotes.InQuotes()) quoteLine = FPhysicalLine;
        // Line ends inside quotes stay in the text but still count for the messages. CR LF counts
        // once, at the CR: a quoted CR LF followed later by a lone LF adds two.
        if (c == '\r' || (c == '\n' && !afterCr)) ++FPhysicalLine;
        afterCr = c == '\r';
        line.push_back(static_cast<char>(c));
    }
    if (quotes.InQuotes())
        throw ECsvDataSetError(Format("CSV file %s ends inside a double quote opened at line %d",
                                      {FFilename, static_cast<int>(quoteLine)}));
}

// The flag alone is not enough: the last block may still hold unread lines.
bool TCsvStream::Eof() const { return FStream >= 0 && FLastReadFlag && FStreamIndex >= FStreamSize; }

int64_t TCsvStream::Size() const
{
    if (FStream < 0) return 0;
    struct stat st {};
    if (::fstat(FStream, &st) != 0) return 0;
    return st.st_size;
}

void TCsvStream::Append()
{
    if (FStream >= 0) ::lseek(FStream, 0, SEEK_END);
}

// The buffer and the end flag must go along with the position; otherwise ReadLine would serve old
// bytes or stop at once.
void TCsvStream::Rewind()
{
    if (FStream < 0) return;
    ::lseek(FStream, 0, SEEK_SET);
    FStreamIndex = FStreamSize = 0;
    FLastReadFlag = false;
    FPhysicalLine = 1;
}

void TCsvStream::Rewrite()
{
    if (FStream < 0) return;
    ::lseek(FStream, 0, SEEK_SET);
    // Truncating does not move the file position, hence the seek before it; a write at the old
    // offset would leave a gap of zero bytes.
    if (::ftruncate(FStream, 0) != 0) throw EInOutError("Stream write error");
}

// The system may accept only part of the bytes, so the loop continues with the rest. A result of
// zero counts as failure, which keeps the loop from spinning.
void TCsvStream::Write(std::string_view bytes)
{
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(FStream, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw EInOutError("Stream write error");
        p += n;
        left -= static_cast<size_t>(n);
    }
}

void TCsvStream::Sync()
{
    if (FStream >= 0 && ::fsync(FStream) != 0) throw EInOutError("Stream write error");
}

void TCsvStream::WriteChar(char c) { Write(std::string_view(&c, 1)); }

void TCsvStream::WriteCrLf()
{
    WriteChar('\r');
    WriteChar('\n');
}

void TCsvStream::WriteLine(std::string_view bytes)
{
    Write(bytes);
    WriteCrLf();
}

// ---------------------------------------------------------------------------------------------
// Text routines

String StripBlanks(std::string_view text)
{
    // The second loop stops at b, so a text of blanks alone comes out empty.
    size_t b = 0, e = text.size();
    while (b < e && IsBlank(text[b])) ++b;
    while (e > b && IsBlank(text[e - 1])) --e;
    return String(text.substr(b, e - b));
}

String StripBlanksShort(std::string_view text)
{
    // The limit is measured in UTF-16 units, not bytes.
    if (Utf16Length(text) > 1024) return String(text);
    return StripBlanks(text);
}

void StripBlanksBufW(char16_t* buffer)
{
    if (!buffer) return;
    size_t len = std::char_traits<char16_t>::length(buffer);
    size_t b = 0, e = len;
    while (b < e && IsBlank16(buffer[b])) ++b;
    while (e > b && IsBlank16(buffer[e - 1])) --e;
    if (b == 0 && e == len) return;
    // Source and target overlap, which calls for move. The text only gets shorter, so the new
    // terminator lies within the old length.
    std::char_traits<char16_t>::move(buffer, buffer + b, e - b);
    buffer[e - b] = 0;
}

void StripBlanksBufA(char* buffer)
{
    if (!buffer) return;
    size_t len = std::strlen(buffer);
    size_t b = 0, e = len;
    while (b < e && IsBlank(buffer[b])) ++b;
    while (e > b && IsBlank(buffer[e - 1])) --e;
    if (b == 0 && e == len) return;
    std::memmove(buffer, buffer + b, e - b);
    buffer[e - b] = 0;
}

// Removes every CR and LF at the end, not just one pair: "a\r\n\n" gives "a".
String StripLineEnd(std::string_view text)
{
    size_t e = text.size();
    while (e > 0 && (text[e - 1] == '\r' || text[e - 1] == '\n')) --e;
    return String(text.substr(0, e));
}

std::string StripLineEndA(std::string_view bytes) { return StripLineEnd(bytes); }

// Quotes and escapes stay in the values; only the separators go. An empty text gives one empty
// value, and "a,,b" gives three, the middle one empty.
int SplitText(std::string_view text, char separator, char quote, std::span<String> values, int highIndex,
              bool enquoteBackslash)
{
    for (auto& v : values) v.clear();
    if (values.empty() || highIndex < 0) return -1;
    if (static_cast<size_t>(highIndex) >= values.size()) highIndex = static_cast<int>(values.size()) - 1;
    int index = 0;
    TCsvQuoteState quotes(enquoteBackslash, quote);
    for (char c : text) {
        // Plain stands first because it must see every character to keep the quote state right.
        if (quotes.Plain(c) && c == separator) {
            // The values cut so far stay filled when the text has too many.
            if (++index > highIndex) return -1;
            continue;
        }
        values[static_cast<size_t>(index)].push_back(c);
    }
    return index + 1;
}

String CsvLeadingChars(std::string_view text, int count)
{
    return Utf16Left(text, count < 0 ? 0 : static_cast<size_t>(count));
}

int32_t BoundedLength(const char* bytes, int32_t n)
{
    if (!bytes || n <= 0) return 0;
    // The search is bounded by n, so the bytes need no terminator.
    const void* nul = std::memchr(bytes, 0, static_cast<size_t>(n));
    return nul ? static_cast<int32_t>(static_cast<const char*>(nul) - bytes) : n;
}

// Works in three steps: choose the separator, drop every character that cannot belong to a number,
// then check what is left against a strict form before converting. With the point as separator,
// "$1,234.50" is kept as 1234.50. When it returns false, `value` is untouched.
bool FilteredTextToFloat(std::string_view text, char16_t decimalSeparator, double& value)
{
    if (text.empty()) return false;
    // A whole number of up to 15 digits, the common case of codes and counts: exact as a double, the
    // value the filtering below comes to.
    {
        const bool negative = text.front() == '-';
        const std::string_view digits = text.substr(negative ? 1 : 0);
        if (!digits.empty() && digits.size() <= 15 &&
            std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            int64_t n = 0;
            for (char c : digits) n = n * 10 + (c - '0');
            // The sign is applied to the double, so "-0" becomes negative zero, as the conversion
            // below would give.
            value = negative ? -static_cast<double>(n) : static_cast<double>(n);
            return true;
        }
    }
    // A space stands for the separator of the global format settings.
    char32_t sep = decimalSeparator == u' ' ? static_cast<char32_t>(FormatSettings.DecimalSeparator) : decimalSeparator;

    bool hasDot = false, hasSep = false;
    int commas = 0;
    for (size_t i = 0; i < text.size();) {
        const char32_t c = kx::utf8::Next(text, i);
        hasDot |= c == U'.';
        hasSep |= c == sep;
        commas += c == U',';
    }
    // With a comma as separator, "12.5" switches to the point, while "1.234,5" keeps the comma and
    // loses the point, giving 1234.5. With a point as separator, the two commas in "1,234,567" are
    // dropped as grouping.
    if (hasDot && !hasSep) sep = U'.';
    // A lone comma in a text without a point is the comma typed as decimal separator (12,5).
    else if (sep == U'.' && !hasDot && commas == 1) sep = U',';

    // Filtered text with the separator written as "." for the locale-free conversion below.
    std::string kept;
    kept.reserve(text.size() + 2);
    for (size_t i = 0; i < text.size();) {
        const char32_t c = kx::utf8::Next(text, i);
        // Byte 1 marks the separator until it is written as a point; the filter produces that byte
        // for nothing else.
        if (c == sep) kept.push_back('\x01');
        else if ((c >= U'0' && c <= U'9') || c == U'+' || c == U'-' || c == U'E' || c == U'e')
            kept.push_back(static_cast<char>(c));
    }
    if (kept.empty()) return false;
    // An unfinished end is completed with a zero: "-" reads as -0, "1E-" as 1E-0 and "12." as
    // 12.0.
    if (kept.back() == '-') kept.push_back('0');
    if (kept.back() == '\x01') kept.push_back('0');

    // [sign] digits [sep digits] [E [sign] digits], or [sign] sep digits; at least one mantissa digit.
    size_t i = 0;
    std::string number;
    if (kept[i] == '+' || kept[i] == '-') number.push_back(kept[i++]);
    size_t digits = 0;
    while (i < kept.size() && kept[i] >= '0' && kept[i] <= '9') { number.push_back(kept[i++]); ++digits; }
    if (i < kept.size() && kept[i] == '\x01') {
        number.push_back('.');
        ++i;
        while (i < kept.size() && kept[i] >= '0' && kept[i] <= '9') { number.push_back(kept[i++]); ++digits; }
    }
    // Digits on both sides of the separator count, so ".5" passes and "E5" does not.
    if (digits == 0) return false;
    if (i < kept.size() && (kept[i] == 'E' || kept[i] == 'e')) {
        number.push_back('e');
        ++i;
        if (i < kept.size() && (kept[i] == '+' || kept[i] == '-')) number.push_back(kept[i++]);
        size_t expDigits = 0;
        while (i < kept.size() && kept[i] >= '0' && kept[i] <= '9') { number.push_back(kept[i++]); ++expDigits; }
        if (expDigits == 0) return false;
    }
    // Anything left over refuses the text, such as the second separator of "1.2.3" or the inner
    // sign of "12-5".
    if (i != kept.size()) return false;

    const char* first = number.data();
    // from_chars accepts no leading plus in the mantissa.
    if (*first == '+') ++first;
    double v = 0;
    const auto [end, ec] = std::from_chars(first, number.data() + number.size(), v);
    // A number outside the range of a double, such as 1E999, fails here too.
    if (ec != std::errc() || end != number.data() + number.size()) return false;
    value = v;
    return true;
}

double ParseFloatText(std::string_view text, char16_t decimalSeparator)
{
    double v = 0;
    if (!FilteredTextToFloat(text, decimalSeparator, v))
        throw ECsvConvertError(Format("'%s' is not a valid floating point value", {String(text)}));
    return v;
}

double ParseFloatTextDef(std::string_view text, char16_t decimalSeparator, double def)
{
    double v = 0;
    return FilteredTextToFloat(text, decimalSeparator, v) ? v : def;
}

String FloatToGeneralText(double value, char16_t decimalSeparator)
{
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    // Negative zero also lands here and loses its sign.
    if (value == 0) return "0";
    String sep;
    kx::utf8::Append(sep, decimalSeparator);
    // d.ddddddddddddddde[+-]x: 15 significant digits, rounded, locale-free.
    char buf[64];
    // One digit before the point and 14 after it. 1234.5 becomes 1.23450000000000e+03, which
    // leaves the digits 12345 and the exponent 3; the branches below only place the separator.
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
    std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
    const bool negative = sci.front() == '-';
    if (negative) sci.remove_prefix(1);
    const size_t ePos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, ePos))
        if (c != '.') digits.push_back(c);
    int exponent = 0;
    // The plus of the exponent is skipped because from_chars refuses it.
    std::from_chars(sci.data() + ePos + 1 + (sci[ePos + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exponent);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    String out;
    if (negative) out.push_back('-');
    // The exponent is that of the rounded value, so 999999999999999.9 rounds up to exponent 15 and
    // is written 1E15. 0.00001 has exponent -5 and stays in plain form.
    if (exponent >= 15 || exponent < -5) {
        out.append(digits, 0, 1);
        if (digits.size() > 1) out.append(sep).append(digits, 1);
        out.push_back('E');
        out.append(std::to_string(exponent));
    } else if (exponent < 0) {
        out.push_back('0');
        // 0.00125 has exponent -3, so two zeros go between the separator and 125.
        out.append(sep).append(static_cast<size_t>(-exponent - 1), '0').append(digits);
    } else if (digits.size() <= static_cast<size_t>(exponent) + 1) {
        // The zeros trimmed from a whole number come back: 1200 has the digits 12 and exponent 3,
        // so two zeros are added.
        out.append(digits).append(static_cast<size_t>(exponent) + 1 - digits.size(), '0');
    } else {
        const size_t whole = static_cast<size_t>(exponent) + 1;
        out.append(digits, 0, whole).append(sep).append(digits, whole);
    }
    return out;
}

String CsvQuote(std::string_view value, bool backslashCrLf, bool enquoteBackslash)
{
    String out;
    out.reserve(value.size() + 2);
    out.push_back('"');
    for (char c : value) {
        // Written as two characters each, line ends no longer break the value across lines of the
        // file.
        if (backslashCrLf && c == '\r') out += "\\r";
        else if (backslashCrLf && c == '\n') out += "\\n";
        else if (enquoteBackslash && c == '\\') out += "\\\\";
        else if (c == '"') out += "\"\"";
        else out.push_back(c);
    }
    out.push_back('"');
    return out;
}

// The first and last characters are dropped without a check, so the caller must pass a text that
// is really quoted.
String CsvUnquote(std::string_view text, bool enquoteBackslash)
{
    if (text.size() < 2) return String();
    const std::string_view inner = text.substr(1, text.size() - 2);
    String out;
    out.reserve(inner.size());
    for (size_t i = 0; i < inner.size(); ++i) {
        const char c = inner[i];
        if (enquoteBackslash && c == '\\') {
            // A backslash with nothing after it is dropped.
            if (++i >= inner.size()) break;
            const char n = inner[i];
            // Besides n, r, s and t, an escaped character stands for itself, which turns a doubled
            // backslash back into one.
            out.push_back(n == 'n' ? '\n' : n == 'r' ? '\r' : n == 's' ? ' ' : n == 't' ? '\t' : n);
        } else if (c == '"' && i + 1 < inner.size() && inner[i + 1] == '"') {
            // A doubled quote is one quote, with backslash escapes too: the quoted form writes it so.
            out.push_back('"');
            ++i;
        } else {
            // A single quote mark without a partner is kept: three in a row inside give two.
            out.push_back(c);
        }
    }
    return out;
}

/*
 * Converts date-time values, counted in days, to and from two text forms: hexadecimal seconds
 * since 1970 and fixed-width decimal dates and times. Each decimal reader describes its form as a
 * table of DatePart rows for ReadParts, which checks digits, ranges and separators in one pass;
 * the numbers then go through TryEncodeDate, EncodeClock or both. The hexadecimal pair adds a
 * correction on reading and subtracts it on writing, so both directions need the same one.
 */
#include "csv/CsvDataTime.h"

#include <cmath>
#include <cstdio>
#include <string_view>

#include "platform/rtl/FormatSettings.h"

namespace {

constexpr double UnixEpoch = 25569.0;  // 1970-01-01 as a date-time

struct DatePart {
    // Digits to read; fewer pass only where the text itself ends.
    int width;
    int smallest;
    int largest;
    std::string_view after;  // characters accepted after the part
    bool earlyStop;          // reading may end before this part
};

// Reads the parts in order into out; false when the text does not follow them.
template <size_t N>
bool ReadParts(std::string_view text, const DatePart (&parts)[N], int (&out)[N])
{
    const size_t len = text.size();
    size_t pos = 1;  // 1-based, as the form is defined
    // Parts that an early stop leaves unread stay 0, so a date without a time reads as midnight.
    for (size_t p = 0; p < N; ++p) out[p] = 0;
    for (size_t p = 0; p < N; ++p) {
        const DatePart& part = parts[p];
        if (part.earlyStop && pos >= len) return true;
        int number = 0;
        for (int w = 0; w < part.width && pos <= len; ++w, ++pos) {
            const char c = text[pos - 1];
            if (c < '0' || c > '9') return false;
            number = number * 10 + (c - '0');
        }
        // One character at the very end of the text is not checked.
        if (pos < len && part.after.find(text[pos - 1]) == std::string_view::npos) return false;
        if (number < part.smallest || number > part.largest) return false;
        out[p] = number;
        // Steps over the separator even when the text has ended, so pos may pass len; the checks
        // above allow for that.
        ++pos;
    }
    return true;
}

double EncodeClock(int h, int n, int s) { return (h * 3600 + n * 60 + s) / 86400.0; }

}  // namespace

bool TryTimeTHexToDateTime(std::string_view text, int32_t correction, TDateTime& value)
{
    if (text.empty()) return false;
    uint64_t v = 0;
    for (char c : text) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else return false;
        v = v * 16 + uint64_t(d);
        // Tested per digit, so v cannot wrap however long the text is, and leading zeros do no
        // harm.
        if (v > 0xFFFFFFFFull) return false;
    }
    // Added as unsigned, where wrapping is defined, then read as signed: "00015180" with
    // correction 0 is 86400 seconds, giving 25570.0, while "FFFFFFFF" is -1 and gives 0.
    const auto seconds = static_cast<int32_t>(static_cast<uint32_t>(v) + static_cast<uint32_t>(correction));
    value = seconds > 0 ? seconds / 86400.0 + UnixEpoch : 0.0;
    return true;
}

TDateTime TimeTHexToDateTime(std::string_view text, int32_t correction)
{
    TDateTime v = 0;
    return TryTimeTHexToDateTime(text, correction, v) ? v : 0.0;
}

String DateTimeToTimeTHex(int32_t correction, TDateTime value)
{
    if (!std::isfinite(value)) return String();
    const double seconds = std::round((value - UnixEpoch) * 86400.0);
    // Keeps the cast to int64_t below within its range, outside which it would be undefined.
    if (seconds < -9.2e18 || seconds > 9.2e18) return String();
    const auto low = static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(seconds)));
    char b[16];
    std::snprintf(b, sizeof b, "%08X", static_cast<unsigned>(low - static_cast<uint32_t>(correction)));
    return b;
}

TDateTime AsciiDateTimeToDateTime(std::string_view text)
{
    static const DatePart parts[] = {{4, 1900, 3999, "/-", false}, {2, 1, 12, "/-", false}, {2, 1, 31, " ", true},
                                 {2, 0, 23, ":-", true},       {2, 0, 59, ":-", true},  {2, 0, 59, "", true}};
    int v[6];
    double date = 0;
    if (!ReadParts(text, parts, v) || !TryEncodeDate(v[0], v[1], v[2], date)) return 0;
    return date + EncodeClock(v[3], v[4], v[5]);
}

TDateTime AsciiDateToDateTime(std::string_view text)
{
    // The empty set after the day refuses longer text: "2024-01-05 10:00:00" fails here and gives
    // 0.
    static const DatePart parts[] = {{4, 1900, 3999, "/-", false}, {2, 1, 12, "/-", false}, {2, 1, 31, "", false}};
    int v[3];
    double date = 0;
    if (!ReadParts(text, parts, v) || !TryEncodeDate(v[0], v[1], v[2], date)) return 0;
    return date;
}

TDateTime AsciiTimeToDateTime(std::string_view text)
{
    static const DatePart parts[] = {{2, 0, 23, ":-", false}, {2, 0, 59, ":-", false}, {2, 0, 59, "", true}};
    int v[3];
    // 0 is midnight, a valid time, so failure needs a value of its own.
    if (!ReadParts(text, parts, v)) return -1;
    return EncodeClock(v[0], v[1], v[2]);
}

String DateTimeToAsciiDateTime(TDateTime value) { return FormatDateTime("yyyy-mm-dd hh:nn:ss", value); }

String DateTimeToAsciiDate(TDateTime value) { return FormatDateTime("yyyy-mm-dd", value); }

String DateTimeToAsciiTime(TDateTime value) { return FormatDateTime("hh:nn:ss", value); }

/*
 * Converts between calendar fields, text and a day count whose fraction is the time of day.
 * Decoding goes through Split, which turns the double into whole days and milliseconds; formatting
 * decodes the value and then walks the format string token by token. Parsing runs small scanners
 * that share one position in the text, and the encoders they end in do the range checks. Before
 * day 0 the fraction still counts forward within its day, so code that joins a date and a time
 * must subtract the time when the date is negative.
 */
#include "platform/rtl/DateUtils.h"

#include <sys/time.h>

#include <algorithm>
#include <cmath>
#include <ctime>

#include "platform/rtl/Format.h"
#include "platform/rtl/FormatSettings.h"

namespace {

constexpr int64_t MSecsPerDay = 86400000;
constexpr int64_t DateDelta = 693594;   // days from 0001-01-01 to 1899-12-30

// The row is chosen by the leap-year flag, the column by month - 1.
const int MonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                              {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

// Whole days since 0001-01-01 (day 1) and milliseconds of the day; negative values keep their time positive.
void Split(TDateTime value, int64_t& days, int64_t& msec)
{
    // Rejects NaN and infinities, and bounds the value so that the casts to integer here and in
    // DaysToDate stay in range.
    if (!std::isfinite(value) || std::fabs(value) > 3.0e6) throw EConvertError("Invalid argument to date encode");
    const double whole = std::trunc(value);
    // The magnitude of the fraction is the time: -1.25 is whole day -1 at 06:00, not 18:00 of the
    // day before.
    msec = std::llround(std::fabs(value - whole) * MSecsPerDay);
    days = static_cast<int64_t>(whole) + DateDelta;
    // A fraction within half a millisecond of a full day rounds up to 86400000. It is carried into
    // the day, away from zero, so msec stays below one day.
    if (msec >= MSecsPerDay) {
        msec -= MSecsPerDay;
        days += value < 0 ? -1 : 1;
    }
}

void DaysToDate(int64_t days, int& year, int& month, int& day)
{
    // days counts from 1 on 0001-01-01; shift to a 0-based count
    int64_t t = days - 1;
    // Days before 0001-01-01 have no calendar date here and come back as three zeros.
    if (t < 0) {
        year = month = day = 0;
        return;
    }
    int64_t y = 1;
    const int64_t d400 = 146097, d100 = 36524, d4 = 1461;
    y += (t / d400) * 400;
    t %= d400;
    int64_t c = t / d100;
    // The last day of a 400-year cycle divides to 4 because the final century is one day longer.
    // For 2000-12-31, t is 146096 and c would be 4; held at 3 it leaves 36524 days, which the
    // later steps resolve to day 365 of year 2000.
    if (c == 4) c = 3;
    y += c * 100;
    t -= c * d100;
    y += (t / d4) * 4;
    t %= d4;
    int64_t q = t / 365;
    // The same correction for December 31 of a leap year, the 1461st day of its four-year group,
    // where 1460 / 365 gives 4.
    if (q == 4) q = 3;
    y += q;
    t -= q * 365;
    year = static_cast<int>(y);
    const bool leap = IsLeapYear(year);
    month = 1;
    while (t >= MonthDays[leap][month - 1]) {
        t -= MonthDays[leap][month - 1];
        ++month;
    }
    day = static_cast<int>(t) + 1;
}

String Pad(int v, int width)
{
    String s = std::to_string(v);
    if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), '0');
    return s;
}

// Folds ASCII letters only, independent of the locale; other bytes pass unchanged, so UTF-8 text
// is not damaged.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool StartsNoCase(std::string_view s, size_t at, std::string_view what)
{
    if (at + what.size() > s.size()) return false;
    for (size_t k = 0; k < what.size(); ++k)
        if (Lower(s[at + k]) != Lower(what[k])) return false;
    return true;
}

void AppendFormat(String& out, std::string_view f, TDateTime value, const TFormatSettings& fs, int depth)
{
    // The formats in the settings may themselves contain tokens such as "c" or "ddddd" that expand
    // to a format again. The depth limit ends such a loop, adding nothing beyond the third level.
    if (depth > 2) return;
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(value, y, mo, d, h, mi, s, ms);
    // "h" shows 12-hour clock when an am/pm marker follows anywhere later
    auto twelveHourAfter = [&](size_t from) {
        // Quoted text is skipped, so a marker inside a literal does not switch the hour to the
        // 12-hour clock.
        for (size_t k = from; k < f.size(); ++k) {
            if (f[k] == '"' || f[k] == '\'') {
                const char q = f[k];
                for (++k; k < f.size() && f[k] != q; ++k) {}
                continue;
            }
            if (StartsNoCase(f, k, "am/pm") || StartsNoCase(f, k, "a/p") || StartsNoCase(f, k, "ampm")) return true;
        }
        return false;
    };
    char lastToken = 0;
    size_t i = 0;
    while (i < f.size()) {
        const char raw = f[i];
        char token = Lower(raw);
        const bool letter = token >= 'a' && token <= 'z';
        if (letter) {
            // Only letters update lastToken, so the colon in "hh:mm" does not hide the preceding
            // hour and mm means minutes. In "hh:mm mm" the second mm is a month again, since the
            // last token is then 'n'.
            if (token == 'm' && lastToken == 'h') token = 'n';
            lastToken = token;
        }
        // Counts the repeated letter in either case and moves i past it; the count selects the
        // output form.
        auto run = [&](char c) {
            size_t n = 0;
            while (i < f.size() && Lower(f[i]) == c) { ++n; ++i; }
            return n;
        };
        switch (token) {
        case 'y': {
            const size_t n = run('y');
            out += n <= 2 ? Pad(y % 100, 2) : Pad(y, 4);
            break;
        }
        case 'm':
        case 'n': {
            // Scans for the letter actually written, not for token. After 'm' has been reread as
            // 'n', a run of 'n' would match nothing and i would never advance.
            const size_t n = run(Lower(raw));
            if (token == 'n') {
                out += n == 1 ? std::to_string(mi) : Pad(mi, 2);
            } else if (n <= 2) {
                out += n == 1 ? std::to_string(mo) : Pad(mo, 2);
            } else if (n == 3) {
                out += fs.ShortMonthNames[static_cast<size_t>(mo - 1)];
            } else {
                out += fs.LongMonthNames[static_cast<size_t>(mo - 1)];
            }
            break;
        }
        case 'd': {
            const size_t n = run('d');
            // DayOfWeek gives 1 for Sunday, and the name arrays are indexed from 0.
            const int dow = DayOfWeek(value) - 1;
            switch (n) {
            case 1: out += std::to_string(d); break;
            case 2: out += Pad(d, 2); break;
            case 3: out += fs.ShortDayNames[static_cast<size_t>(dow)]; break;
            case 4: out += fs.LongDayNames[static_cast<size_t>(dow)]; break;
            // Five letters expand to the short date format and six or more to the long one,
            // through a nested call that starts with its own lastToken.
            case 5: AppendFormat(out, fs.ShortDateFormat, value, fs, depth + 1); break;
            default: AppendFormat(out, fs.LongDateFormat, value, fs, depth + 1); break;
            }
            break;
        }
        case 'h': {
            const size_t n = run('h');
            int hour = h;
            // i is already past the hour token, so only the rest of this format is searched. Hour
            // 0 shows as 12 and 13 as 1.
            if (twelveHourAfter(i)) {
                hour %= 12;
                if (hour == 0) hour = 12;
            }
            out += n == 1 ? std::to_string(hour) : Pad(hour, 2);
            break;
        }
        case 's': {
            const size_t n = run('s');
            out += n == 1 ? std::to_string(s) : Pad(s, 2);
            break;
        }
        case 'z': {
            const size_t n = run('z');
            out += n < 3 ? std::to_string(ms) : Pad(ms, 3);
            break;
        }
        case 't': {
            const size_t n = run('t');
            AppendFormat(out, n == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, value, fs, depth + 1);
            break;
        }
        case 'c': {
            ++i;
            AppendFormat(out, fs.ShortDateFormat, value, fs, depth + 1);
            // A value at exactly midnight prints as a date alone.
            if (TimeOf(value) != 0) {
                out += ' ';
                AppendFormat(out, fs.LongTimeFormat, value, fs, depth + 1);
            }
            break;
        }
        case 'a':
            if (StartsNoCase(f, i, "am/pm")) {
                // The two letters are copied from the format itself, so their case is kept:
                // "AM/PM" gives "PM" at 15:00, "am/pm" gives "pm". "a/p" works the same way with
                // one letter, while "ampm" takes its text from the settings.
                out += f.substr(h >= 12 ? i + 3 : i, 2);
                i += 5;
            } else if (StartsNoCase(f, i, "a/p")) {
                out += f[h >= 12 ? i + 2 : i];
                i += 3;
            } else if (StartsNoCase(f, i, "ampm")) {
                out += h >= 12 ? fs.TimePMString : fs.TimeAMString;
                i += 4;
            } else {
                out += raw;
                ++i;
            }
            break;
        case '/':
            out += fs.DateSeparator;
            ++i;
            break;
        case ':':
            out += fs.TimeSeparator;
            ++i;
            break;
        case '"':
        case '\'': {
            const char q = raw;
            // The quotes are dropped and the content copied as is; an unclosed quote runs to the
            // end of the format.
            ++i;
            while (i < f.size() && f[i] != q) out += f[i++];
            if (i < f.size()) ++i;
            break;
        }
        default:
            out += raw;
            ++i;
            break;
        }
    }
}

}  // namespace

bool IsLeapYear(int year)
{
    return (year % 4 == 0) && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month)
{
    if (month < 1 || month > 12) return 0;
    return MonthDays[IsLeapYear(year)][month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& value)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
    int64_t days = day;
    for (int m = 1; m < month; ++m) days += DaysInMonth(year, m);
    const int64_t y = year - 1;
    // Counts the days of all earlier years with their leap days. For 1970-01-01, y is 1969: 718685
    // + 492 - 19 + 4, plus day 1, is 719163, and less DateDelta that is 25569, equal to
    // UnixDateDelta.
    days += y * 365 + y / 4 - y / 100 + y / 400;
    value = static_cast<double>(days - DateDelta);
    return true;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& value)
{
    if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 || msec > 999) return false;
    // The milliseconds are summed as an integer and divided once, so rounding happens a single
    // time: 06:00 is 21600000 / 86400000 = 0.25.
    value = static_cast<double>(((int64_t{hour} * 60 + min) * 60 + sec) * 1000 + msec) / MSecsPerDay;
    return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime v = 0;
    if (!TryEncodeDate(year, month, day, v)) throw EConvertError("Invalid argument to date encode");
    return v;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec)
{
    TDateTime v = 0;
    if (!TryEncodeTime(hour, min, sec, msec, v)) throw EConvertError("Invalid argument to time encode");
    return v;
}

bool TryEncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec, TDateTime& value)
{
    TDateTime d = 0;
    TDateTime t = 0;
    if (!TryEncodeDate(year, month, day, d) || !TryEncodeTime(hour, min, sec, msec, t)) return false;
    // Before day 0 the time is taken away from the date, matching how Split reads it: 1899-12-29
    // 06:00 is -1 - 0.25 = -1.25.
    value = d < 0 ? d - t : d + t;
    return true;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec)
{
    TDateTime v = 0;
    if (!TryEncodeDateTime(year, month, day, hour, min, sec, msec, v)) throw EConvertError("Invalid argument to date encode");
    return v;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day)
{
    int64_t days = 0;
    int64_t msec = 0;
    Split(value, days, msec);
    DaysToDate(days, year, month, day);
}

void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec)
{
    int64_t days = 0;
    int64_t ms = 0;
    Split(value, days, ms);
    hour = static_cast<int>(ms / 3600000);
    min = static_cast<int>(ms / 60000 % 60);
    sec = static_cast<int>(ms / 1000 % 60);
    msec = static_cast<int>(ms % 1000);
}

void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& min, int& sec, int& msec)
{
    // Both calls split the same value, so a time that rounds up to midnight also moves the date.
    DecodeDate(value, year, month, day);
    DecodeTime(value, hour, min, sec, msec);
}

int DayOfWeek(TDateTime value)
{
    int64_t days = 0;
    int64_t msec = 0;
    // Day 1 must give 2, Monday. Value 0 is day 693594, with remainder 6, and so gives 7,
    // Saturday. Adding 7 before the second modulo keeps negative day counts in 1..7.
    Split(value, days, msec);
    // 0001-01-01 was a Monday
    return static_cast<int>(((days % 7) + 7) % 7) + 1;
}

TDateTime DateOf(TDateTime value)
{
    return std::trunc(value);
}

TDateTime TimeOf(TDateTime value)
{
    // The absolute value makes the time of -1.25 come out as 0.25, as for dates after day 0.
    // Unlike DecodeTime, this does not round to milliseconds.
    return std::fabs(value - std::trunc(value));
}

TDateTime Now()
{
    timeval tv {};
    ::gettimeofday(&tv, nullptr);
    std::tm tm {};
    const time_t secs = tv.tv_sec;
    ::localtime_r(&secs, &tm);
    TDateTime v = 0;
    // tm_sec can be 60 in a leap second, which TryEncodeTime would reject, leaving the result at
    // 0; it is therefore held at 59. tm_year counts from 1900 and tm_mon from 0.
    TryEncodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, std::min(tm.tm_sec, 59),
                      static_cast<int>(tv.tv_usec / 1000), v);
    return v;
}

TDateTime Date()
{
    return DateOf(Now());
}

String FormatDateTime(std::string_view format, TDateTime value, const TFormatSettings& fs)
{
    String out;
    // An empty format means "c", the short date followed by the time if there is one.
    AppendFormat(out, format.empty() ? std::string_view("c") : format, value, fs, 0);
    return out;
}

String FormatDateTime(std::string_view format, TDateTime value)
{
    return FormatDateTime(format, value, FormatSettings);
}

String DateTimeToStr(TDateTime value, const TFormatSettings& fs) { return FormatDateTime("c", value, fs); }
String DateTimeToStr(TDateTime value) { return DateTimeToStr(value, FormatSettings); }
String DateToStr(TDateTime value, const TFormatSettings& fs) { return FormatDateTime("ddddd", value, fs); }
String DateToStr(TDateTime value) { return DateToStr(value, FormatSettings); }
String TimeToStr(TDateTime value, const TFormatSettings& fs) { return FormatDateTime("tt", value, fs); }
String TimeToStr(TDateTime value) { return TimeToStr(value, FormatSettings); }

// ---- parsing ----

namespace {

void SkipBlanks(std::string_view s, size_t& pos)
{
    while (pos < s.size() && s[pos] == ' ') ++pos;
}

// Reads at most nine digits so the int cannot overflow; a tenth stays unread for the next scanner
// to stumble on. The digit count is returned because ScanDate must tell "24" from "0024".
bool ScanNumber(std::string_view s, size_t& pos, int& value, int& digits)
{
    SkipBlanks(s, pos);
    value = 0;
    digits = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9' && digits < 9) {
        value = value * 10 + (s[pos] - '0');
        ++pos;
        ++digits;
    }
    return digits > 0;
}

// Blanks before the character are consumed even when it does not match, so spaces around
// separators are accepted.
bool ScanChar(std::string_view s, size_t& pos, char c)
{
    SkipBlanks(s, pos);
    if (pos < s.size() && s[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

enum class Order { DMY, MDY, YMD };

// The first d, m or y in the format decides the order: "yyyy-mm-dd" gives YMD. With none of them
// it is DMY.
Order DateOrder(std::string_view f)
{
    for (char c : f) {
        switch (Lower(c)) {
        case 'd': return Order::DMY;
        case 'm': return Order::MDY;
        case 'y': return Order::YMD;
        default: break;
        }
    }
    return Order::DMY;
}

bool ScanDate(std::string_view s, size_t& pos, TDateTime& value, const TFormatSettings& fs)
{
    int n1, n2, n3 = 0;
    int l1, l2, l3 = 0;
    if (!ScanNumber(s, pos, n1, l1) || !ScanChar(s, pos, fs.DateSeparator) || !ScanNumber(s, pos, n2, l2)) return false;
    bool three = false;
    if (ScanChar(s, pos, fs.DateSeparator)) {
        if (!ScanNumber(s, pos, n3, l3)) return false;
        three = true;
    }
    int y, m, d;
    int yLen = 4;
    int thisYear, thisMonth, thisDay;
    // Today supplies the year when the text has none, and the reference point for two-digit years.
    DecodeDate(Date(), thisYear, thisMonth, thisDay);
    const Order order = DateOrder(fs.ShortDateFormat);
    // With only two numbers, the year-first order reads them as month and day, like MDY.
    if (!three) {
        y = thisYear;
        if (order == Order::MDY) { m = n1; d = n2; }
        else if (order == Order::DMY) { d = n1; m = n2; }
        else { m = n1; d = n2; }
    } else {
        switch (order) {
        case Order::MDY: m = n1; d = n2; y = n3; yLen = l3; break;
        case Order::DMY: d = n1; m = n2; y = n3; yLen = l3; break;
        default: y = n1; m = n2; d = n3; yLen = l1; break;
        }
        if (yLen <= 2) {
            // two-digit years fall in the window that ends TwoDigitYearCenturyWindow years ahead
            const int base = thisYear - std::max(fs.TwoDigitYearCenturyWindow, 0);
            // With this year 2024 and a window of 50, base is 1974: "80" becomes 1980, while "30"
            // first becomes 1930, lies before base and moves to 2030. With a window of 0 the
            // current century is used unchanged.
            y += base / 100 * 100;
            if (fs.TwoDigitYearCenturyWindow > 0 && y < base) y += 100;
        }
    }
    return TryEncodeDate(y, m, d, value);
}

bool ScanTime(std::string_view s, size_t& pos, TDateTime& value, const TFormatSettings& fs)
{
    int hour, min = 0, sec = 0, msec = 0;
    int len;
    if (!ScanNumber(s, pos, hour, len)) return false;
    // Each smaller unit is tried only after the larger one, and a separator must be followed by a
    // number: "12" is a valid time, "12:" is not.
    if (ScanChar(s, pos, fs.TimeSeparator)) {
        if (!ScanNumber(s, pos, min, len)) return false;
        if (ScanChar(s, pos, fs.TimeSeparator)) {
            if (!ScanNumber(s, pos, sec, len)) return false;
            if (ScanChar(s, pos, fs.DecimalSeparator)) {
                // The digits are a count of milliseconds, not a decimal fraction: ".5" is 5 ms and
                // ".500" is 500 ms.
                if (!ScanNumber(s, pos, msec, len)) return false;
            }
        }
    }
    SkipBlanks(s, pos);
    int ampm = -1;
    // Plain AM and PM are accepted whatever the settings say, besides the settings' own strings.
    // Empty ones are excluded, since an empty string would match anywhere.
    if (StartsNoCase(s, pos, "AM") || (!fs.TimeAMString.empty() && StartsNoCase(s, pos, fs.TimeAMString))) {
        ampm = 0;
        pos += StartsNoCase(s, pos, "AM") ? 2 : fs.TimeAMString.size();
    } else if (StartsNoCase(s, pos, "PM") || (!fs.TimePMString.empty() && StartsNoCase(s, pos, fs.TimePMString))) {
        ampm = 1;
        pos += StartsNoCase(s, pos, "PM") ? 2 : fs.TimePMString.size();
    }
    if (ampm >= 0) {
        // A marker demands an hour of 1..12. Turning 12 into 0 first makes 12 AM hour 0 and 12 PM
        // hour 12.
        if (hour < 1 || hour > 12) return false;
        if (hour == 12) hour = 0;
        if (ampm == 1) hour += 12;
    }
    return TryEncodeTime(hour, min, sec, msec, value);
}

// pos is a copy, so the caller's position does not move and scanning can go on after a false
// result.
bool AtEnd(std::string_view s, size_t pos)
{
    SkipBlanks(s, pos);
    return pos == s.size();
}

[[noreturn]] void ThrowConvert(const char* pattern, std::string_view s)
{
    throw EConvertError(Format(pattern, {s}));
}

}  // namespace

bool TryStrToDate(std::string_view s, TDateTime& value, const TFormatSettings& fs)
{
    size_t pos = 0;
    TDateTime v = 0;
    // Text left over after the date is a failure. The result goes through v, so value keeps its
    // old content unless the whole text is valid.
    if (!ScanDate(s, pos, v, fs) || !AtEnd(s, pos)) return false;
    value = v;
    return true;
}

bool TryStrToTime(std::string_view s, TDateTime& value, const TFormatSettings& fs)
{
    size_t pos = 0;
    TDateTime v = 0;
    if (!ScanTime(s, pos, v, fs) || !AtEnd(s, pos)) return false;
    value = v;
    return true;
}

bool TryStrToDateTime(std::string_view s, TDateTime& value, const TFormatSettings& fs)
{
    size_t pos = 0;
    TDateTime d = 0;
    // Text that does not start with a date is read again from the beginning as a time alone, so
    // "12:30" yields just the fraction, on day 0.
    if (!ScanDate(s, pos, d, fs)) {
        pos = 0;
        TDateTime t = 0;
        if (!ScanTime(s, pos, t, fs) || !AtEnd(s, pos)) return false;
        value = t;
        return true;
    }
    if (AtEnd(s, pos)) {
        value = d;
        return true;
    }
    TDateTime t = 0;
    if (!ScanTime(s, pos, t, fs) || !AtEnd(s, pos)) return false;
    // The sign rule of TryEncodeDateTime applies here too.
    value = d < 0 ? d - t : d + t;
    return true;
}

bool TryStrToDate(std::string_view s, TDateTime& value) { return TryStrToDate(s, value, FormatSettings); }
bool TryStrToTime(std::string_view s, TDateTime& value) { return TryStrToTime(s, value, FormatSettings); }
bool TryStrToDateTime(std::string_view s, TDateTime& value) { return TryStrToDateTime(s, value, FormatSettings); }

TDateTime StrToDate(std::string_view s, const TFormatSettings& fs)
{
    TDateTime v = 0;
    if (!TryStrToDate(s, v, fs)) ThrowConvert("'%s' is not a valid date", s);
    return v;
}

TDateTime StrToTime(std::string_view s, const TFormatSettings& fs)
{
    TDateTime v = 0;
    if (!TryStrToTime(s, v, fs)) ThrowConvert("'%s' is not a valid time", s);
    return v;
}

TDateTime StrToDateTime(std::string_view s, const TFormatSettings& fs)
{
    TDateTime v = 0;
    if (!TryStrToDateTime(s, v, fs)) ThrowConvert("'%s' is not a valid date and time", s);
    return v;
}

TDateTime StrToDate(std::string_view s) { return StrToDate(s, FormatSettings); }
TDateTime StrToTime(std::string_view s) { return StrToTime(s, FormatSettings); }
TDateTime StrToDateTime(std::string_view s) { return StrToDateTime(s, FormatSettings); }

int64_t DateTimeToUnix(TDateTime value)
{
    // Rounds to the nearest second, because most times of day have no exact binary fraction and
    // truncation could lose a second. 25570.5 gives 1.5 * 86400 = 129600.
    return std::llround((value - static_cast<double>(UnixDateDelta)) * 86400.0);
}

TDateTime UnixToDateTime(int64_t seconds)
{
    return static_cast<double>(UnixDateDelta) + static_cast<double>(seconds) / 86400.0;
}

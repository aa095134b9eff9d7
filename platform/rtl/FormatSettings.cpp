/*
 * Holds the global format settings and fills them from a system locale.
 * LoadFormatSettingsFromLocale opens the locale, has FillFromLocale translate its separators,
 * strftime patterns and names into a copy of the caller's settings, and assigns the copy at the
 * end. Whatever the locale leaves empty or cannot express keeps its earlier value or a fallback.
 * The process-wide locale is not changed.
 */
#include "platform/rtl/FormatSettings.h"

#include <langinfo.h>
#include <locale.h>

#include <cstring>

#include "platform/rtl/Utf8.h"

TFormatSettings FormatSettings;

TFormatSettings InvariantFormatSettings()
{
    // Built from the member defaults, so changes to the global do not show here.
    return TFormatSettings{};
}

namespace {

// The destructor frees the handle on every way out, so one object must own it.
struct Locale {
    locale_t handle = static_cast<locale_t>(0);
    ~Locale() { if (handle) freelocale(handle); }
};

// A separator as one ASCII character; wide blanks become a blank, other non-ASCII marks the fallback.
char AsciiSeparator(const char* text, char fallback)
{
    // An empty text is normal here: the "C" locale has no thousands separator.
    if (!text || !*text) return fallback;
    std::string_view s(text);
    size_t pos = 0;
    // Only the first character is looked at, and it is decoded as UTF-8.
    const char32_t cp = kx::utf8::Next(s, pos);
    if (cp < 0x80) return static_cast<char>(cp);
    switch (cp) {
    case 0x00A0: case 0x2007: case 0x2009: case 0x202F: return ' ';
    case 0x066B: case 0x201A: return ',';
    case 0x066C: case 0x2019: return '\'';
    default: return fallback;
    }
}

// strftime pattern to the class library's picture ("%d.%m.%Y" -> "dd.MM.yyyy").
String PictureFromStrftime(std::string_view f, bool& twelveHour)
{
    String out;
    twelveHour = false;
    for (size_t i = 0; i < f.size(); ++i) {
        if (f[i] != '%') {
            const char c = f[i];
            // Letters are quoted so that the picture does not read them as codes, such as a
            // literal 'd' as a day.
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
                out += '"';
                out += c;
                out += '"';
            } else {
                out += c;
            }
            continue;
        }
        ++i;
        // Flags and the E and O modifiers have no counterpart in the picture, so "%-d" is treated
        // like "%d".
        while (i < f.size() && (f[i] == '-' || f[i] == '_' || f[i] == '0' || f[i] == '^' || f[i] == '#' ||
                                f[i] == 'E' || f[i] == 'O'))
            ++i;
        if (i >= f.size()) break;
        switch (f[i]) {
        case 'd': out += "dd"; break;
        case 'e': out += "d"; break;
        case 'm': out += "MM"; break;
        case 'Y': out += "yyyy"; break;
        case 'y': out += "yy"; break;
        case 'b': case 'h': out += "MMM"; break;
        case 'B': out += "MMMM"; break;
        case 'a': out += "ddd"; break;
        case 'A': out += "dddd"; break;
        case 'H': case 'k': out += "hh"; break;
        case 'I': case 'l': out += "hh"; twelveHour = true; break;
        // Minutes are "nn" because "MM" is taken by the month.
        case 'M': out += "nn"; break;
        case 'S': out += "ss"; break;
        case 'p': case 'P': out += "ampm"; twelveHour = true; break;
        case 'T': out += "hh:nn:ss"; break;
        case 'R': out += "hh:nn"; break;
        case 'D': out += "MM/dd/yy"; break;
        case 'F': out += "yyyy-MM-dd"; break;
        case 'n': case 't': out += ' '; break;
        case '%': out += '%'; break;
        // Other codes add nothing. A pattern of just "%r" gives an empty picture, and
        // FillFromLocale then keeps the time formats it had.
        default: break;
        }
    }
    return out;
}

// Takes the first character that is not a letter, quote or blank: '.' for "dd.MM.yyyy".
char FirstSeparator(std::string_view picture, char fallback)
{
    for (char c : picture)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '"' || c == ' ')) return c;
    return fallback;
}

bool IsUtf8Codeset(locale_t loc)
{
    const char* cs = nl_langinfo_l(CODESET, loc);
    return cs && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0);
}

void FillFromLocale(locale_t loc, TFormatSettings& fs)
{
    fs.DecimalSeparator = AsciiSeparator(nl_langinfo_l(RADIXCHAR, loc), '.');
    fs.ThousandSeparator = AsciiSeparator(nl_langinfo_l(THOUSEP, loc), fs.DecimalSeparator == ',' ? '.' : ',');
    // Equal separators would make 1.234 ambiguous, so the thousands one gives way to the decimal
    // one.
    if (fs.ThousandSeparator == fs.DecimalSeparator) fs.ThousandSeparator = fs.DecimalSeparator == ',' ? '.' : ',';

    bool twelve = false;
    const String date = PictureFromStrftime(nl_langinfo_l(D_FMT, loc), twelve);
    if (!date.empty()) {
        fs.ShortDateFormat = date;
        fs.DateSeparator = FirstSeparator(date, fs.DateSeparator);
    }
    const String time = PictureFromStrftime(nl_langinfo_l(T_FMT, loc), twelve);
    if (!time.empty()) {
        fs.LongTimeFormat = time;
        fs.TimeSeparator = FirstSeparator(time, fs.TimeSeparator);
        String shortTime = time;
        const String secs = String(1, fs.TimeSeparator) + "ss";
        // Cuts the seconds with the separator before them: "hh:nn:ss" becomes "hh:nn". Without a
        // match the short format equals the long one.
        if (const size_t at = shortTime.find(secs); at != String::npos) shortTime.erase(at, secs.size());
        fs.ShortTimeFormat = shortTime;
    }
    // Names are taken only when the locale speaks UTF-8, the encoding of String.
    if (!IsUtf8Codeset(loc)) return;
    // Empty entries leave the target alone, as in locales that have no AM and PM texts.
    auto take = [&](nl_item item, String& target) {
        const char* s = nl_langinfo_l(item, loc);
        if (s && *s) target = s;
    };
    for (int m = 0; m < 12; ++m) {
#ifdef ALTMON_1
        // The ALTMON names are the standalone forms; in some languages MON names are inflected for
        // use beside a day number.
        take(static_cast<nl_item>(ALTMON_1 + m), fs.LongMonthNames[static_cast<size_t>(m)]);
#else
        take(static_cast<nl_item>(MON_1 + m), fs.LongMonthNames[static_cast<size_t>(m)]);
#endif
        take(static_cast<nl_item>(ABMON_1 + m), fs.ShortMonthNames[static_cast<size_t>(m)]);
    }
    for (int d = 0; d < 7; ++d) {
        // DAY_1 is Sunday, so index 0 of the day arrays is Sunday.
        take(static_cast<nl_item>(DAY_1 + d), fs.LongDayNames[static_cast<size_t>(d)]);
        take(static_cast<nl_item>(ABDAY_1 + d), fs.ShortDayNames[static_cast<size_t>(d)]);
    }
    take(AM_STR, fs.TimeAMString);
    take(PM_STR, fs.TimePMString);
}

}  // namespace

bool LoadFormatSettingsFromLocale(const char* localeName, TFormatSettings& fs)
{
    Locale loc;
    // LC_CTYPE is included because CODESET, which IsUtf8Codeset asks for, belongs to it.
    loc.handle = newlocale(LC_NUMERIC_MASK | LC_TIME_MASK | LC_CTYPE_MASK, localeName, static_cast<locale_t>(0));
    if (!loc.handle) return false;
    // Starting from a copy keeps values the locale does not supply, and leaves fs untouched if
    // filling throws.
    TFormatSettings filled = fs;
    FillFromLocale(loc.handle, filled);
    fs = filled;
    return true;
}

// If the locale cannot be opened, FormatSettings stays as it was. The global is written without a
// lock, so call this before other threads format.
void InitFormatSettingsFromLocale()
{
    // "" reads LC_ALL / LC_NUMERIC / LC_TIME / LANG of the environment.
    LoadFormatSettingsFromLocale("", FormatSettings);
}

#pragma once
// Separators and date/time forms used by the conversions. The global FormatSettings is the user's
// (filled once at start by InitFormatSettingsFromLocale); InvariantFormatSettings() is fixed.
#include <array>

#include "platform/rtl/SysUtils.h"

struct TFormatSettings {
    char DecimalSeparator = '.';
    char ThousandSeparator = ',';
    char DateSeparator = '.';
    char TimeSeparator = ':';
    char ListSeparator = ';';
    String ShortDateFormat = "dd.MM.yyyy";
    String LongDateFormat = "d MMMM yyyy";
    String ShortTimeFormat = "hh:nn";
    String LongTimeFormat = "hh:nn:ss";
    String TimeAMString = "AM";
    String TimePMString = "PM";
    String CurrencyString = "";
    unsigned char CurrencyFormat = 0;      // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"
    unsigned char NegCurrFormat = 0;       // the class library's 0..15
    unsigned char CurrencyDecimals = 2;
    int TwoDigitYearCenturyWindow = 50;    // two-digit years within this many years of now
    std::array<String, 12> ShortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::array<String, 12> LongMonthNames{"January", "February", "March", "April", "May", "June",
                                          "July", "August", "September", "October", "November", "December"};
    std::array<String, 7> ShortDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};   // [0] is Sunday
    std::array<String, 7> LongDayNames{"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
};

// The user's settings; every conversion without an explicit TFormatSettings reads these.
extern TFormatSettings FormatSettings;

// '.' decimal, ',' thousands, '.' date, ':' time, "dd.MM.yyyy", "hh:nn:ss", English names.
TFormatSettings InvariantFormatSettings();

// Fills FormatSettings from the environment's LC_NUMERIC / LC_TIME (LANG, LC_ALL ...) without changing
// the process locale. Separators are single ASCII characters: a non-ASCII one maps to the nearest.
void InitFormatSettingsFromLocale();
// The same for a named locale ("ru_RU.UTF-8"); returns false (settings untouched) if it is unknown.
bool LoadFormatSettingsFromLocale(const char* localeName, TFormatSettings& fs);

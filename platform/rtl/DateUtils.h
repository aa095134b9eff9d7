#pragma once
// Date and time values: days since 1899-12-30, the time of day as the fraction.
#include <cstdint>
#include <string_view>

#include "platform/rtl/SysUtils.h"

struct TFormatSettings;

using TDateTime = double;

constexpr int64_t UnixDateDelta = 25569;   // days from 1899-12-30 to 1970-01-01
constexpr double OneSecond = 1.0 / 86400;
constexpr double OneMillisecond = 1.0 / 86400000;

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
// Year 1..9999. Failure of EncodeDate/EncodeTime raises EConvertError "Invalid argument to date encode" /
// "Invalid argument to time encode".
bool TryEncodeDate(int year, int month, int day, TDateTime& value);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& value);
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int min, int sec, int msec);
bool TryEncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec, TDateTime& value);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec);
void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& min, int& sec, int& msec);
int DayOfWeek(TDateTime value);   // 1 = Sunday .. 7 = Saturday

TDateTime DateOf(TDateTime value);
TDateTime TimeOf(TDateTime value);
TDateTime Date();   // today, local time
TDateTime Now();    // local time, milliseconds

// Tokens: d dd ddd dddd ddddd dddddd, m mm mmm mmmm (minutes after h/hh), yy yyyy, h hh, n nn, s ss,
// z zzz, t tt, c, am/pm a/p ampm, "/" date separator, ":" time separator, "..." and '...' literal text.
String FormatDateTime(std::string_view format, TDateTime value);
String FormatDateTime(std::string_view format, TDateTime value, const TFormatSettings& fs);
String DateTimeToStr(TDateTime value);
String DateTimeToStr(TDateTime value, const TFormatSettings& fs);
String DateToStr(TDateTime value);
String DateToStr(TDateTime value, const TFormatSettings& fs);
String TimeToStr(TDateTime value);
String TimeToStr(TDateTime value, const TFormatSettings& fs);

// Parse by the order of ShortDateFormat (D/M/Y) with the settings' DateSeparator; a missing year is this year,
// a two-digit year falls within TwoDigitYearCenturyWindow. Times: h[:n[:s[.z]]] [am|pm] with TimeSeparator.
// Failure: EConvertError "'<text>' is not a valid date" / "... valid time" / "... valid date and time".
TDateTime StrToDate(std::string_view s);
TDateTime StrToDate(std::string_view s, const TFormatSettings& fs);
bool TryStrToDate(std::string_view s, TDateTime& value);
bool TryStrToDate(std::string_view s, TDateTime& value, const TFormatSettings& fs);
TDateTime StrToTime(std::string_view s);
TDateTime StrToTime(std::string_view s, const TFormatSettings& fs);
bool TryStrToTime(std::string_view s, TDateTime& value);
bool TryStrToTime(std::string_view s, TDateTime& value, const TFormatSettings& fs);
TDateTime StrToDateTime(std::string_view s);
TDateTime StrToDateTime(std::string_view s, const TFormatSettings& fs);
bool TryStrToDateTime(std::string_view s, TDateTime& value);
bool TryStrToDateTime(std::string_view s, TDateTime& value, const TFormatSettings& fs);

// Seconds since 1970-01-01 00:00, no time zone applied.
int64_t DateTimeToUnix(TDateTime value);
TDateTime UnixToDateTime(int64_t seconds);

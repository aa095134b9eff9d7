#pragma once
// Date and time text forms of the CSV data set's date and time columns. None of them raises.
#include <cstdint>
#include <string_view>

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

// Eight hexadecimal digits of seconds since 1970-01-01 00:00:00 (two's complement), plus Correction.
// False when the text is not hexadecimal; a sum of 0 or less gives 0.
bool TryTimeTHexToDateTime(std::string_view text, int32_t correction, TDateTime& value);
TDateTime TimeTHexToDateTime(std::string_view text, int32_t correction);
// Rounded to the nearest second; the empty text for a value out of range.
String DateTimeToTimeTHex(int32_t correction, TDateTime value);

// "yyyy-mm-dd hh:nn:ss" (also "/" in the date and "-" in the time), 0 on failure.
TDateTime AsciiDateTimeToDateTime(std::string_view text);
// "yyyy-mm-dd", 0 on failure.
TDateTime AsciiDateToDateTime(std::string_view text);
// "hh:nn:ss", -1 on failure.
TDateTime AsciiTimeToDateTime(std::string_view text);

// ":" is the time separator of the current format settings.
String DateTimeToAsciiDateTime(TDateTime value);
String DateTimeToAsciiDate(TDateTime value);
String DateTimeToAsciiTime(TDateTime value);

// Conversions of text to integers, dates and times under the regional settings, and back.
#pragma once

#include <cstdint>
#include <string>

#include "rtl/ansistring.h"

namespace rtl {

// Optional sign, then decimal digits, or hexadecimal digits behind "$", "0x", "0X", "x" or
// "X"; a decimal value must lie in the 32-bit signed range, a hexadecimal one in 32 bits
// (taken as two's complement, so "$FFFFFFFF" is -1). Nothing else is accepted, not even a
// blank. Failure: EConvertError "'%s' is not a valid integer value".
std::int32_t StrToInt(std::string_view text);
bool TryStrToInt(std::string_view text, std::int32_t& value);

// Days since 30 December 1899; the time of day is the fraction.
using TDateTime = double;

// The regional settings: how dates and times are written and read.
struct FormatSettings {
    char DateSeparator = '/';
    AnsiString ShortDateFormat = "yyyy/MM/dd";  // its order of y, M and d is the reading order
    char TimeSeparator = ':';
    AnsiString LongTimeFormat = "HH:mm:ss";
    AnsiString TimeAMString = "AM";
    AnsiString TimePMString = "PM";

    // Year-month-day order, "/" and ":"; what the C/POSIX locale gives.
    static FormatSettings Default();
    // From the LC_TIME category of the user's locale (environment), falling back to Default().
    static FormatSettings FromLocale();
};

// The system's regional settings: read once from the locale; tests may replace them.
const FormatSettings& SystemFormatSettings();
void SetSystemFormatSettings(const FormatSettings& settings);

TDateTime EncodeDate(int year, int month, int day);  // EConvertError when out of range
TDateTime EncodeTime(int hour, int minute, int second, int millisecond);
bool TryEncodeDate(int year, int month, int day, TDateTime& value);
bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& value);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& millisecond);
TDateTime DateOf(TDateTime value);  // the date, time of day 0
TDateTime TimeOf(TDateTime value);  // the time of day alone, to the millisecond
// The day of `date` at the time of day of `time`; before 1899-12-30 as well, where the day
// counts down while the time of day still counts up.
TDateTime CombineDateTime(TDateTime date, TDateTime time);

// Reading. A date is two or three numbers separated by the date separator, in the order of
// the short date format (two numbers: month and day of the current year); a year of one or
// two digits lies within fifty years of now. A time is hours, optionally minutes, seconds and
// milliseconds, separated by the time separator, with an optional AM or PM text.
// Failures: "'%s' is not a valid date", "'%s' is not a valid time",
// "'%s' is not a valid date and time".
TDateTime StrToDate(std::string_view text, const FormatSettings& fs = SystemFormatSettings());
TDateTime StrToTime(std::string_view text, const FormatSettings& fs = SystemFormatSettings());
TDateTime StrToDateTime(std::string_view text, const FormatSettings& fs = SystemFormatSettings());

// Writing. Format letters: yyyy yy m mm (month, or minutes after h), M MM, d dd, h hh H HH
// (12-hour with an AM/PM), n nn (minutes), s ss, z zzz, AM/PM am/pm A/P a/p, ampm (the
// regional AM and PM texts), ddddd (the short date), c (the short date, then the long time
// when the time of day is not 0), t (hh:nn) tt (the long time), "/" (the date separator),
// ":" (the time separator), text in double or single quotes verbatim; any other character as
// it is. rtl/datetime_format.h reads these letters for any other writer.
AnsiString FormatDateTime(std::string_view format, TDateTime value, const FormatSettings& fs = SystemFormatSettings());
AnsiString DateToStr(TDateTime value, const FormatSettings& fs = SystemFormatSettings());
AnsiString TimeToStr(TDateTime value, const FormatSettings& fs = SystemFormatSettings());
// The date, then a blank and the time when the time of day is not 0.
AnsiString DateTimeToStr(TDateTime value, const FormatSettings& fs = SystemFormatSettings());

}  // namespace rtl

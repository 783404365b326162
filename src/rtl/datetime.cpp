// Date and time values: days since 30 December 1899, the time of day as the fraction.
#include <cmath>

#include "rtl/convert.h"
#include "rtl/exceptions.h"

namespace rtl {
namespace {

constexpr double kMsPerDay = 86400000.0;
constexpr long kMsPerDayWhole = 86400000;
constexpr int kDaysFrom0001To1899_12_30 = 693594;  // day count of 1899-12-30 from 0001-01-01

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

// The time of day in whole milliseconds. A fraction that rounds up to a whole day stays on its
// own day, at its last millisecond.
long millisecondOfDay(TDateTime value) {
    const long ms = std::lround(std::fabs(value - std::trunc(value)) * kMsPerDay);
    return ms >= kMsPerDayWhole ? kMsPerDayWhole - 1 : ms;
}

}  // namespace

bool TryEncodeDate(int year, int month, int day, TDateTime& value) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return false;
    long days = day;
    for (int m = 1; m < month; ++m) days += daysInMonth(year, m);
    const long y = year - 1;
    days += y * 365 + y / 4 - y / 100 + y / 400;
    value = static_cast<TDateTime>(days - kDaysFrom0001To1899_12_30);
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime v = 0;
    if (!TryEncodeDate(year, month, day, v)) throw EConvertError("Invalid argument to date encode");
    return v;
}

bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& value) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
        millisecond > 999)
        return false;
    value = ((hour * 3600.0 + minute * 60.0 + second) * 1000.0 + millisecond) / kMsPerDay;
    return true;
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond) {
    TDateTime v = 0;
    if (!TryEncodeTime(hour, minute, second, millisecond, v)) throw EConvertError("Invalid argument to time encode");
    return v;
}

TDateTime DateOf(TDateTime value) { return std::trunc(value); }

// The same value EncodeTime gives for what DecodeTime reads, so that a time of day set and
// read back compares equal although it travelled inside a date and time value.
TDateTime TimeOf(TDateTime value) { return static_cast<double>(millisecondOfDay(value)) / kMsPerDay; }

TDateTime CombineDateTime(TDateTime date, TDateTime time) {
    // Before the epoch the day counts down while the time of day still counts up.
    const TDateTime day = DateOf(date);
    const TDateTime fraction = TimeOf(time);
    return day >= 0 ? day + fraction : day - fraction;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
    // Civil date from a day count (days since 1970-01-01), valid for the whole proleptic range.
    long z = static_cast<long>(std::trunc(value)) - 25569 + 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& millisecond) {
    const long ms = millisecondOfDay(value);
    hour = static_cast<int>(ms / 3600000);
    minute = static_cast<int>(ms / 60000 % 60);
    second = static_cast<int>(ms / 1000 % 60);
    millisecond = static_cast<int>(ms % 1000);
}

}  // namespace rtl

// Values as the database writes them (UTF-8 text, ISO dates) and as the program holds them.
#pragma once

#include <string>
#include <string_view>

#include "rtl/ansistring.h"
#include "rtl/convert.h"

namespace db::detail {

// "2024-01-05", "13:14:15", "2024-01-05 13:14:15.250", with "/" or "-" and an optional "T":
// what the drivers give for date, time and timestamp columns (and what SQLite may hold).
bool ParseIsoDateTime(std::string_view text, rtl::TDateTime& value);
std::string IsoDate(rtl::TDateTime value);
// A date with a zero month or day ("0000-00-00", "2024-00-15", "2024-05-00", a time may
// follow), which MariaDB keeps when its sql_mode lets it: no date at all.
bool IsZeroDate(std::string_view text);
std::string IsoTime(rtl::TDateTime value);
std::string IsoDateTime(rtl::TDateTime value);

// The longest front of a code-page-950 text that fits in `maxBytes` without cutting a
// double-byte character in half.
rtl::AnsiString CutCp950(std::string_view text, std::size_t maxBytes);

// Characters (code points) of a UTF-8 text: what a text column's size counts.
std::size_t Utf8Length(std::string_view text);

// Numbers as written to the database: a decimal point, no group separators.
bool ParseInteger(std::string_view text, std::string& canonical);
bool ParseNumber(std::string_view text, std::string& canonical);
// What a number reads as: the shortest text that gives the same value back.
std::string DisplayNumber(std::string_view stored);

}  // namespace db::detail

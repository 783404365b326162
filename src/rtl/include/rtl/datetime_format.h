// The letters of a date and time format read once, for every writer of dates and times.
#pragma once

#include <string_view>
#include <vector>

#include "rtl/ansistring.h"
#include "rtl/convert.h"

namespace rtl {

// One piece of a format, with the regional settings applied (separators, the AM and PM
// texts, the formats that "ddddd", "c" and "t" stand for).
struct FormatPiece {
    enum class Kind {
        Text,  // `text`, as it is
        Year,
        Month,
        Day,
        Hour,
        Minute,
        Second,
        Millisecond,
        AmPm,         // `text` before noon, `pmText` from noon on
        IfTimeOfDay,  // the `pieces` pieces after it are written only for a time of day other than 0
    };
    Kind kind = Kind::Text;
    // A number: 1 writes as many digits as it needs, more pads it with zeros to this many;
    // a year of 2 digits is the year within its century.
    int digits = 0;
    bool twelveHour = false;  // an hour on the 12-hour clock: its format has an AM/PM piece
    int pieces = 0;
    AnsiString text;
    AnsiString pmText;
};

// The letters FormatDateTime knows (rtl/convert.h), read into pieces.
std::vector<FormatPiece> FormatPieces(std::string_view format, const FormatSettings& fs = SystemFormatSettings());

}  // namespace rtl

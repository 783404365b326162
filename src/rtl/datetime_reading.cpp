// Reading dates and times written under the regional settings.
#include <ctime>

#include "rtl/convert.h"
#include "rtl/datetime_format.h"
#include "rtl/exceptions.h"

namespace rtl {
namespace {

// Turns typed text into date and time values by moving a Scanner over it from left to right.
// StrToDate, StrToTime and StrToDateTime put a Scanner on the text, let scanDate or scanTime
// consume the fields, and then require atEnd, so leftover characters make the text invalid. The
// scan functions report failure as false, and the entry points turn that into EConvertError. Dates
// without a year and short years depend on the local clock through currentYear.
int currentYear() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    return parts.tm_year + 1900;
}

struct Scanner {
    std::string_view s;
    std::size_t pos = 0;

    void blanks() {
        while (pos < s.size() && s[pos] == ' ') ++pos;
    }
    // Takes at most four digits, so the value cannot exceed 9999; a fifth digit makes the read
    // fail. The digit count is handed back because scanDate treats the years "05" and "0005"
    // differently. A failure does not put the position back.
    bool number(int& value, int& digits) {
        blanks();
        const std::size_t start = pos;
        long v = 0;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9' && pos - start < 4) v = v * 10 + (s[pos++] - '0');
        digits = static_cast<int>(pos - start);
        if (digits == 0 || (pos < s.size() && s[pos] >= '0' && s[pos] <= '9')) return false;
        value = static_cast<int>(v);
        return true;
    }
    bool ch(char c) {
        blanks();
        if (pos < s.size() && s[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    }
    bool text(std::string_view t) {  // ASCII letters without regard to case
        blanks();
        // pos never passes s.size(), so the subtraction cannot wrap. An empty regional text is
        // refused, since it would otherwise match anywhere.
        if (t.empty() || s.size() - pos < t.size() || !SameTextAscii(s.substr(pos, t.size()), t)) return false;
        pos += t.size();
        return true;
    }
    bool atEnd() {
        blanks();
        return pos == s.size();
    }
};

enum class DateOrder { MDY, DMY, YMD };

// The reading order is the short date format's: its first year, month or day.
DateOrder orderOf(const FormatSettings& fs) {
    for (const FormatPiece& piece : FormatPieces(fs.ShortDateFormat, fs)) {
        switch (piece.kind) {
            case FormatPiece::Kind::Year: return DateOrder::YMD;
            case FormatPiece::Kind::Month: return DateOrder::MDY;
            case FormatPiece::Kind::Day: return DateOrder::DMY;
            default: break;
        }
    }
    // A format without a year, month or day field reads as year first.
    return DateOrder::YMD;
}

bool scanDate(Scanner& sc, const FormatSettings& fs, TDateTime& value) {
    int n1, n2, n3 = 0, l1, l2, l3 = 0;
    if (!sc.number(n1, l1) || !sc.ch(fs.DateSeparator) || !sc.number(n2, l2)) return false;
    const bool three = sc.ch(fs.DateSeparator);
    if (three && !sc.number(n3, l3)) return false;
    int y, m, d, yearDigits;
    const DateOrder order = orderOf(fs);
    if (!three) {
        y = currentYear();
        yearDigits = 4;
        if (order == DateOrder::DMY) {
            d = n1;
            m = n2;
        } else {
            m = n1;
            d = n2;
        }
    } else {
        switch (order) {
            case DateOrder::MDY:
                m = n1;
                d = n2;
                y = n3;
                yearDigits = l3;
                break;
            case DateOrder::DMY:
                d = n1;
                m = n2;
                y = n3;
                yearDigits = l3;
                break;
            default:
                y = n1;
                m = n2;
                d = n3;
                yearDigits = l1;
                break;
        }
    }
    if (yearDigits <= 2 && y <= 99) {
        // A short year lies within fifty years of now.
        const int pivot = currentYear() - 50;
        // If the current year is 2025, the pivot is 1975 and the century 1900: 80 becomes 1980,
        // while 30 becomes 1930, falls below the pivot and moves on to 2030.
        y += pivot / 100 * 100;
        if (y < pivot) y += 100;
    }
    return TryEncodeDate(y, m, d, value);
}

bool ampmText(Scanner& sc, const FormatSettings& fs, int& ampm) {
    if (sc.text(fs.TimeAMString) || sc.text("AM")) {
        ampm = 0;
        return true;
    }
    if (sc.text(fs.TimePMString) || sc.text("PM")) {
        ampm = 1;
        return true;
    }
    // ampm is left untouched here, so scanTime still holds -1 for "no marker".
    return false;
}

bool scanTime(Scanner& sc, const FormatSettings& fs, TDateTime& value) {
    int ampm = -1;
    ampmText(sc, fs, ampm);
    int h, mi = 0, s = 0, ms = 0, len;
    if (!sc.number(h, len)) return false;
    if (sc.ch(fs.TimeSeparator)) {
        if (!sc.number(mi, len)) return false;
        if (sc.ch(fs.TimeSeparator)) {
            if (!sc.number(s, len)) return false;
            if (sc.ch('.') && !sc.number(ms, len)) return false;
        }
    }
    // The marker may stand before or after the time, but not both: in "AM 5 PM" the "PM" is left
    // over and the caller's atEnd test refuses the text.
    if (ampm < 0) ampmText(sc, fs, ampm);
    if (ampm >= 0) {
        // 12 AM becomes 0, 12 PM becomes 0 + 12 = 12 and 1 PM becomes 13; with a marker, hours 0
        // and 13 are refused.
        if (h == 0 || h > 12) return false;
        if (h == 12) h = 0;
        if (ampm == 1) h += 12;
    }
    return TryEncodeTime(h, mi, s, ms, value);
}

}  // namespace

TDateTime StrToDate(std::string_view text, const FormatSettings& fs) {
    Scanner sc{text};
    TDateTime v = 0;
    if (!scanDate(sc, fs, v) || !sc.atEnd()) throw EConvertError(Format("'%s' is not a valid date", {text}));
    return v;
}

TDateTime StrToTime(std::string_view text, const FormatSettings& fs) {
    Scanner sc{text};
    TDateTime v = 0;
    if (!scanTime(sc, fs, v) || !sc.atEnd()) throw EConvertError(Format("'%s' is not a valid time", {text}));
    return v;
}

TDateTime StrToDateTime(std::string_view text, const FormatSettings& fs) {
    Scanner sc{text};
    TDateTime date = 0;
    TDateTime time = 0;
    if (scanDate(sc, fs, date) && (sc.atEnd() || (scanTime(sc, fs, time) && sc.atEnd())))
        return CombineDateTime(date, time);
    // The first Scanner may already have consumed something: with "/" between date fields,
    // scanDate takes the 12 of "12:30" before it fails. A time alone therefore starts again from
    // the beginning.
    Scanner timeOnly{text};
    if (scanTime(timeOnly, fs, time) && timeOnly.atEnd()) return time;
    throw EConvertError(Format("'%s' is not a valid date and time", {text}));
}

}  // namespace rtl

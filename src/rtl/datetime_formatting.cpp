// Writing dates and times: the format letters read into pieces, and the pieces written out.
#include <string>

#include "rtl/convert.h"
#include "rtl/datetime_format.h"

namespace rtl {
namespace {

using Kind = FormatPiece::Kind;

// The letters that write one number: a run of the letter shorter than `longFrom` writes
// `shortDigits` digits, a longer run `longDigits`.
struct NumberLetter {
    char letter;  // upper case; a format may write it in either case
    Kind kind;
    // For 'Y' this is 3, so "yy" writes two digits and "yyy" already writes four.
    std::size_t longFrom;
    int shortDigits;
    int longDigits;
};

constexpr NumberLetter kNumberLetters[] = {
    {'Y', Kind::Year, 3, 2, 4},        {'M', Kind::Month, 2, 1, 2},  {'D', Kind::Day, 2, 1, 2},
    {'H', Kind::Hour, 2, 1, 2},        {'N', Kind::Minute, 2, 1, 2}, {'S', Kind::Second, 2, 1, 2},
    {'Z', Kind::Millisecond, 2, 1, 3},
};

// Expects an upper-case letter; null means that the letter writes no number and readPieces goes on
// to its other cases.
const NumberLetter* numberLetter(char upper) {
    for (const NumberLetter& l : kNumberLetters)
        if (l.letter == upper) return &l;
    return nullptr;
}

char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

FormatPiece textPiece(std::string_view text) {
    FormatPiece p;
    p.text = AnsiString(text);
    return p;
}

FormatPiece amPmPiece(std::string_view am, std::string_view pm) {
    FormatPiece p;
    p.kind = Kind::AmPm;
    p.text = AnsiString(am);
    p.pmText = AnsiString(pm);
    return p;
}

// Reads `f` into `out`. `nested` is a format that "ddddd", "c" or "t" stands for: inside it
// "c" and "t" write nothing and "ddddd" is the day, so that no setting can make the reading
// go round.
void readPieces(std::string_view f, const FormatSettings& fs, bool nested, std::vector<FormatPiece>& out) {
    // Positions, not pointers, because `out` may move its pieces as it grows. A nested format has
    // its own list, so an AM/PM in one format leaves the hours of the other alone.
    std::vector<std::size_t> hours;  // this format's own hours, on the 12-hour clock with an AM/PM
    bool amPm = false;
    char last = 0;  // the last letter, as "m" after "h" is minutes
    for (std::size_t i = 0; i < f.size();) {
        const char c = f[i];
        std::size_t run = 0;
        while (i + run < f.size() && upperAscii(f[i + run]) == upperAscii(c)) ++run;
        char upper = upperAscii(c);
        // In "hh:mm" the colon leaves `last` at 'H', so "mm" is minutes; in "yyyy-mm" it stays the
        // month.
        if (upper == 'M' && last == 'H') upper = 'N';
        // Minutes are remembered as 'N', so a further "m" run after them is the month again.
        if (upper >= 'A' && upper <= 'Z') last = upper;
        const std::string_view rest = f.substr(i);
        // Comes before the number letters, which would take the run as a plain day. That is what
        // happens in a nested format, where it writes two digits.
        if (upper == 'D' && run >= 5 && !nested) {
            readPieces(fs.ShortDateFormat, fs, true, out);
            i += run;
        } else if (const NumberLetter* number = numberLetter(upper)) {
            FormatPiece p;
            p.kind = number->kind;
            p.digits = run < number->longFrom ? number->shortDigits : number->longDigits;
            if (p.kind == Kind::Hour) hours.push_back(out.size());
            out.push_back(p);
            i += run;
        } else if (rest.size() >= 5 && SameTextAscii(rest.substr(0, 5), "am/pm")) {
            // The case of the first letter alone chooses between the lower-case and upper-case
            // texts.
            out.push_back(c == 'a' ? amPmPiece("am", "pm") : amPmPiece("AM", "PM"));
            amPm = true;
            i += 5;
        } else if (rest.size() >= 3 && SameTextAscii(rest.substr(0, 3), "a/p")) {
            out.push_back(c == 'a' ? amPmPiece("a", "p") : amPmPiece("A", "P"));
            amPm = true;
            i += 3;
        } else if (rest.size() >= 4 && SameTextAscii(rest.substr(0, 4), "ampm")) {
            out.push_back(amPmPiece(fs.TimeAMString, fs.TimePMString));
            amPm = true;
            i += 4;
        } else if (upper == 'C') {
            if (!nested) {
                readPieces(fs.ShortDateFormat, fs, true, out);
                // The marker goes in before the time is read, so its piece count can only be set
                // afterwards. With "hh:nn:ss" as the long time, the space and five pieces make 6.
                const std::size_t marker = out.size();
                FormatPiece ifTime;
                ifTime.kind = Kind::IfTimeOfDay;
                out.push_back(ifTime);
                out.push_back(textPiece(" "));
                readPieces(fs.LongTimeFormat, fs, true, out);
                out[marker].pieces = static_cast<int>(out.size() - marker - 1);
            }
            ++i;
        } else if (upper == 'T') {
            // A single "t" has a fixed form, while a longer run takes the long time from the
            // settings.
            if (!nested) readPieces(run >= 2 ? std::string_view(fs.LongTimeFormat) : "hh:nn", fs, true, out);
            i += run;
        } else if (c == '/' || c == ':') {
            out.push_back(textPiece(std::string(1, c == '/' ? fs.DateSeparator : fs.TimeSeparator)));
            ++i;
        } else if (c == '"' || c == '\'') {
            // Quoted text is copied without reading its letters, so it does not change `last`
            // either. Without a closing quote, everything to the end of the format is text.
            const std::size_t close = f.find(c, i + 1);
            const std::size_t end = close == std::string_view::npos ? f.size() : close;
            out.push_back(textPiece(f.substr(i + 1, end - i - 1)));
            i = close == std::string_view::npos ? f.size() : close + 1;
        } else {
            out.push_back(textPiece(f.substr(i, 1)));
            ++i;
        }
    }
    // Waits for the end of the format, since the AM/PM usually follows the hours it applies to, as
    // in "h:nn am/pm".
    if (amPm)
        for (std::size_t h : hours) out[h].twelveHour = true;
}

// The width is a minimum: 7 at width 2 gives "07", while a longer number is written whole.
AnsiString pad(int v, int width) {
    AnsiString s = std::to_string(v);
    while (static_cast<int>(s.size()) < width) s.insert(s.begin(), '0');
    return s;
}

}  // namespace

std::vector<FormatPiece> FormatPieces(std::string_view format, const FormatSettings& fs) {
    std::vector<FormatPiece> pieces;
    readPieces(format, fs, false, pieces);
    return pieces;
}

AnsiString FormatDateTime(std::string_view format, TDateTime value, const FormatSettings& fs) {
    int y, mo, d, h, mi, s, ms;
    DecodeDate(value, y, mo, d);
    DecodeTime(value, h, mi, s, ms);
    const std::vector<FormatPiece> pieces = FormatPieces(format, fs);
    AnsiString out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const FormatPiece& p = pieces[i];
        switch (p.kind) {
            case Kind::Text: out += p.text; break;
            case Kind::AmPm: out += h < 12 ? p.text : p.pmText; break;
            case Kind::IfTimeOfDay:
                // At exactly midnight the pieces that the marker counts are jumped over, and the
                // loop's own step then passes the marker. "c" therefore writes such a value as a
                // date alone.
                if (!(h || mi || s || ms)) i += static_cast<std::size_t>(p.pieces);
                break;
            // Two digits keep only the year within its century: 2005 gives 5, padded to "05".
            case Kind::Year: out += pad(p.digits == 2 ? y % 100 : y, p.digits); break;
            case Kind::Month: out += pad(mo, p.digits); break;
            case Kind::Day: out += pad(d, p.digits); break;
            // On the 12-hour clock both 0 and 12 are written as 12, and 13 as 1.
            case Kind::Hour: out += pad(p.twelveHour ? (h % 12 == 0 ? 12 : h % 12) : h, p.digits); break;
            case Kind::Minute: out += pad(mi, p.digits); break;
            case Kind::Second: out += pad(s, p.digits); break;
            case Kind::Millisecond: out += pad(ms, p.digits); break;
        }
    }
    return out;
}

AnsiString DateToStr(TDateTime value, const FormatSettings& fs) {
    return FormatDateTime(fs.ShortDateFormat, value, fs);
}
AnsiString TimeToStr(TDateTime value, const FormatSettings& fs) { return FormatDateTime(fs.LongTimeFormat, value, fs); }
AnsiString DateTimeToStr(TDateTime value, const FormatSettings& fs) { return FormatDateTime("c", value, fs); }

}  // namespace rtl

// Date and time values, the regional settings, and their conversions from and to text.
#include <langinfo.h>
#include <locale.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <optional>

#include "rtl/convert.h"
#include "rtl/exceptions.h"

namespace rtl {
namespace {

constexpr double kMsPerDay = 86400000.0;
constexpr int kDaysFrom0001To1899_12_30 = 693594;  // day count of 1899-12-30 from 0001-01-01

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

int currentYear() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    return parts.tm_year + 1900;
}

// --- settings from the locale ---------------------------------------------------------------

bool isCLocale(const char* name) {
    if (!name || !*name) return true;
    const std::string n = name;
    return n == "C" || n == "POSIX" || n.rfind("C.", 0) == 0;
}

const char* localeName() {
    for (const char* var : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v) return v;
    }
    return nullptr;
}

AnsiString toAnsi(const char* utf8) {
    return Utf8ToCp950Lossy(utf8 ? utf8 : "", nullptr);
}

// Turns a strftime date pattern ("%d.%m.%Y") into ours ("dd.MM.yyyy") and its separator.
bool dateFormatFrom(std::string_view pattern, AnsiString& format, char& separator) {
    std::string fields;  // y, M, d in the pattern's order
    char sep = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%' || i + 1 >= pattern.size()) {
            if (!fields.empty() && fields.size() < 3 && sep == 0) sep = pattern[i];
            continue;
        }
        switch (pattern[++i]) {
            case 'Y': case 'y': case 'C': fields += 'y'; break;
            case 'm': fields += 'M'; break;
            case 'd': case 'e': fields += 'd'; break;
            case 'F': fields += "yMd"; sep = '-'; break;
            case 'D': fields += "Mdy"; sep = '/'; break;
            default: break;
        }
    }
    if (fields.size() != 3 || sep == 0 || static_cast<unsigned char>(sep) >= 0x80 ||
        (sep >= '0' && sep <= '9'))
        return false;
    format.clear();
    for (char f : fields) {
        if (!format.empty()) format += '/';
        format += f == 'y' ? "yyyy" : f == 'M' ? "MM" : "dd";
    }
    separator = sep;
    return true;
}

bool timeFormatFrom(std::string_view pattern, AnsiString& format, char& separator) {
    AnsiString out;
    char sep = 0;
    bool any = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%' || i + 1 >= pattern.size()) {
            if (any && sep == 0 && pattern[i] != ' ') sep = pattern[i];
            if (pattern[i] == ' ') out += ' ';
            continue;
        }
        switch (pattern[++i]) {
            case 'H': case 'k': out += "HH"; any = true; break;
            case 'I': case 'l': out += "hh"; any = true; break;
            case 'M': out += ":nn"; break;
            case 'S': out += ":ss"; break;
            case 'p': case 'P': out += "ampm"; break;
            case 'T': out += "HH:nn:ss"; sep = ':'; any = true; break;
            case 'r': out += "hh:nn:ss ampm"; sep = ':'; any = true; break;
            default: break;
        }
    }
    if (!any || sep == 0 || static_cast<unsigned char>(sep) >= 0x80) return false;
    format = out;
    separator = sep;
    return true;
}

// --- reading ----------------------------------------------------------------------------------

struct Scanner {
    std::string_view s;
    std::size_t pos = 0;

    void blanks() {
        while (pos < s.size() && s[pos] == ' ') ++pos;
    }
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

DateOrder orderOf(std::string_view format) {
    for (char c : format) {
        switch (c) {
            case 'y': case 'Y': return DateOrder::YMD;
            case 'm': case 'M': return DateOrder::MDY;
            case 'd': case 'D': return DateOrder::DMY;
            default: break;
        }
    }
    return DateOrder::YMD;
}

bool scanDate(Scanner& sc, const FormatSettings& fs, TDateTime& value) {
    int n1, n2, n3 = 0, l1, l2, l3 = 0;
    if (!sc.number(n1, l1) || !sc.ch(fs.DateSeparator) || !sc.number(n2, l2)) return false;
    const bool three = sc.ch(fs.DateSeparator);
    if (three && !sc.number(n3, l3)) return false;
    int y, m, d, yearDigits;
    const DateOrder order = orderOf(fs.ShortDateFormat);
    if (!three) {
        y = currentYear();
        yearDigits = 4;
        if (order == DateOrder::DMY) { d = n1; m = n2; }
        else { m = n1; d = n2; }
    } else {
        switch (order) {
            case DateOrder::MDY: m = n1; d = n2; y = n3; yearDigits = l3; break;
            case DateOrder::DMY: d = n1; m = n2; y = n3; yearDigits = l3; break;
            default: y = n1; m = n2; d = n3; yearDigits = l1; break;
        }
    }
    if (yearDigits <= 2 && y <= 99) {
        // A short year lies within fifty years of now.
        const int pivot = currentYear() - 50;
        y += pivot / 100 * 100;
        if (y < pivot) y += 100;
    }
    return TryEncodeDate(y, m, d, value);
}

bool ampmText(Scanner& sc, const FormatSettings& fs, int& ampm) {
    if (sc.text(fs.TimeAMString) || sc.text("AM")) { ampm = 0; return true; }
    if (sc.text(fs.TimePMString) || sc.text("PM")) { ampm = 1; return true; }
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
    if (ampm < 0) ampmText(sc, fs, ampm);
    if (ampm >= 0) {
        if (h == 0 || h > 12) return false;
        if (h == 12) h = 0;
        if (ampm == 1) h += 12;
    }
    return TryEncodeTime(h, mi, s, ms, value);
}

AnsiString pad(int v, int width) {
    AnsiString s = std::to_string(v);
    while (static_cast<int>(s.size()) < width) s.insert(s.begin(), '0');
    return s;
}

bool hasAmPm(std::string_view format) {
    for (std::size_t i = 0; i < format.size(); ++i) {
        const std::string_view rest = format.substr(i);
        if ((rest.size() >= 5 && SameTextAscii(rest.substr(0, 5), "am/pm")) ||
            (rest.size() >= 3 && SameTextAscii(rest.substr(0, 3), "a/p")) ||
            (rest.size() >= 4 && SameTextAscii(rest.substr(0, 4), "ampm")))
            return true;
    }
    return false;
}

void appendFormatted(AnsiString& out, std::string_view f, TDateTime value, const FormatSettings& fs, int depth) {
    int y, mo, d, h, mi, s, ms;
    DecodeDate(value, y, mo, d);
    DecodeTime(value, h, mi, s, ms);
    const bool twelve = hasAmPm(f);
    char last = 0;
    for (std::size_t i = 0; i < f.size();) {
        const char c = f[i];
        auto run = [&](char letter) {
            std::size_t n = 0;
            while (i + n < f.size() && (f[i + n] == letter || f[i + n] == letter - 32 || f[i + n] == letter + 32)) ++n;
            return n;
        };
        char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
        if (upper == 'M' && last == 'H') upper = 'N';
        if (upper >= 'A' && upper <= 'Z') last = upper;
        switch (upper) {
            case 'Y': {
                const std::size_t n = run(c);
                out += n <= 2 ? pad(y % 100, 2) : pad(y, 4);
                i += n;
                break;
            }
            case 'M': {
                const std::size_t n = run(c);
                out += n == 1 ? std::to_string(mo) : pad(mo, 2);
                i += n;
                break;
            }
            case 'D': {
                const std::size_t n = run(c);
                if (n >= 5 && depth == 0) appendFormatted(out, fs.ShortDateFormat, value, fs, 1);
                else out += n == 1 ? std::to_string(d) : pad(d, 2);
                i += n;
                break;
            }
            case 'H': {
                const std::size_t n = run(c);
                int hh = h;
                if (twelve) hh = h % 12 == 0 ? 12 : h % 12;
                out += n == 1 ? std::to_string(hh) : pad(hh, 2);
                i += n;
                break;
            }
            case 'N': {
                const std::size_t n = run(c);
                out += n == 1 ? std::to_string(mi) : pad(mi, 2);
                i += n;
                break;
            }
            case 'S': {
                const std::size_t n = run(c);
                out += n == 1 ? std::to_string(s) : pad(s, 2);
                i += n;
                break;
            }
            case 'Z': {
                const std::size_t n = run(c);
                out += n == 1 ? std::to_string(ms) : pad(ms, 3);
                i += n;
                break;
            }
            case 'A': {
                const std::string_view rest = f.substr(i);
                if (rest.size() >= 5 && SameTextAscii(rest.substr(0, 5), "am/pm")) {
                    out += h < 12 ? (rest[0] == 'a' ? "am" : "AM") : (rest[0] == 'a' ? "pm" : "PM");
                    i += 5;
                } else if (rest.size() >= 3 && SameTextAscii(rest.substr(0, 3), "a/p")) {
                    out += h < 12 ? (rest[0] == 'a' ? "a" : "A") : (rest[0] == 'a' ? "p" : "P");
                    i += 3;
                } else if (rest.size() >= 4 && SameTextAscii(rest.substr(0, 4), "ampm")) {
                    out += h < 12 ? fs.TimeAMString : fs.TimePMString;
                    i += 4;
                } else {
                    out += c;
                    ++i;
                }
                break;
            }
            case 'C':
                if (depth == 0) {
                    appendFormatted(out, fs.ShortDateFormat, value, fs, 1);
                    if (h || mi || s || ms) {
                        out += ' ';
                        appendFormatted(out, fs.LongTimeFormat, value, fs, 1);
                    }
                }
                ++i;
                break;
            case 'T': {
                const std::size_t n = run(c);
                if (depth == 0) appendFormatted(out, n >= 2 ? fs.LongTimeFormat : std::string_view("hh:nn"), value, fs, 1);
                i += n;
                break;
            }
            case '/':
                out += fs.DateSeparator;
                ++i;
                break;
            case ':':
                out += fs.TimeSeparator;
                ++i;
                break;
            case '"':
            case '\'': {
                const std::size_t close = f.find(c, i + 1);
                const std::size_t end = close == std::string_view::npos ? f.size() : close;
                out.append(f.substr(i + 1, end - i - 1));
                i = close == std::string_view::npos ? f.size() : close + 1;
                break;
            }
            default:
                out += c;
                ++i;
                break;
        }
    }
}

FormatSettings& systemSettings() {
    static FormatSettings settings = FormatSettings::FromLocale();
    return settings;
}

}  // namespace

FormatSettings FormatSettings::Default() { return FormatSettings{}; }

FormatSettings FormatSettings::FromLocale() {
    FormatSettings fs;
    const char* name = localeName();
    if (isCLocale(name)) return fs;
    locale_t loc = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0)) return fs;
    AnsiString format;
    char sep = 0;
    if (dateFormatFrom(nl_langinfo_l(D_FMT, loc), format, sep)) {
        fs.ShortDateFormat = format;
        fs.DateSeparator = sep;
    }
    if (timeFormatFrom(nl_langinfo_l(T_FMT, loc), format, sep)) {
        fs.LongTimeFormat = format;
        fs.TimeSeparator = sep;
    }
    const AnsiString am = toAnsi(nl_langinfo_l(AM_STR, loc));
    const AnsiString pm = toAnsi(nl_langinfo_l(PM_STR, loc));
    if (!am.empty() && !pm.empty()) {
        fs.TimeAMString = am;
        fs.TimePMString = pm;
    }
    freelocale(loc);
    return fs;
}

const FormatSettings& SystemFormatSettings() { return systemSettings(); }
void SetSystemFormatSettings(const FormatSettings& settings) { systemSettings() = settings; }

bool TryEncodeDate(int year, int month, int day, TDateTime& value) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month))
        return false;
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
TDateTime TimeOf(TDateTime value) { return std::fabs(value - std::trunc(value)); }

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
    long ms = std::lround(TimeOf(value) * kMsPerDay);
    if (ms >= 86400000) ms = 86399999;
    hour = static_cast<int>(ms / 3600000);
    minute = static_cast<int>(ms / 60000 % 60);
    second = static_cast<int>(ms / 1000 % 60);
    millisecond = static_cast<int>(ms % 1000);
}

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
        return date >= 0 ? date + time : date - time;
    Scanner timeOnly{text};
    if (scanTime(timeOnly, fs, time) && timeOnly.atEnd()) return time;
    throw EConvertError(Format("'%s' is not a valid date and time", {text}));
}

AnsiString FormatDateTime(std::string_view format, TDateTime value, const FormatSettings& fs) {
    AnsiString out;
    appendFormatted(out, format, value, fs, 0);
    return out;
}

AnsiString DateToStr(TDateTime value, const FormatSettings& fs) { return FormatDateTime(fs.ShortDateFormat, value, fs); }
AnsiString TimeToStr(TDateTime value, const FormatSettings& fs) { return FormatDateTime(fs.LongTimeFormat, value, fs); }
AnsiString DateTimeToStr(TDateTime value, const FormatSettings& fs) { return FormatDateTime("c", value, fs); }

}  // namespace rtl

// The regional settings: how dates and times are written, read from the user's locale.
#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <string>

#include "rtl/convert.h"

namespace rtl {
namespace {

// Builds the settings that date and time reading and writing use by default. On first use
// systemSettings calls FromLocale, which checks the environment for a locale and translates its
// strftime patterns through dateFormatFrom and timeFormatFrom. A part that cannot be translated
// keeps its built-in default, so the result is complete even without a usable locale. The settings
// live in one static object, which SetSystemFormatSettings overwrites.
bool isCLocale(const char* name) {
    if (!name || !*name) return true;
    const std::string n = name;
    return n == "C" || n == "POSIX" || n.rfind("C.", 0) == 0;
}

// The first variable that is set and not empty wins. This is the precedence POSIX gives them, so
// the name tested here agrees with the locale that newlocale picks from the environment.
const char* localeName() {
    for (const char* var : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v) return v;
    }
    return nullptr;
}

AnsiString toAnsi(const char* utf8) { return Utf8ToCp950Lossy(utf8 ? utf8 : "", nullptr); }

// Turns a strftime date pattern ("%d.%m.%Y") into ours ("dd.MM.yyyy") and its separator.
bool dateFormatFrom(std::string_view pattern, AnsiString& format, char& separator) {
    std::string fields;  // y, M, d in the pattern's order
    char sep = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%' || i + 1 >= pattern.size()) {
            // Only the first literal after the first field and before the third becomes the
            // separator: "%d.%m.%Y" gives the fields dMy and '.'.
            if (!fields.empty() && fields.size() < 3 && sep == 0) sep = pattern[i];
            continue;
        }
        switch (pattern[++i]) {
            case 'Y':
            case 'y':
            case 'C': fields += 'y'; break;
            case 'm': fields += 'M'; break;
            case 'd':
            case 'e': fields += 'd'; break;
            case 'F':
                fields += "yMd";
                sep = '-';
                break;
            case 'D':
                fields += "Mdy";
                sep = '/';
                break;
            default: break;
        }
    }
    // A digit as separator could not be told from the numbers around it, and a byte of 0x80 or
    // more is no ASCII character. A refusal leaves both outputs untouched.
    if (fields.size() != 3 || sep == 0 || static_cast<unsigned char>(sep) >= 0x80 || (sep >= '0' && sep <= '9'))
        return false;
    format.clear();
    for (char f : fields) {
        // In a format "/" stands for the date separator, so "%d.%m.%Y" becomes "dd/MM/yyyy", with
        // '.' handed back separately.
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
            // Blanks are copied to the format but other literals are not: "%H.%M.%S" becomes
            // "HH:nn:ss" with '.' as the separator.
            if (any && sep == 0 && pattern[i] != ' ') sep = pattern[i];
            if (pattern[i] == ' ') out += ' ';
            continue;
        }
        switch (pattern[++i]) {
            case 'H':
            case 'k':
                out += "HH";
                any = true;
                break;
            case 'I':
            case 'l':
                out += "hh";
                any = true;
                break;
            case 'M': out += ":nn"; break;
            case 'S': out += ":ss"; break;
            case 'p':
            case 'P': out += "ampm"; break;
            case 'T':
                out += "HH:nn:ss";
                sep = ':';
                any = true;
                break;
            case 'r':
                out += "hh:nn:ss ampm";
                sep = ':';
                any = true;
                break;
            default: break;
        }
    }
    if (!any || sep == 0 || static_cast<unsigned char>(sep) >= 0x80) return false;
    format = out;
    separator = sep;
    return true;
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
    // A locale may leave these texts empty; unless both are present the default pair stays, so the
    // two never come from different sources.
    if (!am.empty() && !pm.empty()) {
        fs.TimeAMString = am;
        fs.TimePMString = pm;
    }
    // The strings from nl_langinfo_l belong to loc, so it is freed only after they have been
    // converted or copied.
    freelocale(loc);
    return fs;
}

const FormatSettings& SystemFormatSettings() { return systemSettings(); }
// Assigns to the object in place, so references obtained earlier from SystemFormatSettings show
// the new values.
void SetSystemFormatSettings(const FormatSettings& settings) { systemSettings() = settings; }

}  // namespace rtl

// Conversions between the database's text forms and the program's values.
#include "values.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace db::detail {

namespace {

// Reads digits at `at`; false when there are none.
bool Digits(std::string_view s, std::size_t& at, int& value, std::size_t maxDigits = 9) {
    // Nine digits at most keep the value within a 32-bit int. Digits past maxDigits stay unread at
    // `at`, where the caller meets them instead of its separator.
    const std::size_t start = at;
    value = 0;
    while (at < s.size() && at - start < maxDigits && s[at] >= '0' && s[at] <= '9')
        value = value * 10 + (s[at++] - '0');
    return at > start;
}

// Seconds and fraction are optional, so "13:14" is accepted. `at` moves past what was read, and
// the caller checks that nothing is left over.
bool ParseTimePart(std::string_view s, std::size_t& at, rtl::TDateTime& t) {
    int h = 0, m = 0, sec = 0, ms = 0;
    if (!Digits(s, at, h) || at >= s.size() || s[at] != ':') return false;
    ++at;
    if (!Digits(s, at, m)) return false;
    if (at < s.size() && s[at] == ':') {
        ++at;
        if (!Digits(s, at, sec)) return false;
        if (at < s.size() && s[at] == '.') {
            ++at;
            const std::size_t start = at;
            int frac = 0;
            if (!Digits(s, at, frac, 3)) return false;
            // Scales a short fraction to milliseconds: ".5" reads as 5 with one digit, then
            // becomes 50 and 500. Longer fractions are cut, not rounded: ".1239" gives 123.
            for (std::size_t n = at - start; n < 3; ++n) frac *= 10;
            ms = frac;
            while (at < s.size() && s[at] >= '0' && s[at] <= '9') ++at;  // beyond milliseconds
        }
    }
    // A zone suffix (PostgreSQL's time with time zone) is not part of the local value.
    if (at < s.size() && (s[at] == '+' || s[at] == '-' || s[at] == 'Z')) at = s.size();
    // The digit loops check no ranges; whether hour, minute and second are possible is decided
    // here.
    return rtl::TryEncodeTime(h, m, sec, ms, t);
}

}  // namespace

// `value` is written only on success, so a caller's earlier value survives a false return.
bool ParseIsoDateTime(std::string_view s, rtl::TDateTime& value) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    std::size_t at = 0;
    rtl::TDateTime date = 0, time = 0;
    // Length alone cannot tell a date from a time, as "13:14:15" also has eight characters. A
    // first colon at index 1 or 2 marks a time without a date.
    const bool hasDate = s.size() >= 8 && s.find(':') != 2 && s.find(':') != 1;
    if (hasDate) {
        int y = 0, m = 0, d = 0;
        if (!Digits(s, at, y, 4) || at >= s.size() || (s[at] != '-' && s[at] != '/')) return false;
        // The second separator must equal the first, so "2024-01/05" is refused.
        const char sep = s[at++];
        if (!Digits(s, at, m, 2) || at >= s.size() || s[at] != sep) return false;
        ++at;
        if (!Digits(s, at, d, 2) || !rtl::TryEncodeDate(y, m, d, date)) return false;
        if (at < s.size() && (s[at] == ' ' || s[at] == 'T')) ++at;
        else if (at != s.size()) return false;
    }
    if (at < s.size()) {
        if (!ParseTimePart(s, at, time) || at != s.size()) return false;
    } else if (!hasDate) {
        return false;
    }
    // The part that was absent is still 0: a date alone gets midnight, a time alone gets day zero.
    value = rtl::CombineDateTime(date, time);
    return true;
}

bool IsZeroDate(std::string_view s) {
    auto digits = [&](std::size_t at, std::size_t n) {
        for (std::size_t i = at; i < at + n; ++i)
            if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
        return true;
    };
    // The size test must come before s[4] and s[7] are read, since digits(0, 4) already passes for
    // a four-character text.
    if (!digits(0, 4) || s.size() < 10 || s[4] != '-' || s[7] != '-' || !digits(5, 2) || !digits(8, 2)) return false;
    if (s.size() > 10 && s[10] != ' ' && s[10] != 'T') return false;
    // A zero year alone does not count: "0000-05-10" gives false.
    return s.substr(5, 2) == "00" || s.substr(8, 2) == "00";
}

std::string IsoDate(rtl::TDateTime value) {
    int y, m, d;
    rtl::DecodeDate(value, y, m, d);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
    return buf;
}

std::string IsoTime(rtl::TDateTime value) {
    int h, n, s, ms;
    rtl::DecodeTime(value, h, n, s, ms);
    char buf[32];
    // Milliseconds are written only when there are some, and ParseIsoDateTime reads both forms
    // back.
    if (ms != 0) std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", h, n, s, ms);
    else std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", h, n, s);
    return buf;
}

std::string IsoDateTime(rtl::TDateTime value) { return IsoDate(value) + " " + IsoTime(value); }

rtl::AnsiString CutCp950(std::string_view text, std::size_t maxBytes) {
    std::size_t at = 0;
    while (at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        // A lead byte takes the next byte with it; one that ends the text counts as a single byte.
        const std::size_t width = (lead >= 0x81 && lead <= 0xFE && at + 1 < text.size()) ? 2 : 1;
        // With three double-byte characters and maxBytes 5, `at` stops at 4, because the third
        // would need 6.
        if (at + width > maxBytes) break;
        at += width;
    }
    return rtl::AnsiString(text.substr(0, at));
}

std::size_t Utf8Length(std::string_view text) {
    std::size_t count = 0;
    // Bytes of the form 10xxxxxx continue a character and are skipped, so a three-byte character
    // counts once.
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    return count;
}

bool ParseInteger(std::string_view text, std::string& canonical) {
    std::string_view s = text;
    // from_chars accepts a minus sign but no plus, so the plus is removed first.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    long long v = 0;
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be used up, so "12a" and "12 " fail, as does a number beyond long long.
    if (ec != std::errc() || p != s.data() + s.size() || s.empty()) return false;
    // Writing the parsed value out again drops leading zeros: "+007" becomes "7".
    canonical = std::to_string(v);
    return true;
}

bool ParseNumber(std::string_view text, std::string& canonical) {
    std::string_view s = text;
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    // Must stay ahead of the sign test below, which reads s[0].
    if (s.empty()) return false;
    // Plain decimal notation only (optionally with an exponent); no blanks, no "inf"/"nan".
    std::size_t i = 0, digits = 0;
    if (s[i] == '-') ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    }
    // Digits on either side of the point are enough: "5." and ".5" pass, "-" and "." do not.
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        const std::size_t start = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        if (i == start) return false;
    }
    if (i != s.size()) return false;
    // The text is kept as written rather than passed through a double, so long decimals lose no
    // digits and "1.50" stays "1.50".
    canonical = std::string(s);
    return true;
}

std::string DisplayNumber(std::string_view stored) {
    double v = 0;
    const auto [p, ec] = std::from_chars(stored.data(), stored.data() + stored.size(), v);
    // Text that is not wholly a finite number is shown unchanged; otherwise "1.50" shows as "1.5".
    if (ec != std::errc() || p != stored.data() + stored.size() || !std::isfinite(v)) return std::string(stored);
    char buf[64];
    // Fifteen significant digits, as a decimal field shows its value.
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return buf;
}

}  // namespace db::detail

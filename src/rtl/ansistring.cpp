// Byte-wise text helpers on code-page-950 strings.
#include "rtl/ansistring.h"

#include <string>

#include "rtl/exceptions.h"

namespace rtl {

// Trims, searches, compares and formats text byte by byte, with no regard to where a two-byte
// character begins. FormatTexts takes arguments that are already text and checks their number
// before it writes anything, so a mismatch throws and gives no partial result.
AnsiString Trim(std::string_view s) {
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    std::size_t first = 0;
    std::size_t last = s.size();
    while (first < last && blank(s[first])) ++first;
    while (last > first && blank(s[last - 1])) --last;
    return AnsiString(s.substr(first, last - first));
}

std::size_t Pos(std::string_view part, std::string_view text) {
    const std::size_t at = text.find(part);
    // Positions count from 1, which leaves 0 to mean "not found": "b" in "abc" gives 2, and an
    // empty part gives 1.
    return at == std::string_view::npos ? 0 : at + 1;
}

namespace detail {
void FormatPlaceholdersDoNotMatchArguments() {
    throw Exception("Format: the pattern's placeholders do not match its arguments");
}
}  // namespace detail

AnsiString FormatTexts(std::string_view pattern, std::span<const std::string_view> args) {
    // The loop below advances `next` without a bound of its own and relies on this check.
    if (const std::size_t placeholders = CountFormatPlaceholders(pattern); placeholders != args.size())
        throw Exception("Format: the pattern \"" + AnsiString(pattern) + "\" has " + std::to_string(placeholders) +
                        " placeholders for " + std::to_string(args.size()) + " arguments");
    AnsiString out;
    out.reserve(pattern.size() + 16);
    auto next = args.begin();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        // "%%" writes one '%' and uses no argument, so "%s: 5%%" with "Tax" gives "Tax: 5%". A '%'
        // at the very end is copied as it stands.
        if (c == '%' && i + 1 < pattern.size()) {
            const char k = pattern[i + 1];
            if (k == '%') {
                out += '%';
                ++i;
                continue;
            }
            if (k == 's' || k == 'd') {
                out += *next++;
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

bool SameTextAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // Only A to Z are folded; bytes from 0x80 up must be equal.
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

}  // namespace rtl

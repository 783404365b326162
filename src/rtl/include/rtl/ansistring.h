// Text as the program holds it: code-page-950 (Big5) bytes, with the byte-wise helpers
// and the conversions to and from Unicode that the edges (widgets, database) need.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace rtl {

// One or two bytes per character; every test on it is byte-wise.
using AnsiString = std::string;

// Removes every byte of value 32 or less from both ends.
AnsiString Trim(std::string_view s);

// Byte-wise, case-sensitive substring tests. Pos is 1-based, 0 when absent.
std::size_t Pos(std::string_view part, std::string_view text);
inline bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The placeholders of a Format pattern: each "%s" and "%d"; "%%" is a percent sign, and any
// other "%" stands for itself.
constexpr std::size_t CountFormatPlaceholders(std::string_view pattern) {
    std::size_t count = 0;
    for (std::size_t i = 0; i + 1 < pattern.size(); ++i) {
        if (pattern[i] != '%') continue;
        const char k = pattern[i + 1];
        if (k == 's' || k == 'd') ++count;
        if (k == '%' || k == 's' || k == 'd') ++i;
    }
    return count;
}

namespace detail {
// Not constexpr: reached while compiling, it stops the build at the call whose pattern and
// arguments disagree.
void FormatPlaceholdersDoNotMatchArguments();
}  // namespace detail

// A Format pattern for N arguments. A literal is checked as the program is compiled; a text
// made at run time is checked as it is formatted.
template <std::size_t N>
class FormatPattern {
public:
    template <std::size_t M>
    consteval FormatPattern(const char (&literal)[M]) : text_(literal, M - 1) {
        if (CountFormatPlaceholders(text_) != N) detail::FormatPlaceholdersDoNotMatchArguments();
    }
    FormatPattern(std::string_view text) : text_(text) {}
    FormatPattern(const AnsiString& text) : text_(text) {}
    std::string_view Text() const noexcept { return text_; }

private:
    std::string_view text_;
};

// Fills the placeholders in order with the given texts, one text for each: a pattern with
// more or fewer placeholders than texts is refused (a literal one does not compile; any
// other throws rtl::Exception naming the pattern).
AnsiString FormatTexts(std::string_view pattern, std::span<const std::string_view> args);
template <std::size_t N>
AnsiString Format(std::type_identity_t<FormatPattern<N>> pattern, const std::string_view (&args)[N]) {
    return FormatTexts(pattern.Text(), args);
}

// ASCII letters compared without regard to case, every other byte exactly.
bool SameTextAscii(std::string_view a, std::string_view b);

// --- Code page 950 <-> Unicode -------------------------------------------------------------

// Decoding never fails: a byte sequence that is no code-page-950 character (a lead byte cut
// off at the end of a value, say) becomes U+FFFD, so that a display shows that something is
// there. `bad`, when given, receives the count of such sequences.
std::string Cp950ToUtf8(std::string_view cp950, std::size_t* bad = nullptr);
std::u16string Cp950ToUtf16(std::string_view cp950, std::size_t* bad = nullptr);

// Bytes of the character that starts at `at`, read as decoding reads it: two when a lead
// byte and the byte after it make a character (the second may be any byte, a backslash included),
// one otherwise.
std::size_t CharLength950(std::string_view cp950, std::size_t at);

// Appends one character as UTF-8.
void AppendUtf8(std::string& out, char32_t c);

// Unicode to Unicode, for text that goes to the database as it is; a lone surrogate becomes
// U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

// The characters of a Unicode text that code page 950 cannot hold, each once, in order of
// first appearance (as UTF-8). Empty when the whole text can be encoded.
std::vector<std::string> Unencodable950(std::u16string_view utf16);
std::vector<std::string> Unencodable950Utf8(std::string_view utf8);

// Strict encoding: throws ECodePageError naming the characters that code page 950 cannot hold.
AnsiString Utf8ToCp950(std::string_view utf8);
AnsiString Utf16ToCp950(std::u16string_view utf16);

// Lossy encoding for values read from outside (a database may hold any character): each
// character that code page 950 cannot hold becomes "?", and `unencodable` (when given)
// receives those characters, so the caller always learns of the loss.
AnsiString Utf8ToCp950Lossy(std::string_view utf8, std::vector<std::string>* unencodable);

// --- Windows code pages ------------------------------------------------------------------

// One character of a text in a Windows code page, and how many bytes it took there.
struct CodePageChar {
    char32_t Code;
    std::size_t Bytes;
};

// Decodes text written in Windows code page `codePage` (950 by the same tables as above, any
// other through the C library's converters), for text from outside that says its own code
// page. Never fails: a byte that starts no character, and every byte of a code page the
// system does not know, becomes U+FFFD.
std::vector<CodePageChar> DecodeCodePage(std::string_view text, unsigned codePage);

}  // namespace rtl

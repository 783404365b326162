// The rules of a probable duplicate customer, on Unicode code points decoded from UTF-8.
#include "db/similar_customers.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace db {
namespace {

// UTF-8 to code points; a byte that starts no character becomes U+FFFD.
std::u32string Decode(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::size_t length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size()) {
            out += U'\uFFFD';
            ++i;
            continue;
        }
        char32_t c = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
        bool ok = true;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            ok = ok && (next >> 6) == 0x2;
            c = (c << 6) | (next & 0x3F);
        }
        out += ok ? c : U'\uFFFD';
        i += ok ? length : 1;
    }
    return out;
}

void Append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Full-width forms (U+FF01..U+FF5E) and the ideographic space read as their ASCII characters.
char32_t HalfWidth(char32_t c) {
    if (c >= 0xFF01 && c <= 0xFF5E) return c - 0xFEE0;
    if (c == 0x3000) return U' ';
    return c;
}

bool AsciiAlnum(char32_t c) { return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

// Blanks, punctuation and the symbols written between the words of a name: everything ASCII
// but letters and digits, Latin-1's signs, the general punctuation block (‧ — “ ” ※), arrows,
// box drawing and shapes, the ideographic punctuation (、。「」《》【】), the vertical and small
// forms, and the remaining full-width signs (｡｢｣･ ￠￡￣). Letters and ideographs stay.
bool Punctuation(char32_t c) {
    if (c < 0x80) return !AsciiAlnum(c);
    constexpr std::array<std::pair<char32_t, char32_t>, 10> kRanges{{{0x80, 0xBF},
                                                                     {0xD7, 0xD7},
                                                                     {0xF7, 0xF7},
                                                                     {0x2000, 0x206F},
                                                                     {0x2190, 0x21FF},
                                                                     {0x2500, 0x27BF},
                                                                     {0x3000, 0x303F},
                                                                     {0xFE10, 0xFE6F},
                                                                     {0xFF00, 0xFF65},
                                                                     {0xFFE0, 0xFFEE}}};
    return std::any_of(kRanges.begin(), kRanges.end(), [c](auto r) { return c >= r.first && c <= r.second; });
}

bool Digit(char32_t c) { return c >= U'0' && c <= U'9'; }

std::string Digits(std::string_view text) {
    std::string out;
    for (char32_t c : Decode(text)) {
        c = HalfWidth(c);
        if (Digit(c)) out += static_cast<char>(c);
    }
    return out;
}

bool ContainsAsciiNoCase(std::string_view text, std::string_view lowerPart) {
    if (lowerPart.size() > text.size()) return false;
    for (std::size_t at = 0; at + lowerPart.size() <= text.size(); ++at) {
        bool same = true;
        for (std::size_t k = 0; same && k < lowerPart.size(); ++k) {
            char c = text[at + k];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
            same = c == lowerPart[k];
        }
        if (same) return true;
    }
    return false;
}

// The company forms, longest first where one ends another. The Latin ones are written as the
// name reads after width and case folding, and count only as a word of their own.
constexpr std::array<std::u32string_view, 7> kChineseForms{U"股份有限公司", U"有限公司", U"有限合夥", U"企業社",
                                                           U"工作室",       U"商行",     U"公司"};
constexpr std::array<std::u32string_view, 4> kLatinForms{U"corp", U"ltd", U"inc", U"co"};

bool RemoveForm(std::u32string& name) {
    while (!name.empty() && Punctuation(name.back())) name.pop_back();
    for (std::u32string_view form : kChineseForms)
        if (name.ends_with(form)) {
            name.resize(name.size() - form.size());
            return true;
        }
    for (std::u32string_view form : kLatinForms)
        if (name.ends_with(form)) {
            const std::size_t before = name.size() - form.size();
            if (before > 0 && AsciiAlnum(name[before - 1])) continue;  // "Taco" keeps its "co"
            name.resize(before);
            return true;
        }
    return false;
}

// A character in a LIKE pattern: an ASCII letter or digit may be stored full-width or in
// another case, so it is any one character there.
void AppendPatternChar(std::string& out, char32_t c) {
    if (AsciiAlnum(c)) out += '_';
    else Append(out, c);
}

template <typename T>
void AddOnce(std::vector<T>& to, T value) {
    if (!value.empty() && std::find(to.begin(), to.end(), value) == to.end()) to.push_back(std::move(value));
}

}  // namespace

TCheckRole CheckRoleOf(std::string_view fieldName, std::string_view caption, bool isKey, bool isNameColumn) {
    if (isKey) return TCheckRole::None;
    if (isNameColumn) return TCheckRole::Name;
    if (caption.find("統一編號") != std::string_view::npos) return TCheckRole::TaxId;
    for (std::string_view word : {"phone", "tel", "fax", "mobile"})
        if (ContainsAsciiNoCase(fieldName, word)) return TCheckRole::Phone;
    for (std::string_view word : {"電話", "手機", "傳真"})
        if (caption.find(word) != std::string_view::npos) return TCheckRole::Phone;
    return TCheckRole::None;
}

std::string PhoneDigits(std::string_view text) {
    std::string digits = Digits(text);
    // 886 before a national number (eight or nine digits after its leading 0) is Taiwan's
    // country code; "+886 (0)2 ..." writes the 0 as well.
    if (digits.starts_with("886")) {
        std::string national = digits.substr(3);
        if (national.starts_with('0')) national.erase(0, 1);
        if (national.size() == 8 || national.size() == 9) digits = "0" + national;
    }
    return digits.size() < 7 ? std::string() : digits;
}

std::u32string NormalName(std::string_view text) {
    std::u32string name = Decode(text);
    for (char32_t& c : name) {
        c = HalfWidth(c);
        if (c >= U'A' && c <= U'Z') c += 32;
    }
    while (RemoveForm(name)) {
    }
    std::erase_if(name, Punctuation);
    return name;
}

std::string TaxIdDigits(std::string_view text) { return Digits(text); }

double BigramDice(std::u32string_view a, std::u32string_view b) {
    if (a.size() < 2 || b.size() < 2) return 0;
    auto pairs = [](std::u32string_view s) {
        std::vector<std::uint64_t> out;
        for (std::size_t i = 0; i + 1 < s.size(); ++i) out.push_back((std::uint64_t{s[i]} << 32) | s[i + 1]);
        std::sort(out.begin(), out.end());
        return out;
    };
    const std::vector<std::uint64_t> x = pairs(a), y = pairs(b);
    std::size_t common = 0;
    for (std::size_t i = 0, j = 0; i < x.size() && j < y.size();) {
        if (x[i] == y[j]) ++common, ++i, ++j;
        else if (x[i] < y[j]) ++i;
        else ++j;
    }
    return 2.0 * static_cast<double>(common) / static_cast<double>(x.size() + y.size());
}

bool SimilarNames(std::u32string_view a, std::u32string_view b) {
    return a.size() >= kSimilarNameLength && b.size() >= kSimilarNameLength && BigramDice(a, b) >= kSimilarNames;
}

TCustomerTraits TraitsOf(const std::vector<TCheckRole>& roles, const std::vector<std::optional<std::string>>& values) {
    TCustomerTraits traits;
    for (std::size_t i = 0; i < roles.size() && i < values.size(); ++i) {
        if (!values[i]) continue;
        switch (roles[i]) {
            case TCheckRole::Phone: AddOnce(traits.Phones, PhoneDigits(*values[i])); break;
            case TCheckRole::TaxId: AddOnce(traits.TaxIds, TaxIdDigits(*values[i])); break;
            case TCheckRole::Name:
                if (traits.Name.empty()) traits.Name = NormalName(*values[i]);
                break;
            case TCheckRole::None: break;
        }
    }
    return traits;
}

TMatch Compare(const TCustomerTraits& typed, const TCustomerTraits& stored) {
    auto meet = [](const std::vector<std::string>& a, const std::vector<std::string>& b) {
        return std::any_of(a.begin(), a.end(),
                           [&](const std::string& v) { return std::find(b.begin(), b.end(), v) != b.end(); });
    };
    TMatch match;
    if (meet(typed.TaxIds, stored.TaxIds)) match.Rules |= mrSameTaxId, match.Score += 8;
    if (meet(typed.Phones, stored.Phones)) match.Rules |= mrSamePhone, match.Score += 4;
    if (!typed.Name.empty() && typed.Name == stored.Name) {
        match.Rules |= mrSameName;
        match.Score += 3;
    } else if (SimilarNames(typed.Name, stored.Name)) {
        match.Rules |= mrSimilarName;
        match.Score += BigramDice(typed.Name, stored.Name);
    }
    return match;
}

namespace {

std::vector<std::string> DigitsLikePatterns(std::string_view digits) {
    std::string half = "%", full = "%";
    for (char d : digits) {
        half += d;
        half += '%';
        Append(full, char32_t{0xFF10} + static_cast<char32_t>(d - '0'));
        full += '%';
    }
    return {half, full};
}

}  // namespace

std::vector<std::string> PhoneLikePatterns(std::string_view phoneDigits) {
    if (phoneDigits.empty()) return {};
    // The national number: a stored "+886 2 ..." holds it without its leading 0.
    if (phoneDigits.front() == '0') phoneDigits.remove_prefix(1);
    return DigitsLikePatterns(phoneDigits);
}

std::vector<std::string> TaxIdLikePatterns(std::string_view taxIdDigits) {
    if (taxIdDigits.empty()) return {};
    return DigitsLikePatterns(taxIdDigits);
}

std::vector<std::vector<std::string>> NameLikeGroups(std::u32string_view name) {
    std::vector<std::vector<std::string>> groups;
    if (name.empty()) return groups;
    std::string whole = "%";
    for (char32_t c : name) {
        AppendPatternChar(whole, c);
        whole += '%';
    }
    groups.push_back({whole});
    if (name.size() < kSimilarNameLength) return groups;

    // A similar name shares at least two thirds of the m pairs (2c >= 0.8 (m + k) and c <= k
    // give c >= 2m/3), so at most m/3 of them are missing from it. Each missing pair can spoil
    // one group; with m/3 + 1 groups one is left whole.
    std::vector<std::u32string> distinct;
    for (std::size_t i = 0; i + 1 < name.size(); ++i) AddOnce(distinct, std::u32string(name.substr(i, 2)));
    const std::size_t pairs = name.size() - 1;
    const std::size_t count = std::min(distinct.size(), pairs / 3 + 1);
    for (std::size_t g = 0; g < count; ++g) {
        std::vector<std::string> group;
        for (std::size_t i = g * distinct.size() / count; i < (g + 1) * distinct.size() / count; ++i) {
            std::string pattern = "%";
            AppendPatternChar(pattern, distinct[i][0]);
            pattern += '%';
            AppendPatternChar(pattern, distinct[i][1]);
            pattern += '%';
            group.push_back(std::move(pattern));
        }
        groups.push_back(std::move(group));
    }
    return groups;
}

}  // namespace db

// The rules that tell whether a customer about to be added is probably one the table holds
// already: phone numbers as digits, names with their company forms removed, names alike by
// their character pairs, and the unified business number. Pure functions, no database.
//
// Every text here is UTF-8, the database's language: the rows to compare against arrive in it,
// and the clerk's code-page-950 values are converted once at the edge (every code-page-950
// character has a Unicode one, so nothing is lost). Width, case and punctuation are Unicode
// properties, so the rules work on code points, never on code-page-950 bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace db {

// What a column of the customer table takes part in.
enum class TCheckRole { None, Name, Phone, TaxId };

// The key takes no part (the database refuses a code that exists); the query's second column
// is the name; a label caption holding 統一編號 makes a tax number; a field named with Phone,
// Tel, Fax or Mobile (any letter case), or captioned with 電話, 手機 or 傳真, is a phone.
TCheckRole CheckRoleOf(std::string_view fieldName, std::string_view caption, bool isKey, bool isNameColumn);

// The number as digits: blanks, dashes, dots, brackets and a leading + dropped, full-width
// digits read as digits, and the country code 886 written as the leading 0 it stands for
// ("+886-2-2591-3344" and "(02)2591-3344" both give "0225913344"); whatever else the value
// holds is no digit and is passed over. Empty when it has fewer than 7 digits.
std::string PhoneDigits(std::string_view text);

// The name as compared: full-width letters, digits and blanks read as half-width, letters in
// lower case, the company forms at its end removed again and again, then every blank and
// punctuation mark removed. As code points.
std::u32string NormalName(std::string_view text);

// The unified business number's digits (full-width read as half-width); empty without any.
std::string TaxIdDigits(std::string_view text);

// Dice's coefficient of the two texts' character pairs, counted with repetition; 0 when either
// has fewer than two characters.
double BigramDice(std::u32string_view a, std::u32string_view b);

// Names compared alike: at least 3 characters on both sides and a Dice coefficient of 0.8.
inline constexpr double kSimilarNames = 0.8;
inline constexpr std::size_t kSimilarNameLength = 3;
bool SimilarNames(std::u32string_view a, std::u32string_view b);

// A customer as the rules see it: its values normalised, empty ones left out.
struct TCustomerTraits {
    std::vector<std::string> Phones;  // PhoneDigits of each phone-like field, each once
    std::u32string Name;              // NormalName of the name field
    std::vector<std::string> TaxIds;  // TaxIdDigits of each tax-number field, each once
    bool Empty() const noexcept { return Phones.empty() && Name.empty() && TaxIds.empty(); }
    bool operator==(const TCustomerTraits&) const = default;
};

// `values[i]` is the UTF-8 value of the column whose role is `roles[i]` (NULL: none).
TCustomerTraits TraitsOf(const std::vector<TCheckRole>& roles, const std::vector<std::optional<std::string>>& values);

// Which rules matched, as a set of bits.
enum TMatchRule : unsigned { mrSamePhone = 1, mrSameName = 2, mrSimilarName = 4, mrSameTaxId = 8 };

struct TMatch {
    unsigned Rules = 0;  // TMatchRule bits; 0: not the same customer
    double Score = 0;    // higher is likelier: a tax number, then a phone, then the name
};
TMatch Compare(const TCustomerTraits& typed, const TCustomerTraits& stored);

// LIKE patterns for the server: a stored value whose normalised form the rules would take is
// matched by at least one of them, so the server can leave out every row that cannot match
// and the rules above decide about the rest. They hold no "%" or "_" of the value and need no
// escape character.
//
// A phone: its digits in order with anything between them, once in half-width and once in
// full-width digits (a value that mixes the two widths is not found).
std::vector<std::string> PhoneLikePatterns(std::string_view phoneDigits);
// A unified business number: its digits in order, half-width and full-width.
std::vector<std::string> TaxIdLikePatterns(std::string_view taxIdDigits);
// A name: alternatives, each a list of patterns that a row must all match. One holds every
// character of the name in order (the same name); for a name long enough to be similar, the
// others are groups of its character pairs, enough groups that a similar name holds every
// pair of at least one of them. An ASCII letter or digit is any one character in a pattern,
// since the stored one may be full-width or in another case.
std::vector<std::vector<std::string>> NameLikeGroups(std::u32string_view normalName);

}  // namespace db

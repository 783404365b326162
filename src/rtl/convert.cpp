// Text to 32-bit integers, in the forms that layout values and fields use.
#include <cstdint>

#include "rtl/convert.h"
#include "rtl/exceptions.h"

namespace rtl {

// Reads an optional sign, an optional hexadecimal prefix ("$", "0x" or "x") and then digits to the
// end of the text; blanks are not skipped. `value` is written only on success, and StrToInt turns
// a failure into an EConvertError.
bool TryStrToInt(std::string_view text, std::int32_t& value) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    bool hex = false;
    if (i < text.size() && text[i] == '$') {
        hex = true;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    } else if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) {
        hex = true;
        ++i;
    }
    // Rejects an empty text and a sign or prefix with no digits after it.
    if (i == text.size()) return false;
    std::uint64_t magnitude = 0;
    const std::uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 2147483648ull : 2147483647ull);
    for (; i < text.size(); ++i) {
        const char c = text[i];
        unsigned digit;
        if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
        else if (hex && c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
        else return false;
        magnitude = magnitude * (hex ? 16 : 10) + digit;
        // Checked after each digit, so the 64-bit magnitude cannot overflow however long the text
        // is.
        if (magnitude > limit) return false;
    }
    // Hexadecimal digits give the 32 bits themselves, so "$FFFFFFFF" is -1.
    auto bits = static_cast<std::uint32_t>(magnitude);
    // Negating the unsigned bits also covers -2147483648, whose magnitude does not fit a positive
    // 32-bit integer.
    if (negative) bits = 0u - bits;
    value = static_cast<std::int32_t>(bits);
    return true;
}

std::int32_t StrToInt(std::string_view text) {
    std::int32_t value = 0;
    if (!TryStrToInt(text, value)) throw EConvertError(Format("'%s' is not a valid integer value", {text}));
    return value;
}

}  // namespace rtl

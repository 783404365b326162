// Code page 950 <-> Unicode through two tables that glibc's iconv fills once per process;
// after that a conversion is a table walk, cheap enough for every cell of a large result.
#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "rtl/ansistring.h"
#include "rtl/exceptions.h"

namespace rtl {
namespace {

// Converts text between code page 950, UTF-8 and UTF-16 through single code points: a decoding
// walk hands each character to a callback, which appends it in the target form. The tables behind
// code page 950 are built on the first call to tables() and only read afterwards. Malformed input
// is decoded as U+FFFD. When a character has no code, the strict encoders finish the walk and
// throw one ECodePageError, while the lossy one writes '?'. DecodeCodePage asks iconv directly for
// code pages other than 950.
constexpr char32_t kReplacement = 0xFFFD;
constexpr std::uint16_t kNoCode = 0xFFFF;  // no code-page-950 byte sequence ends in 0xFF

struct Tables {
    std::array<char32_t, 256> single{};          // 0 where the byte is no character alone
    std::array<bool, 256> lead{};                // the byte starts some two-byte character
    // A flat array: the pair A4 40 is at 0xA4 * 256 + 0x40 = 42048.
    std::unique_ptr<char32_t[]> pair;            // [lead * 256 + trail], 0 where invalid
    std::unique_ptr<std::uint16_t[]> encode;     // [code point], kNoCode where unencodable

    Tables() : pair(new char32_t[65536]()), encode(new std::uint16_t[65536]) {
        // The array is allocated without initial values, so it has to be filled before either
        // early return; append950 reads it even when iconv could not be opened.
        std::fill(encode.get(), encode.get() + 65536, kNoCode);
        iconv_t cd = iconv_open("UTF-32LE", "CP950");
        if (cd == reinterpret_cast<iconv_t>(-1)) return;  // every character then counts as bad
        auto decode = [&](const unsigned char* in, std::size_t n) -> char32_t {
            char* src = reinterpret_cast<char*>(const_cast<unsigned char*>(in));
            std::size_t srcLeft = n;
            unsigned char out[8];
            char* dst = reinterpret_cast<char*>(out);
            std::size_t dstLeft = sizeof out;
            // Returns the converter to its initial state, so that a sequence that failed earlier
            // cannot affect this one.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            // One character means that all input bytes were used and exactly one four-byte unit
            // came out. The 0 returned otherwise is the tables' mark for "invalid".
            if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<std::size_t>(-1) || srcLeft != 0 ||
                dstLeft != 4)
                return 0;
            return static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
        };
        for (int b = 0; b < 256; ++b) {
            const unsigned char in[1] = {static_cast<unsigned char>(b)};
            single[b] = b == 0 ? 0 : decode(in, 1);
        }
        // Trail bytes start at 0x40 and so overlap ASCII letters. A byte in the middle of a text
        // therefore cannot be classified alone; the text has to be walked from a character
        // boundary.
        for (int l = 0x81; l <= 0xFE; ++l) {
            for (int t = 0x40; t <= 0xFE; ++t) {
                const unsigned char in[2] = {static_cast<unsigned char>(l), static_cast<unsigned char>(t)};
                const char32_t u = decode(in, 2);
                if (u == 0) continue;
                pair[l * 256 + t] = u;
                lead[l] = true;
            }
        }
        iconv_close(cd);
        // Encoding follows iconv's own direction, since several byte pairs may decode to one
        // character and only one of them is the character's code.
        iconv_t ce = iconv_open("CP950", "UTF-32LE");
        // Decoding still works in this case, but only ASCII can be encoded, as append950 writes it
        // without the table.
        if (ce == reinterpret_cast<iconv_t>(-1)) return;
        // Covers the code points below 0x10000, the size of the table. Surrogates are skipped
        // because they are not characters.
        for (char32_t u = 1; u < 0x10000; ++u) {
            if (u >= 0xD800 && u <= 0xDFFF) continue;
            // The bytes go in low first, as UTF-32LE asks: U+4E2D becomes 2D 4E 00 00.
            unsigned char in[4] = {static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8), 0, 0};
            char* src = reinterpret_cast<char*>(in);
            std::size_t srcLeft = 4;
            unsigned char out[4];
            char* dst = reinterpret_cast<char*>(out);
            std::size_t dstLeft = sizeof out;
            iconv(ce, nullptr, nullptr, nullptr, nullptr);
            if (iconv(ce, &src, &srcLeft, &dst, &dstLeft) == static_cast<std::size_t>(-1)) continue;
            const std::size_t n = sizeof out - dstLeft;
            // Two bytes are packed with the lead byte high, so A4 40 is stored as 0xA440.
            // append950 tells the two lengths apart by whether the code is below 0x100.
            if (n == 1) encode[u] = out[0];
            else if (n == 2) encode[u] = static_cast<std::uint16_t>(out[0] << 8 | out[1]);
        }
        encode[0] = 0;
        iconv_close(ce);
    }
};

const Tables& tables() {
    // A local static is built on first use, and the language makes other threads wait until its
    // constructor is done.
    static const Tables t;
    return t;
}

// Walks code-page-950 bytes, handing each character (or U+FFFD for a bad sequence) to `emit`
// with the number of bytes it took.
template <class Emit>
void decode950(std::string_view in, std::size_t* bad, Emit emit) {
    const Tables& t = tables();
    std::size_t badCount = 0;
    for (std::size_t i = 0; i < in.size();) {
        const auto b = static_cast<unsigned char>(in[i]);
        if (b < 0x80) {
            emit(static_cast<char32_t>(b), 1);
            ++i;
            continue;
        }
        // A pair counts only if the next byte exists and the table knows the combination.
        // Otherwise the byte is tried alone, and the next one is read afresh rather than lost with
        // it.
        if (t.lead[b] && i + 1 < in.size()) {
            const char32_t u = t.pair[b * 256 + static_cast<unsigned char>(in[i + 1])];
            if (u != 0) {
                emit(u, 2);
                i += 2;
                continue;
            }
        }
        if (t.single[b] != 0) {
            emit(t.single[b], 1);
        } else {
            emit(kReplacement, 1);
            ++badCount;
        }
        ++i;
    }
    // Each bad byte adds one to the count. The caller's value is overwritten, not added to, and
    // null means the count is not wanted.
    if (bad) *bad = badCount;
}

void appendUtf16(std::u16string& out, char32_t u) {
    if (u < 0x10000) {
        out += static_cast<char16_t>(u);
    } else {
        // Above 0xFFFF the value is split into two surrogates of ten bits each: U+1F600 leaves
        // 0xF600, which gives D83D and DE00.
        u -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (u >> 10));
        out += static_cast<char16_t>(0xDC00 + (u & 0x3FF));
    }
}

// Walks UTF-8; a malformed sequence gives U+FFFD for its first byte.
template <class Emit>
void decodeUtf8(std::string_view in, Emit emit) {
    for (std::size_t i = 0; i < in.size();) {
        const auto b = static_cast<unsigned char>(in[i]);
        int n = 0;
        char32_t u = 0;
        if (b < 0x80) {
            emit(static_cast<char32_t>(b));
            ++i;
            continue;
        }
        // The top bits of the first byte tell how many continuation bytes follow, kept in n; its
        // remaining bits start the code point.
        if ((b & 0xE0) == 0xC0) {
            n = 1;
            u = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            n = 2;
            u = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            n = 3;
            u = b & 0x07;
        } else {
            emit(kReplacement);
            ++i;
            continue;
        }
        // i + n is the index of the sequence's last byte, so this catches a sequence cut off by
        // the end of the text before the loop reads past it.
        if (i + static_cast<std::size_t>(n) >= in.size()) {
            emit(kReplacement);
            ++i;
            continue;
        }
        bool ok = true;
        for (int k = 1; ok && k <= n; ++k) {
            const auto c = static_cast<unsigned char>(in[i + k]);
            if ((c & 0xC0) != 0x80) ok = false;
            else u = (u << 6) | (c & 0x3F);
        }
        // The smallest code point that needs n continuation bytes. It rejects overlong forms: C0
        // 80 would decode to 0, which is below 0x80.
        static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (!ok || u < kMin[n] || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) {
            emit(kReplacement);
            ++i;
            continue;
        }
        emit(u);
        i += static_cast<std::size_t>(n) + 1;
    }
}

template <class Emit>
void decodeUtf16(std::u16string_view in, Emit emit) {
    for (std::size_t i = 0; i < in.size(); ++i) {
        const char16_t c = in[i];
        // A high surrogate followed by a low one forms one character: D83D DE00 gives 0x10000 +
        // 0xF400 + 0x200 = 0x1F600. The extra step of i passes the second unit.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
            emit(static_cast<char32_t>(0x10000 + ((c - 0xD800) << 10) + (in[i + 1] - 0xDC00)));
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // A surrogate without its partner is replaced alone, and the unit after it is read on
            // its own.
            emit(kReplacement);
        } else {
            emit(static_cast<char32_t>(c));
        }
    }
}

// Appends the code-page-950 bytes of `u`; false when code page 950 cannot hold it.
bool append950(AnsiString& out, char32_t u) {
    if (u < 0x80) {
        out += static_cast<char>(u);
        return true;
    }
    // Has to come before the lookup, as the table ends at 0xFFFF.
    if (u >= 0x10000) return false;
    const std::uint16_t code = tables().encode[u];
    if (code == kNoCode) return false;
    if (code < 0x100) {
        out += static_cast<char>(code);
    } else {
        out += static_cast<char>(code >> 8);
        out += static_cast<char>(code & 0xFF);
    }
    return true;
}

// Keeps the characters as UTF-8 in order of first appearance, each one once however often the text
// repeats it.
void noteOnce(std::vector<std::string>& list, char32_t u) {
    std::string s;
    AppendUtf8(s, u);
    for (const auto& known : list)
        if (known == s) return;
    list.push_back(std::move(s));
}

std::string codePoints(const std::vector<std::string>& chars) {
    std::string text;
    for (const auto& c : chars) {
        char32_t u = 0;
        // Each entry holds a single character written by noteOnce, so the callback runs once and
        // leaves its code point in u.
        decodeUtf8(c, [&](char32_t v) { u = v; });
        char buf[16];
        std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(u));
        if (!text.empty()) text += ", ";
        text += buf;
    }
    return text;
}

// Takes the walk as a callable so that UTF-8 and UTF-16 sources share it. The walk goes on after a
// failure so that the exception can name every distinct character that does not fit; the bytes
// gathered by then are dropped.
template <class Walk>
AnsiString encodeStrict(Walk walk) {
    AnsiString out;
    std::vector<std::string> bad;
    walk([&](char32_t u) {
        if (!append950(out, u)) noteOnce(bad, u);
    });
    if (!bad.empty()) {
        // The message reads the list, so it is built before the list is moved into the exception.
        AnsiString message = "The text holds characters that code page 950 cannot hold: " + codePoints(bad);
        throw ECodePageError(std::move(message), std::move(bad));
    }
    return out;
}

}  // namespace

// Uses the same pair test as decode950, so stepping by this length meets the same boundaries. `at`
// must be below the size and at the start of a character.
std::size_t CharLength950(std::string_view cp950, std::size_t at) {
    const Tables& t = tables();
    const auto b = static_cast<unsigned char>(cp950[at]);
    if (b >= 0x80 && t.lead[b] && at + 1 < cp950.size() &&
        t.pair[b * 256 + static_cast<unsigned char>(cp950[at + 1])] != 0)
        return 2;
    return 1;
}

// Expects a valid code point and does not check it. Each branch puts the top bits in the first
// byte and six bits in each later one: U+4E2D becomes E4 B8 AD.
void AppendUtf8(std::string& out, char32_t u) {
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (u >> 18));
        out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

std::string Cp950ToUtf8(std::string_view cp950, std::size_t* bad) {
    std::string out;
    // A two-byte character usually takes three bytes in UTF-8, hence half as much again. This is
    // only a reservation; the string can still grow.
    out.reserve(cp950.size() * 3 / 2 + 1);
    decode950(cp950, bad, [&](char32_t u, std::size_t) { AppendUtf8(out, u); });
    return out;
}

std::u16string Cp950ToUtf16(std::string_view cp950, std::size_t* bad) {
    std::u16string out;
    out.reserve(cp950.size());
    decode950(cp950, bad, [&](char32_t u, std::size_t) { appendUtf16(out, u); });
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    // An upper bound: one unit gives at most three bytes, and a surrogate pair gives four for two
    // units.
    out.reserve(utf16.size() * 3);
    decodeUtf16(utf16, [&](char32_t u) { AppendUtf8(out, u); });
    return out;
}

std::vector<std::string> Unencodable950(std::u16string_view utf16) {
    std::vector<std::string> bad;
    // Only takes the bytes that append950 writes, as the test and the encoding are one step there.
    AnsiString scratch;
    decodeUtf16(utf16, [&](char32_t u) {
        if (!append950(scratch, u)) noteOnce(bad, u);
    });
    return bad;
}

std::vector<std::string> Unencodable950Utf8(std::string_view utf8) {
    std::vector<std::string> bad;
    AnsiString scratch;
    decodeUtf8(utf8, [&](char32_t u) {
        if (!append950(scratch, u)) noteOnce(bad, u);
    });
    return bad;
}

AnsiString Utf8ToCp950(std::string_view utf8) {
    return encodeStrict([&](auto emit) { decodeUtf8(utf8, emit); });
}

AnsiString Utf16ToCp950(std::u16string_view utf16) {
    return encodeStrict([&](auto emit) { decodeUtf16(utf16, emit); });
}

// Every unencodable character leaves a '?' but is listed once. The list is added to, not cleared,
// so several calls can collect into one.
AnsiString Utf8ToCp950Lossy(std::string_view utf8, std::vector<std::string>* unencodable) {
    AnsiString out;
    out.reserve(utf8.size());
    decodeUtf8(utf8, [&](char32_t u) {
        if (append950(out, u)) return;
        out += '?';
        if (unencodable) noteOnce(*unencodable, u);
    });
    return out;
}

std::vector<CodePageChar> DecodeCodePage(std::string_view text, unsigned codePage) {
    std::vector<CodePageChar> out;
    out.reserve(text.size());
    if (codePage == 950) {
        decode950(text, nullptr, [&](char32_t u, std::size_t n) { out.push_back({u, n}); });
        return out;
    }
    const std::string name = "CP" + std::to_string(codePage);
    iconv_t cd = iconv_open("UTF-32LE", name.c_str());
    // One character at a time, so that each one's length is known and a bad byte costs only
    // itself: the longest sequence of a Windows code page is two bytes.
    for (std::size_t i = 0; i < text.size();) {
        char32_t u = kReplacement;
        std::size_t taken = 1;
        // Tries one byte, then two. If the converter could not be opened the loop does not run,
        // and each byte gives U+FFFD with length 1.
        for (std::size_t n = 1; cd != reinterpret_cast<iconv_t>(-1) && n <= 2 && i + n <= text.size(); ++n) {
            char* src = const_cast<char*>(text.data() + i);
            std::size_t srcLeft = n;
            unsigned char buf[8];
            char* dst = reinterpret_cast<char*>(buf);
            std::size_t dstLeft = sizeof buf;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<std::size_t>(-1) && srcLeft == 0 &&
                dstLeft == sizeof buf - 4) {
                u = static_cast<char32_t>(buf[0] | buf[1] << 8 | buf[2] << 16 | buf[3] << 24);
                taken = n;
                break;
            }
            if (errno != EINVAL) break;  // no character starts here; an incomplete one may
        }
        out.push_back({u, taken});
        // `taken` is at least 1, so the walk ends, and the lengths in the result add up to the
        // size of the text.
        i += taken;
    }
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    return out;
}

}  // namespace rtl

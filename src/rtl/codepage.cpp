// Code page 950 <-> Unicode through two tables that glibc's iconv fills, a part at a time as
// text first needs it; after that a conversion is a table walk, cheap enough for every cell
// of a large result.
#include <iconv.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>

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

// Filling both tables whole took some 87,000 iconv calls (every two-byte code decoded, every
// code point below U+10000 encoded), 2.5 ms of the program's 31 ms start-up, for the few dozen
// characters its window shows. So a row of two-byte codes is decoded when a text first holds
// its lead byte, and a block of 256 code points is encoded when a text first holds one of
// them: each character still takes iconv's own answer for it alone, as before.
class Tables {
public:
    Tables() : pair_(new char32_t[65536]), encode_(new std::uint16_t[65536]) {
        decoder_ = iconv_open("UTF-32LE", "CP950");
        // Without the decoder, every character counts as bad, and none is encoded either.
        if (decoder_ != NoConverter()) encoder_ = iconv_open("CP950", "UTF-32LE");
        for (int b = 0; b < 256; ++b) {
            const unsigned char in[1] = {static_cast<unsigned char>(b)};
            single_[b] = b == 0 ? 0 : Decode(in, 1);
        }
    }
    ~Tables() {
        for (iconv_t cd : {decoder_, encoder_})
            if (cd != NoConverter()) iconv_close(cd);
    }
    Tables(const Tables&) = delete;
    Tables& operator=(const Tables&) = delete;

    // 0 where the byte is no character alone.
    char32_t Single(unsigned char b) const { return single_[b]; }
    // The byte starts some two-byte character; its row of Pair is filled from here on.
    bool Lead(unsigned char b) {
        if (!rowReady_[b].load(std::memory_order_acquire)) FillRow(b);
        return lead_[b];
    }
    // 0 where the pair is no character; `lead` has been asked of Lead first.
    char32_t Pair(unsigned char lead, unsigned char trail) const { return pair_[lead * 256 + trail]; }
    // The bytes of `u` (below U+10000) as one number, kNoCode where code page 950 lacks it.
    std::uint16_t Encode(char32_t u) {
        const std::size_t block = u >> 8;
        if (!blockReady_[block].load(std::memory_order_acquire)) FillBlock(block);
        return encode_[u];
    }

private:
    static iconv_t NoConverter() { return reinterpret_cast<iconv_t>(-1); }

    // One character from `n` bytes, 0 when they are not exactly one character. Only while
    // the tables are built (or under `filling_`), since a converter is no thread's own.
    char32_t Decode(const unsigned char* in, std::size_t n) {
        if (decoder_ == NoConverter()) return 0;
        char* src = reinterpret_cast<char*>(const_cast<unsigned char*>(in));
        std::size_t srcLeft = n;
        unsigned char out[8];
        char* dst = reinterpret_cast<char*>(out);
        std::size_t dstLeft = sizeof out;
        iconv(decoder_, nullptr, nullptr, nullptr, nullptr);
        if (iconv(decoder_, &src, &srcLeft, &dst, &dstLeft) == static_cast<std::size_t>(-1) || srcLeft != 0 ||
            dstLeft != 4)
            return 0;
        return static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
    }

    void FillRow(unsigned char l) {
        const std::lock_guard<std::mutex> lock(filling_);
        if (rowReady_[l].load(std::memory_order_relaxed)) return;
        char32_t* row = pair_.get() + l * 256;
        bool any = false;
        for (int t = 0; t < 256; ++t) {
            char32_t u = 0;
            if (l >= 0x81 && l <= 0xFE && t >= 0x40 && t <= 0xFE) {
                const unsigned char in[2] = {l, static_cast<unsigned char>(t)};
                u = Decode(in, 2);
            }
            row[t] = u;
            any = any || u != 0;
        }
        lead_[l] = any;
        rowReady_[l].store(true, std::memory_order_release);
    }

    // Encoding follows iconv's own direction, since several byte pairs may decode to one
    // character and only one of them is the character's code.
    void FillBlock(std::size_t block) {
        const std::lock_guard<std::mutex> lock(filling_);
        if (blockReady_[block].load(std::memory_order_relaxed)) return;
        std::uint16_t* codes = encode_.get() + block * 256;
        for (char32_t k = 0; k < 256; ++k) {
            const char32_t u = static_cast<char32_t>(block * 256) + k;
            codes[k] = u == 0 ? 0 : kNoCode;
            if (u == 0 || (u >= 0xD800 && u <= 0xDFFF) || encoder_ == NoConverter()) continue;
            unsigned char in[4] = {static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8), 0, 0};
            char* src = reinterpret_cast<char*>(in);
            std::size_t srcLeft = 4;
            unsigned char out[4];
            char* dst = reinterpret_cast<char*>(out);
            std::size_t dstLeft = sizeof out;
            iconv(encoder_, nullptr, nullptr, nullptr, nullptr);
            if (iconv(encoder_, &src, &srcLeft, &dst, &dstLeft) == static_cast<std::size_t>(-1)) continue;
            const std::size_t n = sizeof out - dstLeft;
            if (n == 1) codes[k] = out[0];
            else if (n == 2) codes[k] = static_cast<std::uint16_t>(out[0] << 8 | out[1]);
        }
        blockReady_[block].store(true, std::memory_order_release);
    }

    std::array<char32_t, 256> single_{};
    // Filled a row or a block at a time under `filling_`, each published by its flag: a
    // reader that sees the flag set sees the row or block whole.
    std::array<bool, 256> lead_{};
    std::unique_ptr<char32_t[]> pair_;       // [lead * 256 + trail]
    std::unique_ptr<std::uint16_t[]> encode_;  // [code point]
    std::array<std::atomic<bool>, 256> rowReady_{};
    std::array<std::atomic<bool>, 256> blockReady_{};
    std::mutex filling_;
    iconv_t decoder_ = NoConverter();
    iconv_t encoder_ = NoConverter();
};

Tables& tables() {
    static Tables t;
    return t;
}

// Walks code-page-950 bytes, handing each character (or U+FFFD for a bad sequence) to `emit`
// with the number of bytes it took.
template <class Emit>
void decode950(std::string_view in, std::size_t* bad, Emit emit) {
    Tables& t = tables();
    std::size_t badCount = 0;
    for (std::size_t i = 0; i < in.size();) {
        const auto b = static_cast<unsigned char>(in[i]);
        if (b < 0x80) {
            emit(static_cast<char32_t>(b), 1);
            ++i;
            continue;
        }
        if (i + 1 < in.size() && t.Lead(b)) {
            const char32_t u = t.Pair(b, static_cast<unsigned char>(in[i + 1]));
            if (u != 0) {
                emit(u, 2);
                i += 2;
                continue;
            }
        }
        if (t.Single(b) != 0) {
            emit(t.Single(b), 1);
        } else {
            emit(kReplacement, 1);
            ++badCount;
        }
        ++i;
    }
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
    if (u >= 0x10000) return false;
    const std::uint16_t code = tables().Encode(u);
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

std::size_t CharLength950(std::string_view cp950, std::size_t at) {
    Tables& t = tables();
    const auto b = static_cast<unsigned char>(cp950[at]);
    if (b >= 0x80 && at + 1 < cp950.size() && t.Lead(b) && t.Pair(b, static_cast<unsigned char>(cp950[at + 1])) != 0)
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

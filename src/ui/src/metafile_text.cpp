// Metafile text decoded by the character set of its font, and SVG text the reader takes.
#include "metafile_text.h"

#include <cstdint>
#include <optional>
#include <unordered_map>

#include <QString>

#include "rtl/ansistring.h"

namespace ui::detail {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr unsigned kSymbolCharset = 2;

// The Windows code page of a font's character set. A set not listed (OEM among them) is read
// as the default set: on the machines this program serves, that is code page 950.
unsigned CodePageOf(unsigned charset) {
    switch (charset) {
        case 0: return 1252;    // ANSI_CHARSET
        case 128: return 932;   // SHIFTJIS_CHARSET
        case 129: return 949;   // HANGUL_CHARSET
        case 130: return 1361;  // JOHAB_CHARSET
        case 134: return 936;   // GB2312_CHARSET
        case 161: return 1253;  // GREEK_CHARSET
        case 162: return 1254;  // TURKISH_CHARSET
        case 163: return 1258;  // VIETNAMESE_CHARSET
        case 177: return 1255;  // HEBREW_CHARSET
        case 178: return 1256;  // ARABIC_CHARSET
        case 186: return 1257;  // BALTIC_CHARSET
        case 204: return 1251;  // RUSSIAN_CHARSET
        case 222: return 874;   // THAI_CHARSET
        case 238: return 1250;  // EASTEUROPE_CHARSET
        default: return 950;    // CHINESEBIG5_CHARSET, DEFAULT_CHARSET and the rest
    }
}

// XML 1.0 forbids most control characters, the surrogates and the two non-characters at the
// end of the first plane; the SVG reader refuses the whole picture for one of them.
bool XmlCarries(char32_t c) {
    if (c < 0x20) return c == '\t' || c == '\n' || c == '\r';
    if (c >= 0xD800 && c <= 0xDFFF) return false;
    return c != 0xFFFE && c != 0xFFFF && c <= 0x10FFFF;
}

std::uint32_t U32(const QByteArray& d, qsizetype at) {
    const auto* p = reinterpret_cast<const unsigned char*>(d.constData()) + at;
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}
void Set32(QByteArray& d, qsizetype at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) d[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void Append16(QByteArray& d, char16_t v) {
    d += static_cast<char>(v & 0xFF);
    d += static_cast<char>(v >> 8);
}
void Append32(QByteArray& d, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) d += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Enhanced metafile records and fields this file reads.
constexpr std::uint32_t kEmrEof = 14, kEmrSaveDc = 33, kEmrRestoreDc = 34, kEmrSelectObject = 37, kEmrDeleteObject = 40,
                        kEmrExtCreateFontIndirectW = 82, kEmrExtTextOutA = 83, kEmrExtTextOutW = 84,
                        kEmrPolyTextOutA = 96, kEmrPolyTextOutW = 97, kEmrSmallTextOut = 108;
// Records that make an object other than a font under an index of the object table.
constexpr std::uint32_t kEmrCreatesOtherObject[] = {38, 39, 49, 93, 94, 95, 99, 122};
constexpr std::uint32_t kEtoOpaque = 0x2, kEtoClipped = 0x4, kEtoNoRect = 0x100, kEtoSmallChars = 0x200,
                        kEtoPdy = 0x2000;
constexpr qsizetype kTextFieldsEnd = 76;  // the fixed part of a text record, with its rectangle
constexpr qsizetype kCharsAt = 44, kOffStringAt = 48, kOptionsAt = 52;

// The character set of a stock font (its index without the stock bit), or -1 for no font.
int StockFontCharset(std::uint32_t index) {
    switch (index) {
        case 10: return 255;             // OEM_FIXED_FONT
        case 11:
        case 12: return 0;      // ANSI_FIXED_FONT, ANSI_VAR_FONT
        case 13:
        case 14:
        case 16:
        case 17: return static_cast<int>(kDefaultCharset);  // SYSTEM_FONT and kin
        default: return -1;
    }
}

qsizetype FixedTextFields(const QByteArray& record) {
    if (record.size() < kTextFieldsEnd - 16) return 0;
    return (U32(record, kOptionsAt) & kEtoNoRect) ? kTextFieldsEnd - 16 : kTextFieldsEnd;
}

// Wide text as an SVG reader takes it, the record's size unchanged.
void KeepCarriable(QByteArray& record) {
    const qsizetype fixed = FixedTextFields(record);
    if (fixed == 0 || record.size() < fixed) return;
    const std::uint64_t count = U32(record, kCharsAt), at = U32(record, kOffStringAt);
    if (at + 2 * count > static_cast<std::uint64_t>(record.size())) return;
    auto unit = [&](std::uint64_t i) {
        const qsizetype p = static_cast<qsizetype>(at + 2 * i);
        return static_cast<char16_t>(static_cast<unsigned char>(record[p]) |
                                     (static_cast<unsigned char>(record[p + 1]) << 8));
    };
    auto set = [&](std::uint64_t i, char16_t v) {
        const qsizetype p = static_cast<qsizetype>(at + 2 * i);
        record[p] = static_cast<char>(v & 0xFF);
        record[p + 1] = static_cast<char>(v >> 8);
    };
    for (std::uint64_t i = 0; i < count; ++i) {
        const char16_t c = unit(i);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
            ++i;
            continue;
        }
        if (!XmlCarries(c)) set(i, static_cast<char16_t>(kReplacement));
        // The converter writes text as a CDATA section, which "]]>" would end.
        else if (c == u'>' && i >= 2 && unit(i - 1) == u']' && unit(i - 2) == u']') set(i, u'\uFF1E');
    }
}

// A narrow text record as the wide record of the same text; each character's advance is the
// sum of the advances of its bytes.
QByteArray Widened(const QByteArray& record, unsigned charset) {
    const qsizetype fixed = FixedTextFields(record);
    if (fixed == 0 || record.size() < fixed) return record;
    const std::uint32_t options = U32(record, kOptionsAt);
    const std::uint64_t count = U32(record, kCharsAt), at = U32(record, kOffStringAt), dxAt = U32(record, fixed - 4);
    if (at + count > static_cast<std::uint64_t>(record.size())) return record;
    const std::uint64_t dxPerByte = (options & kEtoPdy) ? 2 : 1;
    const bool hasDx = dxAt != 0 && dxAt + 4 * dxPerByte * count <= static_cast<std::uint64_t>(record.size());
    std::vector<std::size_t> lengths;
    const std::u32string text = MetafileText(std::string_view(record.constData() + at, count), charset, &lengths);

    QByteArray wide = record.left(fixed);
    QByteArray advances;
    std::u16string units;
    std::uint64_t byte = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t sum[2] = {0, 0};
        for (std::size_t k = 0; k < lengths[i]; ++k, ++byte)
            for (std::uint64_t d = 0; hasDx && d < dxPerByte; ++d)
                sum[d] += U32(record, static_cast<qsizetype>(dxAt + 4 * (dxPerByte * byte + d)));
        const char32_t c = text[i];
        const int unitCount = c >= 0x10000 ? 2 : 1;
        if (unitCount == 2) {
            units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            units += static_cast<char16_t>(c);
        }
        for (int u = 0; u < unitCount; ++u)
            for (std::uint64_t d = 0; d < dxPerByte; ++d) Append32(advances, u == 0 ? sum[d] : 0);
    }
    Set32(wide, 0, kEmrExtTextOutW);
    Set32(wide, kCharsAt, static_cast<std::uint32_t>(units.size()));
    Set32(wide, kOffStringAt, static_cast<std::uint32_t>(fixed));
    for (const char16_t u : units) Append16(wide, u);
    while (wide.size() % 4 != 0) wide += '\0';
    Set32(wide, fixed - 4, hasDx ? static_cast<std::uint32_t>(wide.size()) : 0);
    if (hasDx) wide += advances;
    Set32(wide, 4, static_cast<std::uint32_t>(wide.size()));
    return wide;
}

// A text record of the other shapes (one string of several, or the small record) as the
// text record of one string, so that it is decoded and drawn as that record is.
struct OneString {
    QByteArray head;  // bounds, graphics mode and scales: the 28 bytes after the record's size
    std::uint32_t x = 0, y = 0, options = 0;
    QByteArray rect;  // 16 bytes, zero when the record has none
    std::uint32_t chars = 0;
    QByteArray text;      // as the record holds it: bytes, or UTF-16LE
    QByteArray advances;  // empty, or 4 bytes (8 with ETO_PDY) for each byte or unit
};

QByteArray ExtTextOutOf(const OneString& s, bool wide) {
    QByteArray record;
    Append32(record, wide ? kEmrExtTextOutW : kEmrExtTextOutA);
    Append32(record, 0);
    record += s.head;
    Append32(record, s.x);
    Append32(record, s.y);
    Append32(record, s.chars);
    Append32(record, static_cast<std::uint32_t>(kTextFieldsEnd));
    // The rectangle is always written: a record without one says so with an empty rectangle
    // that neither clips nor fills.
    const bool noRect = (s.options & kEtoNoRect) != 0;
    Append32(record, s.options & ~(kEtoNoRect | kEtoSmallChars | (noRect ? kEtoClipped | kEtoOpaque : 0u)));
    record += noRect ? QByteArray(16, '\0') : s.rect;
    Append32(record, 0);  // the advances' place, set below
    record += s.text;
    while (record.size() % 4 != 0) record += '\0';
    if (!s.advances.isEmpty()) {
        Set32(record, kTextFieldsEnd - 4, static_cast<std::uint32_t>(record.size()));
        record += s.advances;
    }
    Set32(record, 4, static_cast<std::uint32_t>(record.size()));
    return record;
}

// The strings of EMR_POLYTEXTOUTA/W, each as an EMR_EXTTEXTOUTA/W; none when the record is
// malformed (it is then kept as it is).
std::vector<OneString> PolyTextStrings(const QByteArray& record, bool wide) {
    constexpr qsizetype kCountAt = 36, kFirstTextAt = 40, kTextSize = 40;
    std::vector<OneString> strings;
    if (record.size() < kFirstTextAt) return strings;
    const std::uint64_t count = U32(record, kCountAt);
    if (kFirstTextAt + count * kTextSize > static_cast<std::uint64_t>(record.size())) return strings;
    for (std::uint64_t i = 0; i < count; ++i) {
        const qsizetype t = kFirstTextAt + static_cast<qsizetype>(i) * kTextSize;
        OneString s;
        s.head = record.mid(8, 28);
        s.x = U32(record, t);
        s.y = U32(record, t + 4);
        s.chars = U32(record, t + 8);
        const std::uint64_t textAt = U32(record, t + 12);
        s.options = U32(record, t + 16);
        s.rect = record.mid(t + 20, 16);
        const std::uint64_t dxAt = U32(record, t + 36);
        const std::uint64_t textBytes = std::uint64_t{s.chars} * (wide ? 2 : 1);
        if (textAt + textBytes > static_cast<std::uint64_t>(record.size())) return {};
        s.text = record.mid(static_cast<qsizetype>(textAt), static_cast<qsizetype>(textBytes));
        const std::uint64_t dxBytes = std::uint64_t{s.chars} * 4 * ((s.options & kEtoPdy) ? 2 : 1);
        if (dxAt != 0 && dxAt + dxBytes <= static_cast<std::uint64_t>(record.size()))
            s.advances = record.mid(static_cast<qsizetype>(dxAt), static_cast<qsizetype>(dxBytes));
        strings.push_back(std::move(s));
    }
    return strings;
}

// EMR_SMALLTEXTOUT: 8-bit text with ETO_SMALL_CHARS, UTF-16LE without; no advances.
std::optional<OneString> SmallTextString(const QByteArray& record) {
    constexpr qsizetype kFixed = 36;
    if (record.size() < kFixed) return std::nullopt;
    OneString s;
    s.x = U32(record, 8);
    s.y = U32(record, 12);
    s.chars = U32(record, 16);
    s.options = U32(record, 20);
    const bool rect = (s.options & kEtoNoRect) == 0;
    const qsizetype textAt = kFixed + (rect ? 16 : 0);
    const std::uint64_t textBytes = std::uint64_t{s.chars} * ((s.options & kEtoSmallChars) ? 1 : 2);
    if (textAt + textBytes > static_cast<std::uint64_t>(record.size())) return std::nullopt;
    s.rect = rect ? record.mid(kFixed, 16) : QByteArray(16, '\0');
    s.head = s.rect + record.mid(24, 12);  // the clipping rectangle stands for the bounds
    s.text = record.mid(textAt, static_cast<qsizetype>(textBytes));
    return s;
}

}  // namespace

std::u32string MetafileText(std::string_view bytes, unsigned charset, std::vector<std::size_t>* lengths) {
    std::u32string text;
    if (lengths) lengths->clear();
    if (charset == kSymbolCharset) {
        // A symbol font's bytes are its own glyph codes, in no code page. Qt looks a code
        // below 256 up in a symbol font's own character map, and a machine without the font
        // shows at least the byte's Latin letter.
        for (const char b : bytes) {
            const char32_t c = static_cast<unsigned char>(b);
            text += XmlCarries(c) ? c : kReplacement;
            if (lengths) lengths->push_back(1);
        }
        return text;
    }
    for (const rtl::CodePageChar& c : rtl::DecodeCodePage(bytes, CodePageOf(charset))) {
        text += XmlCarries(c.Code) ? c.Code : kReplacement;
        if (lengths) lengths->push_back(c.Bytes);
    }
    return text;
}

std::string XmlTextUtf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size() * 3);
    for (const char32_t c : text) {
        switch (c) {
            case U'&': out += "&amp;"; break;
            case U'<': out += "&lt;"; break;
            case U'>': out += "&gt;"; break;
            case U'"': out += "&quot;"; break;
            case U'\'': out += "&apos;"; break;
            default: rtl::AppendUtf8(out, XmlCarries(c) ? c : kReplacement);
        }
    }
    return out;
}

QByteArray WidenEnhancedText(const QByteArray& emf) {
    QByteArray out;
    out.reserve(emf.size() + emf.size() / 4);
    std::unordered_map<std::uint32_t, unsigned> fontCharsets;  // by index in the object table
    unsigned charset = kDefaultCharset;                          // the system font's
    std::vector<unsigned> saved;
    std::int64_t addedRecords = 0;  // a record of several strings becomes one record for each
    qsizetype at = 0;
    while (at + 8 <= emf.size()) {
        const std::uint32_t type = U32(emf, at);
        const std::uint32_t size = U32(emf, at + 4);
        if (size < 8 || size > static_cast<std::uint64_t>(emf.size() - at)) break;
        const std::uint32_t index = size >= 12 ? U32(emf, at + 8) : 0;
        switch (type) {
            case kEmrExtCreateFontIndirectW:
                if (size >= 36) fontCharsets[index] = static_cast<unsigned char>(emf[at + 35]);  // LOGFONT's lfCharSet
                break;
            case kEmrDeleteObject: fontCharsets.erase(index); break;
            case kEmrSelectObject:
                if (size < 12) break;
                if (index & 0x80000000u) {
                    if (const int stock = StockFontCharset(index & 0x7FFFFFFFu); stock >= 0)
                        charset = static_cast<unsigned>(stock);
                } else if (const auto it = fontCharsets.find(index); it != fontCharsets.end()) {
                    charset = it->second;
                }
                break;
            case kEmrSaveDc: saved.push_back(charset); break;
            case kEmrRestoreDc: {
                // Relative to the current state: -1 is the state saved last.
                const auto back = static_cast<std::int32_t>(index);
                if (size >= 12 && back < 0 &&
                    static_cast<std::uint64_t>(-static_cast<std::int64_t>(back)) <= saved.size()) {
                    saved.resize(saved.size() - static_cast<std::size_t>(-static_cast<std::int64_t>(back)) + 1);
                    charset = saved.back();
                    saved.pop_back();
                }
                break;
            }
            case kEmrExtTextOutA:
            case kEmrExtTextOutW: {
                QByteArray record = emf.mid(at, size);
                if (type == kEmrExtTextOutA) record = Widened(record, charset);
                KeepCarriable(record);
                out += record;
                at += size;
                continue;
            }
            case kEmrPolyTextOutA:
            case kEmrPolyTextOutW:
            case kEmrSmallTextOut: {
                const QByteArray record = emf.mid(at, size);
                std::vector<OneString> strings;
                bool wide = type == kEmrPolyTextOutW;
                if (type == kEmrSmallTextOut) {
                    if (std::optional<OneString> s = SmallTextString(record)) {
                        wide = (s->options & kEtoSmallChars) == 0;
                        strings.push_back(std::move(*s));
                    }
                } else {
                    strings = PolyTextStrings(record, wide);
                }
                if (strings.empty()) break;  // kept as it is
                for (const OneString& s : strings) {
                    QByteArray one = ExtTextOutOf(s, wide);
                    if (!wide) one = Widened(one, charset);
                    KeepCarriable(one);
                    out += one;
                }
                addedRecords += static_cast<std::int64_t>(strings.size()) - 1;
                at += size;
                continue;
            }
            default:
                for (const std::uint32_t other : kEmrCreatesOtherObject)
                    if (type == other && size >= 12) fontCharsets.erase(index);
        }
        out.append(emf.constData() + at, size);
        at += size;
        if (type == kEmrEof) break;
    }
    out += emf.mid(at);
    if (out.size() >= 52) Set32(out, 48, static_cast<std::uint32_t>(out.size()));  // the header's file size
    if (out.size() >= 56 && addedRecords != 0)  // and its record count
        Set32(out, 52, static_cast<std::uint32_t>(static_cast<std::int64_t>(U32(out, 52)) + addedRecords));
    return out;
}

QByteArray ValidUtf8(const QByteArray& text) {
    if (QUtf8StringView(text).isValidUtf8()) return text;
    return QString::fromUtf8(text).toUtf8();
}

}  // namespace ui::detail

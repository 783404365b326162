// Metafile text decoded by the character set of its font, and SVG text the reader takes.
#include "metafile_text.h"

#include <cstdint>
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
                        kEmrExtCreateFontIndirectW = 82, kEmrExtTextOutA = 83, kEmrExtTextOutW = 84;
// Records that make an object other than a font under an index of the object table.
constexpr std::uint32_t kEmrCreatesOtherObject[] = {38, 39, 49, 93, 94, 95, 99, 122};
constexpr std::uint32_t kEtoNoRect = 0x100, kEtoPdy = 0x2000;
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
    return out;
}

QByteArray ValidUtf8(const QByteArray& text) {
    if (QUtf8StringView(text).isValidUtf8()) return text;
    return QString::fromUtf8(text).toUtf8();
}

}  // namespace ui::detail

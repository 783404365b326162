// Text inside metafiles: 8-bit text decoded by the character set of the font that draws it,
// and the converters' SVG kept to text that an SVG reader takes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <QByteArray>

namespace ui::detail {

// The character set that a font of the metafile names when it has no other.
constexpr unsigned kDefaultCharset = 1;

// The text as Unicode, decoded by the font's character set (a Windows LOGFONT lfCharSet):
// Big5 and the default set as code page 950, the Western set as 1252, a symbol font's bytes
// as that font's own codes. A character that cannot be decoded, and one that an SVG
// cannot carry (a control character), becomes U+FFFD. `lengths`, when given, receives the
// bytes each character took.
std::u32string MetafileText(std::string_view bytes, unsigned charset, std::vector<std::size_t>* lengths = nullptr);

// UTF-8 with the characters that XML reserves written as references.
std::string XmlTextUtf8(std::u32string_view text);

// Rewrites the text records of a checked enhanced metafile in place of the converter, which
// drops every byte of 0x80 or above of narrow text and the whole of wide text that holds a
// lone surrogate: narrow text becomes wide text decoded by the selected font's character set,
// and wide text keeps only what an SVG can carry. Records of several strings
// (EMR_POLYTEXTOUTA/W) and the small text record become one such text record for each string.
QByteArray WidenEnhancedText(const QByteArray& emf);

// Every byte sequence that is no UTF-8 becomes U+FFFD.
QByteArray ValidUtf8(const QByteArray& text);

}  // namespace ui::detail

// What the layer's tests share: the one application object, the recorder at the dialog seam
// (tests/support), and metafiles written byte by byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/dialogs.h"

namespace uitest {

using testsupport::DialogRecorder;

// A metafile of one rectangle filled with a colour (red in the low byte), no outline.
std::string EnhancedMetafile(std::uint32_t color, int width, int height);
std::string PlaceableMetafile(std::uint32_t color, int width, int height);

// A metafile of one line of black text at (x, y) (its top left), in a font of the given
// character set, face name and character height in pixels. `advances`, when not empty, are
// the text's advances, one for each byte (each character of wide text).
struct MetafileText {
    std::string bytes;  // as the record holds them: 8-bit text, or UTF-16LE for wide text
    unsigned charset = 136;
    std::string face = "PMingLiU";  // ASCII
    int fontHeight = 32;
    int x = 8, y = 8;
    std::vector<int> advances;
    // Enhanced metafiles: between the font's selection and the text, the drawing state is
    // saved, a Western font is made and selected, and the state is restored.
    bool otherFontUndone = false;
    // Enhanced metafiles: the record that draws the text. EMR_POLYTEXTOUTA/W draws it as two
    // strings, its first two characters at x and the rest two characters (64 pixels) further on.
    enum class Record { ExtTextOut, PolyTextOut, SmallTextOut } record = Record::ExtTextOut;
};
std::string PlaceableTextMetafile(const MetafileText& text, int width, int height);
std::string EnhancedTextMetafile(const MetafileText& text, bool wide, int width, int height);

// An enhanced metafile that draws one PNG image (the bytes as they are) over the whole frame.
std::string EnhancedImageMetafile(const std::string& png, int imageWidth, int imageHeight, int width, int height);

}  // namespace uitest

// The tests' one application object and their shared helpers.
#include "support.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "ui/application.h"

namespace uitest {

namespace {

// Owns the application object for the whole test run. Google Test calls SetUp once before the
// first test and TearDown once after the last, so every test shares this one object and whatever
// state an earlier test left in it.
class UiEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Created here and not in a constructor, because the environment itself is built during
        // static initialisation, before main has begun.
        app_ = new ui::TApplication();
        app_->Initialize();
    }
    void TearDown() override { delete app_; }

private:
    ui::TApplication* app_ = nullptr;
};

// The initialiser is what matters: it registers the environment before main runs the tests. Google
// Test takes ownership of the pointer and deletes it, so nothing here may delete it.
[[maybe_unused]] ::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new UiEnvironment);

// Writes the low byte first and drops bits above the sixteenth, so 0x020B becomes 0B 02. A
// negative int cast to unsigned comes out as its 16-bit two's complement.
void Put16(std::string& out, unsigned v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
// Low word first, which with Put16 gives little-endian order whatever the host's own order is.
void Put32(std::string& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

}  // namespace

namespace {
// The header of a placeable metafile of `records`, at 96 units an inch from (0, 0).
std::string Placeable(const std::string& records, unsigned w, unsigned h, unsigned objects, unsigned largest);
// An enhanced metafile of `records` (each a whole record), `count` of them, `width` x `height`.
std::string Enhanced(const std::string& records, std::uint32_t count, int width, int height, unsigned handles);
}  // namespace

// Collects the records first, because the header that Enhanced puts before them needs their total
// size. The count of 5 passed at the end must match the record calls below. The handle count is 2
// because index 0 is reserved and the brush takes index 1.
std::string EnhancedMetafile(std::uint32_t color, int width, int height) {
    std::string records;
    auto record = [&](std::uint32_t type, std::vector<std::uint32_t> params) {
        Put32(records, type);
        // The size is in bytes and includes the 8 bytes of type and size: the brush record with
        // four parameters is 24 bytes long.
        Put32(records, static_cast<std::uint32_t>(8 + 4 * params.size()));
        for (std::uint32_t p : params) Put32(records, p);
    };
    record(39, {1, 0, color, 0});          // EMR_CREATEBRUSHINDIRECT: solid brush
    record(37, {1});                       // EMR_SELECTOBJECT: the brush
    // The high bit marks a stock object rather than an index in the file's own handle table.
    // Without this selection the default pen would outline the rectangle.
    record(37, {0x80000008});              // EMR_SELECTOBJECT: the stock null pen
    record(43, {0, 0, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)});  // EMR_RECTANGLE
    // No palette entries; the last value repeats the record's own size, 8 + 3 * 4 = 20 bytes.
    record(14, {0, 16, 20});               // EMR_EOF
    return Enhanced(records, 5, width, height, 2);
}

// Differs from the enhanced form in its units: sizes count 16-bit words, and parameters are words
// too, so a colour is split over two of them.
std::string PlaceableMetafile(std::uint32_t color, int width, int height) {
    std::string records;
    auto record = [&](unsigned function, std::vector<unsigned> params) {
        // Two words of size and one of function come before the parameters, so a record with four
        // parameters is 7 words long.
        Put32(records, static_cast<std::uint32_t>(3 + params.size()));
        Put16(records, function);
        for (unsigned p : params) Put16(records, p);
    };
    const auto w = static_cast<unsigned>(width), h = static_cast<unsigned>(height);
    record(0x020B, {0, 0});                                   // META_SETWINDOWORG
    record(0x020C, {h, w});                                   // META_SETWINDOWEXT
    // Style, low and high word of the colour, hatch. A colour of 0x00FF8040 is written as 0x8040
    // and then 0x00FF.
    record(0x02FC, {0, color & 0xFFFF, color >> 16, 0});      // META_CREATEBRUSHINDIRECT
    record(0x02FA, {5, 0, 0, 0, 0});                          // META_CREATEPENINDIRECT: null pen
    // Creation records carry no index here: an object takes the lowest free slot. The brush made
    // first is therefore 0 and the pen 1, and swapping the two creations would swap these numbers.
    record(0x012D, {0});                                      // META_SELECTOBJECT
    record(0x012D, {1});
    // Parameters stand in reverse order: bottom, right, top, left.
    record(0x041B, {h, w, 0, 0});                             // META_RECTANGLE
    record(0x0000, {});                                       // META_EOF
    return Placeable(records, w, h, 2, 7);
}

namespace {

// Adds zero bytes up to the next multiple: 5 bytes padded to 4 become 8, while a length that
// already fits, zero included, stays as it is. The multiple must not be 0.
std::string PaddedTo(std::string bytes, std::size_t multiple) {
    while (bytes.size() % multiple != 0) bytes += '\0';
    return bytes;
}

// Puts a 22-byte placeable header and the 18-byte standard header before the records. The records
// must have an even length, since sizes are counted in words.
std::string Placeable(const std::string& records, unsigned w, unsigned h, unsigned objects, unsigned largest) {
    std::string header;
    Put16(header, 1);
    Put16(header, 9);
    Put16(header, 0x0300);
    // The whole metafile in words: 9 for the standard header plus the records. The placeable
    // header is not counted.
    Put32(header, static_cast<std::uint32_t>(9 + records.size() / 2));
    Put16(header, objects);
    Put32(header, largest);
    Put16(header, 0);
    std::string placeable;
    Put32(placeable, 0x9AC6CDD7);
    for (unsigned v : {0u, 0u, 0u, w, h, 96u}) Put16(placeable, v);
    Put32(placeable, 0);
    // The checksum is the XOR of the ten words written so far, so it must be computed after all of
    // them and before it is appended itself. The casts to unsigned char keep bytes above 0x7F from
    // being sign-extended into the high byte.
    unsigned checksum = 0;
    for (std::size_t i = 0; i < placeable.size(); i += 2)
        checksum ^= static_cast<unsigned char>(placeable[i]) | (static_cast<unsigned char>(placeable[i + 1]) << 8);
    Put16(placeable, checksum);
    return placeable + header + records;
}

// Writes the 88-byte header as the first record. Both dimensions must be at least 1, because the
// bounds are inclusive and hold width - 1 and height - 1.
std::string Enhanced(const std::string& records, std::uint32_t count, int width, int height, unsigned handles) {
    std::string header;
    Put32(header, 1);
    Put32(header, 88);
    for (std::uint32_t v : {0u, 0u, static_cast<std::uint32_t>(width - 1), static_cast<std::uint32_t>(height - 1)})
        Put32(header, v);
    // The frame is in hundredths of a millimetre, at 96 pixels an inch: 96 pixels give 2540, which
    // is 25.4 mm.
    for (std::uint32_t v :
         {0u, 0u, static_cast<std::uint32_t>(width * 2540 / 96), static_cast<std::uint32_t>(height * 2540 / 96)})
        Put32(header, v);
    Put32(header, 0x464D4520);  // " EMF"
    Put32(header, 0x10000);
    Put32(header, static_cast<std::uint32_t>(88 + records.size()));
    Put32(header, count + 1);  // the header is a record too
    Put16(header, handles);
    Put16(header, 0);
    // No description and no palette, then the reference device in pixels and in millimetres. 1920
    // pixels over 508 mm is 96 an inch, which agrees with the frame above.
    for (std::uint32_t v : {0u, 0u, 0u, 1920u, 1080u, 508u, 286u}) Put32(header, v);
    return header + records;
}

}  // namespace

std::string PlaceableTextMetafile(const MetafileText& text, int width, int height) {
    std::string records;
    unsigned largest = 0;
    auto record = [&](unsigned function, const std::string& params) {
        const std::string padded = PaddedTo(params, 2);
        const auto words = static_cast<std::uint32_t>(3 + padded.size() / 2);
        // Keeps the longest record in words for the header, since the font and text records vary
        // with the input.
        largest = std::max<unsigned>(largest, words);
        Put32(records, words);
        Put16(records, function);
        records += padded;
    };
    auto words = [](std::vector<unsigned> values) {
        std::string out;
        for (unsigned v : values) Put16(out, v);
        return out;
    };
    const auto w = static_cast<unsigned>(width), h = static_cast<unsigned>(height);
    record(0x020B, words({0, 0}));                              // META_SETWINDOWORG
    record(0x020C, words({h, w}));                              // META_SETWINDOWEXT
    // A white ground over the whole frame: the converter fits what is drawn to the picture.
    record(0x02FC, words({0, 0xFFFF, 0x00FF, 0}));              // META_CREATEBRUSHINDIRECT: white
    record(0x02FA, words({5, 0, 0, 0, 0}));                     // META_CREATEPENINDIRECT: null pen
    record(0x012D, words({0}));                                 // META_SELECTOBJECT
    record(0x012D, words({1}));
    record(0x041B, words({h, w, 0, 0}));                        // META_RECTANGLE
    // Frees slot 0, so the font created next lands there and the selection of 0 after it picks the
    // font. Two slots are then enough for three objects.
    record(0x01F0, words({0}));                                 // META_DELETEOBJECT: the brush
    // A negative height asks for character height rather than cell height: 32 is stored as 0xFFE0.
    // Width, two angles and the weight 400 follow.
    std::string font = words({static_cast<unsigned>(-text.fontHeight) & 0xFFFF, 0, 0, 0, 400});
    font += std::string{0, 0, 0, static_cast<char>(text.charset), 0, 0, 0, 0};
    std::string face = text.face;
    // The face field is exactly 32 bytes: a shorter name is filled with zeros, a longer one is
    // cut.
    face.resize(32, '\0');
    record(0x02FB, font + face);                                // META_CREATEFONTINDIRECT
    record(0x012D, words({0}));                                 // META_SELECTOBJECT
    record(0x0209, words({0, 0}));                              // META_SETTEXTCOLOR: black
    record(0x0102, words({1}));                                 // META_SETBKMODE: transparent
    record(0x012E, words({0}));                                 // META_SETTEXTALIGN: top left
    const auto x = static_cast<unsigned>(text.x), y = static_cast<unsigned>(text.y);
    const auto length = static_cast<unsigned>(text.bytes.size());
    if (text.advances.empty()) {
        // The position follows the string, y before x, so the padding is needed to keep it on a
        // word boundary. The length stays the unpadded one: 5 bytes are stored as 6.
        record(0x0521, words({length}) + PaddedTo(text.bytes, 2) + words({y, x}));  // META_TEXTOUT
    } else {
        std::string advances;
        for (int a : text.advances) Put16(advances, static_cast<unsigned>(a));
        // Here the position comes first, and options of 0 mean that no rectangle stands before the
        // string. The advances follow the padded text.
        record(0x0A32, words({y, x, length, 0}) + PaddedTo(text.bytes, 2) + advances);  // META_EXTTEXTOUT
    }
    record(0x01F0, words({0}));                                 // META_DELETEOBJECT
    record(0x0000, {});                                         // META_EOF
    return Placeable(records, w, h, 2, largest);
}

// Selects the font as object 1, sets the text state, then takes one of three endings by
// text.record. Each ending draws the text, deletes the font and closes the file. The handle count
// of 3 covers the reserved index 0, the font and the other font, whether or not that one is made.
std::string EnhancedTextMetafile(const MetafileText& text, bool wide, int width, int height) {
    std::string records;
    std::uint32_t count = 0;
    auto record = [&](std::uint32_t type, const std::string& params) {
        const std::string padded = PaddedTo(params, 4);
        Put32(records, type);
        Put32(records, static_cast<std::uint32_t>(8 + padded.size()));
        records += padded;
        ++count;
    };
    auto dwords = [](std::vector<std::int64_t> values) {
        std::string out;
        for (std::int64_t v : values) Put32(out, static_cast<std::uint32_t>(v));
        return out;
    };
    // EMR_EXTCREATEFONTINDIRECTW: a LOGFONTW and the rest of its panose form, zero.
    auto font = [&](std::uint32_t index, unsigned charset) {
        std::string params = dwords({index, -text.fontHeight, 0, 0, 0, 400});
        params += std::string{0, 0, 0, static_cast<char>(charset), 0, 0, 0, 0};
        for (std::size_t i = 0; i < 32; ++i)
            Put16(params, i < text.face.size() ? static_cast<unsigned char>(text.face[i]) : 0);
        // The index plus a 320-byte font structure; whatever was not written above becomes zero.
        params.resize(4 + 320, '\0');
        record(82, params);
    };
    font(1, text.charset);
    record(37, dwords({1}));                                    // EMR_SELECTOBJECT
    if (text.otherFontUndone) {
        record(33, {});                                         // EMR_SAVEDC
        font(2, 0);
        record(37, dwords({2}));
        // -1 restores the state saved last, which makes font 1 current again. A reader that
        // ignores the restore would read the text with character set 0.
        record(34, dwords({-1}));                               // EMR_RESTOREDC
    }
    record(24, dwords({0}));                                    // EMR_SETTEXTCOLOR: black
    record(18, dwords({1}));                                    // EMR_SETBKMODE: transparent
    record(22, dwords({0}));                                    // EMR_SETTEXTALIGN: top left
    const std::size_t chars = wide ? text.bytes.size() / 2 : text.bytes.size();
    if (text.record == MetafileText::Record::SmallTextOut) {
        // EMR_SMALLTEXTOUT: x, y, characters, options (8-bit text with ETO_SMALL_CHARS), graphics
        // mode, scales, the clipping rectangle, the text.
        std::string out = dwords({text.x, text.y, static_cast<std::int64_t>(chars), wide ? 0 : 0x200, 1});
        Put32(out, 0x3F800000);
        Put32(out, 0x3F800000);
        out += dwords({0, 0, width, height});
        out += PaddedTo(text.bytes, 4);
        record(108, out);
        record(40, dwords({1}));
        record(14, dwords({0, 16, 20}));
        return Enhanced(records, count, width, height, 3);
    }
    if (text.record == MetafileText::Record::PolyTextOut) {
        // EMR_POLYTEXTOUTA/W: bounds, graphics mode, scales, two EMRTEXTs, their texts and advances.
        const std::size_t unit = wide ? 2 : 1;
        const std::size_t firstBytes = 4;  // two characters of UTF-16 or of Big5
        // The text must hold at least 4 bytes, since substr throws when its start lies past the
        // end.
        const std::string parts[2] = {text.bytes.substr(0, firstBytes), text.bytes.substr(firstBytes)};
        // Offsets count from the start of the record, so the 8 bytes of type and size that
        // record() adds are included: 120 in all, where the first string begins.
        const std::size_t fixed = 8 + 16 + 12 + 4 + 2 * 40;
        std::string strings;
        std::string texts;
        std::size_t byte = 0;
        for (int i = 0; i < 2; ++i) {
            // With 8-bit text and advances, the first string stands at 120, its four advances at
            // 124, and the second string at 124 + 16 = 140.
            const std::size_t stringAt = fixed + texts.size();
            texts += PaddedTo(parts[i], 4);
            std::size_t dxAt = 0;
            if (!text.advances.empty()) {
                dxAt = fixed + texts.size();
                for (std::size_t k = 0; k < parts[i].size() / unit; ++k)
                    Put32(texts, static_cast<std::uint32_t>(text.advances[byte + k]));
            }
            // Counts advances rather than bytes: after the first part it is 4 for 8-bit text, but
            // 2 for wide text.
            byte += parts[i].size() / unit;
            strings +=
                dwords({text.x + 64 * i, text.y, static_cast<std::int64_t>(parts[i].size() / unit),
                        static_cast<std::int64_t>(stringAt), 0, 0, 0, width, height, static_cast<std::int64_t>(dxAt)});
        }
        std::string out = dwords({0, 0, width - 1, height - 1, 1});
        Put32(out, 0x3F800000);
        Put32(out, 0x3F800000);
        out += dwords({2});
        record(wide ? 97 : 96, out + strings + texts);
        record(40, dwords({1}));
        record(14, dwords({0, 16, 20}));
        return Enhanced(records, count, width, height, 3);
    }
    // 8 bytes of type and size, 16 of bounds, 12 of mode and scales, and the 40-byte text
    // description make 76.
    const std::size_t stringAt = 76;
    // An offset of 0 stands for no advances; otherwise they follow the padded text, so 5 bytes of
    // text put them at 76 + 8 = 84.
    const std::size_t dxAt = text.advances.empty() ? 0 : stringAt + PaddedTo(text.bytes, 4).size();
    std::string out = dwords({0, 0, width - 1, height - 1, 1});  // bounds, GM_COMPATIBLE
    Put32(out, 0x3F800000);                                     // scales 1.0
    Put32(out, 0x3F800000);
    out += dwords({text.x, text.y, static_cast<std::int64_t>(chars), static_cast<std::int64_t>(stringAt), 0, 0, 0,
                   width, height, static_cast<std::int64_t>(dxAt)});
    out += PaddedTo(text.bytes, 4);
    for (int a : text.advances) Put32(out, static_cast<std::uint32_t>(a));
    record(wide ? 84 : 83, out);                                // EMR_EXTTEXTOUTW / A
    record(40, dwords({1}));                                    // EMR_DELETEOBJECT
    record(14, dwords({0, 16, 20}));                            // EMR_EOF
    return Enhanced(records, count, width, height, 3);
}

std::string EnhancedImageMetafile(const std::string& png, int imageWidth, int imageHeight, int width, int height) {
    std::string info;  // BITMAPINFOHEADER of a PNG picture
    for (std::uint32_t v : {40u, static_cast<std::uint32_t>(imageWidth), static_cast<std::uint32_t>(imageHeight)})
        Put32(info, v);
    Put16(info, 1);
    // The bit count is 0 because the PNG data carries its own depth.
    Put16(info, 0);
    for (std::uint32_t v : {5u, static_cast<std::uint32_t>(png.size()), 0u, 0u, 0u, 0u}) Put32(info, v);  // BI_PNG
    const std::uint32_t fixed = 80;
    const std::uint32_t bitsAt = fixed + static_cast<std::uint32_t>(info.size());
    std::string bits = png;
    while (bits.size() % 4 != 0) bits += '\0';
    std::string records;
    Put32(records, 81);  // EMR_STRETCHDIBITS
    // The record's size counts the padded data, while the size fields for the image keep the PNG's
    // true length. A PNG of 10 bytes gives 120 + 12 = 132 here.
    Put32(records, bitsAt + static_cast<std::uint32_t>(bits.size()));
    for (std::uint32_t v : {0u, 0u, static_cast<std::uint32_t>(width - 1), static_cast<std::uint32_t>(height - 1)})
        Put32(records, v);
    // Destination corner, source corner, then source size. The destination size comes only at the
    // end of the fixed part, and it stretches the image over the frame.
    for (std::uint32_t v :
         {0u, 0u, 0u, 0u, static_cast<std::uint32_t>(imageWidth), static_cast<std::uint32_t>(imageHeight)})
        Put32(records, v);
    for (std::uint32_t v :
         {fixed, static_cast<std::uint32_t>(info.size()), bitsAt, static_cast<std::uint32_t>(png.size())})
        Put32(records, v);
    Put32(records, 0);           // DIB_RGB_COLORS
    Put32(records, 0x00CC0020);  // SRCCOPY
    Put32(records, static_cast<std::uint32_t>(width));
    Put32(records, static_cast<std::uint32_t>(height));
    records += info + bits;
    Put32(records, 14);  // EMR_EOF
    Put32(records, 20);
    for (std::uint32_t v : {0u, 16u, 20u}) Put32(records, v);
    // Two records, the image and the end; no objects are created, so only the reserved handle is
    // counted.
    return Enhanced(records, 2, width, height, 1);
}

}  // namespace uitest

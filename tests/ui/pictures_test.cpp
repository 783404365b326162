// Pictures by file extension, glyphs from bitmap files, and every loading error.
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

#include <unistd.h>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPushButton>

#include "support.h"
#include "support/files.h"
#include "ui/controls.h"

namespace {

using namespace ui;
using testsupport::ScratchFolder;

// Writes picture files to a scratch folder, loads them through the ui classes, and checks the
// pixels drawn or the exact error. Bitmaps and icons come mostly from Qt's own writers, metafiles
// from the uitest builders. Metafile text is compared by shape: OnWhite draws the picture, QtText
// draws a reference, InkOf crops both to their dark pixels and Likeness scores the overlap.
// StandardErrorOf redirects the descriptor of the whole process, so it catches C libraries and
// other threads too. Loops reuse the fixture's one TImage, and since a failed load keeps the old
// picture, a case must check its load before it trusts the drawing.
QImage Solid(int w, int h, QColor colour) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The format is given apart from the name, so a test can store a bitmap as confirm.txt or an icon
// as icon.bmp.
std::string SaveImage(const ScratchFolder& folder, const std::string& name, const QImage& image, const char* format) {
    const std::string path = folder.Path(name);
    EXPECT_TRUE(image.save(QString::fromStdString(path), format));
    return path;
}

// The colour drawn at (x, y) when the picture is drawn at its own size.
QColor Drawn(const TPicture& picture, int x, int y) {
    QImage canvas(picture.Width(), picture.Height(), QImage::Format_RGB32);
    // Black is no case's expected colour, so a picture that draws nothing cannot pass.
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    picture.Graphic()->Draw(painter, QRect(0, 0, picture.Width(), picture.Height()));
    painter.end();
    return canvas.pixelColor(x, y);
}

class Pictures : public ::testing::Test {
protected:
    ScratchFolder folder;
    TGroupBox box{nullptr};
    // Declared after the box because its initializer uses it; the box owns the image, so nothing
    // here deletes it.
    TImage* image = new TImage(&box);
};

TEST_F(Pictures, LoadEveryFormatByItsExtensionInAnyCase) {
    struct Case {
        std::string name;
        std::string bytes;
        int width, height;
        QColor colour;
    };
    const QImage blue = Solid(12, 8, QColor(0, 0, 255));
    // The metafile colours are written with blue in the high byte and red in the low one:
    // 0x0079BCFF is red 0xFF, green 0xBC, blue 0x79, that is (255, 188, 121). Cases with empty
    // bytes are saved by Qt in the loop.
    const std::vector<Case> cases{
        {"a.bmp", "", 12, 8, QColor(0, 0, 255)},
        {"b.BMP", "", 12, 8, QColor(0, 0, 255)},
        {"c.ico", "", 16, 16, QColor(0, 128, 0)},
        {"d.Ico", "", 16, 16, QColor(0, 128, 0)},
        {"e.emf", uitest::EnhancedMetafile(0x0079BCFF, 40, 20), 40, 20, QColor(255, 188, 121)},
        {"f.EMF", uitest::EnhancedMetafile(0x000000FF, 30, 10), 30, 10, QColor(255, 0, 0)},
        // The WMF converter writes named SVG colours, so the test uses colours that have names.
        {"g.wmf", uitest::PlaceableMetafile(0x00FF0000, 40, 20), 40, 20, QColor(0, 0, 255)},
        {"h.wMf", uitest::PlaceableMetafile(0x000000FF, 24, 12), 24, 12, QColor(255, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path;
        // The first letter of the name picks the writer: a and b are bitmaps, c and d icons, the
        // rest are written from their bytes. A new case has to follow this.
        if (c.name[0] == 'a' || c.name[0] == 'b') path = SaveImage(folder, c.name, blue, "BMP");
        else if (c.name[0] == 'c' || c.name[0] == 'd')
            path = SaveImage(folder, c.name, Solid(16, 16, QColor(0, 128, 0)), "ICO");
        else path = folder.Write(c.name, c.bytes);
        image->Picture().LoadFromFile(path);
        EXPECT_EQ(image->Picture().Width(), c.width);
        EXPECT_EQ(image->Picture().Height(), c.height);
        // The middle pixel, (6, 4) for the 12 by 8 bitmap, keeps clear of the edges.
        EXPECT_EQ(Drawn(image->Picture(), c.width / 2, c.height / 2), c.colour);
    }
}

// A picture drawn at its own size on white.
QImage OnWhite(const TPicture& picture) {
    QImage canvas(picture.Width(), picture.Height(), QImage::Format_RGB32);
    // InkOf looks for dark pixels, so the ground has to be light.
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    picture.Graphic()->Draw(painter, QRect(0, 0, picture.Width(), picture.Height()));
    return canvas;
}

// Text drawn by Qt itself, black on white, its top left at `at`.
QImage QtText(const QString& text, const QString& family, int pixelHeight, QSize size, QPoint at) {
    QImage canvas(size, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    QFont font(family);
    // Pixels rather than points, so that the text's size does not depend on the resolution of the
    // image.
    font.setPixelSize(pixelHeight);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRect(at, size), Qt::AlignLeft | Qt::AlignTop, text);
    return canvas;
}

// Where a drawing has ink (pixels darker than mid grey), and the ink's shape: its box
// scaled to a fixed grid, so that two drawings of one text by different routes compare.
struct Ink {
    QRect box;
    QImage shape;
};

// Scans the whole image and grows the box by one pixel at a time. The box starts null, and uniting
// a null rectangle with another gives the other, so the first dark pixel sets it.
Ink InkOf(const QImage& image) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) box |= QRect(x, y, 1, 1);
    // A blank drawing gives a null shape, which Likeness scores as 0, and an empty box, which the
    // tests check for.
    if (box.isEmpty()) return {};
    // The aspect ratio is dropped with the position and the size, so callers must compare the
    // boxes as well. The grid of 48 by 16 suits three square characters in a row.
    return {box, image.copy(box).scaled(48, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)};
}

// How much two shapes agree: the dark cells that both have over the dark cells of either.
double Likeness(const Ink& a, const Ink& b) {
    if (a.shape.isNull() || b.shape.isNull()) return 0;
    int both = 0, either = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 48; ++x) {
            // The limit is lighter than the 128 of InkOf, because smooth scaling blends thin
            // strokes with the white around them.
            const bool inA = qGray(a.shape.pixel(x, y)) < 160, inB = qGray(b.shape.pixel(x, y)) < 160;
            // With 300 cells dark in both shapes and 400 dark in at least one, the score is 0.75;
            // equal shapes score 1, and shapes without a common dark cell 0.
            both += inA && inB;
            either += inA || inB;
        }
    // Scaling can fade faint ink past the limit, so both shapes may have no dark cell left to
    // divide by.
    return either == 0 ? 0 : static_cast<double>(both) / either;
}

// Writes the low byte first whatever the byte order of the machine: U+4E2D becomes 2D 4E.
std::string Utf16Le(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

// Draws the same text through different record kinds, character sets and byte widths, and compares
// each with Qt's own drawing. Before that, it checks that the likeness measure can tell a wrong
// text from the right one.
TEST_F(Pictures, MetafileTextIsDrawnAsItsFontsCharacterSetSays) {
    struct Case {
        const char* label;
        const char* file;  // by its extension, a Windows or an enhanced metafile
        // Used by the enhanced builder alone; true means that the bytes in the text are UTF-16.
        bool wide;
        uitest::MetafileText text;
        QString expected;
        QString family;    // what the converter names in the picture
    };
    // 中文字 in Big5 and in UTF-16; the characters are 32 pixels wide.
    const std::string big5 = "\xa4\xa4\xa4\xe5\xa6\x72";
    auto text = [](std::string bytes, unsigned charset, std::string face = "PMingLiU", std::vector<int> advances = {}) {
        uitest::MetafileText t;
        t.bytes = std::move(bytes);
        t.charset = charset;
        t.face = std::move(face);
        t.advances = std::move(advances);
        return t;
    };
    // Six bytes at 16 pixels make 96, the same as three characters at 32, so the advances should
    // not change how the text looks.
    const std::vector<int> halves(6, 16);  // each byte half of its character's advance
    uitest::MetafileText restored = text(big5, 136);
    // Another font is chosen and then undone before the text, so a reader that stays with the last
    // font it saw would take the Big5 bytes as Western ones.
    restored.otherFontUndone = true;
    // This helper and the next take a copy and change just the record kind, so bytes, font and
    // place stay the same across the routes.
    auto poly = [](uitest::MetafileText t) {
        t.record = uitest::MetafileText::Record::PolyTextOut;
        return t;
    };
    auto small = [](uitest::MetafileText t) {
        t.record = uitest::MetafileText::Record::SmallTextOut;
        return t;
    };
    // Windows metafiles are expected in Times or Helvetica whatever face the file names, enhanced
    // ones in the named face, so the reference must use the family given here. Character set 1
    // names no code page, yet the bytes must be read as with 136.
    const std::vector<Case> cases{
        {"WmfBig5", "big5.wmf", false, text(big5, 136), "中文字", "Times"},
        {"WmfDefaultCharset", "default.wmf", false, text(big5, 1), "中文字", "Times"},
        {"WmfBig5ByteByByte", "advances.wmf", false, text(big5, 136, "PMingLiU", halves), "中文字", "Times"},
        {"WmfWestern", "western.wmf", false, text("Caf\xe9", 0, "Arial"), "Café", "Helvetica"},
        {"EmfNarrowBig5", "big5.emf", false, text(big5, 136), "中文字", "PMingLiU"},
        {"EmfNarrowBig5WithAdvances", "advances.emf", false, text(big5, 136, "PMingLiU", halves), "中文字", "PMingLiU"},
        {"EmfNarrowWestern", "western.emf", false, text("Caf\xe9", 0, "Arial"), "Café", "Arial"},
        {"EmfWide", "wide.emf", true, text(Utf16Le(u"中文字"), 136), "中文字", "PMingLiU"},
        {"EmfBig5FontRestoredAfterAWesternOne", "restored.emf", false, restored, "中文字", "PMingLiU"},
        {"EmfPolyTextNarrowBig5", "poly.emf", false, poly(text(big5, 136)), "中文字", "PMingLiU"},
        {"EmfPolyTextNarrowBig5WithAdvances", "polyadv.emf", false, poly(text(big5, 136, "PMingLiU", halves)), "中文字",
         "PMingLiU"},
        {"EmfPolyTextWide", "polywide.emf", true, poly(text(Utf16Le(u"中文字"), 136)), "中文字", "PMingLiU"},
        {"EmfSmallTextNarrowBig5", "small.emf", false, small(text(big5, 136)), "中文字", "PMingLiU"},
        {"EmfSmallTextDefaultCharset", "smalldef.emf", false, small(text(big5, 1)), "中文字", "PMingLiU"},
        {"EmfSmallTextWide", "smallwide.emf", true, small(text(Utf16Le(u"中文字"), 136)), "中文字", "PMingLiU"},
    };
    // Text of 96 by 32 pixels placed at (8, 8) ends near (104, 40), inside the canvas.
    const QSize size(160, 48);
    // The likeness asked for tells the text from what a wrong reading of its bytes draws.
    const Ink right = InkOf(QtText("中文字", "PMingLiU", 32, size, QPoint(8, 8)));
    // The wrong texts are the Big5 bytes read one by one as Latin-1, three replacement marks, a
    // lost character and two characters swapped.
    for (const QString& wrong :
         {QString("¤¤¤å¦r"), QString("\uFFFD\uFFFD\uFFFD"), QString("中文"), QString("中字文")}) {
        SCOPED_TRACE(wrong.toStdString());
        // The same 0.6 that the cases below must exceed. If one of these reached it, passing there
        // would prove little.
        EXPECT_LT(Likeness(InkOf(QtText(wrong, "PMingLiU", 32, size, QPoint(8, 8))), right), 0.6);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The third character from the end is the first of the extension, 'w' in big5.wmf and 'e'
        // in big5.emf; it is compared in lower case only.
        const std::string bytes = c.file[std::strlen(c.file) - 3] == 'w'
                                      ? uitest::PlaceableTextMetafile(c.text, size.width(), size.height())
                                      : uitest::EnhancedTextMetafile(c.text, c.wide, size.width(), size.height());
        // After a failed load the previous case's picture would still be there to be drawn, so the
        // test stops here.
        ASSERT_NO_THROW(image->Picture().LoadFromFile(folder.Write(c.file, bytes)));
        ASSERT_EQ(QSize(image->Picture().Width(), image->Picture().Height()), size);
        const QImage drawn = OnWhite(image->Picture());
        const Ink ink = InkOf(drawn);
        // Takes position and height from the case itself, so that the boxes can be compared where
        // they stand.
        const QImage reference = QtText(c.expected, c.family, c.text.fontHeight, size, QPoint(c.text.x, c.text.y));
        const Ink expected = InkOf(reference);
        // Ink where the text stands, of about the text's size.
        ASSERT_FALSE(ink.box.isEmpty());
        EXPECT_NEAR(ink.box.center().x(), expected.box.center().x(), 12);
        EXPECT_NEAR(ink.box.center().y(), expected.box.center().y(), 8);
        // The tolerance is a whole number: for a width of 96 it is 96 / 5 = 19 pixels.
        EXPECT_NEAR(ink.box.width(), expected.box.width(), expected.box.width() / 5);
        EXPECT_NEAR(ink.box.height(), expected.box.height(), expected.box.height() / 5);
        // Since the shape has lost place and size, this adds to the box checks and replaces none
        // of them.
        EXPECT_GT(Likeness(ink, expected), 0.6);
    }
}

// A bad byte must cost no more than its own character: the load may not throw, and something must
// still be drawn.
TEST_F(Pictures, MetafileTextNoReaderTakesIsDrawnAsReplacementNotRefused) {
    auto text = [](std::string bytes, unsigned charset, std::vector<int> advances = {}) {
        uitest::MetafileText t;
        t.bytes = std::move(bytes);
        t.charset = charset;
        t.advances = std::move(advances);
        return t;
    };
    struct Case {
        const char* label;
        const char* file;
        bool wide;
        uitest::MetafileText text;
    };
    // Among the cases are a lead byte with no trail byte, characters that would break XML if
    // copied unescaped, and UTF-16 with zero bytes, which needs its length spelled out: the four
    // bytes 41 00 00 D8 are "A" and the unpaired surrogate U+D800. One literal is split after \xa4
    // because the "A" behind it would otherwise be read as another hex digit.
    const std::vector<Case> cases{
        {"WmfLeadByteCutOff", "cut.wmf", false, text("A\xa4\xa4\xa4", 136)},
        {"WmfLeadByteAloneAmidAdvances", "alone.wmf", false,
         text("\xa4"
              "A\xa4\xa4\xa4",
              136, {16, 16, 16, 16, 16})},
        {"WmfMarkupAndControl", "markup.wmf", false, text("A<&>\"'\x01\x7f", 0)},
        {"WmfWesternByteWithNoCharacter", "unmapped.wmf", false, text("A\x81", 0)},
        {"WmfSymbolFont", "symbol.wmf", false, text("Aab\xb7", 2)},
        {"WmfGb2312", "gb.wmf", false, text("A\xd6\xd0", 134)},
        {"EmfNarrowLeadByteCutOff", "cut.emf", false, text("A\xa4\xa4\xa4", 136)},
        {"EmfNarrowMarkupAndControl", "markup.emf", false, text("A<&>]]>\x01", 0)},
        {"EmfNarrowSymbolFont", "symbol.emf", false, text("Aab\xb7", 2)},
        {"EmfWideLoneSurrogate", "surrogate.emf", true, text(std::string("A\0\x00\xd8", 4), 136)},
        {"EmfWideCDataEnd", "cdata.emf", true, text(std::string("A\0]\0]\0>\0\x01\0\xff\xff", 12), 136)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string bytes = c.file[std::strlen(c.file) - 3] == 'w'
                                      ? uitest::PlaceableTextMetafile(c.text, 160, 48)
                                      : uitest::EnhancedTextMetafile(c.text, c.wide, 160, 48);
        ASSERT_NO_THROW(image->Picture().LoadFromFile(folder.Write(c.file, bytes)));
        // The "A" that each text starts with is there.
        EXPECT_FALSE(InkOf(OnWhite(image->Picture())).box.isEmpty());
    }
}

// What the process writes to its standard error while `work` runs.
std::string StandardErrorOf(const std::function<void()>& work) {
    // Sends out what was buffered earlier, so that it does not land in the capture.
    std::fflush(stderr);
    FILE* capture = std::tmpfile();
    // Keeps the real standard error open under another number, as dup2 closes descriptor 2 before
    // it reuses it.
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(::fileno(capture), STDERR_FILENO);
    // The work has to return normally, as standard error is put back by the lines after it;
    // callers catch expected exceptions inside.
    work();
    // Buffered text must leave while the descriptor still points to the capture.
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    std::string written;
    // The duplicated descriptor shares its file offset with the capture, which therefore stands at
    // the end of what was written.
    std::rewind(capture);
    // An int holds EOF apart from the byte 0xFF, which may occur in the text.
    for (int c; (c = std::fgetc(capture)) != EOF;) written += static_cast<char>(c);
    std::fclose(capture);
    return written;
}

std::string Png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "PNG"));
    return bytes.toStdString();
}

// A PNG whose last chunk starts a byte early, as in files that made libpng complain of an
// invalid chunk type while the picture still loaded.
std::string PngWithAShiftedEnd(const QImage& image) {
    std::string png = Png(image);
    // A PNG ends in a 12-byte chunk: length 0, the type IEND and a checksum. Without the first
    // length byte the reader takes 00 00 00 49, or 73, as the length and "END" with the byte AE as
    // the type, and AE is not a letter.
    png.erase(png.size() - 12, 1);
    return png;
}

// Wraps one PNG as an icon: a 6-byte header for one picture, a 16-byte entry, then the PNG itself.
// The width and the height take one byte each, so the size must stay below 256.
std::string IconOf(const std::string& png, int size) {
    std::string icon{0, 0, 1, 0, 1, 0};
    icon += static_cast<char>(size);
    icon += static_cast<char>(size);
    icon += std::string{0, 0, 1, 0, 32, 0};
    // The length of the PNG and its offset, 6 + 16 = 22, low byte first: a length of 300 is
    // written 2C 01 00 00.
    for (std::uint32_t v : {static_cast<std::uint32_t>(png.size()), 22u})
        for (int i = 0; i < 4; ++i) icon += static_cast<char>((v >> (8 * i)) & 0xFF);
    return icon + png;
}

// Goes through good, shifted and damaged files alike, and the captured text has to be empty for
// all of them.
TEST_F(Pictures, EveryPictureOfTheTestsLoadsAndDrawsWithNothingOnStandardError) {
    const QImage green = Solid(16, 16, QColor(0, 128, 0));
    uitest::MetafileText big5;
    big5.bytes = "\xa4\xa4\xa4\xe5\xa6\x72";
    const std::vector<std::pair<std::string, std::string>> pictures{
        {"a.bmp", ""},
        {"c.ico", ""},
        {"png.ico", IconOf(Png(green), 16)},
        {"shifted.ico", IconOf(PngWithAShiftedEnd(green), 16)},
        {"e.emf", uitest::EnhancedMetafile(0x0079BCFF, 40, 20)},
        {"g.wmf", uitest::PlaceableMetafile(0x00FF0000, 40, 20)},
        {"text.wmf", uitest::PlaceableTextMetafile(big5, 160, 48)},
        {"text.emf", uitest::EnhancedTextMetafile(big5, false, 160, 48)},
        {"png.emf", uitest::EnhancedImageMetafile(Png(green), 16, 16, 32, 32)},
        {"shifted.emf", uitest::EnhancedImageMetafile(PngWithAShiftedEnd(green), 16, 16, 32, 32)},
        {"damaged.bmp", std::string("BM\x40\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00\x28\x00", 16)},
        {"damaged.emf", "just text, long enough to be read as records"},
        {"damaged.wmf", std::string("\x01\x00\x09\x00\x00\x03", 6)},
    };
    for (const auto& [name, bytes] : pictures) {
        SCOPED_TRACE(name);
        std::string path;
        if (name == "a.bmp") path = SaveImage(folder, name, Solid(12, 8, Qt::blue), "BMP");
        else if (name == "c.ico") path = SaveImage(folder, name, green, "ICO");
        else path = folder.Write(name, bytes);
        // Loading and drawing both happen inside the capture, since a library may complain at
        // either step. The catch is inside too, so that the exception does not pass through
        // StandardErrorOf.
        const std::string written = StandardErrorOf([&] {
            try {
                image->Picture().LoadFromFile(path);
                if (!image->Picture().Empty()) OnWhite(image->Picture());
            } catch (const rtl::EInvalidGraphic&) {
                // a damaged file is refused, and says so by the exception alone
            }
        });
        EXPECT_EQ(written, "");
    }
}

// A paint device whose engine runs `during` at its first drawing call: code that runs on the
// drawing thread while a picture library draws.
class DrawingHook : public QPaintDevice {
public:
    explicit DrawingHook(std::function<void()> during) : engine_(std::move(during)) {}
    QPaintEngine* paintEngine() const override { return &engine_; }
    bool Ran() const { return engine_.ran; }

protected:
    // Describes 100 by 100 pixels at 96 to the inch: 100 / 96 * 25.4 is about 26 millimetres.
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
            case PdmWidth:
            case PdmHeight: return 100;
            case PdmWidthMM:
            case PdmHeightMM: return 26;
            case PdmDepth: return 32;
            case PdmDevicePixelRatio: return 1;
            // Qt expects the ratio multiplied by this scale, so the scale alone stands for a ratio
            // of 1.
            case PdmDevicePixelRatioScaled: return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
            default: return 96;  // the resolutions
        }
    }

private:
    class Engine : public QPaintEngine {
    public:
        // Claims all features so that QPainter hands the drawing over instead of emulating parts
        // of it first.
        explicit Engine(std::function<void()> during) : QPaintEngine(AllFeatures), during_(std::move(during)) {}
        // QPainter refuses to start on an engine that returns false here, and the hook would never
        // run.
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        // Which call comes first depends on how the picture is drawn, so the four drawing calls
        // overridden here lead to the hook.
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override { Hook(); }
        void drawPath(const QPainterPath&) override { Hook(); }
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override { Hook(); }
        void drawRects(const QRectF*, int) override { Hook(); }
        Type type() const override { return User; }
        bool ran = false;

    private:
        void Hook() {
            if (ran) return;
            // Set before the call, so that drawing done by the hook itself cannot start it again.
            ran = true;
            during_();
        }
        std::function<void()> during_;
    };
    // Mutable because paintEngine() is const but must return a pointer that QPainter can change.
    mutable Engine engine_;
};

// While a library draws, what it says through Qt is dropped; another thread's lines, Qt's
// and its own, and a line the drawing thread writes itself, reach standard error.
TEST_F(Pictures, WhileALibraryDrawsOtherThreadsLinesAreKept) {
    // Loaded before the capture starts, so that the captured text comes from drawing alone.
    image->Picture().LoadFromFile(folder.Write("red.emf", uitest::EnhancedMetafile(0x000000FF, 40, 20)));
    const std::string written = StandardErrorOf([&] {
        DrawingHook device([] {
            qWarning("as a library says it on the drawing thread");
            std::fprintf(stderr, "the drawing thread's own line\n");
            std::fflush(stderr);
            // Started and joined inside the drawing call, so its lines are certain to be written
            // while the library is still drawing.
            std::thread other([] {
                std::fprintf(stderr, "another thread's line\n");
                std::fflush(stderr);
                qWarning("another thread's Qt message");
            });
            other.join();
        });
        QPainter painter(&device);
        image->Picture().Graphic()->Draw(painter, QRect(0, 0, 40, 20));
        painter.end();
        // If the picture never reached the engine, this says so, rather than leaving the missing
        // lines below to be puzzled over.
        EXPECT_TRUE(device.Ran());
    });
    EXPECT_NE(written.find("another thread's line\n"), std::string::npos) << written;
    EXPECT_NE(written.find("another thread's Qt message"), std::string::npos) << written;
    EXPECT_NE(written.find("the drawing thread's own line\n"), std::string::npos) << written;
    EXPECT_EQ(written.find("as a library says it"), std::string::npos) << written;
}

// One file holds a plain shape and the other text, and both must fail with the same message: the
// font is needed even where no text is drawn.
TEST_F(Pictures, AWindowsMetafileWithoutItsFontsNamesWhatIsMissing) {
    const std::string empty = folder.Path("no fonts");
    std::filesystem::create_directory(empty);
    uitest::MetafileText big5;
    big5.bytes = "\xa4\xa4";
    // Messages are in code page 950, so the Chinese parts are converted, while the path goes in as
    // the bytes it has.
    const std::string expected = rtl::Utf8ToCp950("缺少畫這個圖元檔所需的字型 Times-Roman：資料夾 ") + empty +
                                 rtl::Utf8ToCp950(" 裡找不到它，請安裝套件 fonts-urw-base35");
    for (const auto& [name, bytes] :
         {std::pair<std::string, std::string>{"shape.wmf", uitest::PlaceableMetafile(0x00FF0000, 40, 20)},
          {"text.wmf", uitest::PlaceableTextMetafile(big5, 160, 48)}}) {
        SCOPED_TRACE(name);
        const std::string path = folder.Write(name, bytes);
        TMetafile metafile;
        // Has to be set before the load, which is where the fonts are missed.
        metafile.FontFolder = empty;
        try {
            metafile.LoadFromFile(path);
            FAIL() << "loaded without fonts";
        } catch (const rtl::EInvalidGraphic& e) {
            EXPECT_EQ(e.Message(), expected);
        }
        // The fonts where the library looks for them by itself: drawn.
        TMetafile usual;
        // The same file loads when the folder is left unset, so the failure above came from the
        // fonts and not from the bytes.
        EXPECT_NO_THROW(usual.LoadFromFile(path));
    }
}

struct ErrorCase {
    const char* label;
    std::string file;      // written to the scratch folder; empty: not written
    std::string contents;
    std::string message;   // "%p" stands for the full path
    friend void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.label; }
};

class PictureErrors : public ::testing::TestWithParam<ErrorCase> {};

// Compares the whole message through the base class, so a case fixes the wording and not the
// exception type.
TEST_P(PictureErrors, NameTheProblem) {
    ScratchFolder folder;
    TGroupBox box(nullptr);
    auto* image = new TImage(&box);
    const ErrorCase& t = GetParam();
    // Without contents nothing is written and the path names a file that does not exist.
    const std::string path = t.contents.empty() ? folder.Path(t.file) : folder.Write(t.file, t.contents);
    std::string expected = t.message;
    // Replaces the two characters of the first "%p"; the scratch path is not known when the table
    // is built.
    if (auto at = expected.find("%p"); at != std::string::npos) expected.replace(at, 2, path);
    try {
        image->Picture().LoadFromFile(path);
        FAIL() << "loaded " << path;
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(e.Message(), expected);
    }
    EXPECT_TRUE(image->Picture().Empty());
}

// An extension is reported in lower case with its dot, so logo.JPG gives (.jpg), and a name
// without one gives a lone dot.
INSTANTIATE_TEST_SUITE_P(
    Table, PictureErrors,
    ::testing::Values(
        // The extension is judged before the file is opened: these files do not exist.
        ErrorCase{"UnknownExtension", "logo.png", "", "Unknown picture file extension (.png)"},
        ErrorCase{"UnknownExtensionInCapitals", "logo.JPG", "", "Unknown picture file extension (.jpg)"},
        ErrorCase{"NoExtension", "logo", "", "Unknown picture file extension (.)"},
        ErrorCase{"MissingFile", "missing.bmp", "", "Cannot open file \"%p\". No such file or directory"},
        ErrorCase{"NotABitmap", "text.bmp", "just text", "Bitmap image is not valid"},
        ErrorCase{"NotAnIcon", "text.ico", "just text", "Icon image is not valid"},
        ErrorCase{"NotAnEnhancedMetafile", "text.emf", "just text, long enough to be read as records",
                  "Metafile is not valid"},
        ErrorCase{"NotAWindowsMetafile", "text.wmf", std::string("\x01\x00\x09\x00\x00\x03", 6),
                  "Metafile is not valid"}),
    [](const auto& info) { return info.param.label; });

// The name ends in .bmp to get past the extension check, so the refusal has to come from opening
// or reading the folder.
TEST_F(Pictures, AFolderCannotBeOpenedAsAPicture) {
    const std::string path = folder.Path("sub.bmp");
    std::filesystem::create_directory(path);
    try {
        image->Picture().LoadFromFile(path);
        FAIL();
    } catch (const rtl::EFOpenError& e) {
        EXPECT_EQ(e.Message(), "Cannot open file \"" + path + "\". " + std::strerror(EISDIR));
    }
}

TEST_F(Pictures, AFailedLoadKeepsThePictureItHad) {
    image->Picture().LoadFromFile(SaveImage(folder, "ok.bmp", Solid(5, 6, Qt::red), "BMP"));
    // The contents begin with BM, the mark of a bitmap, so a check of the first two bytes alone
    // would not refuse them.
    EXPECT_THROW(image->Picture().LoadFromFile(folder.Write("bad.bmp", "BMnonsense")), rtl::EInvalidGraphic);
    EXPECT_EQ(image->Picture().Width(), 5);
    // The control must still take changes after the failed load.
    image->SetStretch(true);
    EXPECT_TRUE(image->Stretch());
}

TEST_F(Pictures, GlyphLoadsABitmapWhateverItsExtension) {
    auto* button = new TBitBtn(&box);
    // Two images side by side: the first is shown, its bottom-left colour is transparent.
    QImage glyph = Solid(32, 16, QColor(255, 0, 255));
    // Paints pixels 2 to 13 of the left half, so (8, 8) is green there, while the right half and
    // the corner (0, 15) keep the background colour.
    for (int y = 2; y < 14; ++y)
        for (int x = 2; x < 14; ++x) glyph.setPixelColor(x, y, QColor(0, 128, 0));
    const std::string path = SaveImage(folder, "confirm.txt", glyph, "BMP");
    button->Glyph().LoadFromFile(path);
    EXPECT_EQ(button->Glyph().Width(), 32);
    EXPECT_EQ(button->Glyph().Height(), 16);
    // The count follows from the shape: 32 pixels wide by 16 high makes two square images.
    EXPECT_EQ(button->NumGlyphs(), 2);
    const QIcon icon = static_cast<QPushButton*>(button->Widget())->icon();
    ASSERT_FALSE(icon.isNull());
    const QImage shown = icon.pixmap(16, 16).toImage();
    EXPECT_EQ(shown.pixelColor(8, 8), QColor(0, 128, 0));
    EXPECT_EQ(shown.pixelColor(0, 15).alpha(), 0);
}

// One PictureFiles serves a glyph and a picture in turn, and the file under the same path changes
// between loads, so a stale copy would show as a wrong width or colour.
TEST_F(Pictures, AFileNamedAgainIsReadAgainOnlyWhenItChanged) {
    PictureFiles files;
    const std::string path = SaveImage(folder, "logo.bmp", Solid(5, 6, Qt::red), "BMP");
    auto* button = new TBitBtn(&box);
    files.Load(button->Glyph(), path);
    files.Load(image->Picture(), path);
    EXPECT_EQ(Drawn(image->Picture(), 1, 1), QColor(255, 0, 0));
    EXPECT_EQ(button->Glyph().Width(), 5);
    // Rewritten in place, with another size, or replaced by another file: read again.
    SaveImage(folder, "logo.bmp", Solid(7, 6, Qt::blue), "BMP");
    files.Load(image->Picture(), path);
    EXPECT_EQ(image->Picture().Width(), 7);
    EXPECT_EQ(Drawn(image->Picture(), 1, 1), QColor(0, 0, 255));
    // Has the same 7 by 6 pixels as the file it replaces, so neither the picture's size nor the
    // file's length gives the change away.
    const std::string other = SaveImage(folder, "other.bmp", Solid(7, 6, Qt::green), "BMP");
    std::filesystem::rename(other, path);
    files.Load(button->Glyph(), path);
    EXPECT_EQ(button->Glyph().Image().pixelColor(1, 1), QColor(0, 255, 0));
    // The same file as a glyph and as an icon picture is decoded as each one is.
    const std::string ico = SaveImage(folder, "mark.ico", Solid(16, 16, Qt::red), "ICO");
    files.Load(image->Picture(), ico);
    EXPECT_EQ(image->Picture().Width(), 16);
    // The picture has just loaded this very path, yet a glyph takes bitmaps only, so the
    // remembered icon must not be handed to it.
    EXPECT_THROW(files.Load(button->Glyph(), ico), rtl::EInvalidGraphic);
    // Errors are those of loading, and a vanished file is missed, not remembered.
    std::filesystem::remove(path);
    EXPECT_THROW(files.Load(image->Picture(), path), rtl::EFOpenError);
    EXPECT_THROW(files.Load(image->Picture(), folder.Path("x.png")), rtl::EInvalidGraphic);
    // Neither failed load has touched the picture, which is still the icon.
    EXPECT_EQ(image->Picture().Width(), 16);
}

TEST_F(Pictures, GlyphErrors) {
    auto* button = new TBitBtn(&box);
    const std::string missing = folder.Path("none.bmp");
    try {
        button->Glyph().LoadFromFile(missing);
        FAIL();
    } catch (const rtl::EFOpenError& e) {
        EXPECT_EQ(e.Message(), "Cannot open file \"" + missing + "\". No such file or directory");
    }
    // An icon under a bitmap's name: the glyph judges the contents and ignores the extension.
    const std::string icon = SaveImage(folder, "icon.bmp", Solid(16, 16, Qt::red), "ICO");
    try {
        button->Glyph().LoadFromFile(icon);
        FAIL();
    } catch (const rtl::EInvalidGraphic& e) {
        EXPECT_EQ(e.Message(), "Bitmap image is not valid");
    }
    EXPECT_TRUE(button->Glyph().Empty());
}

}  // namespace

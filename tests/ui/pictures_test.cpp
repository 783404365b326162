// Pictures by file extension, glyphs from bitmap files, and every loading error.
#include <cstring>

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPushButton>

#include "support.h"
#include "ui/controls.h"

namespace {

using namespace ui;
using uitest::ScratchFolder;

QImage Solid(int w, int h, QColor colour) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

std::string SaveImage(const ScratchFolder& folder, const std::string& name, const QImage& image, const char* format) {
    const std::string path = folder.Path(name);
    EXPECT_TRUE(image.save(QString::fromStdString(path), format));
    return path;
}

// The colour drawn at (x, y) when the picture is drawn at its own size.
QColor Drawn(const TPicture& picture, int x, int y) {
    QImage canvas(picture.Width(), picture.Height(), QImage::Format_RGB32);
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
        if (c.name[0] == 'a' || c.name[0] == 'b')
            path = SaveImage(folder, c.name, blue, "BMP");
        else if (c.name[0] == 'c' || c.name[0] == 'd')
            path = SaveImage(folder, c.name, Solid(16, 16, QColor(0, 128, 0)), "ICO");
        else
            path = folder.Write(c.name, c.bytes);
        image->Picture().LoadFromFile(path);
        EXPECT_EQ(image->Picture().Width(), c.width);
        EXPECT_EQ(image->Picture().Height(), c.height);
        EXPECT_EQ(Drawn(image->Picture(), c.width / 2, c.height / 2), c.colour);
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

TEST_P(PictureErrors, NameTheProblem) {
    ScratchFolder folder;
    TGroupBox box(nullptr);
    auto* image = new TImage(&box);
    const ErrorCase& t = GetParam();
    const std::string path = t.contents.empty() ? folder.Path(t.file) : folder.Write(t.file, t.contents);
    std::string expected = t.message;
    if (auto at = expected.find("%p"); at != std::string::npos) expected.replace(at, 2, path);
    try {
        image->Picture().LoadFromFile(path);
        FAIL() << "loaded " << path;
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(e.Message(), expected);
    }
    EXPECT_TRUE(image->Picture().Empty());
}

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
        ErrorCase{"NotAnEnhancedMetafile", "text.emf", "just text, long enough to be read as records", "Metafile is not valid"},
        ErrorCase{"NotAWindowsMetafile", "text.wmf", std::string("\x01\x00\x09\x00\x00\x03", 6), "Metafile is not valid"}),
    [](const auto& info) { return info.param.label; });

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
    EXPECT_THROW(image->Picture().LoadFromFile(folder.Write("bad.bmp", "BMnonsense")), rtl::EInvalidGraphic);
    EXPECT_EQ(image->Picture().Width(), 5);
    image->SetStretch(true);
    EXPECT_TRUE(image->Stretch());
}

TEST_F(Pictures, GlyphLoadsABitmapWhateverItsExtension) {
    auto* button = new TBitBtn(&box);
    // Two images side by side: the first is shown, its bottom-left colour is transparent.
    QImage glyph = Solid(32, 16, QColor(255, 0, 255));
    for (int y = 2; y < 14; ++y)
        for (int x = 2; x < 14; ++x) glyph.setPixelColor(x, y, QColor(0, 128, 0));
    const std::string path = SaveImage(folder, "confirm.txt", glyph, "BMP");
    button->Glyph().LoadFromFile(path);
    EXPECT_EQ(button->Glyph().Width(), 32);
    EXPECT_EQ(button->Glyph().Height(), 16);
    EXPECT_EQ(button->NumGlyphs(), 2);
    const QIcon icon = static_cast<QPushButton*>(button->Widget())->icon();
    ASSERT_FALSE(icon.isNull());
    const QImage shown = icon.pixmap(16, 16).toImage();
    EXPECT_EQ(shown.pixelColor(8, 8), QColor(0, 128, 0));
    EXPECT_EQ(shown.pixelColor(0, 15).alpha(), 0);
}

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
    const std::string other = SaveImage(folder, "other.bmp", Solid(7, 6, Qt::green), "BMP");
    std::filesystem::rename(other, path);
    files.Load(button->Glyph(), path);
    EXPECT_EQ(button->Glyph().Image().pixelColor(1, 1), QColor(0, 255, 0));
    // The same file as a glyph and as an icon picture is decoded as each one is.
    const std::string ico = SaveImage(folder, "mark.ico", Solid(16, 16, Qt::red), "ICO");
    files.Load(image->Picture(), ico);
    EXPECT_EQ(image->Picture().Width(), 16);
    EXPECT_THROW(files.Load(button->Glyph(), ico), rtl::EInvalidGraphic);
    // Errors are those of loading, and a vanished file is missed, not remembered.
    std::filesystem::remove(path);
    EXPECT_THROW(files.Load(image->Picture(), path), rtl::EFOpenError);
    EXPECT_THROW(files.Load(image->Picture(), folder.Path("x.png")), rtl::EInvalidGraphic);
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

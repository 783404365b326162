// Colours, fonts and pictures as the controls take them: colours with red in the low byte,
// fonts at 96 pixels per inch, pictures loaded from bitmap, icon and metafile files.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <QImage>

#include "rtl/ansistring.h"
#include "ui/component.h"

class QColor;
class QFont;
class QPainter;
class QRect;

namespace ui {

// Red in the low byte, then green, then blue. Negative values 0x800000xx name the system's
// colours (the xx is the index), which come from the widget palette.
using TColor = std::int32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;

constexpr TColor SystemColor(int index) { return static_cast<TColor>(0x80000000u | static_cast<unsigned>(index)); }
constexpr TColor clScrollBar = SystemColor(0);
constexpr TColor clBackground = SystemColor(1);
constexpr TColor clActiveCaption = SystemColor(2);
constexpr TColor clInactiveCaption = SystemColor(3);
constexpr TColor clMenu = SystemColor(4);
constexpr TColor clWindow = SystemColor(5);
constexpr TColor clWindowFrame = SystemColor(6);
constexpr TColor clMenuText = SystemColor(7);
constexpr TColor clWindowText = SystemColor(8);
constexpr TColor clCaptionText = SystemColor(9);
constexpr TColor clHighlight = SystemColor(13);
constexpr TColor clHighlightText = SystemColor(14);
constexpr TColor clBtnFace = SystemColor(15);
constexpr TColor clBtnShadow = SystemColor(16);
constexpr TColor clGrayText = SystemColor(17);
constexpr TColor clBtnText = SystemColor(18);
constexpr TColor clBtnHighlight = SystemColor(20);
constexpr TColor clInfoText = SystemColor(23);
constexpr TColor clInfoBk = SystemColor(24);

// The plain colour (red in the low byte) a colour shows as: system colours resolved.
TColor ColorToRGB(TColor color);
QColor ToQColor(TColor color);

using TFontCharset = std::uint8_t;
constexpr TFontCharset ANSI_CHARSET = 0;
constexpr TFontCharset DEFAULT_CHARSET = 1;
constexpr TFontCharset SYMBOL_CHARSET = 2;
constexpr TFontCharset CHINESEBIG5_CHARSET = 136;

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = Set<TFontStyle>;

// Pixels per inch of every metric in this layer.
constexpr int PixelsPerInch = 96;

// A font as a control holds it. Height and Size are one setting in two units: a negative
// Height is the character height in pixels, Size the same in points at 96 pixels per inch
// (Size 12 is Height -16). Every value reads back as it was set.
class TFont {
public:
    TFont() = default;  // "MS Sans Serif", Height -11, clWindowText, DEFAULT_CHARSET, no style

    const AnsiString& Name() const noexcept { return name_; }
    void SetName(const AnsiString& name);
    int Size() const noexcept;
    void SetSize(int points);
    int Height() const noexcept { return height_; }
    void SetHeight(int height);
    TColor Color() const noexcept { return color_; }
    void SetColor(TColor color);
    TFontCharset Charset() const noexcept { return charset_; }
    void SetCharset(int charset);  // keeps the low 8 bits
    TFontStyles Style() const noexcept { return style_; }
    void SetStyle(TFontStyles style);

    // Copies every setting, with one change notice when anything differs.
    void Assign(const TFont& other);
    bool SameAs(const TFont& other) const noexcept;

    // The Qt font that shows it: "標楷體" as AR PL UKai TW, "MS Sans Serif" as DejaVu Sans,
    // any other name as the family of that name.
    QFont ToQFont() const;

    // Called after every change; the control that holds the font listens here.
    std::function<void()> OnChange;

private:
    void Changed();

    AnsiString name_ = "MS Sans Serif";
    int height_ = -11;
    TColor color_ = clWindowText;
    TFontCharset charset_ = DEFAULT_CHARSET;
    TFontStyles style_;
};

// Something that can be drawn: a bitmap, an icon or a metafile.
class TGraphic {
public:
    TGraphic() = default;
    TGraphic(const TGraphic&) = delete;
    TGraphic& operator=(const TGraphic&) = delete;
    virtual ~TGraphic() = default;

    virtual bool Empty() const = 0;
    virtual int Width() const = 0;   // pixels at 96 pixels per inch
    virtual int Height() const = 0;
    virtual void Draw(QPainter& painter, const QRect& target) const = 0;
    // Raises rtl::EFOpenError "Cannot open file "%s". %s" when the file cannot be read, and
    // rtl::EInvalidGraphic when its contents are not of the class's kind.
    virtual void LoadFromFile(const std::string& path) = 0;

    std::function<void()> OnChange;

protected:
    void Changed();
};

// A picture held as pixels: what bitmaps and icons have in common.
class TRasterGraphic : public TGraphic {
public:
    bool Empty() const override { return image_.isNull(); }
    int Width() const override { return image_.width(); }
    int Height() const override { return image_.height(); }
    void Draw(QPainter& painter, const QRect& target) const override;
    const QImage& Image() const noexcept { return image_; }

protected:
    void SetImage(QImage image);  // takes a loaded image and tells the holder

private:
    friend class PictureFiles;
    QImage image_;
};

// A device-independent bitmap; loads a bitmap file whatever its extension
// ("Bitmap image is not valid" for anything else).
class TBitmap : public TRasterGraphic {
public:
    void LoadFromFile(const std::string& path) override;
};

// An icon file; the largest picture of the file is used ("Icon image is not valid").
class TIcon : public TRasterGraphic {
public:
    void LoadFromFile(const std::string& path) override;
};

// An enhanced or a placeable Windows metafile, turned into SVG when loaded and drawn as a
// vector picture ("Metafile is not valid").
class TMetafile : public TGraphic {
public:
    TMetafile();
    ~TMetafile() override;
    bool Empty() const override;
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    void Draw(QPainter& painter, const QRect& target) const override;
    // A Windows metafile whose fonts cannot be found raises rtl::EInvalidGraphic naming the
    // font, the folder and the package that brings it, not "Metafile is not valid".
    void LoadFromFile(const std::string& path) override;
    bool Enhanced() const noexcept { return enhanced_; }

    // The folder that Windows metafiles take their fonts from; empty for the converter's own
    // (the URW base fonts).
    std::string FontFolder;

private:
    struct Svg;
    std::unique_ptr<Svg> svg_;
    int width_ = 0;
    int height_ = 0;
    bool enhanced_ = false;
};

// Holds one graphic of the kind that a file's extension names.
class TPicture {
public:
    // By the extension, in any letter case: bmp, ico, emf, wmf. Another extension raises
    // rtl::EInvalidGraphic "Unknown picture file extension (.%s)" before the file is
    // opened. On failure the picture keeps what it held.
    void LoadFromFile(const std::string& path);
    TGraphic* Graphic() const noexcept { return graphic_.get(); }
    bool Empty() const noexcept { return graphic_ == nullptr || graphic_->Empty(); }
    int Width() const noexcept { return graphic_ ? graphic_->Width() : 0; }
    int Height() const noexcept { return graphic_ ? graphic_->Height() : 0; }

    std::function<void()> OnChange;

private:
    friend class PictureFiles;
    void Take(std::unique_ptr<TGraphic> graphic);
    std::unique_ptr<TGraphic> graphic_;
};

// Pictures read from files for one piece of work, such as building a panel: a bitmap or an
// icon file named again (the same file, of the same size and modification time) is not read
// and decoded again. Metafiles are read each time. Errors are those of LoadFromFile.
class PictureFiles {
public:
    PictureFiles();
    ~PictureFiles();
    PictureFiles(const PictureFiles&) = delete;
    PictureFiles& operator=(const PictureFiles&) = delete;

    void Load(TBitmap& bitmap, const std::string& path);
    void Load(TPicture& picture, const std::string& path);

private:
    struct Files;
    void LoadRaster(TRasterGraphic& graphic, const std::string& path, bool icon);
    std::unique_ptr<Files> files_;
};

}  // namespace ui

// Colours and fonts: the program's values and the Qt palette and font they show as.
#include "ui/graphics.h"

#include <algorithm>
#include <cstdint>

#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QPalette>

#include "internal.h"

namespace ui {

namespace {

QPalette CurrentPalette() { return QGuiApplication::instance() != nullptr ? QGuiApplication::palette() : QPalette(); }

QColor SystemQColor(int index) {
    const QPalette pal = CurrentPalette();
    switch (index) {
        case 1:
        case 4:
        case 10:
        case 11: return pal.color(QPalette::Window);
        case 2:
        case 13: return pal.color(QPalette::Highlight);
        case 3:
        case 12: return pal.color(QPalette::Mid);
        case 5: return pal.color(QPalette::Base);
        case 6:
        case 21: return pal.color(QPalette::Shadow);
        case 7:
        case 19: return pal.color(QPalette::WindowText);
        case 8: return pal.color(QPalette::Text);
        case 9:
        case 14: return pal.color(QPalette::HighlightedText);
        case 16: return pal.color(QPalette::Dark);
        case 17: return pal.color(QPalette::Disabled, QPalette::Text);
        case 18: return pal.color(QPalette::ButtonText);
        case 20: return pal.color(QPalette::Light);
        case 22: return pal.color(QPalette::Midlight);
        case 23: return pal.color(QPalette::ToolTipText);
        case 24: return pal.color(QPalette::ToolTipBase);
        default: return pal.color(QPalette::Button);  // 0 scroll bar, 15 button face, others
    }
}

// Rounds half away from zero, as font metrics are rounded everywhere.
constexpr std::int64_t kMostFontPixels = 4096;

int MulDiv(int number, int numerator, int denominator) {
    const std::int64_t product = static_cast<std::int64_t>(number) * numerator;
    const std::int64_t half = denominator / 2;
    const std::int64_t quotient = product >= 0 ? (product + half) / denominator : (product - half) / denominator;
    // A layout may give any 32-bit size; the result stays a number whose negation is one too.
    return static_cast<int>(std::clamp<std::int64_t>(quotient, -INT32_MAX, INT32_MAX));
}

}  // namespace

QColor ToQColor(TColor color) {
    if (color < 0) return SystemQColor(color & 0xFF);
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

TColor ColorToRGB(TColor color) {
    const QColor c = ToQColor(color);
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

void TFont::SetName(const AnsiString& name) {
    if (name == name_) return;
    name_ = name;
    Changed();
}

int TFont::Size() const noexcept { return -MulDiv(height_, 72, PixelsPerInch); }

void TFont::SetSize(int points) { SetHeight(-MulDiv(points, PixelsPerInch, 72)); }

void TFont::SetHeight(int height) {
    if (height == height_) return;
    height_ = height;
    Changed();
}

void TFont::SetColor(TColor color) {
    if (color == color_) return;
    color_ = color;
    Changed();
}

void TFont::SetCharset(int charset) {
    const auto value = static_cast<TFontCharset>(charset & 0xFF);
    if (value == charset_) return;
    charset_ = value;
    Changed();
}

void TFont::SetStyle(TFontStyles style) {
    if (style == style_) return;
    style_ = style;
    Changed();
}

bool TFont::SameAs(const TFont& other) const noexcept {
    return name_ == other.name_ && height_ == other.height_ && color_ == other.color_ && charset_ == other.charset_ &&
           style_ == other.style_;
}

void TFont::Assign(const TFont& other) {
    if (SameAs(other)) return;
    name_ = other.name_;
    height_ = other.height_;
    color_ = other.color_;
    charset_ = other.charset_;
    style_ = other.style_;
    Changed();
}

void TFont::Changed() {
    if (OnChange) OnChange();
}

QFont TFont::ToQFont() const {
    static const AnsiString kKai = "\xBC\xD0\xB7\xA2\xC5\xE9";  // 標楷體 in code page 950
    QString family;
    if (name_ == kKai) family = QStringLiteral("AR PL UKai TW");
    else if (rtl::SameTextAscii(name_, "MS Sans Serif")) family = QStringLiteral("DejaVu Sans");
    else family = detail::ToQString(name_);
    QFont font(family);
    // A positive height is the whole character cell; the glyphs take about 85 % of it.
    const std::int64_t height = height_;
    std::int64_t pixels = height < 0 ? -height : (height * 85 + 50) / 100;
    if (pixels <= 0) pixels = 11;
    // Glyphs taller than any screen would only make Qt try to render them; the height itself
    // still reads back as it was set.
    pixels = std::min<std::int64_t>(pixels, kMostFontPixels);
    font.setPixelSize(static_cast<int>(pixels));
    font.setBold(style_.Contains(fsBold));
    font.setItalic(style_.Contains(fsItalic));
    font.setUnderline(style_.Contains(fsUnderline));
    font.setStrikeOut(style_.Contains(fsStrikeOut));
    return font;
}

void TGraphic::Changed() {
    if (OnChange) OnChange();
}

}  // namespace ui

// What the layer asks of its module of metafile libraries (metafile_player.cpp): libemf2svg
// and libwmf turn a metafile into SVG, Qt SVG draws it. The module is loaded at the first EMF
// or WMF picture, so that a start of the program, which almost never shows one, does not load
// them. Both sides are built together from this header; the module throws nothing and leans
// on nothing of the program: it reports, and the layer raises the errors a clerk reads.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <QByteArray>
#include <QSize>

class QPainter;
class QRectF;

namespace ui::detail {

// The layout of MetafilePlayer below: a module built with another one is refused.
constexpr int kMetafilePlayerVersion = 1;
// The one symbol the module shows: custmaint_metafile_player() below.
constexpr const char* kMetafilePlayerEntry = "custmaint_metafile_player";

// What a converter made of a metafile.
struct SvgResult {
    enum class Outcome { Converted, Invalid, MissingFont };
    Outcome outcome = Outcome::Invalid;
    QByteArray svg;           // Converted
    std::string missingFont;  // MissingFont: the first font the WMF library could not load
    std::string fontFolder;   // MissingFont: the folder it looked in
    unsigned width = 0;       // Windows metafiles: the picture's size as the library reckons it
    unsigned height = 0;
};

// How the text of a Windows metafile reaches its SVG: decoded by the character set of its
// font (metafile_text.h), then as XML text.
struct MetafileTextRules {
    std::u32string (*decode)(std::string_view bytes, unsigned charset);
    std::string (*xmlUtf8)(std::u32string_view text);
};

// An SVG picture, drawn by Qt SVG.
class SvgDrawing {
public:
    virtual ~SvgDrawing() = default;
    virtual bool Load(const QByteArray& svg) = 0;
    virtual QSize DefaultSize() const = 0;
    virtual void Render(QPainter& painter, const QRectF& target) = 0;
};

struct MetafilePlayer {
    int version;
    SvgResult (*enhancedToSvg)(QByteArray& emf);
    // `fontFolder`: where the fonts are looked for, "" for the library's own folder.
    SvgResult (*windowsToSvg)(QByteArray& wmf, const std::string& fontFolder, const MetafileTextRules& text,
                              int pixelsPerInch);
    std::unique_ptr<SvgDrawing> (*newDrawing)();
};

}  // namespace ui::detail

extern "C" const ui::detail::MetafilePlayer* custmaint_metafile_player();

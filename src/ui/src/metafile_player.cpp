// The module of metafile libraries (metafile_player.h): libemf2svg and libwmf turn a
// metafile into SVG, Qt SVG draws it. Linked into the programs, these libraries and theirs
// (libuemf, libjpeg, libgomp...) were loaded at every start for the few layouts that show a
// metafile.
#include "metafile_player.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include <QPainter>
#include <QRectF>
#include <QSvgRenderer>

extern "C" {
#include <emf2svg.h>
#include <libwmf/api.h>
#include <libwmf/font.h>
#include <libwmf/svg.h>
}

#include "metafile_text.h"  // only its constant: the module leans on no code of the layer

namespace ui::detail {

namespace {

SvgResult Converted(QByteArray svg) {
    SvgResult result;
    result.outcome = SvgResult::Outcome::Converted;
    result.svg = std::move(svg);
    return result;
}

SvgResult EnhancedToSvg(QByteArray& data) {
    generatorOptions options{};
    char nameSpace[] = "";
    options.nameSpace = nameSpace;
    options.svgDelimiter = true;
    char* out = nullptr;
    std::size_t length = 0;
    const int ok = emf2svg(data.data(), static_cast<std::size_t>(data.size()), &out, &length, &options);
    std::unique_ptr<char, decltype(&std::free)> owned(out, &std::free);
    if (ok == 0 || out == nullptr || length == 0) return {};
    return Converted(QByteArray(out, static_cast<qsizetype>(length)));
}

// What the layer adds to the WMF library's player: text decoded by its font's character set
// on its way into the SVG, and a note of a font that could not be loaded.
struct WmfHooks {
    const MetafileTextRules* text = nullptr;
    void (*drawText)(wmfAPI*, wmfDrawText_t*) = nullptr;
    void (*deviceClose)(wmfAPI*) = nullptr;
    wmfMap mapFont = nullptr;
    std::string missingFont;  // the first font the library could not load, "" when none
    // Text with an advance for each byte is handed over one byte at a time, so the lead byte
    // of a double-byte character waits here for its trail byte, drawn where the lead stands.
    bool pending = false;
    char pendingByte = 0;
    wmfDrawText_t pendingText{};
};

WmfHooks& HooksOf(wmfAPI* api) { return *static_cast<WmfHooks*>(api->user_data); }

unsigned CharsetOf(const wmfDrawText_t& text) {
    return text.dc != nullptr && text.dc->font != nullptr ? text.dc->font->lfCharSet : kDefaultCharset;
}

void DrawDecoded(wmfAPI* api, wmfDrawText_t& text, std::string_view bytes) {
    // The SVG writer puts the text into the document as it is.
    const MetafileTextRules& rules = *HooksOf(api).text;
    std::string utf8 = rules.xmlUtf8(rules.decode(bytes, CharsetOf(text)));
    char* raw = text.str;
    text.str = utf8.data();
    HooksOf(api).drawText(api, &text);
    text.str = raw;
}

void DrawPending(wmfAPI* api, wmfDrawText_t& now) {
    WmfHooks& hooks = HooksOf(api);
    if (!hooks.pending) return;
    hooks.pending = false;
    wmfDrawText_t text = hooks.pendingText;
    text.dc = now.dc;  // the one sure to be alive
    DrawDecoded(api, text, std::string_view(&hooks.pendingByte, 1));
}

void DrawTextDecoded(wmfAPI* api, wmfDrawText_t* text) {
    WmfHooks& hooks = HooksOf(api);
    const std::string_view bytes(text->str != nullptr ? text->str : "");
    const unsigned charset = CharsetOf(*text);
    if (hooks.pending) {
        if (bytes.size() == 1 && text->dc == hooks.pendingText.dc) {
            const char pair[2] = {hooks.pendingByte, bytes[0]};
            if (hooks.text->decode(std::string_view(pair, 2), charset).size() == 1) {
                hooks.pending = false;
                wmfDrawText_t lead = hooks.pendingText;
                DrawDecoded(api, lead, std::string_view(pair, 2));
                return;
            }
        }
        DrawPending(api, *text);
    }
    if (bytes.size() == 1 && static_cast<unsigned char>(bytes[0]) >= 0x80 &&
        hooks.text->decode(bytes, charset) == U"\uFFFD") {
        hooks.pending = true;
        hooks.pendingByte = bytes[0];
        hooks.pendingText = *text;
        return;
    }
    DrawDecoded(api, *text, bytes);
}

void CloseDevice(wmfAPI* api) {
    // A lead byte still waiting ends the text: it stood for no character, and its drawing
    // state may be gone by now, so it is left out.
    HooksOf(api).pending = false;
    HooksOf(api).deviceClose(api);
}

void MapFont(wmfAPI* api, wmfFont* font) {
    WmfHooks& hooks = HooksOf(api);
    const wmf_error_t before = api->err;
    hooks.mapFont(api, font);
    if (hooks.missingFont.empty() &&
        (WMF_FONT_FTFACE(font) == nullptr || (before == wmf_E_None && api->err != wmf_E_None))) {
        const char* name = WMF_FONT_PSNAME(font);
        hooks.missingFont = name != nullptr && *name != '\0' ? name : "Times-Roman";
    }
}

class WmfApi {
public:
    WmfApi(const std::string& fontFolder, const MetafileTextRules& text) {
        hooks_.text = &text;
        wmfAPI_Options options{};
        options.function = wmf_svg_function;
        const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
        if (wmf_api_create(&api_, flags, &options) != wmf_E_None) {
            api_ = nullptr;
            return;
        }
        api_->user_data = &hooks_;
        auto* functions = static_cast<wmfFunctionReference*>(api_->function_reference);
        hooks_.drawText = functions->draw_text;
        functions->draw_text = &DrawTextDecoded;
        hooks_.deviceClose = functions->device_close;
        functions->device_close = &CloseDevice;
        auto* fonts = static_cast<wmfFontData*>(api_->font_data);
        hooks_.mapFont = fonts->map;
        fonts->map = &MapFont;
        fontmap_ = static_cast<wmfFontmapData*>(fonts->user_data);
        ready_ = true;
        if (!fontFolder.empty() && fontmap_ != nullptr) {
            // The font folders are the library's list, in its own memory, which it frees.
            auto** folders = static_cast<char**>(wmf_malloc(api_, 2 * sizeof(char*)));
            if (folders == nullptr) {
                ready_ = false;
                return;
            }
            folders[0] = wmf_strdup(api_, fontFolder.c_str());
            folders[1] = nullptr;
            fontmap_->fontdirs = folders;
        }
    }
    ~WmfApi() {
        if (api_ != nullptr) wmf_api_destroy(api_);
    }
    WmfApi(const WmfApi&) = delete;
    WmfApi& operator=(const WmfApi&) = delete;
    bool Ready() const { return ready_; }
    wmfAPI* get() const { return api_; }

    // The outcome of a failed step: a font the machine lacks, or else a damaged file.
    SvgResult Failure() const {
        SvgResult result;
        if (hooks_.missingFont.empty()) return result;
        result.outcome = SvgResult::Outcome::MissingFont;
        result.missingFont = hooks_.missingFont;
        result.fontFolder = "/usr/share/fonts/type1/urw-base35";
        if (fontmap_ != nullptr && fontmap_->fontdirs != nullptr && fontmap_->fontdirs[0] != nullptr)
            result.fontFolder = fontmap_->fontdirs[0];
        return result;
    }

private:
    wmfAPI* api_ = nullptr;
    bool ready_ = false;
    WmfHooks hooks_;
    wmfFontmapData* fontmap_ = nullptr;
};

SvgResult WindowsToSvg(QByteArray& data, const std::string& fontFolder, const MetafileTextRules& text,
                       int pixelsPerInch) {
    WmfApi api(fontFolder, text);
    if (!api.Ready()) return {};
    if (wmf_mem_open(api.get(), reinterpret_cast<unsigned char*>(data.data()), static_cast<long>(data.size())) !=
        wmf_E_None)
        return api.Failure();
    wmfD_Rect bbox{};
    if (wmf_scan(api.get(), 0, &bbox) != wmf_E_None) return api.Failure();
    wmf_svg_t* svg = WMF_SVG_GetData(api.get());
    svg->out = wmf_stream_create(api.get(), nullptr);
    if (svg->out == nullptr) return {};
    svg->bbox = bbox;
    unsigned width = 0, height = 0;
    wmf_display_size(api.get(), &width, &height, pixelsPerInch, pixelsPerInch);
    svg->width = width;
    svg->height = height;
    const wmf_error_t played = wmf_play(api.get(), 0, &bbox);
    char* buffer = nullptr;
    unsigned long length = 0;
    // The buffer belongs to the API's own allocator and goes with it.
    wmf_stream_destroy(api.get(), svg->out, &buffer, &length);
    svg->out = nullptr;
    if (played != wmf_E_None) return api.Failure();
    if (buffer == nullptr || length == 0) return {};
    SvgResult result = Converted(QByteArray(buffer, static_cast<qsizetype>(length)));
    result.width = width;
    result.height = height;
    return result;
}

class QtSvgDrawing : public SvgDrawing {
public:
    bool Load(const QByteArray& svg) override { return renderer_.load(svg); }
    QSize DefaultSize() const override { return renderer_.defaultSize(); }
    void Render(QPainter& painter, const QRectF& target) override { renderer_.render(&painter, target); }

private:
    QSvgRenderer renderer_;
};

std::unique_ptr<SvgDrawing> NewDrawing() { return std::make_unique<QtSvgDrawing>(); }

}  // namespace

}  // namespace ui::detail

extern "C" __attribute__((visibility("default"))) const ui::detail::MetafilePlayer* custmaint_metafile_player() {
    static const ui::detail::MetafilePlayer player{ui::detail::kMetafilePlayerVersion, &ui::detail::EnhancedToSvg,
                                                   &ui::detail::WindowsToSvg, &ui::detail::NewDrawing};
    return &player;
}

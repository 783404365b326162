// The block readers: the group box's, and one for every kind of control made. Each kind's
// keys are a list of data (its row of the kind table), and one routine applies whichever
// keys a property line holds, in the order of that list.
#include "block_readers.h"

#include <algorithm>

#include "layout_vocabulary.h"
#include "rtl/convert.h"
#include "rtl/exceptions.h"
#include "rtl/paths.h"
#include "ui/controls.h"

namespace editpanel {
namespace {

// The style literals; a value must equal one of them byte for byte.
struct StyleLiteral {
    const char* Text;
    ui::TFontStyles Styles;
};
const StyleLiteral kStyleLiterals[] = {
    {"[fsItalic]", {ui::fsItalic}},
    {"[fsBold]", {ui::fsBold}},
    {"[fsUnderLine]", {ui::fsUnderline}},
    {"[fsStrikeOut]", {ui::fsStrikeOut}},
    {"[fsBold,fsItalic]", {ui::fsBold, ui::fsItalic}},
    {"[fsBold,fsUnderLine]", {ui::fsBold, ui::fsUnderline}},
    {"[fsBold,fsStrikeOut]", {ui::fsBold, ui::fsStrikeOut}},
    {"[fsItalic,fsUnderLine]", {ui::fsItalic, ui::fsUnderline}},
    {"[fsItalic,fsStrikeOut]", {ui::fsItalic, ui::fsStrikeOut}},
    {"[fsUnderLine,fsStrikeOut]", {ui::fsUnderline, ui::fsStrikeOut}},
    {"[fsBold,fsItalic,fsUnderLine]", {ui::fsBold, ui::fsItalic, ui::fsUnderline}},
    {"[fsBold,fsItalic,fsStrikeOut]", {ui::fsBold, ui::fsItalic, ui::fsStrikeOut}},
    {"[fsItalic,fsUnderLine,fsStrikeOut]", {ui::fsItalic, ui::fsUnderline, ui::fsStrikeOut}},
};

// Loads a file that a layout names from the layout folder (a backslash separates folders),
// under its UTF-8 name or else its bytes as written. A message names it as the layout wrote
// it, whichever name was tried.
template <class Picture>
void LoadLayoutFile(LoadContext& context, Picture& picture, const AnsiString& value) {
    const std::string name = rtl::SlashSeparated(value);
    const std::string path = rtl::ExistingFile(context.Folder, name);
    try {
        context.Pictures.Load(picture, path);
    } catch (const rtl::EFOpenError& e) {
        AnsiString message = e.Message();
        if (const std::size_t at = message.find(path); at != AnsiString::npos)
            message.replace(at, path.size(), rtl::ShownPath(context.Folder, name));
        throw rtl::EFOpenError(message);
    }
}

// A key of the kind's own list: the control is of that kind, whose row says how its text is set.
void ApplyKey(ui::TControl& control, LoadContext& context, const ControlKind& kind, Property property,
              const AnsiString& working) {
    const bool isTrue = rtl::Contains(working, "True");
    switch (property) {
        case Property::Left: control.SetLeft(rtl::StrToInt(ValueOf(working))); break;
        case Property::Top: control.SetTop(rtl::StrToInt(ValueOf(working))); break;
        case Property::Width: control.SetWidth(rtl::StrToInt(ValueOf(working))); break;
        case Property::Height: control.SetHeight(rtl::StrToInt(ValueOf(working))); break;
        case Property::Enabled: control.SetEnabled(isTrue); break;
        case Property::Visible: control.SetVisible(isTrue); break;
        case Property::Color: control.SetColor(rtl::StrToInt(ValueOf(working))); break;
        case Property::FontCharset: control.Font().SetCharset(rtl::StrToInt(ValueOf(working)) & 0xFF); break;
        case Property::FontColor: control.Font().SetColor(rtl::StrToInt(ValueOf(working))); break;
        case Property::FontSize: control.Font().SetSize(rtl::StrToInt(ValueOf(working))); break;
        case Property::FontName: control.Font().SetName(ValueOf(working)); break;
        case Property::Caption:
        case Property::Text: kind.SetText(control, ValueOf(working)); break;
        case Property::ReadOnly: static_cast<ui::TEdit&>(control).SetReadOnly(isTrue); break;
        case Property::FontStyle: {
            const AnsiString value = ValueOf(working);
            if (value.empty()) break;
            for (const StyleLiteral& literal : kStyleLiterals) {
                if (value == literal.Text) {
                    control.Font().SetStyle(literal.Styles);
                    break;
                }
            }
            break;
        }
        case Property::Glyph:
            LoadLayoutFile(context, static_cast<ui::TBitBtn&>(control).Glyph(), ValueOf(working));
            break;
        case Property::Picture:
            LoadLayoutFile(context, static_cast<ui::TImage&>(control).Picture(), ValueOf(working));
            break;
        case Property::Stretch: static_cast<ui::TImage&>(control).SetStretch(isTrue); break;
        case Property::Kind:
            static_cast<ui::TDateTimePicker&>(control).SetKind(rtl::Contains(working, "dtkTime") ? ui::dtkTime
                                                                                                 : ui::dtkDate);
            break;
        case Property::Date:
            static_cast<ui::TDateTimePicker&>(control).SetDate(rtl::StrToDate(ValueOf(working)));
            break;
        case Property::Time:
            static_cast<ui::TDateTimePicker&>(control).SetTime(rtl::StrToTime(ValueOf(working)));
            break;
    }
}

// Tests the working line against each key of the list, in order, and applies those it holds.
void ApplyKeys(ui::TControl& control, LoadContext& context, const ControlKind& kind, const AnsiString& working) {
    for (const Key& key : kind.Keys)
        if (rtl::Contains(working, key.Text)) ApplyKey(control, context, kind, key.Sets, working);
}

// Makes the control of a block: counted, stored in its kind's list, named and put into the
// group box.
ui::TControl& Register(TEditGroupBox& panel, const ControlKind& kind, const AnsiString& header) {
    const PanelList& list = *kind.List;
    std::int32_t& counter = panel.*list.Counter;
    // A layout that grew between the passes would need more room than was counted.
    if (static_cast<std::int64_t>(counter) + 1 >= static_cast<std::int64_t>(list.Length(panel)))
        throw rtl::Exception(
            rtl::Format("The layout file changed while it was being read: it has more %s blocks than "
                        "when they were counted",
                        {kind.Word}));
    ++counter;
    ui::TControl& control = list.MakeAt(panel, static_cast<std::size_t>(counter));
    control.SetName(HeaderName(header));
    control.SetParent(panel.GroupBox());
    return control;
}

}  // namespace

void BlockReaders::ReadGroupBox(TEditGroupBox& panel, LoadContext& context, const ControlKind& kind,
                                const AnsiString& header) {
    LayoutFileLines lines{context};
    const BlockEnd end = WalkBlock(kind, header, lines, [&](const AnsiString& working) {
        ApplyKeys(*panel.GroupBox(), context, kind, working);
    });
    // The end of the file reads as an empty line, which ends the block.
    if (end == BlockEnd::FileEnd) LayoutLine.clear();
}

void BlockReaders::ReadControl(TEditGroupBox& panel, LoadContext& context, const ControlKind& kind,
                               const AnsiString& header) {
    ui::TControl& control = Register(panel, kind, header);
    // The block ends after the first line holding "end", whose keys are applied first. The
    // end of the file inside a block is a broken layout.
    LayoutFileLines lines{context};
    const BlockEnd end =
        WalkBlock(kind, header, lines, [&](const AnsiString& working) { ApplyKeys(control, context, kind, working); });
    if (end != BlockEnd::FileEnd) return;
    const AnsiString& name = control.Name();
    throw rtl::Exception(name.empty()
                             ? rtl::Format("The layout ends inside the block of an unnamed %s: its \"end\" line "
                                           "is missing",
                                           {kind.Word})
                             : rtl::Format("The layout ends inside the %s block of %s: its \"end\" line is "
                                           "missing",
                                           {kind.Word, name}));
}

}  // namespace editpanel

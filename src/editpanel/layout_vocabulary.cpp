// The kind words and the readers' key lists, as data.
#include "layout_vocabulary.h"

#include <iterator>

namespace editpanel {
namespace {

constexpr Key kGroupBoxKeys[] = {
    {"Left", Property::Left}, {"Top", Property::Top}, {"Width", Property::Width}, {"Height", Property::Height},
    {"Enabled", Property::Enabled}, {" Color =", Property::Color}, {"Font.Charset", Property::FontCharset},
    {"Font.Color", Property::FontColor}, {"Font.Size", Property::FontSize}, {"Font.Name", Property::FontName},
    {"Caption", Property::Caption}, {"Visible", Property::Visible}, {"Font.Style", Property::FontStyle},
};
constexpr Key kLabelKeys[] = {
    {"Left", Property::Left}, {"Top", Property::Top}, {"Width", Property::Width}, {"Height", Property::Height},
    {"Enabled", Property::Enabled}, {" Color =", Property::Color}, {"Font.Charset", Property::FontCharset},
    {"Font.Color", Property::FontColor}, {"Font.Size", Property::FontSize}, {"Font.Name", Property::FontName},
    {"Caption", Property::Caption}, {"Visible", Property::Visible}, {"Font.Style", Property::FontStyle},
};
constexpr Key kEditKeys[] = {
    {"Left", Property::Left}, {"Top", Property::Top}, {"Width", Property::Width}, {"Height", Property::Height},
    {"Enabled", Property::Enabled}, {" Color =", Property::Color}, {"Font.Charset", Property::FontCharset},
    {"Font.Color", Property::FontColor}, {"Font.Size", Property::FontSize}, {"Font.Name", Property::FontName},
    {"Text", Property::Text}, {"Visible", Property::Visible}, {"ReadOnly", Property::ReadOnly},
    {"Font.Style", Property::FontStyle},
};
constexpr Key kComboBoxKeys[] = {
    {"Left", Property::Left}, {"Top", Property::Top}, {"Width", Property::Width}, {"Height", Property::Height},
    {"Enabled", Property::Enabled}, {" Color =", Property::Color}, {"Font.Charset", Property::FontCharset},
    {"Font.Color", Property::FontColor}, {"Font.Size", Property::FontSize}, {"Font.Name", Property::FontName},
    {"Text", Property::Text}, {"Visible", Property::Visible}, {"Font.Style", Property::FontStyle},
};
constexpr Key kBitBtnKeys[] = {
    {"Left", Property::Left}, {"Top", Property::Top}, {"Width", Property::Width}, {"Height", Property::Height},
    {"Enabled", Property::Enabled}, {"Font.Charset", Property::FontCharset}, {"Font.Color", Property::FontColor},
    {"Font.Size", Property::FontSize}, {"Font.Name", Property::FontName}, {"Caption", Property::Caption},
    {"Visible", Property::Visible}, {"Font.Style", Property::FontStyle}, {"Glyph", Property::Glyph},
};
constexpr Key kImageKeys[] = {
    {"Left", Property::Left}, {"Top", Property::Top}, {"Width", Property::Width}, {"Height", Property::Height},
    {"Enabled", Property::Enabled}, {"Visible", Property::Visible}, {"Picture", Property::Picture},
    {"Stretch", Property::Stretch},
};
constexpr Key kDateTimePickerKeys[] = {
    {"Left", Property::Left}, {"Top", Property::Top}, {"Width", Property::Width}, {"Height", Property::Height},
    {"Enabled", Property::Enabled}, {"Color =", Property::Color}, {"Font.Charset", Property::FontCharset},
    {"Font.Color", Property::FontColor}, {"Font.Size", Property::FontSize}, {"Font.Name", Property::FontName},
    {"Visible", Property::Visible}, {"Font.Style", Property::FontStyle}, {"Kind", Property::Kind},
    {"Date =", Property::Date}, {"Time =", Property::Time},
};

constexpr KindVocabulary kKinds[] = {
    {LayoutKind::GroupBox, "TGroupBox", kGroupBoxKeys},
    {LayoutKind::Label, "TLabel", kLabelKeys},
    {LayoutKind::Edit, "TEdit", kEditKeys},
    {LayoutKind::ComboBox, "TComboBox", kComboBoxKeys},
    {LayoutKind::BitBtn, "TBitBtn", kBitBtnKeys},
    {LayoutKind::Image, "TImage", kImageKeys},
    {LayoutKind::DateTimePicker, "TDateTimePicker", kDateTimePickerKeys},
};

}  // namespace

std::span<const KindVocabulary> LayoutKinds() { return kKinds; }

const KindVocabulary& VocabularyOf(LayoutKind kind) { return kKinds[static_cast<std::size_t>(kind)]; }

}  // namespace editpanel

// The words a layout is read by: for each kind of block its kind word and the keys its reader
// tests, in the order tested. The loader, the readers and the layout tools share this one
// table. Private to the editor panel and its tools.
#pragma once

#include <cstddef>
#include <span>

namespace editpanel {

// What a key sets when a property line holds its text.
enum class Property {
    Left, Top, Width, Height, Enabled, Color, FontCharset, FontColor, FontSize, FontName,
    Caption, Text, Visible, ReadOnly, FontStyle, Glyph, Picture, Stretch, Kind, Date, Time,
};

struct Key {
    const char* Text;  // searched as it stands, case-sensitive, anywhere in the working line
    Property Sets;
};

// The kinds in the order the loader counts and dispatches them.
enum class LayoutKind { GroupBox, Label, Edit, ComboBox, BitBtn, Image, DateTimePicker };

struct KindVocabulary {
    LayoutKind Kind;
    const char* Word;           // found anywhere in a header line
    std::span<const Key> Keys;  // in the order the reader tests them
};

// All seven kinds, in the loader's order.
std::span<const KindVocabulary> LayoutKinds();
const KindVocabulary& VocabularyOf(LayoutKind kind);

// A property's value is at most this many bytes of the text behind the "=".
constexpr std::size_t kValueLimit = 100;

// Keys that read no value: the line holding "True" anywhere sets them, any other line clears them.
constexpr bool IsSwitch(Property property) {
    return property == Property::Enabled || property == Property::Visible || property == Property::ReadOnly ||
           property == Property::Stretch;
}

}  // namespace editpanel

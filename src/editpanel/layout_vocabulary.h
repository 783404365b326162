// The kinds of control a layout makes, one row each: the kind word and the keys its reader
// tests, the reader, the panel's list and counter, and how the control binds to a field. The
// loader, the readers, the binding and the layout tools all work from this one table.
// Private to the editor panel and its tools.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "rtl/ansistring.h"

namespace db {
class TField;
}
namespace ui {
class TComponent;
class TControl;
class TWinControl;
}  // namespace ui

namespace editpanel {

using rtl::AnsiString;

class TEditGroupBox;
struct LoadContext;
struct TextAssignment;

// What a key sets when a property line holds its text.
enum class Property {
    Left,
    Top,
    Width,
    Height,
    Enabled,
    Color,
    FontCharset,
    FontColor,
    FontSize,
    FontName,
    Caption,
    Text,
    Visible,
    ReadOnly,
    FontStyle,
    Glyph,
    Picture,
    Stretch,
    Kind,
    Date,
    Time,
};

struct Key {
    const char* Text;  // searched as it stands, case-sensitive, anywhere in the working line
    Property Sets;
};

// The kinds in the order the loader counts and dispatches them: the table has one row for
// each, at the kind's own place (checked where the table is written). A new kind goes last.
enum class LayoutKind { GroupBox, Label, Edit, ComboBox, BitBtn, Image, DateTimePicker };
inline constexpr std::size_t kLayoutKindCount = static_cast<std::size_t>(LayoutKind::DateTimePicker) + 1;

struct ControlKind;

// Reads the block that starts at `header` (its working line).
using BlockReader = void (*)(TEditGroupBox& panel, LoadContext& context, const ControlKind& kind,
                             const AnsiString& header);

// Where the panel keeps the controls of one kind: a list sized by the counting pass, each
// place filled when the building pass makes its control.
struct PanelList {
    const char* Name;  // the list's field name, as the tools report it
    void (*Size)(TEditGroupBox& panel, std::size_t length);
    std::size_t (*Length)(const TEditGroupBox& panel);
    ui::TControl* (*At)(const TEditGroupBox& panel, std::size_t index);
    // The component as a control of the list's class (or one made from it), else nullptr.
    const ui::TControl* (*As)(const ui::TComponent& component);
    // Makes a control of the kind, owned by the panel's group box, at that place of the list.
    ui::TControl& (*MakeAt)(TEditGroupBox& panel, std::size_t index);
    // The loader's counter over the list: the place of the last control made.
    std::int32_t TEditGroupBox::* Counter;
};

// How a kind of control binds to the field it is named after; the panel's binding is one
// row per bound control, filled by one loop and written back by another.
struct FieldBinding {
    // The component as a control of this kind, or nullptr when it is of another kind.
    ui::TWinControl* (*Control)(ui::TComponent& component);
    // Shows the field's value in the control.
    void (*Populate)(ui::TWinControl& control, const db::TField& field);
    // Writes the control's value into the field; a text goes through `assign`, which keeps
    // the field and the text for a conversion that fails.
    void (*Commit)(ui::TWinControl& control, db::TField& field, TextAssignment& assign);
    // For a control that holds a text: the text, and the limit on what the user may type
    // (0: none). Both nullptr for a control that holds a date.
    const AnsiString& (*Text)(const ui::TWinControl& control);
    void (*Limit)(ui::TWinControl& control, int length);
};

struct ControlKind {
    LayoutKind Kind;
    const char* Word;           // found anywhere in a header line
    std::span<const Key> Keys;  // in the order the reader tests them
    // The reader takes the header as the block's first line, so a header holding "end"
    // ends the block at once; the others start on the line after it.
    bool HeaderIsFirstLine;
    // What the kind's Caption or Text key sets: the control's one text (nullptr: a kind with
    // neither key).
    void (*SetText)(ui::TControl& control, const AnsiString& text);
    BlockReader Read;
    const PanelList* List;        // nullptr: the group box, which hosts the panel and is not made
    const FieldBinding* Binding;  // nullptr: the control is not bound to a field
};

// All seven kinds, in the loader's order.
std::span<const ControlKind> LayoutKinds();
const ControlKind& ControlKindOf(LayoutKind kind);
// The kind that binds the component to a field, or nullptr when its kind binds to none.
const ControlKind* BoundKindOf(ui::TComponent& component);
// The kind a layout makes the component as (the group box's excluded), or nullptr.
const ControlKind* MadeKindOf(const ui::TComponent& component);
// The kind reads a key that sets the property.
bool ReadsKey(const ControlKind& kind, Property property);

// A property's value is at most this many bytes of the text behind the "=".
constexpr std::size_t kValueLimit = 100;

// Keys that read no value: the line holding "True" anywhere sets them, any other line clears them.
constexpr bool IsSwitch(Property property) {
    return property == Property::Enabled || property == Property::Visible || property == Property::ReadOnly ||
           property == Property::Stretch;
}

}  // namespace editpanel

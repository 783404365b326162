// The table of control kinds, and the panel's lists that its rows reach.
#include "layout_vocabulary.h"

#include <iterator>
#include <vector>

#include "block_readers.h"
#include "editpanel/edit_group_box.h"
#include "record_binding.h"
#include "ui/controls.h"

namespace editpanel {
namespace {

// Describes in constant data how layout text becomes controls: which substrings of a property line
// set which property, which reader takes a block, and which panel list receives the control. The
// key arrays and the typed-list adapters feed one table with a row per LayoutKind, built at
// compile time and handed out as a span. The lookups at the end scan or index that table, so its
// row order must follow the enum. A list has to be sized through its adapter before a place in it
// is filled.
constexpr Key kGroupBoxKeys[] = {
    {"Left", Property::Left},
    {"Top", Property::Top},
    {"Width", Property::Width},
    {"Height", Property::Height},
    {"Enabled", Property::Enabled},
    {" Color =", Property::Color},
    {"Font.Charset", Property::FontCharset},
    {"Font.Color", Property::FontColor},
    {"Font.Size", Property::FontSize},
    {"Font.Name", Property::FontName},
    {"Caption", Property::Caption},
    {"Visible", Property::Visible},
    {"Font.Style", Property::FontStyle},
};
// Keys match as substrings, so the blank before Color matters: "  Color = clRed" holds this key,
// while "  Font.Color = clRed" has a dot in that place and does not.
constexpr Key kLabelKeys[] = {
    {"Left", Property::Left},
    {"Top", Property::Top},
    {"Width", Property::Width},
    {"Height", Property::Height},
    {"Enabled", Property::Enabled},
    {" Color =", Property::Color},
    {"Font.Charset", Property::FontCharset},
    {"Font.Color", Property::FontColor},
    {"Font.Size", Property::FontSize},
    {"Font.Name", Property::FontName},
    {"Caption", Property::Caption},
    {"Visible", Property::Visible},
    {"Font.Style", Property::FontStyle},
};
constexpr Key kEditKeys[] = {
    {"Left", Property::Left},
    {"Top", Property::Top},
    {"Width", Property::Width},
    {"Height", Property::Height},
    {"Enabled", Property::Enabled},
    {" Color =", Property::Color},
    {"Font.Charset", Property::FontCharset},
    {"Font.Color", Property::FontColor},
    {"Font.Size", Property::FontSize},
    {"Font.Name", Property::FontName},
    {"Text", Property::Text},
    {"Visible", Property::Visible},
    {"ReadOnly", Property::ReadOnly},
    {"Font.Style", Property::FontStyle},
};
constexpr Key kComboBoxKeys[] = {
    {"Left", Property::Left},
    {"Top", Property::Top},
    {"Width", Property::Width},
    {"Height", Property::Height},
    {"Enabled", Property::Enabled},
    {" Color =", Property::Color},
    {"Font.Charset", Property::FontCharset},
    {"Font.Color", Property::FontColor},
    {"Font.Size", Property::FontSize},
    {"Font.Name", Property::FontName},
    {"Text", Property::Text},
    {"Visible", Property::Visible},
    {"Font.Style", Property::FontStyle},
};
constexpr Key kBitBtnKeys[] = {
    {"Left", Property::Left},
    {"Top", Property::Top},
    {"Width", Property::Width},
    {"Height", Property::Height},
    {"Enabled", Property::Enabled},
    {"Font.Charset", Property::FontCharset},
    {"Font.Color", Property::FontColor},
    {"Font.Size", Property::FontSize},
    {"Font.Name", Property::FontName},
    {"Caption", Property::Caption},
    {"Visible", Property::Visible},
    {"Font.Style", Property::FontStyle},
    {"Glyph", Property::Glyph},
};
// There is no Caption or Text key here, so the image row can leave SetText null; adding such a key
// means giving that row a setter too.
constexpr Key kImageKeys[] = {
    {"Left", Property::Left},       {"Top", Property::Top},         {"Width", Property::Width},
    {"Height", Property::Height},   {"Enabled", Property::Enabled}, {"Visible", Property::Visible},
    {"Picture", Property::Picture}, {"Stretch", Property::Stretch},
};
// The "=" in the Date and Time keys keeps them off other lines: "Kind = dtkTime" contains "Time"
// but not "Time =", so it matches Kind alone.
constexpr Key kDateTimePickerKeys[] = {
    {"Left", Property::Left},
    {"Top", Property::Top},
    {"Width", Property::Width},
    {"Height", Property::Height},
    {"Enabled", Property::Enabled},
    {"Color =", Property::Color},
    {"Font.Charset", Property::FontCharset},
    {"Font.Color", Property::FontColor},
    {"Font.Size", Property::FontSize},
    {"Font.Name", Property::FontName},
    {"Visible", Property::Visible},
    {"Font.Style", Property::FontStyle},
    {"Kind", Property::Kind},
    {"Date =", Property::Date},
    {"Time =", Property::Time},
};

template <class T>
void SetCaptionOf(ui::TControl& control, const AnsiString& text) {
    // The cast is unchecked, so the control must really be a T. Each row of the kind table keeps
    // this true by pairing the setter with its own class.
    static_cast<T&>(control).SetCaption(text);
}

template <class T>
void SetTextOf(ui::TControl& control, const AnsiString& text) {
    static_cast<T&>(control).SetText(text);
}

// The row's view of one of the panel's typed lists.
template <class T, std::vector<T*> TEditGroupBox::* Controls, std::int32_t TEditGroupBox::* Counter>
constexpr PanelList ListOf(const char* name) {
    // The list and counter are template arguments rather than captured values: lambdas without
    // captures convert to the plain function pointers PanelList holds. Size drops the old pointers
    // without deleting the controls, and At and MakeAt index without a range check, so the index
    // must be below the length last given to Size.
    return {
        name,
        [](TEditGroupBox& panel, std::size_t length) { (panel.*Controls).assign(length, nullptr); },
        [](const TEditGroupBox& panel) { return (panel.*Controls).size(); },
        [](const TEditGroupBox& panel, std::size_t index) -> ui::TControl* { return (panel.*Controls)[index]; },
        [](const ui::TComponent& component) -> const ui::TControl* { return dynamic_cast<const T*>(&component); },
        [](TEditGroupBox& panel, std::size_t index) -> ui::TControl& {
            // The list keeps a plain pointer, as the group box is the owner. The counter is not
            // moved here; that is left to the caller.
            T* control = new T(panel.GroupBox());
            (panel.*Controls)[index] = control;
            return *control;
        },
        Counter,
    };
}

// Checks order only: at i = 3 the row must be ComboBox. A table missing its last row would still
// pass, which is why the row count is asserted separately.
template <std::size_t N>
constexpr bool InKindOrder(const ControlKind (&kinds)[N]) {
    for (std::size_t i = 0; i < N; ++i)
        if (kinds[i].Kind != static_cast<LayoutKind>(i)) return false;
    return true;
}

}  // namespace

// A friend of the panel, for its lists.
std::span<const ControlKind> LayoutKinds() {
    using P = TEditGroupBox;
    // The adapters are static because the table stores their addresses, which must be constant
    // expressions and stay valid after the function returns.
    static constexpr PanelList kLabels = ListOf<ui::TLabel, &P::FLabels, &P::FLabelCount>("FLabels");
    static constexpr PanelList kEdits = ListOf<ui::TEdit, &P::FEdits, &P::FEditCount>("FEdits");
    static constexpr PanelList kComboBoxes = ListOf<ui::TComboBox, &P::FComboBoxes, &P::FComboBoxCount>("FComboBoxes");
    static constexpr PanelList kBitBtns = ListOf<ui::TBitBtn, &P::FBitBtns, &P::FBitBtnCount>("FBitBtns");
    static constexpr PanelList kImages = ListOf<ui::TImage, &P::FImages, &P::FImageCount>("FImages");
    static constexpr PanelList kDateTimePickers =
        ListOf<ui::TDateTimePicker, &P::FDateTimePickers, &P::FDateTimePickerCount>("FDateTimePickers");
    constexpr BlockReader host = &BlockReaders::ReadGroupBox;
    constexpr BlockReader control = &BlockReaders::ReadControl;
    // Only addresses of the bindings are stored, so this table does not depend on when those
    // objects are initialised. Words are matched as substrings of a header, so a new word
    // containing an existing one would start both readers.
    static constexpr ControlKind kKinds[] = {
        {LayoutKind::GroupBox, "TGroupBox", kGroupBoxKeys, true, &SetCaptionOf<ui::TGroupBox>, host, nullptr, nullptr},
        {LayoutKind::Label, "TLabel", kLabelKeys, true, &SetCaptionOf<ui::TLabel>, control, &kLabels, nullptr},
        {LayoutKind::Edit, "TEdit", kEditKeys, false, &SetTextOf<ui::TEdit>, control, &kEdits, &kEditBinding},
        {LayoutKind::ComboBox, "TComboBox", kComboBoxKeys, false, &SetTextOf<ui::TComboBox>, control, &kComboBoxes,
         &kComboBoxBinding},
        {LayoutKind::BitBtn, "TBitBtn", kBitBtnKeys, false, &SetCaptionOf<ui::TBitBtn>, control, &kBitBtns, nullptr},
        {LayoutKind::Image, "TImage", kImageKeys, false, nullptr, control, &kImages, nullptr},
        {LayoutKind::DateTimePicker, "TDateTimePicker", kDateTimePickerKeys, false, nullptr, control, &kDateTimePickers,
         &kDateTimePickerBinding},
    };
    static_assert(std::size(kKinds) == kLayoutKindCount, "one row of the kind table for every LayoutKind");
    // ControlKindOf indexes by enum value and relies on this; two swapped rows would otherwise
    // hand out the wrong reader and list.
    static_assert(InKindOrder(kKinds), "each row of the kind table at the place of its LayoutKind");
    return kKinds;
}

// Asks each row's list whether the component casts to its class, and the first match wins. The
// group box row has no list, so a component matching no other row gives nullptr.
const ControlKind* MadeKindOf(const ui::TComponent& component) {
    for (const ControlKind& kind : LayoutKinds())
        if (kind.List != nullptr && kind.List->As(component) != nullptr) return &kind;
    return nullptr;
}

// Compares the property, not the key's text: ReadOnly is true for the Edit row and false for the
// ComboBox row.
bool ReadsKey(const ControlKind& kind, Property property) {
    for (const Key& key : kind.Keys)
        if (key.Sets == property) return true;
    return false;
}

// LayoutKind::Edit is 2 and so picks the third row. There is no range check, so the argument must
// be one of the named kinds.
const ControlKind& ControlKindOf(LayoutKind kind) { return LayoutKinds()[static_cast<std::size_t>(kind)]; }

// Rows without a binding are skipped, leaving edits, combo boxes and date/time pickers. The record
// binding calls this for every component of the group box and passes over those that give nullptr.
const ControlKind* BoundKindOf(ui::TComponent& component) {
    for (const ControlKind& kind : LayoutKinds())
        if (kind.Binding != nullptr && kind.Binding->Control(component) != nullptr) return &kind;
    return nullptr;
}

}  // namespace editpanel

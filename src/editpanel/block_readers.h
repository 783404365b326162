// The block readers: each makes one control from its block of the layout (the group-box
// reader configures the host instead). Private to the editor panel.
#pragma once

#include <string>

#include "editpanel/edit_group_box.h"
#include "ui/graphics.h"

namespace editpanel {

// What one load shares between the loader and the readers beside the module's reader state.
struct LoadContext {
    std::string Folder;  // the layout folder, with its trailing "/"
    int Line = 0;        // number of the last line read in the current pass
    // A layout names the same few glyph and picture files for many controls.
    ui::PictureFiles Pictures;
};

// Reads the next line of LayoutFile into LayoutLine and counts it.
void ReadLayoutLine(LoadContext& context);

// The working line of a line as read: the trimmed text before its first "//", or else the
// line itself, unchanged (trimmed as well when `trimAlways`).
AnsiString WorkingLine(const AnsiString& line, bool trimAlways);

struct BlockReaders {
    static void ReadGroupBox(TEditGroupBox& panel, LoadContext& context, const AnsiString& header);
    static void ReadLabel(TEditGroupBox& panel, LoadContext& context, const AnsiString& header);
    static void ReadEdit(TEditGroupBox& panel, LoadContext& context, const AnsiString& header);
    static void ReadComboBox(TEditGroupBox& panel, LoadContext& context, const AnsiString& header);
    static void ReadBitBtn(TEditGroupBox& panel, LoadContext& context, const AnsiString& header);
    static void ReadImage(TEditGroupBox& panel, LoadContext& context, const AnsiString& header);
    static void ReadDateTimePicker(TEditGroupBox& panel, LoadContext& context, const AnsiString& header);
};

}  // namespace editpanel

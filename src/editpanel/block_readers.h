// The block readers: each makes one control from its block of the layout (the group-box
// reader configures the host instead). Private to the editor panel.
#pragma once

#include <string>

#include "editpanel/edit_group_box.h"
#include "layout_vocabulary.h"
#include "layout_walker.h"
#include "rtl/textfile.h"
#include "ui/graphics.h"

namespace editpanel {

// What one load shares between the loader and the readers beside the module's reader state.
struct LoadContext {
    std::string Folder;  // the layout folder, with its trailing "/"
    int Line = 0;        // number of the last line read in the current pass
    // A layout names the same few glyph and picture files for many controls.
    ui::PictureFiles Pictures;
};

// The reader state, once per process: the layout file being read and the last line read
// from it (without its line end, neither trimmed nor cut at a comment).
extern rtl::TextFile LayoutFile;
extern AnsiString LayoutLine;

// Reads the next line of LayoutFile into LayoutLine and counts it.
void ReadLayoutLine(LoadContext& context);

// LayoutFile as a source of lines for the layout walker, each line read counted.
struct LayoutFileLines {
    LoadContext& Context;
    bool AtEnd() const { return LayoutFile.Eof(); }
    int Line() const { return Context.Line; }
    const AnsiString& Next() {
        ReadLayoutLine(Context);
        return LayoutLine;
    }
};

struct BlockReaders {
    // Applies the block's keys to the group box that hosts the panel.
    static void ReadGroupBox(TEditGroupBox& panel, LoadContext& context, const ControlKind& kind,
                             const AnsiString& header);
    // Makes the control of the block, with its kind's keys applied, in the kind's list.
    static void ReadControl(TEditGroupBox& panel, LoadContext& context, const ControlKind& kind,
                            const AnsiString& header);
};

}  // namespace editpanel

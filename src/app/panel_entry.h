// What the clerk has typed into an open panel: the values of its edits, combo boxes and
// pickers, to tell whether anything changed since the panel opened, and the field a command
// puts the keyboard focus on.
#pragma once

#include <string>
#include <vector>

#include "editpanel/edit_group_box.h"

namespace app {

// The panel's entries as they stand; equal snapshots mean nothing was typed between them.
using PanelEntries = std::vector<std::string>;
PanelEntries EntriesOf(const editpanel::TEditGroupBox& panel);
// The controls whose values EntriesOf gives, in the same order.
std::vector<ui::TWinControl*> EntryControls(const editpanel::TEditGroupBox& panel);

// The panel's first edit, combo box or picker in the window's tab order that takes the focus,
// passing over the one named `skip` (ASCII case aside: the key field; empty: none). Falls back
// to the panel's first control that takes the focus; nullptr when there is none.
QWidget* FirstEntry(const editpanel::TEditGroupBox& panel, const std::string& skip);

}  // namespace app

// The layout warnings: the silent traps of a layout that the program builds without a word,
// found by reading the file the way the loader and its readers read it.
#pragma once

#include <string>
#include <vector>

#include "ui/controls.h"

namespace layoutcheck {

// One finding, tied to a line of the layout (0: to none); the message is UTF-8.
struct Finding {
    int Line = 0;
    std::string Message;
};

struct LayoutReading {
    std::vector<Finding> Warnings;
    // The header line of each control the readers make, in the order they make them: the
    // order of the group box's components after a complete build.
    std::vector<int> ControlLines;
    // The glyph and picture files the layout names, as the readers would open them.
    std::vector<std::string> Files;
};

// Reads the layout `name` in `folder` (with its trailing "/") as the building pass reads
// it, without building anything. A file that cannot be read gives no warnings: the build
// itself reports it.
LayoutReading ReadLayoutForWarnings(const std::string& folder, const std::string& name);

// The built panel's placement: visible controls that leave the group box, and each visible
// control that overlaps one made before it (the first such one is named). `controlLines`
// comes from ReadLayoutForWarnings of the same file.
std::vector<Finding> PlacementWarnings(const ui::TGroupBox& box, const std::vector<int>& controlLines);

}  // namespace layoutcheck

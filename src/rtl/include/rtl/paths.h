// The running executable's path, its folder, and the application title made from its name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rtl {

std::string ExeFileName();  // full path, from /proc/self/exe (links resolved)
std::string ExeFolder();    // its folder, with a trailing "/"
// Without the folder, cut before the first ".", the first character unchanged and every
// later ASCII letter in lower case: "/x/MAIN.EXE" gives "Main".
std::string ApplicationTitleFor(const std::string& exePath);

// Files that layouts name. A layout's text is code page 950, while the file system names files
// in UTF-8; a file copied byte for byte from another system keeps its code-page-950 name.

// A relative path written with a backslash between folders, with "/" there instead. The text is read a
// character at a time, so the second byte of a double-byte character (0x5C in 功 or 許) stays
// part of its character.
std::string SlashSeparated(std::string_view cp950Path);
// Where a file that a layout names in `folder` may lie, in the order tried: the UTF-8 form of
// the name (when it decodes without loss), then the name's bytes as they stand.
std::vector<std::string> FileCandidates(const std::string& folder, std::string_view cp950Name);
// The first candidate that exists; the last one when none does, so that opening it reports why.
std::string ExistingFile(const std::string& folder, std::string_view cp950Name);
// The path as a message shows it, in code page 950 like every message: the folder (UTF-8, as
// the system gave it) converted, then the name as the layout wrote it.
std::string ShownPath(const std::string& folder, std::string_view cp950Name);

}  // namespace rtl

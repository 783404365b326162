// The running executable's path, its folder, and the application title made from its name.
#pragma once

#include <string>

namespace rtl {

std::string ExeFileName();  // full path, from /proc/self/exe (links resolved)
std::string ExeFolder();    // its folder, with a trailing "/"
// Without the folder, cut before the first ".", the first character unchanged and every
// later ASCII letter in lower case: "/x/MAIN.EXE" gives "Main".
std::string ApplicationTitleFor(const std::string& exePath);

}  // namespace rtl

// Bitmap files made by the tests themselves, so that no picture needs shipping with them.
#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

// The bytes of a 24-bit bitmap file of the given size, all one green.
std::string BitmapBytes(int width, int height);

// Writes such a bitmap to `path`, making the folders above it first.
void WriteBitmap(const std::filesystem::path& path, int width, int height);

}  // namespace testsupport

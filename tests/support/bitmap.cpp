// A bitmap file written byte by byte: the file header, the information header, and rows of
// pixels padded to four bytes, bottom row first.
#include "support/bitmap.h"

#include <cstdint>

#include "support/files.h"

namespace testsupport {

std::string BitmapBytes(int width, int height) {
    const int row = (width * 3 + 3) / 4 * 4;
    const std::uint32_t pixels = static_cast<std::uint32_t>(row * height);
    std::string b;
    auto u16 = [&](std::uint32_t v) {
        b += static_cast<char>(v & 0xFF);
        b += static_cast<char>(v >> 8 & 0xFF);
    };
    auto u32 = [&](std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    b += "BM";
    u32(54 + pixels);
    u32(0);
    u32(54);
    u32(40);
    u32(static_cast<std::uint32_t>(width));
    u32(static_cast<std::uint32_t>(height));
    u16(1);
    u16(24);
    u32(0);
    u32(pixels);
    u32(3780);
    u32(3780);
    u32(0);
    u32(0);
    // Blue, green, red: (32, 192, 32).
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < row; ++x) b += static_cast<char>(x < width * 3 ? (x % 3 == 1 ? 0xC0 : 0x20) : 0);
    return b;
}

void WriteBitmap(const std::filesystem::path& path, int width, int height) {
    WriteFile(path, BitmapBytes(width, height));
}

}  // namespace testsupport

// Scratch folders and the files the tests write.
#include "support/files.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "rtl/ansistring.h"

namespace testsupport {

namespace fs = std::filesystem;

// Test files are written and read here as raw bytes, in binary mode. WriteLayout converts its text
// with LayoutBytes and passes it to Write, which resolves the name against the scratch folder,
// stores the bytes through WriteFile and returns the path.
std::string LayoutBytes(std::string_view utf8) {
    std::string bytes;
    for (const char c : rtl::Utf8ToCp950(utf8)) {
        // The text must use bare "\n": a CR already there would be doubled.
        if (c == '\n') bytes += '\r';
        bytes += c;
    }
    return bytes;
}

void WriteFile(const fs::path& path, std::string_view bytes) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as empty.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ScratchFolder::ScratchFolder(std::string_view prefix) {
    // mkdtemp picks a name nobody holds, even across test processes that run side by side.
    std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "_XXXXXX")).string();
    // mkdtemp replaces the X's in place, so pattern holds the real path afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a scratch folder in " + pattern);
    root_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    // With an error code remove_all reports failure without throwing, as a destructor needs.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

std::string ScratchFolder::Write(const fs::path& name, std::string_view bytes) const {
    const std::string path = Path(name);
    WriteFile(path, bytes);
    return path;
}

std::string ScratchFolder::WriteLayout(const fs::path& name, std::string_view utf8) const {
    return Write(name, LayoutBytes(utf8));
}

}  // namespace testsupport

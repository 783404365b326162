// Scratch folders that remove themselves, and files written into them: bytes as given, or a
// layout given in UTF-8 and stored as the program's layout files are (code page 950, CR LF).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace testsupport {

// The bytes of a layout file: the UTF-8 text in code page 950, each "\n" as CR LF.
std::string LayoutBytes(std::string_view utf8);

// Writes `bytes` to `path`, making the folders above it first.
void WriteFile(const std::filesystem::path& path, std::string_view bytes);
std::string ReadFile(const std::filesystem::path& path);

// A fresh folder of its own under the system's temporary folder, removed with what is in it
// at the end.
class ScratchFolder {
public:
    explicit ScratchFolder(std::string_view prefix = "custmaint_test");
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& Root() const { return root_; }
    // The folder as a layout source names it: with the separator at the end.
    std::string Folder() const { return root_.string() + "/"; }
    // A file in the folder (an absolute `name` stands for itself).
    std::string Path(const std::filesystem::path& name) const { return (root_ / name).string(); }

    // Both give back the path written.
    std::string Write(const std::filesystem::path& name, std::string_view bytes) const;
    std::string WriteLayout(const std::filesystem::path& name, std::string_view utf8) const;

private:
    std::filesystem::path root_;
};

}  // namespace testsupport

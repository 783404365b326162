// A text file read line by line: an LF ends a line, CR bytes are never part of one.
#pragma once

#include <cstdio>
#include <string>

#include "rtl/ansistring.h"

namespace rtl {

// Every failing operation raises EInOutError: "File not found", "Invalid filename" (the
// folder is missing), "File access denied", or "I/O error %d" with the system's error number.
class TextFile {
public:
    TextFile() = default;
    ~TextFile();
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    void Assign(std::string path);  // binds the path; opens nothing
    void Reset();                   // opens for reading from the start (closing first if open)
    bool IsOpen() const noexcept { return file_ != nullptr; }
    bool Eof();                     // true when no byte is left; fails when not open
    // The next line without its line end; at the end of the file an empty line, no error.
    void ReadLn(AnsiString& line);
    void Close();                   // fails when not open
    void CloseQuietly() noexcept;   // for clean-up paths: closes when open, never fails
    const std::string& Path() const noexcept { return path_; }

private:
    std::string path_;
    std::FILE* file_ = nullptr;
};

}  // namespace rtl

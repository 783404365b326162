// Reading a text file line by line, with the I/O errors that the user is shown.
#include "rtl/textfile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "rtl/exceptions.h"

namespace rtl {
namespace {

// Reads a file line by line through a C stream and turns system error numbers into EInOutError.
// Assign stores the path, Reset opens it, and Eof and ReadLn then work on file_, which is null
// while the object is closed; calling them or Close in that state raises an error. The object owns
// the stream and closes it when it is reassigned, reset or destroyed.
[[noreturn]] void fail(int err) {
    switch (err) {
        case ENOENT: throw EInOutError("File not found", err);
        case EACCES:
        case EPERM: throw EInOutError("File access denied", err);
        case EBADF: throw EInOutError("File not open", err);
        default: throw EInOutError(Format("I/O error %d", {std::to_string(err)}), err);
    }
}

bool folderExists(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct stat st{};
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

TextFile::~TextFile() { CloseQuietly(); }

void TextFile::Assign(std::string path) {
    CloseQuietly();
    path_ = std::move(path);
}

void TextFile::Reset() {
    CloseQuietly();
    if (path_.empty()) fail(ENOENT);
    std::FILE* f = std::fopen(path_.c_str(), "rb");
    if (!f) {
        const int err = errno;
        if ((err == ENOENT || err == ENOTDIR) && !folderExists(path_)) throw EInOutError("Invalid filename", err);
        fail(err);
    }
    struct stat st{};
    // On Linux a folder can be opened for reading and fails only at the first read, so it is
    // refused here, before file_ takes the stream.
    if (::fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(f);
        fail(EISDIR);
    }
    file_ = f;
}

bool TextFile::Eof() {
    if (!file_) fail(EBADF);
    const int c = std::getc(file_);
    if (c == EOF) {
        if (std::ferror(file_)) fail(errno ? errno : EIO);
        return true;
    }
    // The byte read as a test goes back, so the next ReadLn still sees it.
    std::ungetc(c, file_);
    return false;
}

void TextFile::ReadLn(AnsiString& line) {
    if (!file_) fail(EBADF);
    line.clear();
    char* raw = nullptr;
    std::size_t capacity = 0;
    errno = 0;
    const ssize_t n = ::getline(&raw, &capacity, file_);
    const int err = errno;
    // getline may allocate even when it fails, and fail throws, so the buffer gets its owner
    // before any exit.
    std::unique_ptr<char, decltype(&std::free)> owned(raw, &std::free);
    if (n < 0) {
        if (std::ferror(file_)) fail(err ? err : EIO);
        return;  // at the end: an empty line
    }
    // A line ends at LF; every CR byte is dropped, whether or not an LF follows it.
    std::size_t len = static_cast<std::size_t>(n);
    if (len > 0 && raw[len - 1] == '\n') --len;
    line.reserve(len);
    for (std::size_t k = 0; k < len; ++k)
        if (raw[k] != '\r') line += raw[k];
}

void TextFile::Close() {
    if (!file_) fail(EBADF);
    std::FILE* f = file_;
    // Cleared before fclose, so a failing close still leaves the object closed and the destructor
    // does not close the stream a second time.
    file_ = nullptr;
    if (std::fclose(f) != 0) fail(errno);
}

void TextFile::CloseQuietly() noexcept {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

}  // namespace rtl

// Where the running program lives, and the title its name gives the application.
#include "rtl/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "rtl/ansistring.h"
#include "rtl/exceptions.h"

namespace rtl {

std::string ExeFileName() {
    std::vector<char> buf(4096);
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) throw EInOutError("Cannot find the program's own file", 0);
        // readlink cuts a long path without an error and adds no terminating zero, so a count
        // equal to the buffer size may mean a cut path. Only a smaller count is accepted;
        // otherwise 4096 bytes become 8192 and the link is read again.
        if (static_cast<std::size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<std::size_t>(n));
        buf.resize(buf.size() * 2);
    }
}

std::string ExeFolder() {
    const std::string exe = ExeFileName();
    return exe.substr(0, exe.rfind('/') + 1);
}

std::string ApplicationTitleFor(const std::string& exePath) {
    // Without a slash, rfind gives npos and adding 1 wraps to 0, so the whole text is kept.
    std::string name = exePath.substr(exePath.rfind('/') + 1);
    name = name.substr(0, name.find('.'));
    for (std::size_t i = 1; i < name.size(); ++i)
        if (name[i] >= 'A' && name[i] <= 'Z') name[i] = static_cast<char>(name[i] + 32);
    return name;
}

std::string SlashSeparated(std::string_view cp950Path) {
    std::string out;
    out.reserve(cp950Path.size());
    for (std::size_t at = 0; at < cp950Path.size();) {
        const std::size_t n = CharLength950(cp950Path, at);
        if (n == 1 && cp950Path[at] == '\\') out += '/';
        else out.append(cp950Path.substr(at, n));
        // Steps by whole characters, because CharLength950 must be asked at the start of one.
        at += n;
    }
    return out;
}

std::vector<std::string> FileCandidates(const std::string& folder, std::string_view cp950Name) {
    std::vector<std::string> out;
    std::size_t bad = 0;
    const std::string utf8 = Cp950ToUtf8(cp950Name, &bad);
    // A plain ASCII name has the same bytes in both encodings and gives one candidate. The list is
    // never empty, which ExistingFile relies on for front() and back().
    if (bad == 0 && utf8 != cp950Name) out.push_back(folder + utf8);
    out.push_back(folder + std::string(cp950Name));
    return out;
}

std::string ExistingFile(const std::string& folder, std::string_view cp950Name) {
    std::vector<std::string> candidates = FileCandidates(folder, cp950Name);
    // One candidate is the answer whether it exists or not: no look at the disk for it (the
    // loader that opens it looks anyway).
    if (candidates.size() == 1) return std::move(candidates.front());
    for (const std::string& path : candidates) {
        struct stat st{};
        // Any stat failure, not just a missing file, moves on to the next candidate.
        if (::stat(path.c_str(), &st) == 0) return path;
    }
    return candidates.back();
}

std::string ShownPath(const std::string& folder, std::string_view cp950Name) {
    // Characters lost from the folder become "?", so the result is for display, not for opening.
    return Utf8ToCp950Lossy(folder, nullptr) + std::string(cp950Name);
}

}  // namespace rtl

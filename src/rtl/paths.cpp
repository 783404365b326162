// Where the running program lives, and the title its name gives the application.
#include "rtl/paths.h"

#include <unistd.h>

#include <vector>

#include "rtl/exceptions.h"

namespace rtl {

std::string ExeFileName() {
    std::vector<char> buf(4096);
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) throw EInOutError("Cannot find the program's own file", 0);
        if (static_cast<std::size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<std::size_t>(n));
        buf.resize(buf.size() * 2);
    }
}

std::string ExeFolder() {
    const std::string exe = ExeFileName();
    return exe.substr(0, exe.rfind('/') + 1);
}

std::string ApplicationTitleFor(const std::string& exePath) {
    std::string name = exePath.substr(exePath.rfind('/') + 1);
    name = name.substr(0, name.find('.'));
    for (std::size_t i = 1; i < name.size(); ++i)
        if (name[i] >= 'A' && name[i] <= 'Z') name[i] = static_cast<char>(name[i] + 32);
    return name;
}

}  // namespace rtl

// What the layoutcheck tests share: running the built tool as other tools run it (no display,
// no locale), a scratch layout folder, and reading its JSON lines back.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include "rtl/ansistring.h"

extern char** environ;

namespace toolstest {

namespace fs = std::filesystem;

struct Result {
    int ExitCode = -1;
    std::string Out;
    std::string Err;
};

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The environment of a script run without a display or a locale: the tool must choose the
// off-screen platform itself, and dates are read year first.
inline std::vector<std::string> ToolEnvironment() {
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view e = *entry;
        const std::string_view key = e.substr(0, e.find('='));
        if (key == "QT_QPA_PLATFORM" || key == "DISPLAY" || key == "WAYLAND_DISPLAY" || key == "LANG" ||
            key == "LANGUAGE" || key.starts_with("LC_"))
            continue;
        env.emplace_back(e);
    }
    env.emplace_back("LC_ALL=C");
    return env;
}

// A JSON object's own keys in the order written; QJsonObject sorts them.
inline std::vector<std::string> TopLevelKeys(std::string_view json) {
    std::vector<std::string> keys;
    int depth = 0;
    for (std::size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (c == '{' || c == '[') ++depth;
        if (c == '}' || c == ']') --depth;
        if (c != '"') continue;
        std::string text;
        for (++i; i < json.size() && json[i] != '"'; ++i) {
            if (json[i] == '\\') ++i;
            text += json[i];
        }
        std::size_t next = i + 1;
        while (next < json.size() && json[next] == ' ') ++next;
        if (depth == 1 && next < json.size() && json[next] == ':') keys.push_back(text);
    }
    return keys;
}

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

inline QJsonObject Parse(const std::string& line) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << " in " << line;
    EXPECT_TRUE(doc.isObject()) << line;
    return doc.object();
}

inline std::string Str(const QJsonValue& value) { return value.toString().toStdString(); }

// A bitmap file of the given size, for glyphs and pictures.
inline void WriteBitmap(const fs::path& path, int width, int height) {
    fs::create_directories(path.parent_path());
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(32, 192, 32));
    ASSERT_TRUE(image.save(QString::fromStdString(path.string()), "BMP"));
}

// A scratch folder with a layout folder in it, and the tool run with its output caught there.
class ScratchFolder {
public:
    ScratchFolder() {
        static int serial = 0;
        folder_ = fs::temp_directory_path() /
                  ("layoutcheck_" + std::to_string(::getpid()) + "_" + std::to_string(++serial));
        fs::create_directories(folder_ / "layouts");
    }
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    fs::path Layouts() const { return folder_ / "layouts"; }
    std::string LayoutFolderArg() const { return Layouts().string(); }

    // A layout given in UTF-8, stored as the program's files are: Big5 with CR LF.
    void WriteLayout(const fs::path& path, std::string_view utf8) {
        std::string bytes;
        for (const char c : rtl::Utf8ToCp950(utf8)) {
            if (c == '\n') bytes += '\r';
            bytes += c;
        }
        WriteFile(path, bytes);
    }

    Result Run(const std::vector<std::string>& args, const std::string& exe = LAYOUTCHECK_EXE) {
        const fs::path out = folder_ / "stdout";
        const fs::path err = folder_ / "stderr";
        std::vector<std::string> argStrings{exe};
        argStrings.insert(argStrings.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : argStrings) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> envStrings = ToolEnvironment();
        std::vector<char*> envp;
        for (std::string& e : envStrings) envp.push_back(e.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        Result result;
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << exe << ": " << std::strerror(spawned);
            return result;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        result.Out = ReadFile(out);
        result.Err = ReadFile(err);
        return result;
    }

protected:
    fs::path folder_;
};

class LayoutcheckTest : public ::testing::Test, public ScratchFolder {
protected:
    using ScratchFolder::Run;  // not the test's own
};

// The preview running in the background; each build ends its report with a "watch" line.
class Preview {
public:
    Preview(const fs::path& folder, const std::string& name, const fs::path& errors,
            const std::vector<std::string>& options = {}) {
        int out[2];
        if (::pipe(out) != 0) throw std::runtime_error("no pipe");
        std::vector<std::string> args{LAYOUTCHECK_EXE, "--watch", "--folder", folder.string()};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(name);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env = ToolEnvironment();
        env.emplace_back("QT_QPA_PLATFORM=offscreen");
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        out_ = out[0];
        if (spawned != 0) throw std::runtime_error("cannot start layoutcheck");
    }
    ~Preview() {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        ::close(out_);
    }
    Preview(const Preview&) = delete;
    Preview& operator=(const Preview&) = delete;

    struct Build {
        std::vector<std::string> Names;  // the components on screen, in order
        QJsonObject Host;
        QJsonObject Watch;
        std::vector<QJsonObject> Components;
    };

    // The next build's report. The limit only keeps a broken preview from hanging the suite.
    Build Next() {
        Build build;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            const std::size_t end = pending_.find('\n');
            if (end != std::string::npos) {
                const std::string line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                const QJsonObject o = Parse(line);
                if (o.contains("watch")) {
                    build.Watch = o["watch"].toObject();
                    return build;
                }
                if (Str(o["class"]) == "TGroupBox") build.Host = o;
                else if (o.contains("class")) {
                    build.Names.push_back(Str(o["name"]));
                    build.Components.push_back(o);
                }
                continue;
            }
            if (std::chrono::steady_clock::now() > giveUp) {
                ADD_FAILURE() << "no report from the preview";
                return build;
            }
            pollfd fd{out_, POLLIN, 0};
            if (::poll(&fd, 1, 1000) <= 0) continue;
            char buffer[4096];
            const ssize_t got = ::read(out_, buffer, sizeof buffer);
            if (got <= 0) {
                ADD_FAILURE() << "the preview ended";
                return build;
            }
            pending_.append(buffer, static_cast<std::size_t>(got));
        }
    }

private:
    pid_t pid_ = 0;
    int out_ = -1;
    std::string pending_;
};

}  // namespace toolstest

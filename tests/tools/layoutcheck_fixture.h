// What the layoutcheck tests share: running the built tool as other tools run it (no display,
// no locale), a scratch layout folder, and reading its JSON lines back.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include "support/bitmap.h"
#include "support/files.h"
#include "support/processes.h"

namespace toolstest {

namespace fs = std::filesystem;

struct Result {
    int ExitCode = -1;
    std::string Out;
    std::string Err;
};

using testsupport::ReadFile;
using testsupport::WriteFile;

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
using testsupport::WriteBitmap;

// A scratch folder with a layout folder in it, and the tool run as a script runs it.
class ScratchFolder : public testsupport::ScratchFolder {
public:
    ScratchFolder() : testsupport::ScratchFolder("layoutcheck") { fs::create_directories(Layouts()); }

    fs::path Layouts() const { return Root() / "layouts"; }
    std::string LayoutFolderArg() const { return Layouts().string(); }

    // A layout given in UTF-8, stored as the program's files are: Big5 with CR LF.
    void WriteLayout(const fs::path& path, std::string_view utf8) { WriteFile(path, testsupport::LayoutBytes(utf8)); }

    Result Run(const std::vector<std::string>& args, const std::string& exe = LAYOUTCHECK_EXE) {
        std::vector<std::string> argv{exe};
        argv.insert(argv.end(), args.begin(), args.end());
        testsupport::RunOptions options;
        options.environment = testsupport::ScriptEnvironment();
        const testsupport::Outcome o = testsupport::Run(argv, options);
        return {o.signal != 0 ? 128 + o.signal : o.exitCode, o.out, o.err};
    }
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
        std::vector<std::string> args{LAYOUTCHECK_EXE, "--watch", "--folder", folder.string()};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(name);
        std::vector<std::string> env = testsupport::ScriptEnvironment();
        env.emplace_back("QT_QPA_PLATFORM=offscreen");
        child_ = std::make_unique<testsupport::Child>(
            args, testsupport::Child::Options{.environment = env, .pipeIn = false, .pipeOut = true, .errFile = errors});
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
            pollfd fd{child_->OutFd(), POLLIN, 0};
            if (::poll(&fd, 1, 1000) <= 0) continue;
            char buffer[4096];
            const ssize_t got = ::read(child_->OutFd(), buffer, sizeof buffer);
            if (got <= 0) {
                ADD_FAILURE() << "the preview ended";
                return build;
            }
            pending_.append(buffer, static_cast<std::size_t>(got));
        }
    }

private:
    std::unique_ptr<testsupport::Child> child_;
    std::string pending_;
};

}  // namespace toolstest

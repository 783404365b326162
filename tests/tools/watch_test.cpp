// layoutcheck --watch off screen: a layout written, changed, broken, mended and replaced, and
// a picture it names redrawn; after each, the panel on screen and the failure strip.
#include <poll.h>
#include <signal.h>

#include <chrono>

#include "layoutcheck_fixture.h"

namespace {

using namespace toolstest;

// The preview running in the background; each build ends its report with a "watch" line.
class Preview {
public:
    Preview(const fs::path& folder, const std::string& name, const fs::path& errors) {
        int out[2];
        if (::pipe(out) != 0) throw std::runtime_error("no pipe");
        std::vector<std::string> args{LAYOUTCHECK_EXE, "--watch", "--folder", folder.string(), name};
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

using Names = std::vector<std::string>;

constexpr const char* kBox =
    "object GroupBox1: TGroupBox\n  Width = 300\n  Height = 200\n  Visible = True\nend\n";  // lines 1-5

TEST_F(LayoutcheckTest, ThePreviewFollowsEachSaveAndKeepsTheLastGoodPanelWhileBroken) {
    const fs::path layout = Layouts() / "Watch.txt";
    WriteBitmap(Layouts() / "logo.bmp", 20, 10);
    WriteLayout(layout, std::string(kBox) + "object A: TEdit\n  Left = 10\n  Top = 10\nend\n");
    Preview preview(Layouts(), "Watch.txt", folder_ / "stderr");

    Preview::Build b = preview.Next();
    EXPECT_EQ(b.Names, Names{"A"});
    EXPECT_TRUE(b.Host["visible"].toBool());
    EXPECT_TRUE(b.Watch["failure"].isNull());
    EXPECT_FALSE(b.Watch["strip"].toObject()["visible"].toBool());

    // Changed: a picture is added, with a warning the strip shows beside a good panel.
    WriteLayout(layout, std::string(kBox) +
                            "object A: TEdit\n  Left = 10\n  Top = 10\nend\n"
                            "object Logo: TImage\n  Left = 10\n  Top = 60\n  Picture = logo.bmp\nend\n"
                            "object B: TLabel\n  Left = 150\n  Top = 120\n  Text = 名稱\nend\n");
    b = preview.Next();
    EXPECT_EQ(b.Names, (Names{"A", "Logo", "B"}));
    EXPECT_EQ(b.Components.at(1)["picture"].toObject(), (QJsonObject{{"width", 20}, {"height", 10}}));
    EXPECT_TRUE(b.Watch["failure"].isNull());
    EXPECT_TRUE(b.Watch["strip"].toObject()["visible"].toBool());
    EXPECT_EQ(Str(b.Watch["strip"].toObject()["text"]).rfind("Watch.txt:18: warning: ", 0), 0u)
        << Str(b.Watch["strip"].toObject()["text"]);

    // The picture it names is redrawn.
    WriteBitmap(Layouts() / "logo.bmp", 40, 30);
    b = preview.Next();
    EXPECT_EQ(b.Components.at(1)["picture"].toObject(), (QJsonObject{{"width", 40}, {"height", 30}}));

    // Broken: the last good panel stays, and the strip shows the failure line first.
    WriteLayout(layout, std::string(kBox) + "object A: TEdit\n  Left = x\nend\n");
    b = preview.Next();
    EXPECT_EQ(b.Names, (Names{"A", "Logo", "B"}));
    EXPECT_TRUE(b.Host["visible"].toBool());
    EXPECT_EQ(Str(b.Watch["failure"]), "Watch.txt:7: 'x' is not a valid integer value.");
    EXPECT_TRUE(b.Watch["strip"].toObject()["visible"].toBool());
    EXPECT_EQ(Str(b.Watch["strip"].toObject()["text"]).rfind("Watch.txt:7: 'x' is not a valid integer value.", 0), 0u);

    // Mended by an editor that writes another file and renames it over the layout.
    const fs::path saved = Layouts() / "Watch.txt.new";
    WriteLayout(saved, std::string(kBox) + "object C: TComboBox\n  Left = 10\n  Top = 10\nend\n");
    fs::rename(saved, layout);
    b = preview.Next();
    EXPECT_EQ(b.Names, Names{"C"});
    EXPECT_TRUE(b.Watch["failure"].isNull());
    EXPECT_FALSE(b.Watch["strip"].toObject()["visible"].toBool());
    EXPECT_EQ(Str(b.Watch["strip"].toObject()["text"]), "");

    // The replaced file is still watched.
    WriteLayout(layout, std::string(kBox) + "object D: TEdit\n  Left = 10\n  Top = 10\nend\n");
    b = preview.Next();
    EXPECT_EQ(b.Names, Names{"D"});
}

TEST_F(LayoutcheckTest, APreviewOfABrokenLayoutShowsTheFormWithTheStripUntilMended) {
    const fs::path layout = Layouts() / "Late.txt";
    WriteLayout(layout, "object A: TEdit\n  Top = clWhite\nend\n");
    Preview preview(Layouts(), "Late.txt", folder_ / "stderr");
    Preview::Build b = preview.Next();
    EXPECT_TRUE(b.Names.empty());
    EXPECT_FALSE(b.Host["visible"].toBool());
    EXPECT_EQ(Str(b.Watch["failure"]), "Late.txt:2: 'clWhite' is not a valid integer value.");
    EXPECT_TRUE(b.Watch["strip"].toObject()["visible"].toBool());

    WriteLayout(layout, std::string(kBox) + "object A: TEdit\n  Top = 10\nend\n");
    b = preview.Next();
    EXPECT_EQ(b.Names, Names{"A"});
    EXPECT_FALSE(b.Watch["strip"].toObject()["visible"].toBool());
}

}  // namespace

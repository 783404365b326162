// Layouts that are broken on purpose: garbage, huge lines, huge numbers of blocks, a folder,
// files that change between the two passes, and a failure at every kind of line. Each ends
// in a panel or a clear message, in bounded time and memory, and leaves nothing behind.
#include <gtest/gtest.h>

#include <QWidget>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "editpanel/edit_group_box.h"
#include "rtl/ansistring.h"
#include "rtl/exceptions.h"
#include "support.h"
#include "support/files.h"
#include "support/processes.h"
#include "ui/controls.h"

#ifdef CUSTMAINT_SANITIZED
#include <sanitizer/lsan_interface.h>
#endif

namespace {

namespace fs = std::filesystem;
using reltest::kSanitized;
using testsupport::ScratchFolder;

// Sizes of the heavy cases: the full ones where memory and time figures mean something.
constexpr std::size_t kHugeLine = kSanitized ? 10'000'000 : 100'000'000;
constexpr std::size_t kManyBlocks = kSanitized ? 100'000 : 1'000'000;

std::string Repeat(const std::string& block, std::size_t times) {
    std::string out;
    out.reserve(block.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += block;
    return out;
}

std::string Garbage(std::size_t size, unsigned seed, bool withWords) {
    std::mt19937 random(seed);
    std::string out(size, '\0');
    for (char& c : out) c = static_cast<char>(random() & 0xFF);
    if (withWords) {
        // Header and key words among the garbage, so that blocks open and keys apply.
        const char* words[] = {"\nobject A: TEdit\n",          "\nobject : TLabel", " Left = ", "end\n",
                               "\nobject B: TGroupBox\n",      " Color = ",         "Date = ",  "Visible = True",
                               "\nobject : TDateTimePicker\n", "Glyph = "};
        for (std::size_t at = 0; at + 40 < size; at += 97)
            out.replace(at, 0, words[random() % (sizeof words / sizeof *words)]);
    }
    return out;
}

struct BadLayout {
    const char* name;
    std::function<std::string()> bytes;  // empty result: the case makes a folder instead
    int exitCode;         // layoutcheck: 0 built, 1 failed with a message, -1 either
    std::string message;  // part of the failure line, or of the output when built
};

void PrintTo(const BadLayout& c, std::ostream* os) { *os << c.name; }

class BadLayoutFile : public testing::TestWithParam<BadLayout> {};

// layoutcheck builds the panel as the program does, in a process of its own, so its peak
// memory is the loader's (beside a fixed start-up cost measured on an empty layout).
TEST_P(BadLayoutFile, EndsInAPanelOrAMessageWithinBoundedMemory) {
    const BadLayout& c = GetParam();
    ScratchFolder dir;
    std::string bytes = c.bytes();
    const std::size_t size = bytes.size();
    if (bytes.empty()) fs::create_directories(dir.Root() / "Layout.txt");
    else dir.Write("Layout.txt", bytes);
    dir.Write("Empty.txt", "");
    // A forked child starts out with this process's resident size as its peak: the bytes go
    // before it is forked, so that its peak is layoutcheck's own.
    std::string().swap(bytes);

    testsupport::RunOptions timed;
    timed.deadline = std::chrono::seconds(kSanitized ? 600 : 120);
    const testsupport::Outcome base =
        testsupport::Run({LAYOUTCHECK_EXE, "--no-warnings", "--folder", dir.Folder(), "Empty.txt"}, timed);
    ASSERT_EQ(base.exitCode, 0) << base.err;
    const testsupport::Outcome run =
        testsupport::Run({LAYOUTCHECK_EXE, "--no-warnings", "--folder", dir.Folder(), "Layout.txt"}, timed);

    ASSERT_FALSE(run.timedOut) << "no answer within " << timed.deadline.count() << " s";
    ASSERT_EQ(run.signal, 0) << "ended by signal " << run.signal << "\n" << run.err.substr(0, 4000);
    if (c.exitCode >= 0) {
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.substr(0, 2000);
    }
    EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 1) << run.err.substr(0, 2000);
    const std::string& where = run.exitCode == 0 ? run.out : run.err;
    EXPECT_NE(where.find(c.message), std::string::npos) << where.substr(0, 2000);
    if (run.exitCode == 1) {
        // One line: the file, the line reached and the error box's text.
        EXPECT_EQ(run.err.rfind("Layout.txt:", 0), 0u) << run.err.substr(0, 500);
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err.substr(0, 500);
    }
    const long fileKb = static_cast<long>(size / 1024);
    RecordProperty("peak_kb", std::to_string(run.peakKb));
    RecordProperty("file_kb", std::to_string(fileKb));
    std::printf("%s: %ld KB file, peak %ld KB (empty layout: %ld KB)\n", c.name, fileKb, run.peakKb, base.peakKb);
    if (!kSanitized) {
        EXPECT_LE(run.peakKb, base.peakKb + 3 * fileKb + 16 * 1024) << "memory grows faster than the file";
    }
}

const BadLayout kBadLayouts[] = {
    {"binary_garbage", [] { return Garbage(8'000'000, 1, false); }, 0, "\"lists\""},
    {"garbage_with_headers_and_keys", [] { return Garbage(2'000'000, 2, true); }, -1, ""},
    {"one_huge_line_without_end", [] { return std::string(kHugeLine, 'x'); }, 0, "\"lists\""},
    {"huge_value_is_cut_to_100_bytes",
     [] { return "object A: TEdit\n  Text = " + std::string(kHugeLine, 'y') + "\nend\n"; }, 0,
     "\"text\": \"" + std::string(99, 'y') + "\""},  // the blank after "=" is one of the 100
    {"huge_comment_inside_a_group_box",
     [] { return "object G: TGroupBox\n  Visible = True // " + std::string(kHugeLine, 'z') + "\nend\n"; }, 0,
     "\"visible\": true"},
    {"million_blocks_of_no_kind", [] { return Repeat("object P: TPanel\n  Left = 1\nend\n", kManyBlocks); }, 0,
     "\"lists\""},
    {"million_group_box_blocks", [] { return Repeat("object G: TGroupBox\n  Left = 7\nend\n", kManyBlocks); }, 0,
     "\"left\": 7"},
    {"million_labels", [] { return Repeat("object : TLabel\nend\n", kManyBlocks); }, 1,
     "more than 10000 controls, more than a panel can hold."},
    {"million_named_edits_never_closed",
     [] {
         std::string out;
         for (std::size_t i = 0; i < kManyBlocks; ++i) out += "object E" + std::to_string(i) + ": TEdit\n";
         return out;
     },
     1, "more than 10000 controls"},
    {"a_folder", [] { return std::string(); }, 1, "I/O error 21."},
};

std::string CaseName(const testing::TestParamInfo<BadLayout>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Reliability, BadLayoutFile, testing::ValuesIn(kBadLayouts), CaseName);

// --- In the program's own process ---------------------------------------------------------

// A host group box on an offscreen form, as the main form has one.
class LoaderTest : public testing::Test {
protected:
    void SetUp() override {
        form_ = new ui::TForm(nullptr);
        host_ = new ui::TGroupBox(form_);
        host_->SetName("GroupBox1");
        host_->SetParent(form_);
        host_->SetVisible(false);
        widgetsBefore_ = Widgets();
    }
    void TearDown() override { delete form_; }

    int Widgets() const {
        return static_cast<int>(host_->Widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size());
    }

    // Builds from `name` in `dir`; the failure's text, or "" when a panel was built.
    std::string Build(const ScratchFolder& dir, const std::string& name, std::function<void()> between = {}) {
        editpanel::LayoutSource source{dir.Folder(), nullptr, std::move(between)};
        try {
            editpanel::TEditGroupBox panel(host_, name, source);
        } catch (const rtl::Exception& e) {
            failed_ = true;
            ExpectNothingLeft();
            return e.Message();
        }
        failed_ = false;
        ExpectNothingLeft();  // the panel's destructor does the same clean-up
        return "";
    }

    // No control of a half-built panel survives: not in the group box's list, not as a widget.
    void ExpectNothingLeft() {
        EXPECT_EQ(host_->ComponentCount(), 0);
        EXPECT_FALSE(host_->Visible());
        EXPECT_EQ(Widgets(), widgetsBefore_);
    }

    ui::TForm* form_ = nullptr;
    ui::TGroupBox* host_ = nullptr;
    int widgetsBefore_ = 0;
    bool failed_ = false;
};

const std::string kFullLayout =
    "object GroupBox1: TGroupBox\n  Width = 600\n  Height = 400\n  Visible = True\nend\n"
    "object Title: TLabel\n  Caption = Title\nend\n"
    "object CustCode: TEdit\n  Text = A001\nend\n"
    "object Category: TComboBox\n  Text = retail\nend\n"
    "object Confirm: TBitBtn\n  Caption = OK\nend\n"
    "object Logo: TImage\n  Stretch = True\nend\n"
    "object StartDate: TDateTimePicker\n  Date = 2024/01/05\nend\n";

TEST_F(LoaderTest, AFileThatVanishesOrChangesBetweenThePassesIsReportedAndCleanedUp) {
    struct Change {
        const char* what;
        std::function<void(const ScratchFolder&)> between;
        std::string message;  // empty: the shortened file may still build
    };
    const Change changes[] = {
        {"vanishes", [](const ScratchFolder& d) { fs::remove(d.Root() / "Panel.txt"); }, "File not found"},
        {"becomes a folder",
         [](const ScratchFolder& d) {
             fs::remove(d.Root() / "Panel.txt");
             fs::create_directories(d.Root() / "Panel.txt");
         },
         "I/O error 21"},
        {"grows", [](const ScratchFolder& d) { d.Write("Panel.txt", kFullLayout + kFullLayout); },
         "The layout file changed while it was being read"},
        {"is cut inside a block",
         [](const ScratchFolder& d) { d.Write("Panel.txt", kFullLayout.substr(0, kFullLayout.size() - 4)); },
         "The layout ends inside the TDateTimePicker block of StartDate"},
        {"is emptied", [](const ScratchFolder& d) { d.Write("Panel.txt", ""); }, ""},
        {"turns into garbage", [](const ScratchFolder& d) { d.Write("Panel.txt", Garbage(100'000, 3, true)); }, ""},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        ScratchFolder dir;
        dir.Write("Panel.txt", kFullLayout);
        const std::string message = Build(dir, "Panel.txt", [&] { change.between(dir); });
        if (!change.message.empty()) {
            EXPECT_NE(message.find(change.message), std::string::npos) << message;
        }
    }
}

// Font sizes at the ends of the 32-bit range (found by fuzzing: the pixel height overflowed).
TEST_F(LoaderTest, ExtremeFontSizesStillBuild) {
    const char* sizes[] = {"-33554402", "2147483647", "-2147483648", "$80000000", "0", "-1"};
    for (const char* size : sizes) {
        SCOPED_TRACE(size);
        ScratchFolder dir;
        dir.Write("Panel.txt", std::string("object GroupBox1: TGroupBox\n  Font.Size = ") + size +
                                   "\n\nobject A: TLabel\n  Font.Size = " + size +
                                   "\nend\nobject B: TEdit\n  Font.Size = " + size + "\nend\n");
        EXPECT_EQ(Build(dir, "Panel.txt"), "");
    }
}

// Every kind of failing line, in every kind of block, after controls of every kind were made:
// each half-built panel is freed whole. Under the sanitizers LeakSanitizer gives its verdict
// on these failure paths right here, not only when the process ends.
TEST_F(LoaderTest, EveryFailurePathFreesTheHalfBuiltPanel) {
    struct Failing {
        const char* block;
        const char* message;
    };
    const Failing failures[] = {
        {"object L2: TLabel\n  Left = clWhite\nend\n", "'clWhite' is not a valid integer value"},
        {"object E2: TEdit\n  Font.Size = 1e3\nend\n", "'1e3' is not a valid integer value"},
        {"object C2: TComboBox\n   Color = red\nend\n", "'red' is not a valid integer value"},
        {"object B2: TBitBtn\n  Glyph = missing.bmp\nend\n", "Cannot open file"},
        {"object B3: TBitBtn\n  Glyph = garbage.bmp\nend\n", ""},
        {"object I2: TImage\n  Picture = logo.gif\nend\n", "Unknown picture file extension (.gif)"},
        {"object I3: TImage\n  Picture = garbage.bmp\nend\n", ""},
        {"object I4: TImage\n  Picture = garbage.emf\nend\n", ""},
        {"object I5: TImage\n  Picture = garbage.wmf\nend\n", ""},
        {"object I6: TImage\n  Picture = garbage.ico\nend\n", ""},
        {"object D2: TDateTimePicker\n  Date = 2024/13/45\nend\n", "is not a valid date"},
        {"object D3: TDateTimePicker\n  Time = 25:61\nend\n", "is not a valid time"},
        {"object CustCode: TEdit\nend\n", "A component named CustCode already exists"},
        {"object 9Lives: TEdit\nend\n", "is not a valid component name"},
        {"object TEditTwice: TLabel\nend\n", "A component named TEditTwice already exists"},
        {"object G2: TGroupBox\n  Top = high\nend\n", "'high' is not a valid integer value"},
        {"object Open: TDateTimePicker\n  Kind = dtkTime\n", "its \"end\" line is missing"},
    };
    ScratchFolder dir;
    dir.Write("garbage.bmp", "BM" + Garbage(5000, 4, false));
    dir.Write("garbage.emf", Garbage(5000, 5, false));
    dir.Write("garbage.wmf", "\xD7\xCD\xC6\x9A" + Garbage(5000, 6, false));
    dir.Write("garbage.ico", std::string("\0\0\1\0\1\0", 6) + Garbage(5000, 7, false));
    for (const Failing& f : failures) {
        SCOPED_TRACE(f.block);
        // The failing block first, in the middle and last (a block left open reads on into
        // the next one's end, so that one fails only last).
        const std::size_t middle = kFullLayout.find("object CustCode");
        std::vector<std::string> variants = {kFullLayout + f.block};
        if (std::string_view(f.block).find("end\n") != std::string_view::npos) {
            variants.push_back(f.block + kFullLayout);
            variants.push_back(kFullLayout.substr(0, middle) + f.block + kFullLayout.substr(middle));
        }
        for (const std::string& layout : variants) {
            dir.Write("Panel.txt", layout);
            const std::string message = Build(dir, "Panel.txt");
            EXPECT_TRUE(failed_) << "built a panel from\n" << layout;
            EXPECT_NE(message.find(f.message), std::string::npos) << message << "\nfrom\n" << layout;
        }
    }
#ifdef CUSTMAINT_SANITIZED
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "LeakSanitizer found memory of a half-built panel";
#endif
}

}  // namespace

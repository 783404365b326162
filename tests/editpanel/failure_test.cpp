// A layout that cannot be built: the message the user sees, the line it names, and the
// clean-up that leaves the host group box empty and hidden.
#include "block_readers.h"
#include "panel_fixture.h"

namespace editpanel_test {
namespace {

// States what a failed build must leave behind, with the fixture passed in so that plain functions
// can reach its public members. A constructor that throws never reaches the assignment in
// BuildFile, so panel_ keeps whatever it held before. A test that already has a panel there must
// therefore reset or release it before the failing build.
void ExpectCleanedUp(const PanelTest& t) {
    EXPECT_EQ(t.host_->ComponentCount(), 0);
    EXPECT_FALSE(t.host_->Visible());
    EXPECT_FALSE(editpanel::LayoutFile.IsOpen());
    EXPECT_EQ(t.panel_, nullptr);
}

TEST_F(PanelTest, EachFailureReportsItsMessageAndLineAndEmptiesTheHost) {
    WriteBytes("text.bmp", "this is no bitmap\n");
    struct Case {
        const char* layout;
        const char* message;
        int line;
    };
    const Case cases[] = {
        {"object GroupBox1: TGroupBox\n  Visible = True\nend\nobject X: TEdit\n  Left = clWhite\nend\n",
         "'clWhite' is not a valid integer value", 5},
        {"object X: TEdit\n  Width =\nend\n", "'' is not a valid integer value", 2},
        {"object X: TLabel\n  Caption = Top of the list\nend\n", "'Top of the list' is not a valid integer value", 2},
        {"object X: TDateTimePicker\n  Date = 2024-13-01\nend\n", "'2024-13-01' is not a valid date", 2},
        {"object X: TDateTimePicker\n  Time = 25:00\nend\n", "'25:00' is not a valid time", 2},
        {"object 1abc: TEdit\nend\n", "''1abc'' is not a valid component name", 1},
        {"object Code : TEdit\nend\n", "''Code '' is not a valid component name", 1},
        {"object  Code: TEdit\nend\n", "'' Code'' is not a valid component name", 1},
        {"object Code: TEdit\nend\nobject CODE: TEdit\nend\n", "A component named CODE already exists", 3},
        {"object X: TLabel TEdit\nend\n", "A component named X already exists", 2},
        {"object TEditHint: TLabel\nend\n", "A component named TEditHint already exists", 2},
        {"object I: TImage\n  Picture = logo.gif\nend\n", "Unknown picture file extension (.gif)", 2},
        {"object B: TBitBtn\n  Glyph = text.bmp\nend\n", "Bitmap image is not valid", 2},
        {"object Code: TEdit\n  Left = 1\n",
         "The layout ends inside the TEdit block of Code: its \"end\" line is missing", 2},
        {"object TLabel\n  Left = 1",
         "The layout ends inside the block of an unnamed TLabel: its \"end\" line is missing", 2},
    };
    // The rows share one host and many reuse the name X, so a control left over from one row would
    // make a later one fail with "already exists" instead of its own message.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        EXPECT_EQ(Build(c.layout), nullptr);
        EXPECT_EQ(Error(), c.message);
        EXPECT_EQ(Line(), c.line);
        ExpectCleanedUp(*this);
    }
}

TEST_F(PanelTest, AMissingGlyphNamesItsFullPathAndTheSystemsReason) {
    // The host's block comes first, so the host is already visible when the glyph fails, and the
    // hidden state checked below can come only from the clean-up.
    EXPECT_EQ(Build("object GroupBox1: TGroupBox\n  Width = 300\n  Visible = True\nend\n"
                    "object B: TBitBtn\n  Caption = OK\n  Glyph = pics\\missing.bmp\nend\n"),
              nullptr);
    // A match at position 0 means "starts with". The system's wording after the prefix may vary,
    // so the next check asks just that some text follows.
    EXPECT_EQ(Error().rfind("Cannot open file \"" + Folder() + "pics/missing.bmp\". ", 0), 0u) << Error();
    EXPECT_GT(Error().size(), ("Cannot open file \"" + Folder() + "pics/missing.bmp\". ").size());
    ExpectCleanedUp(*this);
    EXPECT_EQ(host_->Width(), 300);  // the host keeps what its block gave it
}

TEST_F(PanelTest, MissingLayoutFileOrFolder) {
    EXPECT_EQ(BuildFile("NoSuchPanel.txt"), nullptr);
    EXPECT_EQ(Error(), "File not found");
    // BuildFile presets -1, so 0 shows that the loader set the line itself before the open failed.
    EXPECT_EQ(Line(), 0);
    ExpectCleanedUp(*this);

    editpanel::LayoutSource source;
    source.Folder = Folder() + "no-folder/";
    try {
        editpanel::TEditGroupBox panel(host_, "CustPanel.txt", source);
        ADD_FAILURE() << "built";
    } catch (const rtl::EInOutError& e) {
        EXPECT_EQ(e.Message(), "Invalid filename");
    }
    ExpectCleanedUp(*this);
}

TEST_F(PanelTest, AFailedBuildAlsoFreesTheOpenPanelsControls) {
    WriteLayout("Panel.txt", "object GroupBox1: TGroupBox\n  Visible = True\nend\nobject Code: TEdit\nend\n");
    // Ownership moves out of panel_, so this panel stays alive while a second one is tried on the
    // same host.
    std::unique_ptr<editpanel::TEditGroupBox> open(BuildFile("Panel.txt") ? panel_.release() : nullptr);
    ASSERT_NE(open, nullptr) << Error();
    EXPECT_TRUE(host_->Visible());

    EXPECT_EQ(BuildFile("Panel.txt"), nullptr);
    EXPECT_EQ(Error(), "A component named Code already exists");
    ExpectCleanedUp(*this);

    open.reset();
    ASSERT_NE(BuildFile("Panel.txt"), nullptr) << Error();  // and the next build works
    EXPECT_EQ(host_->ComponentCount(), 1);
}

TEST_F(PanelTest, ALayoutThatGrowsBetweenThePassesFailsCleanly) {
    WriteLayout("Panel.txt", "object A: TEdit\nend\n");
    EXPECT_EQ(BuildFile("Panel.txt", [&] { WriteLayout("Panel.txt", "object A: TEdit\nend\nobject B: TEdit\nend\n"); }),
              nullptr);
    EXPECT_EQ(Error(),
              "The layout file changed while it was being read: it has more TEdit blocks than when they were counted");
    ExpectCleanedUp(*this);

    // A file that shrinks or vanishes is no danger to the lists: it reads as fewer blocks.
    WriteLayout("Panel.txt", "object A: TEdit\nend\nobject B: TEdit\nend\n");
    // Two edits were counted and one was read, so the list keeps two places and the second stays
    // null.
    ASSERT_NE(BuildFile("Panel.txt", [&] { WriteLayout("Panel.txt", "object A: TEdit\nend\n"); }), nullptr) << Error();
    EXPECT_EQ(panel_->Edits().size(), 2u);
    EXPECT_EQ(panel_->Edits()[1], nullptr);
    // BuildFile returns panel_.get(), so an old panel left here would make the next failure look
    // like a success.
    panel_.reset();
    EXPECT_EQ(BuildFile("Panel.txt", [&] { std::filesystem::remove(folder_ / "Panel.txt"); }), nullptr);
    EXPECT_EQ(Error(), "File not found");
    ExpectCleanedUp(*this);
}

}  // namespace
}  // namespace editpanel_test

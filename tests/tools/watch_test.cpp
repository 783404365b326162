// layoutcheck --watch off screen: a layout written, changed, broken, mended and replaced, and
// a picture it names redrawn; after each, the panel on screen and the failure strip.
#include "layoutcheck_fixture.h"

namespace {

using namespace toolstest;

using Names = std::vector<std::string>;

constexpr const char* kBox =
    "object GroupBox1: TGroupBox\n  Width = 300\n  Height = 200\n  Visible = True\nend\n";  // lines 1-5

TEST_F(LayoutcheckTest, ThePreviewFollowsEachSaveAndKeepsTheLastGoodPanelWhileBroken) {
    const fs::path layout = Layouts() / "Watch.txt";
    WriteBitmap(Layouts() / "logo.bmp", 20, 10);
    WriteLayout(layout, std::string(kBox) + "object A: TEdit\n  Left = 10\n  Top = 10\nend\n");
    Preview preview(Layouts(), "Watch.txt", Root() / "stderr");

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
    Preview preview(Layouts(), "Late.txt", Root() / "stderr");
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

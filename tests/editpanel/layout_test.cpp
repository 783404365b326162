// The editor panel built from layout texts: blocks, keys, working lines and their quirks.
#include <functional>

#include <QWidget>

#include "panel_fixture.h"
#include "rtl/convert.h"

namespace editpanel_test {
namespace {

using ui::TBitBtn;
using ui::TComboBox;
using ui::TDateTimePicker;
using ui::TEdit;
using ui::TImage;
using ui::TLabel;

// The TGroupBox block sets up the existing host and creates nothing, so four blocks give three
// components. The checks then cover what the layout sets, what is inherited from the host and what
// falls back to the control's name.
TEST_F(PanelTest, MinimalCustomerLayoutBuildsTheHostAndThreeControls) {
    auto* panel = Build(R"(object GroupBox1: TGroupBox
  Left = 24
  Top = 64
  Width = 600
  Height = 400
  Visible = True
end
// customer code
object CustCode: TEdit
  Left = 120
  Top = 40
  Width = 121
  Color = 7978239
  Font.Style = [fsBold]
end
object Confirm: TBitBtn
  Left = 120
  Top = 320
end
object Cancel: TBitBtn
  Left = 240
  Top = 320
end
)");
    ASSERT_NE(panel, nullptr) << Error();
    EXPECT_EQ((std::vector<int>{host_->Left(), host_->Top(), host_->Width(), host_->Height()}),
              (std::vector<int>{24, 64, 600, 400}));
    EXPECT_TRUE(host_->Visible());
    EXPECT_FALSE(host_->Widget()->isHidden());  // the widget shows what the property says
    EXPECT_EQ(host_->Name(), "GroupBox1");
    ASSERT_EQ(host_->ComponentCount(), 3);

    auto* code = Find<TEdit>("CustCode");
    ASSERT_NE(code, nullptr);
    EXPECT_EQ((std::vector<int>{code->Left(), code->Top(), code->Width()}), (std::vector<int>{120, 40, 121}));
    EXPECT_EQ(code->Color(), 7978239);
    EXPECT_EQ(code->Font().Style(), ui::TFontStyles{ui::fsBold});
    EXPECT_EQ(code->Font().Name(), Big5("標楷體"));  // the rest of the font comes from the host
    // Without a Text line the edit shows its own name, as the button below does without a Caption.
    EXPECT_EQ(code->Text(), "CustCode");
    EXPECT_EQ(host_->Components(0), code);

    auto* confirm = Find<TBitBtn>("confirm");  // found without regard to case
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->Caption(), "Confirm");
    EXPECT_EQ(Find<TBitBtn>("Cancel")->Left(), 240);

    EXPECT_EQ(panel->Edits().size(), 1u);
    EXPECT_EQ(panel->BitBtns().size(), 2u);
    EXPECT_TRUE(panel->Labels().empty());
    // The lists have one place per counted block, while these counters hold the index of the last
    // control made: 0 for one edit, 1 for two buttons, -1 for no labels.
    EXPECT_EQ(panel->EditCount(), 0);
    EXPECT_EQ(panel->BitBtnCount(), 1);
    EXPECT_EQ(panel->LabelCount(), -1);
    EXPECT_EQ(panel->BitBtns()[1], Find<TBitBtn>("Cancel"));
}

// One block per row, checked on the control named X (or on the host).
struct KeyCase {
    const char* what;
    const char* layout;
    // Gets the fixture as an argument because the lambdas in the table capture nothing, and looks
    // up the control there after the build.
    std::function<void(PanelTest&)> check;
};

class KeyTest : public PanelTest {};

// A key applies wherever its text occurs in a line, so one line can set several properties and a
// value can trigger a key by accident. "Font.Height = -11" holds "Height" and therefore changes
// the control's height as well.
TEST_F(KeyTest, KeysAreSubstringTestsOnTheWorkingLine) {
    // The blank before "Color" is part of that key for edits, combo boxes and labels. An indented
    // line keeps its blank and matches. A line in column one has none, and a line with a comment
    // loses its indent when it is trimmed, so both leave the colour alone. Font.Charset keeps the
    // value modulo 256: 392 - 256 = 136.
    const KeyCase cases[] = {
        {"Font.Height sets the height", "object X: TLabel\n  Font.Height = -11\nend\n",
         [](PanelTest& t) { EXPECT_EQ(t.Find<TLabel>("X")->Height(), -11); }},
        {"a caption holding Visible hides", "object X: TLabel\n  Caption = Visible part\nend\n",
         [](PanelTest& t) {
             EXPECT_EQ(t.Find<TLabel>("X")->Caption(), "Visible part");
             // The line holds "Visible" but not "True", so the same line that sets the caption
             // also hides the label.
             EXPECT_FALSE(t.Find<TLabel>("X")->Visible());
         }},
        {"lower-case true hides", "object X: TEdit\n  Visible = true\nend\n",
         [](PanelTest& t) { EXPECT_FALSE(t.Find<TEdit>("X")->Visible()); }},
        {"True before a comment shows", "object X: TEdit\n  Visible = True // shown\nend\n",
         [](PanelTest& t) { EXPECT_TRUE(t.Find<TEdit>("X")->Visible()); }},
        {"Enabled without True disables", "object X: TEdit\n  Enabled = False\nend\n",
         [](PanelTest& t) { EXPECT_FALSE(t.Find<TEdit>("X")->Enabled()); }},
        {"True before the = enables", "object X: TEdit\n  Enabled = False\n  True Enabled = no\nend\n",
         [](PanelTest& t) { EXPECT_TRUE(t.Find<TEdit>("X")->Enabled()); }},
        {"indented colour line", "object X: TEdit\n  Color = 255\nend\n",
         [](PanelTest& t) { EXPECT_EQ(t.Find<TEdit>("X")->Color(), 255); }},
        {"colour line in column one", "object X: TEdit\nColor = 255\nend\n",
         [](PanelTest& t) { EXPECT_EQ(t.Find<TEdit>("X")->Color(), ui::clWindow); }},
        {"colour line with a comment is trimmed", "object X: TComboBox\n  Color = 255 // red\nend\n",
         [](PanelTest& t) { EXPECT_EQ(t.Find<TComboBox>("X")->Color(), ui::clWindow); }},
        {"label colour", "object X: TLabel\n  Color = 65280\nend\n",
         [](PanelTest& t) { EXPECT_EQ(t.Find<TLabel>("X")->Color(), 65280); }},
        {"Font.Color never matches the blank colour key", "object X: TEdit\n  Font.Color = 255\nend\n",
         [](PanelTest& t) {
             // In "Font.Color" a dot stands before "Color", not a blank, so the font changes and
             // the background keeps its default.
             EXPECT_EQ(t.Find<TEdit>("X")->Color(), ui::clWindow);
             EXPECT_EQ(t.Find<TEdit>("X")->Font().Color(), 255);
         }},
        {"picker colour key has no blank", "object X: TDateTimePicker\nColor = 255\nend\n",
         [](PanelTest& t) { EXPECT_EQ(t.Find<TDateTimePicker>("X")->Color(), 255); }},
        {"picker Font.Color sets both colours", "object X: TDateTimePicker\n  Font.Color = 16711680\nend\n",
         [](PanelTest& t) {
             // The picker looks for "Color" without the blank, so "Font.Color" matches both the
             // background key and the font key.
             EXPECT_EQ(t.Find<TDateTimePicker>("X")->Color(), 16711680);
             EXPECT_EQ(t.Find<TDateTimePicker>("X")->Font().Color(), 16711680);
         }},
        {"charset keeps the low 8 bits", "object X: TBitBtn\n  Font.Charset = 392\nend\n",
         [](PanelTest& t) { EXPECT_EQ(t.Find<TBitBtn>("X")->Font().Charset(), 136); }},
        {"font size and name", "object X: TLabel\n  Font.Size = 9\n  Font.Name = 細明體\nend\n",
         [](PanelTest& t) {
             EXPECT_EQ(t.Find<TLabel>("X")->Font().Size(), 9);
             EXPECT_EQ(t.Find<TLabel>("X")->Font().Name(), Big5("細明體"));
         }},
        {"hexadecimal values", "object X: TEdit\n  Left = $10\n  Color = $0079BCFF\nend\n",
         [](PanelTest& t) {
             // A leading "$" marks a hexadecimal number: $10 is 16, and $0079BCFF is the 7978239
             // that other tests write in decimal.
             EXPECT_EQ(t.Find<TEdit>("X")->Left(), 16);
             EXPECT_EQ(t.Find<TEdit>("X")->Color(), 7978239);
         }},
        {"Text is no label key", "object X: TLabel\n  Text = abc\nend\n",
         [](PanelTest& t) { EXPECT_EQ(t.Find<TLabel>("X")->Caption(), "X"); }},
        {"edit text and read-only", "object X: TEdit\n  Text = 你好\n  ReadOnly = True\nend\n",
         [](PanelTest& t) {
             EXPECT_EQ(t.Find<TEdit>("X")->Text(), Big5("你好"));
             EXPECT_TRUE(t.Find<TEdit>("X")->ReadOnly());
         }},
        {"a value keeps its quotes", "object X: TBitBtn\n  Caption = 'OK'\nend\n",
         [](PanelTest& t) { EXPECT_EQ(t.Find<TBitBtn>("X")->Caption(), "'OK'"); }},
        {"// cuts a value", "object X: TLabel\n  Caption = http://host\nend\n",
         [](PanelTest& t) { EXPECT_EQ(t.Find<TLabel>("X")->Caption(), "http:"); }},
        {"a line without = takes the whole line", "object X: TLabel\n  Caption 客戶\nend\n",
         [](PanelTest& t) { EXPECT_EQ(t.Find<TLabel>("X")->Caption(), Big5("Caption 客戶")); }},
        {"a caption holding end is applied and ends the block",
         "object X: TLabel\n  Caption = Legend\n  Left = 50\nend\n",
         [](PanelTest& t) {
             // "Legend" contains "end", so this line is applied and then closes the block. "Left =
             // 50" falls outside any block and is passed over, which leaves Left at 0.
             EXPECT_EQ(t.Find<TLabel>("X")->Caption(), "Legend");
             EXPECT_EQ(t.Find<TLabel>("X")->Left(), 0);
         }},
        {"the end line's keys are applied",
         "object X: TEdit\n  Visible = False\n  Visible = True; end\n  Left = 9\nend\n",
         [](PanelTest& t) {
             // Keys on the closing line are applied before the block ends, so "True" wins over the
             // earlier "False", while the Left line after it is no longer read for this edit.
             EXPECT_TRUE(t.Find<TEdit>("X")->Visible());
             EXPECT_EQ(t.Find<TEdit>("X")->Left(), 0);
         }},
        {"a commented end does not close", "object X: TEdit\n// end\n  Left = 7\nend\n",
         [](PanelTest& t) { EXPECT_EQ(t.Find<TEdit>("X")->Left(), 7); }},
        {"picker date, time and kind",
         "object X: TDateTimePicker\n  Kind = dtkTime\n  Date = 2024/01/05\n  Time = 13:45:10\nend\n",
         [](PanelTest& t) {
             auto* p = t.Find<TDateTimePicker>("X");
             EXPECT_EQ(p->Kind(), ui::dtkTime);
             // The date is the whole part of the value and the time its fraction, so the two keys
             // fill separate parts and their sum is the expected value.
             EXPECT_DOUBLE_EQ(p->DateTime(), rtl::EncodeDate(2024, 1, 5) + rtl::EncodeTime(13, 45, 10, 0));
         }},
        {"MaxDate sets the date, DateTime the time",
         "object X: TDateTimePicker\n  MaxDate = 2030/12/31\n  DateTime = 08:00\nend\n",
         [](PanelTest& t) {
             auto* p = t.Find<TDateTimePicker>("X");
             // "MaxDate" contains "Date" and so sets the date itself. "DateTime" contains both
             // words but is taken as a time, otherwise "08:00" would be rejected as a date. The
             // date from the line before stays.
             EXPECT_DOUBLE_EQ(p->DateTime(), rtl::EncodeDate(2030, 12, 31) + rtl::EncodeTime(8, 0, 0, 0));
         }},
        {"a Kind without dtkTime is a date picker", "object X: TDateTimePicker\n  Kind = 1\nend\n",
         [](PanelTest& t) { EXPECT_EQ(t.Find<TDateTimePicker>("X")->Kind(), ui::dtkDate); }},
        {"image stretch", "object X: TImage\n  Stretch = True\n  Width = 20\nend\n",
         [](PanelTest& t) {
             EXPECT_TRUE(t.Find<TImage>("X")->Stretch());
             EXPECT_EQ(t.Find<TImage>("X")->Width(), 20);
         }},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(Build(c.layout), nullptr) << Error();
        c.check(*this);
        // The next row uses the name X again on the same host. Assigning a new panel would not be
        // enough, because its constructor runs while the old one still holds its controls, and the
        // build would fail on the duplicate name.
        panel_.reset();
    }
}

// The value is compared as a whole with fixed texts, not parsed as a set. Order, letter case and
// blanks therefore matter: "[fsBold,fsItalic]" is known, "[fsItalic,fsBold]" is not.
TEST_F(PanelTest, StyleLiteralsMustMatchExactly) {
    using S = ui::TFontStyles;
    struct Case {
        const char* value;
        S styles;
    };
    const Case cases[] = {
        {"[fsItalic]", S{ui::fsItalic}},
        {"[fsBold]", S{ui::fsBold}},
        {"[fsUnderLine]", S{ui::fsUnderline}},
        {"[fsStrikeOut]", S{ui::fsStrikeOut}},
        {"[fsBold,fsItalic]", S{ui::fsBold, ui::fsItalic}},
        {"[fsBold,fsUnderLine]", S{ui::fsBold, ui::fsUnderline}},
        {"[fsBold,fsStrikeOut]", S{ui::fsBold, ui::fsStrikeOut}},
        {"[fsItalic,fsUnderLine]", S{ui::fsItalic, ui::fsUnderline}},
        {"[fsItalic,fsStrikeOut]", S{ui::fsItalic, ui::fsStrikeOut}},
        {"[fsUnderLine,fsStrikeOut]", S{ui::fsUnderline, ui::fsStrikeOut}},
        {"[fsBold,fsItalic,fsUnderLine]", S{ui::fsBold, ui::fsItalic, ui::fsUnderline}},
        {"[fsBold,fsItalic,fsStrikeOut]", S{ui::fsBold, ui::fsItalic, ui::fsStrikeOut}},
        {"[fsItalic,fsUnderLine,fsStrikeOut]", S{ui::fsItalic, ui::fsUnderline, ui::fsStrikeOut}},
        // No literal: the style stays as the earlier line set it.
        {"[fsBold, fsItalic]", S{ui::fsStrikeOut}},
        {"[fsItalic,fsBold]", S{ui::fsStrikeOut}},
        {"[fsbold]", S{ui::fsStrikeOut}},
        {"[fsUnderline]", S{ui::fsStrikeOut}},
        {"[]", S{ui::fsStrikeOut}},
        {"", S{ui::fsStrikeOut}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The first Font.Style line gives the label a known style. A second line that matches no
        // literal must leave it standing, so an ignored value can be told from one that clears the
        // style.
        ASSERT_NE(Build(std::string("object X: TLabel\n  Font.Style = [fsStrikeOut]\n  Font.Style = ") + c.value +
                        "\nend\n"),
                  nullptr)
            << Error();
        EXPECT_EQ(Find<TLabel>("X")->Font().Style(), c.styles);
        panel_.reset();
    }
}

TEST_F(PanelTest, ValuesAreCutAtOneHundredBytes) {
    // The cut counts from the byte after "=", so a blank there is one of the hundred.
    ASSERT_NE(Build("object X: TLabel\n  Caption = " + std::string(120, 'x') + "\nend\n"), nullptr) << Error();
    // The hundred bytes are the blank and 99 letters, and the blank is then trimmed away.
    EXPECT_EQ(Find<TLabel>("X")->Caption(), std::string(99, 'x'));
    panel_.reset();
    ASSERT_NE(Build("object X: TLabel\n  Caption =" + std::string(120, 'x') + "\nend\n"), nullptr) << Error();
    EXPECT_EQ(Find<TLabel>("X")->Caption(), std::string(100, 'x'));
    panel_.reset();

    // Fifty-one Chinese characters: the cut keeps fifty; one more byte in front cuts inside one.
    std::string chinese;
    // Each character takes two bytes in code page 950, so 51 of them make 102 bytes, two more than
    // the limit.
    for (int i = 0; i < 51; ++i) chinese += "客";
    ASSERT_NE(Build("object X: TLabel\n  Caption =" + chinese + "\nend\n"), nullptr) << Error();
    EXPECT_EQ(Find<TLabel>("X")->Caption(), Big5(chinese).substr(0, 100));
    panel_.reset();
    ASSERT_NE(Build("object X: TLabel\n  Caption =y" + chinese + "\nend\n"), nullptr) << Error();
    // After the "y", 49 whole characters fill 98 bytes and the hundredth is the first half of the
    // next one. The expected text is cut from the Big5 bytes too, since half a character has no
    // UTF-8 form to compare with.
    EXPECT_EQ(Find<TLabel>("X")->Caption().size(), 100u);
    EXPECT_EQ(Find<TLabel>("X")->Caption(), ("y" + Big5(chinese)).substr(0, 100));
}

TEST_F(PanelTest, HeaderLinesAndNames) {
    // A class whose name holds a kind word is read as that kind.
    ASSERT_NE(Build("object LabeledEdit1: TLabeledEdit\n  Left = 9\nend\n"), nullptr) << Error();
    // "TLabeledEdit" contains "TLabel" but not "TEdit", so one label is made and no edit.
    EXPECT_EQ(Find<TLabel>("LabeledEdit1")->Left(), 9);
    panel_.reset();

    // A name holding "end" ends the label's block at once; its lines are passed over.
    ASSERT_NE(Build("object Legend1: TLabel\n  Left = 50\n  Caption = Hello\nend\n"), nullptr) << Error();
    // The header line itself counts as the end line, so Left stays 0 and the caption falls back to
    // the name.
    EXPECT_EQ(Find<TLabel>("Legend1")->Left(), 0);
    EXPECT_EQ(Find<TLabel>("Legend1")->Caption(), "Legend1");
    panel_.reset();

    // Two kind words without a name: two unnamed controls, the second block after the first.
    auto* panel = Build("object TLabel TEdit\n  Left = 5\nend\n  Left = 7\nend\n");
    ASSERT_NE(panel, nullptr) << Error();
    ASSERT_EQ(host_->ComponentCount(), 2);
    EXPECT_EQ(ui::As<TLabel>(host_->Components(0))->Left(), 5);
    // The label reads up to the first "end", and the edit made from the same header goes on from
    // the line after it, so it gets 7 and not 5.
    EXPECT_EQ(ui::As<TEdit>(host_->Components(1))->Left(), 7);
    // The header has no colon, so there is no name for the text to fall back on. Two controls with
    // empty names do not clash.
    EXPECT_EQ(ui::As<TEdit>(host_->Components(1))->Text(), "");
    panel_.reset();

    // A comment behind a header, a class without a kind word, text between blocks.
    panel = Build(R"(Title of this layout
object Label1: TLabel // name label
  Caption = Name
end
object Panel1: TPanel
  Left = 3
end
object Legacy: TObject
end
)");
    ASSERT_NE(panel, nullptr) << Error();
    // The title line, the TPanel block and the TObject block hold no known kind word. They make no
    // control, and the lines inside them are skipped without an error.
    ASSERT_EQ(host_->ComponentCount(), 1);
    EXPECT_EQ(Find<TLabel>("Label1")->Caption(), "Name");
}

// The host's block is closed by the first empty line, comment line or line containing "end", or by
// the end of the file. Later keys are lost: with a blank line after "Left = 10", the Visible line
// has no effect and the host stays hidden.
TEST_F(PanelTest, GroupBoxBlockEndsAtABlankOrCommentLine) {
    struct Case {
        const char* layout;
        int left;
        bool visible;
    };
    const Case cases[] = {
        {"object G: TGroupBox\n  Left = 10\n\n  Visible = True\nend\n", 10, false},
        {"object G: TGroupBox\n  Left = 10\n  // shown below\n  Visible = True\nend\n", 10, false},
        {"object G: TGroupBox\n  Left = 10\n  Visible = True\nend\n", 10, true},
        {"object G: TGroupBox\nLeft = 11\nVisible = True", 11, true},  // the end of the file ends it
        {"object Gend: TGroupBox\n  Left = 12\n  Visible = True\nend\n", 24, false},
        {"object G: TGroupBox\n  Caption = The end\n  Left = 13\nend\n", 24, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        // Freeing a panel does not put the host's position back, so each row starts from 24 again.
        // The two rows expecting 24 rely on this: "Gend" and "The end" both close the block before
        // Left is read.
        host_->SetLeft(24);
        host_->SetVisible(false);
        ASSERT_NE(Build(c.layout), nullptr) << Error();
        EXPECT_EQ(host_->Left(), c.left);
        EXPECT_EQ(host_->Visible(), c.visible);
        // The name in a TGroupBox header is not applied, so the host is still found under its own
        // name.
        EXPECT_EQ(host_->Name(), "GroupBox1");
        panel_.reset();
    }
}

TEST_F(PanelTest, GroupBoxTakesCaptionAndFontAndIgnoresAPlainColourLine) {
    // There is no "end" line here, and the end of the file closes the block. The indented "Color =
    // 255" would colour an edit but is ignored for the host, and the last line gets through
    // because of the word in front.
    ASSERT_NE(Build("object G: TGroupBox\n  Caption = 客戶資料\n  Font.Size = 9\n  Font.Style = [fsBold]\n"
                    "  Color = 255\n  Note Color = 65280\n"),
              nullptr)
        << Error();
    EXPECT_EQ(host_->Caption(), Big5("客戶資料"));
    EXPECT_EQ(host_->Font().Size(), 9);
    EXPECT_EQ(host_->Font().Style(), ui::TFontStyles{ui::fsBold});
    EXPECT_EQ(host_->Color(), 65280);  // only where text stands before " Color ="
}

// The group box reader does not stop at a nested "object" line. It takes the label's Left and
// Caption for the host, so 30 replaces 10, and stops at the label's "end". The edit that follows
// is then read as an ordinary block.
TEST_F(PanelTest, NestedFormTextFeedsTheFirstNestedBlockToTheGroupBox) {
    auto* panel = Build(R"(object GroupBox1: TGroupBox
  Left = 10
  Visible = True
  object Name1: TLabel
    Left = 30
    Caption = First
  end
  object Code: TEdit
    Left = 40
  end
end
)");
    ASSERT_NE(panel, nullptr) << Error();
    EXPECT_EQ(host_->Left(), 30);
    EXPECT_EQ(host_->Caption(), "First");
    EXPECT_TRUE(host_->Visible());
    ASSERT_EQ(host_->ComponentCount(), 1);
    EXPECT_EQ(Find<TEdit>("Code")->Left(), 40);
    ASSERT_EQ(panel->Labels().size(), 1u);  // counted, but never made
    EXPECT_EQ(panel->Labels()[0], nullptr);
    // The counting pass saw the TLabel header and reserved a place, but the counter moves only
    // when a control is made, so it stays at -1 beside a list of size 1.
    EXPECT_EQ(panel->LabelCount(), -1);
}

TEST_F(PanelTest, EmptyOrCommentOnlyLayoutChangesNothing) {
    for (const char* layout : {"", "// nothing\n// object X: TEdit\n", "\n\n  \n"}) {
        SCOPED_TRACE(layout);
        auto* panel = Build(layout);
        ASSERT_NE(panel, nullptr) << Error();
        EXPECT_EQ(host_->ComponentCount(), 0);
        EXPECT_FALSE(host_->Visible());
        // These are the bounds given in SetUp. A header inside a comment is not counted either, so
        // the lists below are empty.
        EXPECT_EQ((std::vector<int>{host_->Left(), host_->Top(), host_->Width(), host_->Height()}),
                  (std::vector<int>{24, 16, 41, 41}));
        for (std::int32_t counter : {panel->LabelCount(), panel->EditCount(), panel->ComboBoxCount(),
                                     panel->BitBtnCount(), panel->ImageCount(), panel->DateTimePickerCount()})
            EXPECT_EQ(counter, -1);
        EXPECT_TRUE(panel->Labels().empty() && panel->Edits().empty() && panel->DateTimePickers().empty());
        panel_.reset();
    }
}

TEST_F(PanelTest, ControlsInheritTheHostsFontAndLabelsItsColour) {
    ASSERT_NE(Build("object L: TLabel\nend\nobject E: TEdit\nend\nobject B: TBitBtn\n  Font.Size = 9\nend\n"), nullptr)
        << Error();
    EXPECT_EQ(Find<TLabel>("L")->Font().Name(), Big5("標楷體"));
    EXPECT_EQ(Find<TLabel>("L")->Font().Height(), -16);
    // Labels take the host's background colour, while the edit below keeps the window colour
    // although it inherits the same font.
    EXPECT_EQ(Find<TLabel>("L")->Color(), 7978239);
    EXPECT_EQ(Find<TEdit>("E")->Color(), ui::clWindow);
    EXPECT_EQ(Find<TBitBtn>("B")->Font().Size(), 9);
    // Setting the size replaces just that part of the inherited font, so the name is still the
    // host's.
    EXPECT_EQ(Find<TBitBtn>("B")->Font().Name(), Big5("標楷體"));
}

TEST_F(PanelTest, TabOrderFollowsTheBlocks) {
    ASSERT_NE(Build("object B: TBitBtn\nend\nobject L: TLabel\nend\nobject E: TEdit\nend\n"
                    "object C: TComboBox\nend\nobject I: TImage\nend\nobject D: TDateTimePicker\nend\n"),
              nullptr)
        << Error();
    // Labels and images take no place in the tab order, so the edit follows the button directly
    // with 1 although a label's block stands between them.
    EXPECT_EQ(Find<TBitBtn>("B")->TabOrder(), 0);
    EXPECT_EQ(Find<TEdit>("E")->TabOrder(), 1);
    EXPECT_EQ(Find<TComboBox>("C")->TabOrder(), 2);
    EXPECT_EQ(Find<TDateTimePicker>("D")->TabOrder(), 3);
    std::vector<std::string> order;
    // The component list, unlike the tab order, holds all six controls in the order of their
    // blocks.
    for (int i = 0; i < host_->ComponentCount(); ++i) order.push_back(host_->Components(i)->Name());
    EXPECT_EQ(order, (std::vector<std::string>{"B", "L", "E", "C", "I", "D"}));
}

TEST_F(PanelTest, PicturesComeFromTheLayoutFolder) {
    // The two bitmaps differ in size, so the widths show which file each control loaded. The
    // second name also covers a backslash between folders and an extension in capitals.
    WriteBytes("ok.bmp", BitmapBytes(16, 12));
    WriteBytes("pics/LOGO.BMP", BitmapBytes(30, 20));
    ASSERT_NE(Build("object B: TBitBtn\n  Glyph = ok.bmp\nend\nobject I: TImage\n  Picture = pics\\LOGO.BMP\nend\n"),
              nullptr)
        << Error();
    EXPECT_EQ(Find<TBitBtn>("B")->Glyph().Width(), 16);
    EXPECT_EQ(Find<TImage>("I")->Picture().Width(), 30);
    EXPECT_EQ(Find<TImage>("I")->Picture().Height(), 20);
}

TEST_F(PanelTest, Big5LayoutWithTraditionalChineseTexts) {
    auto* panel = Build(R"(object GroupBox1: TGroupBox
  Caption = 廠商資料維護
  Visible = True
end
object NameLabel: TLabel
  Caption = 客戶名稱：
end
object CustName: TEdit
  Text = 台北市信義區
end
object Category: TComboBox
  Text = 製造業
end
object Confirm: TBitBtn
  Caption = 確認
end
)");
    ASSERT_NE(panel, nullptr) << Error();
    // Controls hold their texts as code page 950 bytes, so the UTF-8 literals are converted before
    // they are compared.
    EXPECT_EQ(host_->Caption(), Big5("廠商資料維護"));
    EXPECT_EQ(Find<TLabel>("NameLabel")->Caption(), Big5("客戶名稱："));
    EXPECT_EQ(Find<TEdit>("CustName")->Text(), Big5("台北市信義區"));
    EXPECT_EQ(Find<TComboBox>("Category")->Text(), Big5("製造業"));
    EXPECT_EQ(Find<TBitBtn>("Confirm")->Caption(), Big5("確認"));
}

TEST_F(PanelTest, LineEndsMayBeLfAloneAndStrayCrIsDropped) {
    // Written as raw bytes, because WriteLayout would turn the line ends into CR LF. The lone CR
    // disappears from "1\r2", which leaves 12, and the last "end" closes the block without a line
    // break after it.
    WriteBytes("Lf.txt", "object X: TEdit\n  Left = 1\r2\nend");
    ASSERT_NE(BuildFile("Lf.txt"), nullptr) << Error();
    EXPECT_EQ(Find<TEdit>("X")->Left(), 12);
}

TEST_F(PanelTest, DestroyFreesEveryControlOfTheHost) {
    WriteLayout("A.txt", "object GroupBox1: TGroupBox\n  Visible = True\nend\nobject A1: TEdit\nend\n");
    WriteLayout("B.txt", "object B1: TEdit\nend\nobject B2: TLabel\nend\n");
    // The first panel leaves the fixture so that both are alive on one host, which then holds one
    // control from A.txt and two from B.txt.
    std::unique_ptr<editpanel::TEditGroupBox> first(BuildFile("A.txt") ? panel_.release() : nullptr);
    ASSERT_NE(first, nullptr) << Error();
    ASSERT_NE(BuildFile("B.txt"), nullptr) << Error();
    EXPECT_EQ(host_->ComponentCount(), 3);
    panel_.reset();
    EXPECT_EQ(host_->ComponentCount(), 0);
    // B.txt has no group box block, so the host was shown by the first panel's layout. Freeing the
    // second panel hides it all the same and takes the first panel's edit with it.
    EXPECT_FALSE(host_->Visible());
    first.reset();  // nothing left to free
    EXPECT_EQ(host_->ComponentCount(), 0);
}

}  // namespace
}  // namespace editpanel_test

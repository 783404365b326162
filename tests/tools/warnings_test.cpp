// layoutcheck's warnings: one small layout per silent trap, with the line each warning names,
// what it says, and the exit status; and that the warnings change nothing else.
#include "layoutcheck_fixture.h"

namespace {

using namespace toolstest;

// A group box that shows the panel with room for the few controls of each case.
constexpr const char* kBox =
    "object GroupBox1: TGroupBox\n  Width = 400\n  Height = 300\n  Visible = True\nend\n";  // lines 1-5

// One warning a case expects. The line goes into an exact prefix, while the text is looked for
// anywhere in the message, so it may be just the part that tells this warning from others.
struct Expected {
    int Line;
    const char* Says;  // a part of the message, UTF-8
};

// One row of the table. The layout is written to disk as it stands, the warnings are listed in the
// order they appear on standard error, and an exit code of 1 also makes the test expect a failure
// line after them.
struct WarningCase {
    const char* Id;
    std::string Layout;  // UTF-8
    std::vector<Expected> Warnings;
    int ExitCode;
};

// Each character is one byte, so the value is 120 bytes long and passes the 100 named in the
// expected message by 20. It stands before the table because globals of one source file are
// initialised in order, and the table reads it.
const std::string kLongCaption(120, 'x');

const WarningCase kCases[] = {
    {"KindWordInName",
     std::string(kBox) + "object TEditHint: TLabel\n  Left = 10\nend\n",
     {{6,
       "標頭含有 2 個種類字（TLabel 與 TEdit），所以有 2 個讀取器依序讀它，後一個從前一個的區塊之後讀起；"
       "第二個控制項也叫「TEditHint」，建立面板時便在後面的行以「名稱重複」失敗"}},
     1},
    {"KindWordInTheGroupBoxName",
     "object TLabelBox: TGroupBox\n  Width = 400\n  Height = 300\n  Visible = True\nend\n"
     "object A: TLabel\n  Left = 10\nend\n",
     {{1, "標頭含有 2 個種類字（TGroupBox 與 TLabel），所以有 2 個讀取器依序讀它，後一個從前一個的區塊之後讀起；請"},
      {6, "這一行是標頭，卻位於第 1 行開始的 TLabel 區塊之內（那一行的標頭含有兩個種類字）"}},
     2},
    {"KeyOfAnotherKind",
     std::string(kBox) + "object A: TLabel\n  Text = 名稱\nend\n",
     {{7, "TLabel 區塊不認得「Text」，這一行被略過"}},
     2},
    {"ColourInColumnOne",
     std::string(kBox) + "object A: TEdit\nColor = 255\nend\n",
     {{7, "TEdit 區塊的顏色鍵是前面帶空白的「 Color =」"}},
     2},
    {"ColourWithComment",
     std::string(kBox) + "object A: TComboBox\n  Color = 255 // red\nend\n",
     {{7, "TComboBox 區塊的顏色鍵是前面帶空白的「 Color =」"}},
     2},
    {"GroupBoxColour",
     "object GroupBox1: TGroupBox\n  Width = 400\n  Height = 300\n  Color = 255\n  Visible = True\nend\n",
     {{4, "群組框保持主畫面給它的顏色"}},
     2},
    {"BlankLineInGroupBox",
     "object GroupBox1: TGroupBox\n  Width = 400\n\n  Height = 300\n  Visible = True\nend\n",
     {{3, "空白行使 TGroupBox 區塊在這裡就結束，後面的Height（第 4 行）、Visible（第 5 行）都被略過"}},
     2},
    {"CommentLineInGroupBox",
     "object GroupBox1: TGroupBox\n  Width = 400\n  // shown\n  Visible = True\nend\n",
     {{3, "整行註解使 TGroupBox 區塊在這裡就結束，後面的Visible（第 4 行）都被略過"}},
     2},
    {"ValueCutByComment",
     std::string(kBox) + "object A: TLabel\n  Caption = http://example\nend\n",
     {{7, "值在「//」處被截斷：讀取器只取「http:」"}},
     2},
    {"WordOfASecondKey",
     std::string(kBox) + "object A: TLabel\n  Caption = Visible soon\nend\n",
     {{7, "這一行除了「Caption」之外還含有「Visible」的字，所以也被當成 Visible 套用"}},
     2},
    {"KeyReadAsAnother",
     std::string(kBox) + "object A: TLabel\n  Font.Height = 11\nend\n",
     {{7, "TLabel 區塊沒有「Font.Height」這個鍵；這一行因為含有「Height」的字而被當成 Height 套用"}},
     2},
    {"PickerFontColour",
     std::string(kBox) + "object D: TDateTimePicker\n  Font.Color = 255\nend\n",
     {{7, "這一行除了「Font.Color」之外還含有「Color」的字，所以也被當成 Color 套用"}},
     2},
    {"ValueOver100Bytes",
     std::string(kBox) + "object A: TLabel\n  Caption = " + kLongCaption + "\nend\n",
     {{7, "值長 120 位元組，讀取器只取前 100 位元組"}},
     2},
    {"EveryMissingPicture",
     std::string(kBox) + "object Confirm: TBitBtn\n  Glyph = gone.bmp\nend\n"
                         "object Logo: TImage\n  Left = 200\n  Picture = pics\\lost.bmp\nend\n",
     {{7, "找不到「Glyph」指定的檔案"}, {11, "找不到「Picture」指定的檔案"}},
     1},
    {"Overlap",
     std::string(kBox) + "object A: TEdit\n  Left = 10\n  Top = 10\nend\n"
                         "object B: TEdit\n  Left = 50\n  Top = 15\nend\n",
     {{10, "「B」（左 50、上 15、寬 121、高 21）與第 6 行的「A」（左 10、上 10、寬 121、高 21）重疊"}},
     2},
    {"OutsideTheGroupBox",
     std::string(kBox) + "object A: TEdit\n  Left = 350\n  Top = 10\nend\n",
     {{6, "「A」（左 350、上 10、寬 121、高 21）超出群組框的範圍（寬 400、高 300）"}},
     2},
    {"EndInLabelName",
     std::string(kBox) + "object Legend: TLabel\n  Caption = 說明\nend\n",
     {{6, "標頭含有「end」，所以 TLabel 區塊在標頭這一行就結束"}},
     2},
    {"EndInAValue",
     std::string(kBox) + "object A: TLabel\n  Caption = Weekend\n  Left = 10\nend\n",
     {{7, "這一行含有「end」，所以 TLabel 區塊在這一行之後就結束"}},
     2},
    {"EndInAGroupBoxValue",
     "object GroupBox1: TGroupBox\n  Caption = Weekend\n  Width = 400\n  Height = 300\n  Visible = True\nend\n",
     {{2, "這一行含有「end」，所以 TGroupBox 區塊在這裡就結束"}},
     2},
    {"HeaderInsideABlock",
     std::string(kBox) + "object A: TEdit\n  Left = 10\nobject B: TLabel\nend\n",
     {{8, "這一行是標頭，卻位於第 6 行開始的 TEdit 區塊之內"}},
     2},
};

// GoogleTest finds this by the argument's namespace, so a failing row is reported by its Id
// instead of as a dump of the struct's bytes.
void PrintTo(const WarningCase& c, std::ostream* out) { *out << c.Id; }

// The fixture already brings GoogleTest's Test base, so the parameter comes from
// WithParamInterface; TestWithParam would add a second Test base.
class LayoutWarning : public LayoutcheckTest, public ::testing::WithParamInterface<WarningCase> {};

// Runs the tool once on the row's layout, then sorts the lines of standard error into warnings and
// the rest, so that both the warnings and what surrounds them can be checked.
TEST_P(LayoutWarning, IsNamedWithItsLineAndSetsTheExitStatus) {
    const WarningCase& c = GetParam();
    WriteLayout(Layouts() / "Warn.txt", c.Layout);
    const Result r = Run({"--folder", LayoutFolderArg(), "Warn.txt"});
    EXPECT_EQ(r.ExitCode, c.ExitCode) << r.Err;

    std::vector<std::string> warnings;
    std::vector<std::string> others;
    // A failure line also starts with the file and line number, so the marker between colons is
    // what tells the two apart. Each list keeps the order of printing.
    for (const std::string& line : Lines(r.Err))
        (line.find(": warning: ") != std::string::npos ? warnings : others).push_back(line);
    // This has to stop the test on a mismatch, because the loop below uses one index for both
    // lists.
    ASSERT_EQ(warnings.size(), c.Warnings.size()) << r.Err;
    for (std::size_t i = 0; i < warnings.size(); ++i) {
        const std::string prefix = "Warn.txt:" + std::to_string(c.Warnings[i].Line) + ": warning: ";
        EXPECT_TRUE(warnings[i].starts_with(prefix)) << warnings[i];
        EXPECT_NE(warnings[i].find(c.Warnings[i].Says), std::string::npos) << warnings[i];
    }
    // A failed build still ends stderr with its one failure line; a built one prints the panel.
    if (c.ExitCode == 1) {
        // A fatal check, since others[0] is read next.
        ASSERT_EQ(others.size(), 1u) << r.Err;
        // The counts alone would allow the failure line to come before the warnings; this pins it
        // to the end.
        EXPECT_TRUE(Lines(r.Err).back() == others[0]);
        EXPECT_EQ(Lines(r.Out).size(), 1u);
    } else {
        EXPECT_TRUE(others.empty()) << r.Err;
        EXPECT_GE(Lines(r.Out).size(), 2u) << r.Out;  // the host and the lists at least
    }
}

// The Id becomes the last part of the test's name, as in
// Rows/LayoutWarning.IsNamedWithItsLineAndSetsTheExitStatus/Overlap. Ids must therefore be unique
// and hold just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, LayoutWarning, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<WarningCase>& info) { return std::string(info.param.Id); });

// The layout sets off two warnings: the colour key in column one, and an edit that starts at 350
// and, at its default width of 121, ends at 471 in a box 400 wide. Both runs read the same file,
// so a difference between them comes from the switch.
TEST_F(LayoutcheckTest, NoWarningsPrintsTheSamePanelAndExitsAsBefore) {
    WriteLayout(Layouts() / "Warn.txt", std::string(kBox) + "object A: TEdit\nColor = 255\n  Left = 350\nend\n");
    const Result warned = Run({"--folder", LayoutFolderArg(), "Warn.txt"});
    const Result quiet = Run({"--no-warnings", "--folder", LayoutFolderArg(), "Warn.txt"});
    EXPECT_EQ(warned.ExitCode, 2);
    EXPECT_EQ(Lines(warned.Err).size(), 2u) << warned.Err;
    EXPECT_EQ(quiet.ExitCode, 0);
    EXPECT_EQ(quiet.Err, "");
    // Comparing the whole output shows that the switch changes standard error and the exit status
    // but not the panel.
    EXPECT_EQ(quiet.Out, warned.Out);
}

// The counterpart of the table: forms close to the traps that must stay silent. A comment line
// stands between blocks instead of inside the group box, a comment follows a header, the colour
// key has its leading blanks, and a text is empty. The two buttons share a row without touching,
// as the first spans 80 to 155 and the second starts at 200.
TEST_F(LayoutcheckTest, ACleanLayoutExitsZeroWithNothingOnStderr) {
    // Written before the run, because a glyph whose file is absent is itself reported.
    WriteBitmap(Layouts() / "ok.bmp", 16, 16);
    WriteLayout(Layouts() / "Clean.txt",
                std::string(kBox) +
                    "// the code\n"
                    "object LblCode: TLabel\n  Left = 10\n  Top = 12\n  Caption = 代號\nend\n"
                    "object CustCode: TEdit\n  Left = 80\n  Top = 10\n  Color = 65535\n  Text =\nend\n"
                    "object Confirm: TBitBtn\n  Left = 80\n  Top = 200\n  Glyph = ok.bmp\nend\n"
                    "object Cancel: TBitBtn  // leaves\n  Left = 200\n  Top = 200\nend\n");
    const Result r = Run({"--folder", LayoutFolderArg(), "Clean.txt"});
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Err, "");
}

}  // namespace

// layoutcheck run as other tools run it: on layouts in a scratch folder, from an environment
// with no display and no locale, its JSON lines, failure line, exit codes and pictures read back.
#include "layoutcheck_fixture.h"

namespace {

using namespace toolstest;

// --- A successful build ----------------------------------------------------------------------

TEST_F(LayoutcheckTest, ABuiltPanelIsPrintedAsTheHostEachComponentInOrderAndTheLists) {
    // Neither picture is square and the two differ in size, so a swapped width and height, or the
    // wrong file's size, would show in the glyph and picture checks below.
    WriteBitmap(Layouts() / "ok.bmp", 16, 12);
    WriteBitmap(Layouts() / "pics" / "logo.bmp", 30, 20);
    // The edit's text holds a quote, a backslash, a tab and a control byte, which the JSON
    // must carry through; the label header inside the edit block is counted but never built.
    WriteLayout(Layouts() / "Full.txt",
                "object GroupBox1: TGroupBox\n"
                "  Left = 8\n"
                "  Top = 12\n"
                "  Width = 420\n"
                "  Height = 300\n"
                "  Caption = 客戶資料\n"
                "  Font.Style = [fsUnderLine]\n"
                "  Visible = True\n"
                "end\n"
                "object Title: TLabel\n"
                "  Left = 10\n"
                "  Top = 30\n"
                "  Caption = 名稱\n"
                "  Font.Style = [fsBold,fsItalic]\n"
                "end\n"
                "object CustCode: TEdit\n"
                "  Left = 100\n"
                "  Top = 30\n"
                "  Color = 65535\n"
                "  Text = say \"hi\"\\\tthere\x01!\n"
                "  ReadOnly = True\n"
                "object Nested: TLabel\n"
                "end\n"
                "object Category: TComboBox\n"
                "  Top = 60\n"
                "  Font.Size = 10\n"
                "  Font.Color = 255\n"
                "  Font.Charset = 136\n"
                "end\n"
                "object Confirm: TBitBtn\n"
                "  Glyph = ok.bmp\n"
                "end\n"
                "object Cancel: TBitBtn\n"
                "  Enabled = false\n"
                "end\n"
                "object Logo: TImage\n"
                "  Picture = pics\\logo.bmp\n"
                "  Stretch = True\n"
                "end\n"
                "object Blank: TImage\n"
                "end\n"
                "object StartTime: TDateTimePicker\n"
                "  Kind = dtkTime\n"
                "  Date = 2024/02/29\n"
                "  Time = 13:45:07\n"
                "end\n");

    // The backslash in "pics\logo.bmp" has to lead to the file written under pics/ above, or the
    // build would not exit with 0.
    const Result r = Run({"--no-warnings", "--folder", LayoutFolderArg(), "Full.txt"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Err, "");
    const std::vector<std::string> lines = Lines(r.Out);
    // One line for the host, eight for the components and one for the lists; the nested label
    // header adds none. This is an ASSERT because the fixed indexes up to lines[9] below would run
    // past a shorter vector.
    ASSERT_EQ(lines.size(), 10u) << r.Out;

    using Keys = std::vector<std::string>;
    const Keys common{"class", "name", "left", "top", "width", "height", "visible", "enabled"};
    // A line's expected keys are the shared ones followed by those of its class. Order counts in
    // the comparison, so a new key in the tool's output must be added here at the place where it
    // is printed.
    auto keys = [&](Keys own) {
        Keys all = common;
        all.insert(all.end(), own.begin(), own.end());
        return all;
    };

    // The host keeps its name, design-time colour and font, and takes what its block set.
    const QJsonObject host = Parse(lines[0]);
    EXPECT_EQ(TopLevelKeys(lines[0]), keys({"color", "caption", "font"}));
    EXPECT_EQ(Str(host["class"]), "TGroupBox");
    EXPECT_EQ(Str(host["name"]), "GroupBox1");
    EXPECT_EQ(host["left"].toInt(), 8);
    EXPECT_EQ(host["top"].toInt(), 12);
    EXPECT_EQ(host["width"].toInt(), 420);
    EXPECT_EQ(host["height"].toInt(), 300);
    EXPECT_TRUE(host["visible"].toBool());
    EXPECT_TRUE(host["enabled"].toBool());
    // Colours are plain numbers with blue in the high byte and red in the low one: 7978239 is
    // 0x79BCFF, so red 255, green 188 and blue 121, the colour the picture test finds on the
    // panel's body.
    EXPECT_EQ(host["color"].toInt(), 7978239);
    EXPECT_EQ(Str(host["caption"]), "客戶資料");
    const QJsonObject hostFont = host["font"].toObject();
    EXPECT_EQ(Str(hostFont["name"]), "標楷體");
    EXPECT_EQ(hostFont["size"].toInt(), 12);
    EXPECT_EQ(hostFont["color"].toInt(), 0);
    EXPECT_EQ(hostFont["charset"].toInt(), 0);
    // The layout spells it fsUnderLine; the tool accepts that and prints its own spelling.
    EXPECT_EQ(hostFont["style"].toArray(), QJsonArray{"fsUnderline"});

    const QJsonObject label = Parse(lines[1]);
    EXPECT_EQ(TopLevelKeys(lines[1]), keys({"caption", "color", "font"}));
    EXPECT_EQ(Str(label["class"]), "TLabel");
    EXPECT_EQ(Str(label["name"]), "Title");
    EXPECT_EQ(Str(label["caption"]), "名稱");
    EXPECT_EQ(label["color"].toInt(), 7978239);  // the group box's, as a label takes it
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(label["font"]["style"].toArray(), (QJsonArray{"fsBold", "fsItalic"}));
    // The 8 is the length of "font": with its quotes, colon and one space, so the text handed over
    // starts at the font's opening brace and its keys lie at depth 1. What follows the font's
    // closing brace is at depth 0 or below and adds no keys. A change in the tool's spacing would
    // break this offset.
    EXPECT_EQ(TopLevelKeys(lines[1].substr(lines[1].find("\"font\": ") + 8)),
              (Keys{"name", "size", "color", "charset", "style"}));

    const QJsonObject edit = Parse(lines[2]);
    EXPECT_EQ(TopLevelKeys(lines[2]), keys({"text", "color", "font", "readOnly", "tabOrder"}));
    EXPECT_EQ(Str(edit["class"]), "TEdit");
    EXPECT_EQ(edit["left"].toInt(), 100);
    // Parse() has already undone the JSON escapes, so this compares the decoded text, control byte
    // included, with what the layout held.
    EXPECT_EQ(Str(edit["text"]), "say \"hi\"\\\tthere\x01!");
    EXPECT_EQ(edit["color"].toInt(), 65535);
    EXPECT_TRUE(edit["readOnly"].toBool());
    // Tab orders run from 0 over the controls in layout order, whatever their class: edit 0, combo
    // 1, the buttons 2 and 3, the picker 4. Labels and images have no tabOrder key and use up no
    // number.
    EXPECT_EQ(edit["tabOrder"].toInt(), 0);

    const QJsonObject combo = Parse(lines[3]);
    EXPECT_EQ(TopLevelKeys(lines[3]), keys({"text", "color", "font", "tabOrder"}));
    EXPECT_EQ(Str(combo["class"]), "TComboBox");
    EXPECT_EQ(Str(combo["text"]), "Category");  // no Text line: the name shows
    // The value has its top bit set and is printed as a signed 32-bit number, so the cast turns
    // 0x80000005 into -2147483643 for the comparison.
    EXPECT_EQ(combo["color"].toInt(), static_cast<int>(0x80000005u));  // the window colour
    EXPECT_EQ(combo["font"]["size"].toInt(), 10);
    EXPECT_EQ(combo["font"]["color"].toInt(), 255);
    EXPECT_EQ(combo["font"]["charset"].toInt(), 136);
    EXPECT_EQ(combo["tabOrder"].toInt(), 1);

    const QJsonObject confirm = Parse(lines[4]);
    EXPECT_EQ(TopLevelKeys(lines[4]), keys({"caption", "font", "tabOrder", "glyph"}));
    EXPECT_EQ(Str(confirm["class"]), "TBitBtn");
    EXPECT_EQ(Str(confirm["caption"]), "Confirm");
    EXPECT_EQ(confirm["tabOrder"].toInt(), 2);
    EXPECT_EQ(confirm["glyph"].toObject(), (QJsonObject{{"width", 16}, {"height", 12}}));
    const QJsonObject cancel = Parse(lines[5]);
    // A button without a glyph must still print the key, with null: for a key that is absent Qt
    // gives an undefined value, for which isNull() is false.
    EXPECT_TRUE(cancel["glyph"].isNull());
    EXPECT_FALSE(cancel["enabled"].toBool());
    EXPECT_EQ(cancel["tabOrder"].toInt(), 3);

    const QJsonObject logo = Parse(lines[6]);
    EXPECT_EQ(TopLevelKeys(lines[6]), keys({"picture", "stretch"}));
    EXPECT_EQ(Str(logo["class"]), "TImage");
    EXPECT_EQ(logo["picture"].toObject(), (QJsonObject{{"width", 30}, {"height", 20}}));
    EXPECT_TRUE(logo["stretch"].toBool());
    // Blank has no Picture line, and as with the glyph the key must be there and null.
    EXPECT_TRUE(Parse(lines[7])["picture"].isNull());

    const QJsonObject picker = Parse(lines[8]);
    EXPECT_EQ(TopLevelKeys(lines[8]), keys({"color", "font", "tabOrder", "kind", "date", "time"}));
    EXPECT_EQ(Str(picker["class"]), "TDateTimePicker");
    EXPECT_EQ(Str(picker["kind"]), "dtkTime");
    // The layout writes the date with slashes, the tool prints it with dashes. The 29th of
    // February is valid here because 2024 is a leap year.
    EXPECT_EQ(Str(picker["date"]), "2024-02-29");
    EXPECT_EQ(Str(picker["time"]), "13:45:07");
    EXPECT_EQ(picker["tabOrder"].toInt(), 4);

    // The label list was sized for the nested header, which never became a label.
    EXPECT_EQ(TopLevelKeys(lines[9]), Keys{"lists"});
    const QJsonObject lists = Parse(lines[9])["lists"].toObject();
    // As with the font above, 9 is the length of "lists": with its quotes, colon and one space.
    // Each list's own length and counter keys lie one level deeper and are not picked up.
    EXPECT_EQ(TopLevelKeys(lines[9].substr(lines[9].find("\"lists\": ") + 9)),
              (Keys{"FLabels", "FEdits", "FComboBoxes", "FBitBtns", "FImages", "FDateTimePickers"}));
    auto list = [](int length, int counter) { return QJsonObject{{"length", length}, {"counter", counter}}; };
    // The length counts the headers found, the counter is the index of the last component built.
    // Title and Nested give length 2, but only Title was built, at index 0. Where every header was
    // built the counter is length - 1, as for the two buttons.
    EXPECT_EQ(lists["FLabels"].toObject(), list(2, 0));
    EXPECT_EQ(lists["FEdits"].toObject(), list(1, 0));
    EXPECT_EQ(lists["FComboBoxes"].toObject(), list(1, 0));
    EXPECT_EQ(lists["FBitBtns"].toObject(), list(2, 1));
    EXPECT_EQ(lists["FImages"].toObject(), list(2, 1));
    EXPECT_EQ(lists["FDateTimePickers"].toObject(), list(1, 0));
}

TEST_F(LayoutcheckTest, AnEmptyLayoutLeavesTheHostAsDesignedWithEmptyLists) {
    WriteLayout(Layouts() / "Empty.txt", "// nothing yet\n");
    // The folder is given with a trailing slash, which must work as well as the bare name the
    // other tests pass.
    const Result r = Run({"--folder", LayoutFolderArg() + "/", "Empty.txt"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const std::vector<std::string> lines = Lines(r.Out);
    ASSERT_EQ(lines.size(), 2u) << r.Out;
    const QJsonObject host = Parse(lines[0]);
    EXPECT_EQ(host["left"].toInt(), 24);
    EXPECT_EQ(host["top"].toInt(), 16);
    EXPECT_EQ(host["width"].toInt(), 41);
    EXPECT_FALSE(host["visible"].toBool());
    EXPECT_EQ(Str(host["caption"]), "廠商/客戶資料");
    const QJsonObject lists = Parse(lines[1])["lists"].toObject();
    // With nothing built, the counter stays at -1, one before the first index.
    for (const char* name : {"FLabels", "FEdits", "FComboBoxes", "FBitBtns", "FImages", "FDateTimePickers"})
        EXPECT_EQ(lists[name].toObject(), (QJsonObject{{"length", 0}, {"counter", -1}})) << name;
}

// --- Failures --------------------------------------------------------------------------------

struct FailureCase {
    // Becomes the last part of the test's name, so it must be unique among the rows and hold only
    // letters, digits and underscores, as GoogleTest requires.
    const char* Id;
    const char* Layout;  // UTF-8; nullptr: no file at all
    int Line;
    const char* Message;  // as the error box shows it
    // 24 is the designed position. Only NoInteger has 5: its host block was applied before the
    // failure and is not rolled back.
    int HostLeft;         // the host as the failure left it
};

// The unknown picture kind keeps its closing bracket bare: ")" sorts before the full stop.
const FailureCase kFailures[] = {
    {"NoInteger",
     "object GroupBox1: TGroupBox\n  Left = 5\n  Visible = True\nend\n"
     "object A: TEdit\n  Top = clWhite\nend\n",
     6, "'clWhite' is not a valid integer value.", 5},
    {"DuplicateName", "object Twice: TEdit\nend\nobject Twice: TComboBox\nend\n", 3,
     "A component named Twice already exists.", 24},
    {"ChineseName", "object 名字: TLabel\nend\n", 1, "''名字'' is not a valid component name.", 24},
    {"UnknownPictureKind", "object Logo: TImage\n  Picture = logo.png\nend\n", 2,
     "Unknown picture file extension (.png)", 24},
    {"NoDate", "object D: TDateTimePicker\n  Date = 2024/13/01\nend\n", 2, "'2024/13/01' is not a valid date.", 24},
    {"UnclosedBlock", "object Open: TEdit\n  Left = 3\n", 2,
     "The layout ends inside the TEdit block of Open: its \"end\" line is missing.", 24},
    {"MissingFile", nullptr, 0, "File not found.", 24},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FailureCase; without it a failing row would be shown as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.Id; }

class LayoutcheckFailure : public LayoutcheckTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(LayoutcheckFailure, PrintsTheHostAsLeftAndTheLineAndMessageOfTheErrorBox) {
    const FailureCase& c = GetParam();
    // With no layout to write, the folder still exists, so MissingFile tests an absent file; the
    // absent folder has its own test and message below.
    if (c.Layout != nullptr) WriteLayout(Layouts() / "Broken.txt", c.Layout);
    const Result r = Run({"--no-warnings", "--folder", LayoutFolderArg(), "Broken.txt"});
    // Run() turns death by a signal into 128 plus its number, so a crash cannot pass for the
    // ordinary failure code 1.
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Err, "Broken.txt:" + std::to_string(c.Line) + ": " + c.Message + "\n");
    const std::vector<std::string> lines = Lines(r.Out);
    // Only the host is printed after a failure: no components, not even those built before the bad
    // line, and no lists.
    ASSERT_EQ(lines.size(), 1u) << r.Out;
    const QJsonObject host = Parse(lines[0]);
    EXPECT_EQ(Str(host["class"]), "TGroupBox");
    EXPECT_EQ(host["left"].toInt(), c.HostLeft);
    // NoInteger sets Visible = True before it fails, so there the hiding is more than the designed
    // state left alone.
    EXPECT_FALSE(host["visible"].toBool());  // a failed build hides it
}

INSTANTIATE_TEST_SUITE_P(Rows, LayoutcheckFailure, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.Id); });

TEST_F(LayoutcheckTest, AMissingFolderFailsAtLineZero) {
    const Result r = Run({"--folder", (Root() / "nowhere").string(), "CustPanel.txt"});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Err, "CustPanel.txt:0: Invalid filename.\n");
    EXPECT_EQ(Lines(r.Out).size(), 1u);
}

// --- The picture -----------------------------------------------------------------------------

TEST_F(LayoutcheckTest, ThePictureIsTheGroupBoxAtItsSizeWithItsColourAndControls) {
    // The empty Text line matters: without one an edit could show text of its own, as the combo
    // box above shows its name, and cover the pixel sampled below.
    WriteLayout(Layouts() / "Shot.txt",
                "object GroupBox1: TGroupBox\n  Width = 320\n  Height = 200\n  Visible = True\nend\n"
                "object Yellow: TEdit\n  Left = 20\n  Top = 40\n  Width = 121\n  Height = 21\n"
                "  Color = 65535\n  Text =\nend\n");
    const fs::path png = Root() / "shot.png";
    const Result r = Run({"--folder", LayoutFolderArg(), "--png", png.string(), "Shot.txt"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const QJsonObject host = Parse(Lines(r.Out).at(0));

    const QImage shot(QString::fromStdString(png.string()));
    // QImage reports a missing or unreadable file as a null image, whose pixels cannot be sampled.
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.width(), host["width"].toInt());
    EXPECT_EQ(shot.height(), host["height"].toInt());
    EXPECT_EQ(shot.size(), QSize(320, 200));
    // The body, away from the frame, the title and the edit.
    EXPECT_EQ(shot.pixelColor(300, 180), QColor(255, 188, 121));
    // Inside the edit, right of its (empty) text.
    EXPECT_EQ(shot.pixelColor(20 + 100, 40 + 10), QColor(255, 255, 0));
}

TEST_F(LayoutcheckTest, APictureThatCannotBeWrittenFailsAfterTheDescription) {
    WriteLayout(Layouts() / "Small.txt", "object A: TLabel\nend\n");
    const fs::path png = Root() / "no-such-folder" / "shot.png";
    const Result r = Run({"--no-warnings", "--folder", LayoutFolderArg(), "--png", png.string(), "Small.txt"});
    EXPECT_EQ(r.ExitCode, 3);
    EXPECT_EQ(r.Err, "layoutcheck: cannot write the picture to " + png.string() + "\n");
    // The host, the label and the lists are all printed although the picture fails, so exit code 3
    // still comes with a complete description.
    EXPECT_EQ(Lines(r.Out).size(), 3u);
    EXPECT_FALSE(fs::exists(png));
}

// --- The shipped layouts and where the tool looks by default ----------------------------------

TEST_F(LayoutcheckTest, TheShippedLayoutsBuildWithTheirButtons) {
    for (const char* name : {"CustPanel.txt", "CustPanel-pg.txt"}) {
        SCOPED_TRACE(name);
        const Result r = Run({"--folder", SHIPPED_LAYOUT_FOLDER, name});
        ASSERT_EQ(r.ExitCode, 0) << r.Err;
        EXPECT_EQ(r.Err, "");
        int buttons = 0;
        for (const std::string& line : Lines(r.Out)) {
            const QJsonObject o = Parse(line);
            // The closing lists line has no class, so Str() gives an empty string for it and it is
            // skipped along with the host and the other components.
            if (Str(o["class"]) != "TBitBtn") continue;
            const std::string buttonName = Str(o["name"]);
            EXPECT_TRUE(buttonName == "Confirm" || buttonName == "Cancel") << buttonName;
            EXPECT_TRUE(o["glyph"].isObject()) << buttonName;
            ++buttons;
        }
        // A layout with two components of one name fails to build, so two buttons with allowed
        // names mean one Confirm and one Cancel.
        EXPECT_EQ(buttons, 2);
        EXPECT_TRUE(Parse(Lines(r.Out).at(0))["visible"].toBool());
    }
}

TEST_F(LayoutcheckTest, WithoutAFolderItReadsTheLayoutFolderBesideItsExecutable) {
    const fs::path exe = Root() / "bin" / "layoutcheck";
    fs::create_directories(exe.parent_path());
    // The tool is run from a copy so that the folder beside the executable belongs to this test
    // and not to the build tree.
    fs::copy_file(LAYOUTCHECK_EXE, exe);
    WriteLayout(Root() / "bin" / "ModifyForm" / "Here.txt", "object Beside: TLabel\nend\n");
    const Result r = Run({"--no-warnings", "Here.txt"}, exe.string());
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const std::vector<std::string> lines = Lines(r.Out);
    ASSERT_EQ(lines.size(), 3u) << r.Out;
    EXPECT_EQ(Str(Parse(lines[1])["name"]), "Beside");
}

// An enhanced metafile of nothing, 32 pixels square: its header and its end.
std::string EmptyEnhancedMetafile() {
    std::string emf;
    // Appends a number as four bytes, lowest first, whatever the machine's own order: 0x464D4520
    // becomes 20 45 4D 46, which reads " EMF".
    auto put = [&emf](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) emf += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    // These 22 numbers make the 88 bytes the second one states; 108 is the whole file, 88 plus the
    // 20 of the end record, and 2 the count of records. The bounds 0 to 31 are inclusive, hence 32
    // pixels. The frame is in hundredths of a millimetre: 32 pixels of a 1920-pixel, 508 mm wide
    // device are 8.47 mm, so 847.
    for (std::uint32_t v : {1u,       88u,  0u, 0u, 31u, 31u, 0u, 0u,    847u,  847u, 0x464D4520u,
                            0x10000u, 108u, 2u, 1u, 0u,  0u,  0u, 1920u, 1080u, 508u, 286u})
        put(v);
    for (std::uint32_t v : {14u, 20u, 0u, 16u, 20u}) put(v);  // EMR_EOF
    return emf;
}

TEST_F(LayoutcheckTest, MetafilesAreDrawnByTheModuleBesideTheExecutable) {
    // The metafile libraries are a module of their own: a copy of the tool without it beside
    // still builds panels of bitmaps, and a metafile names the module it lacks.
    const fs::path bin = Root() / "bin";
    fs::create_directories(bin);
    fs::copy_file(LAYOUTCHECK_EXE, bin / "layoutcheck");
    WriteFile(Layouts() / "logo.emf", EmptyEnhancedMetafile());
    WriteBitmap(Layouts() / "logo.bmp", 8, 8);
    WriteLayout(Layouts() / "Emf.txt", "object Logo: TImage\n  Picture = logo.emf\nend\n");
    WriteLayout(Layouts() / "Bmp.txt", "object Logo: TImage\n  Picture = logo.bmp\nend\n");
    // Used twice: as the path the failure message must name, and later as the place the module is
    // copied to, so the test also shows that the tool looks exactly where it says.
    const std::string module = (bin / "modules" / fs::path(METAFILE_MODULE).filename()).string();
    const auto run = [&](const char* name) {
        return Run({"--no-warnings", "--folder", LayoutFolderArg(), name}, (bin / "layoutcheck").string());
    };

    EXPECT_EQ(run("Bmp.txt").ExitCode, 0);
    const Result lacking = run("Emf.txt");
    EXPECT_EQ(lacking.ExitCode, 1);
    // rfind with position 0 can only match at the start, so this is a prefix test. The reason
    // given between the brackets is left unchecked; the next check takes up again at the closing
    // bracket.
    EXPECT_EQ(lacking.Err.rfind("Emf.txt:2: 畫圖元檔所需的模組 " + module + " 無法載入（", 0), 0u) << lacking.Err;
    EXPECT_NE(lacking.Err.find("），請重新安裝 custmaint"), std::string::npos) << lacking.Err;

    fs::create_directories(bin / "modules");
    fs::copy_file(METAFILE_MODULE, module);
    // Each run is a new process, so the module added since the last one is looked for afresh.
    const Result drawn = run("Emf.txt");
    ASSERT_EQ(drawn.ExitCode, 0) << drawn.Err;
    const QJsonObject picture = Parse(Lines(drawn.Out).at(1))["picture"].toObject();
    EXPECT_EQ(picture["width"].toInt(), 32);
    EXPECT_EQ(picture["height"].toInt(), 32);
}

// --- The command line ------------------------------------------------------------------------

TEST_F(LayoutcheckTest, ACommandLineItCannotReadIsAUsageError) {
    // In turn: no name, an unknown option, two options without their value, two names, an empty
    // folder, and --watch together with --png, which exclude each other.
    const std::vector<std::vector<std::string>> calls = {
        {},
        {"--bogus", "A.txt"},
        {"--folder"},
        {"--png"},
        {"A.txt", "B.txt"},
        {"--folder", "", "A.txt"},
        {"--watch", "--png", "shot.png", "A.txt"},
    };
    for (const auto& args : calls) {
        std::string shown;
        // The brackets make an empty argument visible in a failure's trace: [--folder][][A.txt].
        for (const auto& a : args) shown += "[" + a + "]";
        SCOPED_TRACE(shown);
        const Result r = Run(args);
        // 4 is kept apart from 1 for a failed build and 3 for a picture that could not be written,
        // so a calling script can tell them apart.
        EXPECT_EQ(r.ExitCode, 4);
        EXPECT_EQ(r.Err, "usage: layoutcheck [--folder DIR] [--png FILE] [--no-warnings] [--fields] [--watch] NAME\n");
        EXPECT_EQ(r.Out, "");
    }
}

}  // namespace

// layoutcheck --fields on both database backends: the field each control binds to, the
// binding warnings, the notes on unused fields, the preview filled from the first customer,
// and a data source that is missing.
#include "db_fixture.h"
#include "layoutcheck_fixture.h"

namespace {

using namespace toolstest;

// Writes small Big5 layouts into a scratch folder, runs the built tool on them with --fields, and
// compares its JSON lines, stderr and exit code with the columns of a real database. The
// parameterised tests run once for each backend and pass field names through N(), so that one
// layout text serves them all. One-shot runs go through scratch.Run, while the live preview is a
// child process read one build at a time. The last test stands apart from the fixture, because it
// points the tool at an ini file without a usable data source.
class LayoutcheckFields : public dbtest::DbTest {
protected:
    // Held as a member and not inherited, so that Run here is plainly the tool's and not the one
    // of the test's own base class.
    ScratchFolder scratch;
};

TEST_P(LayoutcheckFields, BindsAsTheProgramAndWarnsWhereTheLayoutMeantOtherwise) {
    // Each control as an author writes it, and the backend's own spelling of a field name
    // where the control is meant to bind.
    scratch.WriteLayout(scratch.Layouts() / "Fields.txt",
                        "object GroupBox1: TGroupBox\n  Width = 600\n  Height = 400\n  Visible = True\nend\n"  // 1-5
                        "object " +
                            N("CustName") +
                            ": TEdit\n  Left = 10\n  Top = 10\n  Text = 一段超過十個位元組的文字\nend\n"  // 6
                            "object PHONE: TEdit\n  Left = 10\n  Top = 40\nend\n"  // 11
                            "object " +
                            N("Code") +
                            ": TComboBox\n  Left = 10\n  Top = 70\nend\n"  // 15
                            "object " +
                            N("Remark") +
                            ": TDateTimePicker\n  Left = 10\n  Top = 100\nend\n"  // 19
                            "object " +
                            N("StartDate") +
                            ": TDateTimePicker\n  Left = 10\n  Top = 130\nend\n"  // 23
                            "object Title: TLabel\n  Left = 300\n  Top = 10\n  Caption = " +
                            N("CustCode") + "\nend\n");  // 27
    const Result r = scratch.Run({"--fields", "--folder", scratch.Layouts().string(), "Fields.txt"});
    // 2 is a finished build that had warnings: the panel is still printed in full.
    EXPECT_EQ(r.ExitCode, 2) << r.Err;

    // "field" closes the line of each edit, combo box and picker, and of nothing else.
    std::map<std::string, QJsonValue> fieldOf;
    // The closing "lists" line has no class, so it counts as not bindable and must not end in
    // "field" either.
    for (const std::string& line : Lines(r.Out)) {
        const QJsonObject o = Parse(line);
        const std::vector<std::string> keys = TopLevelKeys(line);
        const std::string cls = Str(o["class"]);
        const bool bindable = cls == "TEdit" || cls == "TComboBox" || cls == "TDateTimePicker";
        EXPECT_EQ(!keys.empty() && keys.back() == "field", bindable) << line;
        if (bindable) fieldOf[Str(o["name"])] = o["field"];
    }
    // Checked before the lookups, since operator[] on the map makes a null value for an unknown
    // name and isNull would then pass for a control that was never printed.
    ASSERT_EQ(fieldOf.size(), 5u) << r.Out;
    EXPECT_EQ(Str(fieldOf[N("CustName")]), N("CustName"));
    EXPECT_TRUE(fieldOf["PHONE"].isNull());
    EXPECT_TRUE(fieldOf[N("Code")].isNull());
    EXPECT_EQ(Str(fieldOf[N("Remark")]), N("Remark"));
    EXPECT_EQ(Str(fieldOf[N("StartDate")]), N("StartDate"));

    std::vector<std::string> warnings, notes;
    for (const std::string& line : Lines(r.Err)) {
        // Notes start with "Fields.txt:" as well, so the warning needs its second mark.
        // "Fields.txt:6: warning: " goes to the first list, "Fields.txt: note: " to the second,
        // and anything else fails the test.
        if (line.starts_with("Fields.txt:") && line.find(": warning: ") != std::string::npos) warnings.push_back(line);
        else if (line.starts_with("Fields.txt: note: ")) notes.push_back(line);
        else ADD_FAILURE() << "unexpected: " << line;
    }
    // Line of the control's header and a part of the message, in layout order. The edit's text is
    // 12 Chinese characters, 24 bytes in Big5. StartDate and Title bring no warning.
    const std::vector<std::pair<int, std::string>> expected = {
        {6, "位元組，欄位「" + N("CustName") + "」只容得下"},
        {11, "「PHONE」不會連結到欄位「" + N("Phone") + "」：名稱只差在大小寫"},
        {15, "「" + N("Code") + "」出現在欄位名稱「" + N("CustCode") +
                 "」之中，卻沒有這個名稱的欄位：按「修改」時會以「Field '" + N("Code") + "' not found」失敗"},
        {19, "日期選擇器「" + N("Remark") + "」連結的欄位「" + N("Remark") + "」不存放日期"},
    };
    ASSERT_EQ(warnings.size(), expected.size()) << r.Err;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_TRUE(warnings[i].starts_with("Fields.txt:" + std::to_string(expected[i].first) + ": warning: "))
            << warnings[i];
        EXPECT_NE(warnings[i].find(expected[i].second), std::string::npos) << warnings[i];
    }
    // Shown by no control: every field but the three bound; a label showing a name binds nothing.
    EXPECT_EQ(notes.size(), 7u) << r.Err;
    // PHONE does not count as showing Phone, nor does Title's caption count as showing CustCode,
    // so both fields are still noted as unused.
    for (const char* unused : {"CustCode", "Phone", "Amount", "VisitAt", "Active", "Visits", "CallAt"})
        EXPECT_NE(r.Err.find("Fields.txt: note: 欄位「" + N(unused) + "」沒有任何控制項顯示"), std::string::npos)
            << unused;
}

// The same PHONE edit that draws a warning above; with --no-warnings it also no longer raises the
// exit code to 2.
TEST_P(LayoutcheckFields, NoWarningsLeavesTheFieldsInTheLinesAndStderrEmpty) {
    scratch.WriteLayout(scratch.Layouts() / "Quiet.txt", "object PHONE: TEdit\nend\n");
    const Result r = scratch.Run({"--fields", "--no-warnings", "--folder", scratch.Layouts().string(), "Quiet.txt"});
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Err, "");
    // The host, the edit and the lists.
    ASSERT_EQ(Lines(r.Out).size(), 3u) << r.Out;
    EXPECT_TRUE(Parse(Lines(r.Out)[1])["field"].isNull());
}

TEST_P(LayoutcheckFields, ThePreviewFillsEachPanelFromTheFirstCustomer) {
    // Comes before the preview starts, so that its first build finds a customer to show.
    Seed();
    const fs::path layout = scratch.Layouts() / "Live.txt";
    const std::string box = "object GroupBox1: TGroupBox\n  Width = 600\n  Height = 400\n  Visible = True\nend\n";
    scratch.WriteLayout(layout, box + "object " + N("CustName") +
                                    ": TEdit\n  Left = 10\n  Top = 10\nend\n"
                                    "object " +
                                    N("StartDate") + ": TDateTimePicker\n  Left = 10\n  Top = 40\nend\n");
    Preview preview(scratch.Layouts(), "Live.txt", scratch.Layouts() / "stderr", {"--fields"});
    // Waits for the build's "watch" line. Each later write is followed by one Next, which keeps
    // reports and layouts in step.
    Preview::Build b = preview.Next();
    ASSERT_EQ(b.Components.size(), 2u);
    EXPECT_EQ(Str(b.Components[0]["text"]), "王小明");
    EXPECT_EQ(Str(b.Components[0]["field"]), N("CustName"));
    EXPECT_EQ(Str(b.Components[1]["date"]), "2024-01-05");
    EXPECT_TRUE(b.Watch["failure"].isNull());

    // Rebuilt and filled again; a control that makes Modify fail keeps the last good panel.
    scratch.WriteLayout(layout, box + "object " + N("Phone") + ": TEdit\n  Left = 10\n  Top = 10\nend\n");
    b = preview.Next();
    ASSERT_EQ(b.Components.size(), 1u);
    EXPECT_EQ(Str(b.Components[0]["text"]), "02-1234");
    scratch.WriteLayout(layout, box + "object " + N("Code") + ": TEdit\n  Left = 10\n  Top = 10\nend\n");
    b = preview.Next();
    // The layout now holds only Code, yet the report still lists Phone, the panel of the build
    // before. at() throws on an empty list, which fails the test instead of reading past the end.
    EXPECT_EQ(Str(b.Components.at(0)["name"]), N("Phone"));
    EXPECT_NE(Str(b.Watch["failure"]).find("Field '" + N("Code") + "' not found"), std::string::npos)
        << Str(b.Watch["failure"]);
}

INSTANTIATE_TEST_SUITE_P(Backends, LayoutcheckFields, ::testing::ValuesIn(dbtest::kBackends), dbtest::BackendName);

TEST(LayoutcheckNoDataSource, FailsWithTheDriversMessageAndPrintsNoPanel) {
    ScratchFolder scratch;
    const fs::path ini = scratch.Layouts() / "odbc-empty.ini";
    WriteFile(ini, "[Other]\nDriver = nothing\n");
    scratch.WriteLayout(scratch.Layouts() / "Any.txt", "object A: TEdit\nend\n");
    // Set before Run, which puts the tool's environment together when it is called; the 1 replaces
    // a value that is already there.
    setenv("ODBCINI", ini.c_str(), 1);
    const Result r = scratch.Run({"--fields", "--folder", scratch.Layouts().string(), "Any.txt"});
    EXPECT_EQ(r.ExitCode, 1);
    // Unlike a layout that fails to build, which still prints its host line, this prints nothing.
    EXPECT_EQ(r.Out, "");
    const std::vector<std::string> lines = Lines(r.Err);
    ASSERT_EQ(lines.size(), 1u) << r.Err;
    const std::string prefix = "layoutcheck: 無法開啟客戶資料：";
    EXPECT_TRUE(lines[0].starts_with(prefix)) << lines[0];
    // Sizes are in bytes, so the message after the prefix must be longer than 10 bytes.
    EXPECT_GT(lines[0].size(), prefix.size() + 10) << "the driver's message is missing: " << lines[0];
}

}  // namespace

// The Modify and Add commands end to end in one process: main form, panel, real database.
#include "app_fixture.h"
#include "rtl/exceptions.h"

namespace apptest {
namespace {

const char* const kQuestion = "無此資料可做修改,將新增一筆輸入的資料\r或點選NO離開";

class Commands : public AppTest {};

TEST_P(Commands, StartShowsTheTwoButtonsAndAHiddenGroupBox) {
    Seed();
    StartForm();
    EXPECT_TRUE(shown_.empty());
    EXPECT_EQ(Form1->Caption(), "Form1");
    EXPECT_EQ(Form1->Button1->Caption(), Big5("修改"));
    EXPECT_EQ(Form1->Button2->Caption(), Big5("新增"));
    EXPECT_FALSE(Form1->GroupBox1->Visible());
    EXPECT_EQ(Form1->GroupBox1->ComponentCount(), 0);
    EXPECT_EQ(Form1->ADODataSet1->CommandText(), u"Select * From Customer Order By CustCode ");
    EXPECT_EQ(Form1->ADODataSet1->FieldByName("CustCode").AsString(), "C0001");  // ordered by code
    EXPECT_EQ(ui::Application->Title(), "app_tests");
}

TEST_P(Commands, ModifyFillsThePanelAndConfirmSavesIt) {
    Seed();
    StartForm();
    Modify();
    ASSERT_TRUE(shown_.empty()) << shown_.front().text;
    EXPECT_TRUE(Form1->GroupBox1->Visible());
    EXPECT_EQ(Edit("CustCode")->Text(), "C0001");
    EXPECT_EQ(Edit("CustName")->Text(), Big5("王小明"));
    EXPECT_EQ(Panel<ui::TComboBox>(N("Category"))->Text(), Big5("製造業"));
    EXPECT_EQ(Panel<ui::TDateTimePicker>(N("StartDate"))->Date(), rtl::EncodeDate(2024, 1, 5));
    EXPECT_EQ(Edit("Visits")->Text(), "7");

    Edit("CustName")->SetText(Big5("王大明"));
    Panel<ui::TDateTimePicker>(N("StartDate"))->SetDate(rtl::EncodeDate(2025, 2, 3));
    Confirm();
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].text, "維護完成");
    EXPECT_EQ(shown_[0].caption, "app_tests");
    EXPECT_EQ(shown_[0].icon, ui::DialogIcon::None);
    EXPECT_FALSE(shown_[0].panelOnScreen);  // the panel left before the message
    EXPECT_EQ(Stored("C0001", "CustName"), "王大明");
    EXPECT_EQ(Stored("C0001", "StartDate"), "2025/02/03");
    EXPECT_EQ(Stored("C0002", "CustName"), "陳大文");
}

TEST_P(Commands, ARefusedValueKeepsThePanelUntilItIsCorrected) {
    Seed();
    StartForm();
    Modify();
    Edit("Visits")->SetText("many");
    Confirm();
    EXPECT_EQ(TakeShown(), std::vector<std::string>{"維護失敗"});
    ASSERT_TRUE(PanelOnScreen());
    EXPECT_EQ(Edit("Visits")->Text(), "many");
    EXPECT_EQ(Stored("C0001", "Visits"), "7");

    Edit("Visits")->SetText("8");
    Confirm();
    EXPECT_EQ(TakeShown(), std::vector<std::string>{"維護完成"});
    EXPECT_EQ(Stored("C0001", "Visits"), "8");
}

TEST_P(Commands, AddAppendsANewRecordFromThePanel) {
    Seed();
    StartForm();
    Add();
    ASSERT_TRUE(shown_.empty());
    EXPECT_EQ(Edit("CustCode")->Text(), N("CustCode"));  // the layout's own contents
    Edit("CustCode")->SetText("C0100");
    Edit("CustName")->SetText(Big5("林美麗"));
    Edit("Visits")->SetText("1");
    Panel<ui::TComboBox>(N("Category"))->SetText(Big5("服務業"));
    Panel<ui::TDateTimePicker>(N("StartDate"))->SetDate(rtl::EncodeDate(2026, 12, 15));
    Confirm();
    EXPECT_EQ(TakeShown(), std::vector<std::string>{"維護完成"});
    EXPECT_FALSE(PanelOnScreen());
    EXPECT_EQ(Stored("C0100", "CustName"), "林美麗");
    EXPECT_EQ(Stored("C0100", "Category"), "服務業");
    EXPECT_EQ(Stored("C0100", "StartDate"), "2026/12/15");
    EXPECT_EQ(StoredCount(), 3);
}

TEST_P(Commands, CancelDiscardsThePanelSilently) {
    Seed();
    StartForm();
    Modify();
    Edit("CustName")->SetText("changed");
    Cancel();
    EXPECT_TRUE(shown_.empty());
    EXPECT_FALSE(PanelOnScreen());
    EXPECT_EQ(EditGroupBox, nullptr);
    EXPECT_EQ(Stored("C0001", "CustName"), "王小明");
    EXPECT_EQ(Form1->ADODataSet1->State(), db::TDataSetState::dsBrowse);
}

TEST_P(Commands, ModifyTwiceFailsOnTheFirstNameAndAThirdWorks) {
    Seed();
    StartForm();
    Modify();
    Modify();
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].text, "A component named Title already exists.");
    EXPECT_EQ(shown_[0].icon, ui::DialogIcon::Error);
    EXPECT_EQ(shown_[0].caption, "app_tests");
    EXPECT_FALSE(PanelOnScreen());
    shown_.clear();
    Modify();
    EXPECT_TRUE(shown_.empty());
    EXPECT_TRUE(Form1->GroupBox1->Visible());
    EXPECT_EQ(Edit("CustCode")->Text(), "C0001");
}

TEST_P(Commands, EmptyTableAsksFirst) {
    StartForm();
    answers_ = {ui::mrNo};
    Modify();
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].text, kQuestion);
    EXPECT_EQ(Big5(shown_[0].text).size(), 50u);
    EXPECT_EQ(shown_[0].caption, "Confirm");
    EXPECT_EQ(shown_[0].icon, ui::DialogIcon::Question);
    EXPECT_EQ(shown_[0].buttons, (std::vector<std::string>{"&Yes", "&No"}));
    EXPECT_FALSE(PanelOnScreen());  // declining leaves no panel with dead buttons
    shown_.clear();

    answers_ = {ui::mrYes};
    Modify();
    EXPECT_EQ(TakeShown(), std::vector<std::string>{kQuestion});
    EXPECT_EQ(Edit("CustCode")->Text(), "");
    EXPECT_EQ(Panel<ui::TDateTimePicker>(N("StartDate"))->Date(), 0);  // 30 December 1899
    Edit("CustCode")->SetText("C0009");
    Edit("Visits")->SetText("3");
    Confirm();  // an edit of an empty data set starts a new record
    EXPECT_EQ(TakeShown(), std::vector<std::string>{"維護完成"});
    EXPECT_EQ(Stored("C0009", "Visits"), "3");
}

TEST_P(Commands, LowerAndUpperCaseButtonNamesAreConnected) {
    Seed();
    std::string layout = Layout();
    layout.replace(layout.find("object Confirm:"), 15, "object confirm:");
    layout.replace(layout.find("object Cancel:"), 14, "object CANCEL:");
    WriteLayout(layout);
    StartForm();
    Modify();
    ASSERT_TRUE(shown_.empty());
    Edit("Visits")->SetText("9");
    Confirm();
    EXPECT_EQ(TakeShown(), std::vector<std::string>{"維護完成"});
    EXPECT_EQ(Stored("C0001", "Visits"), "9");
    Modify();
    Cancel();
    EXPECT_FALSE(PanelOnScreen());
}

TEST_P(Commands, AConfirmThatIsNoBitmapButtonOrAMissingCancelEndsTheCommand) {
    Seed();
    struct Case { std::string from, to, message; };
    const Case cases[] = {
        {"object Confirm: TBitBtn", "object Confirm: TEdit", "Invalid class typecast."},
        {"object Cancel: TBitBtn", "object Cancel: TLabel", "Invalid class typecast."},
        {"object Cancel: TBitBtn", "object Close: TBitBtn", "The panel has no button named Cancel."},
    };
    StartForm();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        std::string layout = Layout();
        layout.replace(layout.find(c.from), c.from.size(), c.to);
        WriteLayout(layout);
        Add();
        EXPECT_EQ(TakeShown(), std::vector<std::string>{c.message});
        EXPECT_FALSE(PanelOnScreen());
        EXPECT_EQ(EditGroupBox, nullptr);
    }
}

TEST_P(Commands, AMissingLayoutIsReportedAndLeavesNoPanel) {
    Seed();
    StartForm();
    std::filesystem::remove(layouts_ / "CustPanel.txt");
    Modify();
    EXPECT_EQ(TakeShown(), std::vector<std::string>{"File not found."});
    EXPECT_FALSE(PanelOnScreen());
    Form1->PanelSource.Folder = layouts_.string() + "/missing/";
    Add();
    EXPECT_EQ(TakeShown(), std::vector<std::string>{"Invalid filename."});
}

TEST_P(Commands, ALayoutChangedBetweenTwoCommandsLeavesNothingBehind) {
    Seed();
    StartForm();
    Modify();
    // No name of the new layout clashes, so it builds beside the open panel.
    WriteLayout("object Note: TLabel\n  Caption = 新的\nend\n");
    Modify();
    EXPECT_TRUE(shown_.empty());
    EXPECT_NE(Panel<ui::TLabel>("Note"), nullptr);
    EXPECT_NE(Edit("CustCode"), nullptr);
    Cancel();
    EXPECT_FALSE(PanelOnScreen());
    EXPECT_EQ(EditGroupBox, nullptr);
}

TEST_P(Commands, CancelAfterAFailedSaveDropsItsPendingValues) {
    Seed();
    StartForm();
    Modify();
    Edit("CustName")->SetText(Big5("不該存"));
    Edit("Visits")->SetText("many");
    Confirm();
    EXPECT_EQ(TakeShown(), std::vector<std::string>{"維護失敗"});
    Cancel();
    EXPECT_EQ(Form1->ADODataSet1->State(), db::TDataSetState::dsBrowse);

    // A later Modify shows the stored record, and an Add posts nothing of the discarded panel.
    Modify();
    EXPECT_EQ(Edit("CustName")->Text(), Big5("王小明"));
    Cancel();
    Add();
    Edit("CustCode")->SetText("C0200");
    Edit("Visits")->SetText("2");
    Confirm();
    EXPECT_EQ(TakeShown(), std::vector<std::string>{"維護完成"});
    EXPECT_EQ(Stored("C0001", "CustName"), "王小明");
    EXPECT_EQ(Stored("C0001", "Visits"), "7");
    EXPECT_EQ(StoredCount(), 3);
}

TEST_P(Commands, ADateFieldIsSavedUnderEveryRegionalDateOrder) {
    Seed();
    rtl::FormatSettings dmy;
    dmy.ShortDateFormat = "dd/MM/yyyy";
    dmy.DateSeparator = '.';
    rtl::SetSystemFormatSettings(dmy);
    StartForm();
    Modify();
    Panel<ui::TDateTimePicker>(N("StartDate"))->SetDate(rtl::EncodeDate(2025, 11, 4));
    Confirm();
    EXPECT_EQ(TakeShown(), std::vector<std::string>{"維護完成"});
    EXPECT_EQ(Stored("C0001", "StartDate"), "04.11.2025");
}

TEST_P(Commands, APickerBoundToATextFieldSavesTheSlashPatternWithTheRegionalSeparator) {
    Exec(u"DROP TABLE Customer");
    Exec(u"CREATE TABLE Customer (CustCode VARCHAR(10) NOT NULL PRIMARY KEY, CustName VARCHAR(40),"
         u" Category VARCHAR(12), StartDate VARCHAR(10), Visits INTEGER, Remark VARCHAR(200))");
    Exec(u"INSERT INTO Customer (CustCode, StartDate) VALUES ('C0001', '2024/01/05')");
    rtl::FormatSettings dash = rtl::FormatSettings::Default();
    dash.DateSeparator = '-';
    dash.ShortDateFormat = "yyyy/MM/dd";
    rtl::SetSystemFormatSettings(dash);
    StartForm();
    answers_.clear();
    Modify();
    // The text field holds "2024/01/05", which is no date under "-": filling fails.
    EXPECT_EQ(TakeShown(), std::vector<std::string>{"'2024/01/05' is not a valid date and time."});
    EXPECT_FALSE(PanelOnScreen());
    Exec(u"UPDATE Customer SET StartDate = '2024-01-05'");
    Form1->ADODataSet1->Close();
    Form1->ADODataSet1->Open();
    Modify();
    Panel<ui::TDateTimePicker>(N("StartDate"))->SetDate(rtl::EncodeDate(2024, 1, 6));
    Confirm();
    EXPECT_EQ(TakeShown(), std::vector<std::string>{"維護完成"});
    EXPECT_EQ(Stored("C0001", "StartDate"), "2024-01-06");
}

// "Account" names a database that cannot be reached: the set-up script's "AccountDown".
class QueryDown : public AppTest {
protected:
    void SetUp() override {
        reachDatabase_ = false;
        AppTest::SetUp();
        std::ifstream in(testDir_ + "/" + GetParam().ini);
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::size_t down = all.find("[AccountDown]");
        ASSERT_NE(down, std::string::npos);
        std::string section = all.substr(down);
        section = section.substr(0, section.find("\n[", 1));
        section.replace(0, 13, "[Account]");
        const std::string ini = (layouts_ / "down.ini").string();
        std::ofstream(ini) << section << "\n";
        ::setenv("ODBCINI", ini.c_str(), 1);
    }
};

TEST_P(QueryDown, TheErrorIsShownAndTheFormStaysUsable) {
    StartForm();
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].icon, ui::DialogIcon::Error);
    EXPECT_EQ(shown_[0].caption, "app_tests");
    ASSERT_FALSE(shown_[0].text.empty());
    EXPECT_EQ(shown_[0].text.back(), '.');
    EXPECT_FALSE(Form1->ADODataSet1->Active());
    EXPECT_TRUE(Form1->ADODataSet1->Eof());
    shown_.clear();

    answers_ = {ui::mrYes};
    Modify();
    EXPECT_EQ(TakeShown(), std::vector<std::string>{kQuestion});
    EXPECT_EQ(Edit("CustCode")->Text(), N("CustCode"));  // nothing copied: no field list
    Confirm();
    EXPECT_EQ(TakeShown(), std::vector<std::string>{"維護失敗"});
    Cancel();
    Add();
    Confirm();
    EXPECT_EQ(TakeShown(), std::vector<std::string>{"維護失敗"});
}

INSTANTIATE_TEST_SUITE_P(Backends, QueryDown, testing::ValuesIn(kBackends), BackendName);
INSTANTIATE_TEST_SUITE_P(Backends, Commands, testing::ValuesIn(kBackends), BackendName);

}  // namespace
}  // namespace apptest

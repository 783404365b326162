// The question before an Add saves a customer who is probably there already: its three
// answers, and an Add with nothing alike that goes exactly as before.
#include "app_fixture.h"

namespace apptest {
namespace {

class Duplicates : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Exec(u"DROP TABLE IF EXISTS Customer");
        Exec(
            u"CREATE TABLE Customer (CustCode VARCHAR(10) NOT NULL PRIMARY KEY, CustName VARCHAR(40), Phone "
            u"VARCHAR(20))");
        Exec(
            u"INSERT INTO Customer (CustCode, CustName, Phone) VALUES ('C0001', '台灣精密機械股份有限公司', "
            u"'(04)2359-1234')");
        Exec(u"INSERT INTO Customer (CustCode, CustName, Phone) VALUES ('C0002', '大同五金行', '(02)2591-3344')");
        WriteLayout(
            "object GroupBox1: TGroupBox\n  Left = 24\n  Top = 64\n  Width = 600\n  Height = 400\n"
            "  Visible = True\nend\n"
            "object " +
            N("CustCode") +
            ": TEdit\n  Top = 20\nend\n"
            "object " +
            N("CustName") +
            ": TEdit\n  Top = 50\nend\n"
            "object Lbl: TLabel\n  Left = 10\n  Top = 80\n  Width = 60\n  Height = 20\n  Caption = 電話號碼\nend\n"
            "object " +
            N("Phone") +
            ": TEdit\n  Left = 100\n  Top = 80\nend\n"
            "object Confirm: TBitBtn\n  Caption = 確認\nend\n"
            "object Cancel: TBitBtn\n  Caption = 取消\nend\n");
    }

    // Ends every session of the test's database but the administrator's own (PostgreSQL).
    void DropOtherLinks() {
        Exec(
            u"SELECT pg_terminate_backend(pid) FROM pg_stat_activity"
            u" WHERE datname = current_database() AND pid <> pg_backend_pid()");
    }

    // Types a new customer on an Add panel and confirms it.
    void AddAndConfirm(const std::string& code, const std::string& name, const std::string& phone) {
        Add();
        ASSERT_TRUE(PanelOnScreen());
        Edit("CustCode")->SetText(code);
        Edit("CustName")->SetText(Big5(name));
        Edit("Phone")->SetText(Big5(phone));
        Confirm();
    }
};

TEST_P(Duplicates, TheThreeAnswers) {
    struct Case {
        const char* why;
        ui::TModalResult answer;
        bool saved;         // N0001 is in the table afterwards
        bool panelStays;    // the Add panel, with what was typed
        bool modifyOpened;  // the Modify panel on C0002
    };
    const Case cases[]{
        {"返回", ui::mrCancel, false, true, false},
        {"仍要新增", ui::mrYes, true, false, false},
        {"開啟這位客戶", ui::mrIgnore, false, false, true},
    };
    StartForm();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        answers_ = {c.answer};
        AddAndConfirm("N0001", "大同五金行", "02-25913344");
        ASSERT_FALSE(shown_.empty());
        const Shown& question = shown_.front();
        // The program's title, as on its other boxes ("custmaint" for the program itself).
        EXPECT_EQ(question.caption, rtl::Cp950ToUtf8(ui::Application->Title()));
        EXPECT_EQ(question.text, "可能已有這位客戶：");
        // The candidates are a list the clerk chooses from.
        EXPECT_EQ(question.choices, std::vector<std::string>{"C0002　大同五金行　(02)2591-3344（電話相同、名稱相同）"});
        EXPECT_EQ(question.buttons, (std::vector<std::string>{"返回", "仍要新增", "開啟這位客戶"}));
        EXPECT_TRUE(question.panelOnScreen);
        const std::vector<std::string> texts = TakeShown();
        EXPECT_EQ(texts.size(), c.saved ? 2u : 1u);
        if (c.saved) {
            EXPECT_EQ(texts.back(), "維護完成");
        }
        EXPECT_EQ(Stored("N0001", N("CustName")), c.saved ? "大同五金行" : "<missing>");
        EXPECT_EQ(PanelOnScreen(), c.panelStays || c.modifyOpened);
        if (c.panelStays) {
            EXPECT_EQ(Edit("CustName")->Text(), Big5("大同五金行"));
        }
        if (c.modifyOpened) {
            EXPECT_EQ(Edit("CustCode")->Text(), "C0002");
            EXPECT_EQ(rtl::Cp950ToUtf8(Form1->ADODataSet1->FieldByName(N("CustCode")).AsString()), "C0002");
        }
        if (PanelOnScreen()) Cancel();
        Exec(u"DELETE FROM Customer WHERE CustCode = 'N0001'");
    }
}

TEST_P(Duplicates, OpenThisCustomerOpensTheCandidateChosenInTheList) {
    StartForm();
    // C0001's name and C0002's phone: two candidates; each line chosen opens its own customer.
    for (int line : {1, 0}) {
        SCOPED_TRACE(line);
        answers_ = {ui::mrIgnore};
        choice_ = line;
        AddAndConfirm("N0003", "台灣精密機械有限公司", "02-25913344");
        ASSERT_EQ(shown_.size(), 1u);
        const std::vector<std::string> choices = shown_.front().choices;
        ASSERT_EQ(choices.size(), 2u);
        const std::string code = choices[static_cast<std::size_t>(line)].substr(0, 5);
        TakeShown();
        EXPECT_EQ(Stored("N0003", N("CustName")), "<missing>");
        ASSERT_TRUE(PanelOnScreen());
        EXPECT_EQ(Edit("CustCode")->Text(), code);
        EXPECT_EQ(rtl::Cp950ToUtf8(Form1->ADODataSet1->FieldByName(N("CustCode")).AsString()), code);
        Cancel();
    }
}

TEST_P(Duplicates, AFailedCheckLetsTheAddThroughAndSaysNothing) {
    // On PostgreSQL a link the server dropped is found only when it is used. MariaDB's driver
    // finds it before (the check then makes a new link and answers); an SQLite file has no
    // server to lose.
    if (GetParam().name != std::string("pg")) GTEST_SKIP() << "the server's dropped link is seen on PostgreSQL only";
    StartForm();
    // A first check makes the check's own link and asks; the clerk goes back.
    answers_ = {ui::mrCancel};
    AddAndConfirm("N0004", "大同五金行", "02-25913344");
    ASSERT_EQ(TakeShown().size(), 1u);
    // The server drops every other link (a restart, a fail-over): the next check, for values
    // that still match C0002, fails on its link; the Add saves without a word about it.
    DropOtherLinks();
    Edit("CustName")->SetText(Big5("大同五金"));
    Confirm();
    EXPECT_EQ(TakeShown(), std::vector<std::string>{"維護完成"});
    EXPECT_EQ(Stored("N0004", N("CustName")), "大同五金");
}

TEST_P(Duplicates, NothingAlikeSavesWithoutAQuestion) {
    StartForm();
    // A name of two characters is compared exactly only; a neighbour's number is no match.
    AddAndConfirm("N0002", "大同", "(02)2591-3345");
    EXPECT_EQ(TakeShown(), std::vector<std::string>{"維護完成"});
    EXPECT_EQ(Stored("N0002", N("CustName")), "大同");
    EXPECT_FALSE(PanelOnScreen());
}

INSTANTIATE_TEST_SUITE_P(Backends, Duplicates, testing::ValuesIn(kBackends), BackendName);

}  // namespace
}  // namespace apptest

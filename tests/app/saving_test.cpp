// Saves that tell the clerk the truth, through the main form: the reason below "維護失敗" with
// each field named as the panel labels it, the record read again on Modify, and texts that
// are never cut. A second connection stands for the other clerk.
#include <QComboBox>
#include <QLineEdit>

#include "app_fixture.h"

namespace apptest {
namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class Saving : public AppTest {
public:
    // Labels beside their fields: one to the left on the same row, one just above, one field
    // without a label of its own.
    std::string Layout() const {
        return "object GroupBox1: TGroupBox\n  Left = 24\n  Top = 64\n  Width = 600\n  Height = 400\n"
               "  Visible = True\nend\n"
               "object LabelCode: TLabel\n  Left = 10\n  Top = 20\n  Caption = 客戶代號：\nend\n"
               "object " +
               N("CustCode") +
               ": TEdit\n  Left = 100\n  Top = 20\nend\n"
               "object LabelName: TLabel\n  Left = 100\n  Top = 52\n  Caption = 客戶名稱\nend\n"
               "object " +
               N("CustName") +
               ": TEdit\n  Left = 100\n  Top = 72\nend\n"
               "object " +
               N("Category") +
               ": TComboBox\n  Left = 100\n  Top = 110\nend\n"
               "object LabelVisits: TLabel\n  Left = 10\n  Top = 150\n  Caption = 拜訪次數\nend\n"
               "object " +
               N("Visits") +
               ": TEdit\n  Left = 100\n  Top = 150\nend\n"
               "object Confirm: TBitBtn\n  Caption = 確認\nend\n"
               "object Cancel: TBitBtn\n  Caption = 取消\nend\n";
    }

protected:
    void SetUp() override {
        AppTest::SetUp();
        WriteLayout(Layout());
    }

    // The one failure box shown since the last look, forgotten afterwards.
    Shown TakeFailure() {
        EXPECT_EQ(shown_.size(), 1u);
        Shown s = shown_.empty() ? Shown{} : shown_.back();
        shown_.clear();
        EXPECT_EQ(s.text, "維護失敗");
        EXPECT_EQ(s.icon, ui::DialogIcon::None);
        EXPECT_TRUE(s.panelOnScreen);
        return s;
    }

    static QLineEdit* LineOf(ui::TWinControl* control) { return static_cast<QLineEdit*>(control->Widget()); }
    bool Focused(ui::TWinControl* control) const {
        return control->Widget()->window()->focusWidget() == control->Widget();
    }
};

TEST_P(Saving, AnotherClerksChangeIsShownUntilModifyReadsItAgain) {
    Seed();
    StartForm();
    Modify();
    Exec(u"UPDATE Customer SET CustName = '王老明' WHERE CustCode = 'C0001'");  // the other clerk
    Edit("CustName")->SetText(Big5("王大明"));
    Edit("Visits")->SetText("8");
    for (int attempt = 0; attempt < 2; ++attempt) {  // a second Confirm is refused the same way
        Confirm();
        const Shown s = TakeFailure();
        for (const char* part : {"「客戶名稱」", "王小明", "王老明", "王大明", "取消", "修改"})
            EXPECT_TRUE(Contains(s.informative, part)) << part << " in " << s.informative;
        EXPECT_FALSE(Contains(s.informative, "拜訪次數"));  // changed by this clerk alone
        EXPECT_FALSE(s.details.empty());
        EXPECT_TRUE(Focused(Edit("CustName")));
        EXPECT_EQ(Edit("CustName")->Text(), Big5("王大明"));
    }
    EXPECT_EQ(Stored("C0001", "CustName"), "王老明");
    EXPECT_EQ(Stored("C0001", "Visits"), "7");

    Cancel();
    Modify();
    EXPECT_EQ(Edit("CustName")->Text(), Big5("王老明"));  // what the database holds now
    Edit("CustName")->SetText(Big5("王大明"));
    Confirm();
    EXPECT_EQ(TakeShown(), std::vector<std::string>{"維護完成"});
    EXPECT_EQ(Stored("C0001", "CustName"), "王大明");
}

TEST_P(Saving, ModifyOnARecordAnotherClerkDeletedSaysSo) {
    Seed();
    StartForm();
    Exec(u"DELETE FROM Customer WHERE CustCode = 'C0001'");
    Modify();
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].icon, ui::DialogIcon::Error);
    EXPECT_EQ(shown_[0].text, "這筆資料已不存在，可能已被其他使用者刪除.");
    shown_.clear();
    EXPECT_FALSE(PanelOnScreen());
    // The data set offers that record no more: Modify goes on with the next one.
    Modify();
    EXPECT_TRUE(shown_.empty());
    EXPECT_EQ(Edit("CustCode")->Text(), "C0002");
}

TEST_P(Saving, NothingTypedIsCutInSilence) {
    std::string layout = Layout();
    layout.insert(layout.find(": TComboBox\n") + 12, "  Text = ABCDEFGHIJKLMNO\n");  // 15 for a field of 12
    WriteLayout(layout);
    Seed();
    StartForm();
    Add();
    // Typing or pasting stops at the field's size, counted in characters.
    QLineEdit* code = LineOf(Edit("CustCode"));
    EXPECT_EQ(code->maxLength(), 10);
    code->selectAll();
    code->insert("ABCDEFGHIJKLMNOP");
    EXPECT_EQ(Edit("CustCode")->Text(), "ABCDEFGHIJ");
    std::string forty;
    for (int i = 0; i < 40; ++i) forty += "王";
    QLineEdit* name = LineOf(Edit("CustName"));
    name->selectAll();
    name->insert(QString(41, QChar(0x738B)));  // 王: one character, two bytes in code page 950
    EXPECT_EQ(Edit("CustName")->Text(), Big5(forty));
    // The layout's text, longer than its field, is kept whole; it cannot grow any longer, and
    // the save says why it fails.
    auto* category = Panel<ui::TComboBox>(N("Category"));
    EXPECT_EQ(category->Text(), "ABCDEFGHIJKLMNO");
    EXPECT_EQ(static_cast<QComboBox*>(category->Widget())->lineEdit()->maxLength(), 15);
    Edit("Visits")->SetText("1");
    Confirm();
    const Shown s = TakeFailure();
    EXPECT_TRUE(Contains(s.informative, "「" + N("Category") + "」的內容太長，最多 12 個字")) << s.informative;
    EXPECT_TRUE(Focused(category));
    EXPECT_EQ(StoredCount(), 2);
    // Cancel drops the failed insertion; the same values with a text that fits go through.
    Cancel();
    Add();
    Edit("CustCode")->SetText("ABCDEFGHIJ");
    Edit("CustName")->SetText(Big5(forty));
    Edit("Visits")->SetText("1");
    Panel<ui::TComboBox>(N("Category"))->SetText("ABCDEFGHIJKL");
    Confirm();
    EXPECT_EQ(TakeShown(), std::vector<std::string>{"維護完成"});
    EXPECT_EQ(Stored("ABCDEFGHIJ", "CustName"), forty);
    EXPECT_EQ(Stored("ABCDEFGHIJ", "Category"), "ABCDEFGHIJKL");
}

TEST_P(Saving, EachRefusalNamesItsFieldAsThePanelLabelsIt) {
    Seed();
    StartForm();
    {
        SCOPED_TRACE("a duplicate key");
        Add();
        Edit("CustCode")->SetText("C0001");
        Edit("Visits")->SetText("1");
        Confirm();
        const Shown s = TakeFailure();
        EXPECT_TRUE(Contains(s.informative, "「客戶代號」為「C0001」")) << s.informative;
        EXPECT_FALSE(s.details.empty());
        EXPECT_TRUE(Focused(Edit("CustCode")));
        Cancel();
    }
    {
        SCOPED_TRACE("no valid number");
        Modify();
        Edit("Visits")->SetText("many");
        Confirm();
        const Shown s = TakeFailure();
        EXPECT_TRUE(Contains(s.informative, "「拜訪次數」的內容「many」")) << s.informative;
        EXPECT_TRUE(Focused(Edit("Visits")));
        Cancel();
    }
    EXPECT_EQ(StoredCount(), 2);
}

TEST_P(Saving, ARequiredFieldOffThePanelIsNamedByItsFieldName) {
    Exec(u"DROP TABLE Customer");
    Exec(
        u"CREATE TABLE Customer (CustCode VARCHAR(10) NOT NULL PRIMARY KEY, CustName VARCHAR(40),"
        u" Category VARCHAR(12), Visits INTEGER, Region VARCHAR(10) NOT NULL)");
    StartForm();
    Add();
    Edit("CustCode")->SetText("C0300");
    Edit("Visits")->SetText("1");
    Confirm();
    const Shown s = TakeFailure();
    EXPECT_TRUE(Contains(s.informative, "「" + N("Region") + "」必須填寫")) << s.informative;
    EXPECT_EQ(StoredCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, Saving, testing::ValuesIn(kBackends), BackendName);

}  // namespace
}  // namespace apptest

// A save another clerk got in before, through the main form: the refusal box's ways on.
// 保留我的修改 keeps the panel on the stored record with the clerk's changes over it (a table:
// changed by the other clerk, by this one, by both), and the next 確認 is checked as any save;
// a customer whose code the other clerk changed is offered 修改 under its new code.
#include <QString>
#include <QWidget>

#include <algorithm>

#include "app_fixture.h"
#include "support/backends.h"

namespace apptest {
namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
std::u16string U16(const std::string& utf8) { return QString::fromStdString(utf8).toStdU16String(); }

class Conflict : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // Each refusal box is answered by the button named `choose_` (OK when it has none).
        dialogs_.reset();  // before the next one takes the seam over
        dialogs_ = std::make_unique<testsupport::DialogRecorder>([this](const ui::DialogRequest& r) {
            const ui::TModalResult recorded = Answer(r);
            for (const ui::DialogButton& b : r.Buttons)
                if (rtl::Cp950ToUtf8(b.Caption) == choose_) return b.Result;
            return recorded;
        });
    }

    // The entry of a field as the clerk sees it (a date as yyyy-mm-dd).
    std::string Value(const std::string& field) const {
        ui::TComponent* c = Form1->GroupBox1->FindComponent(N(field));
        if (auto* picker = dynamic_cast<ui::TDateTimePicker*>(c))
            return rtl::Cp950ToUtf8(rtl::FormatDateTime("yyyy-mm-dd", picker->Date()));
        if (auto* combo = dynamic_cast<ui::TComboBox*>(c)) return rtl::Cp950ToUtf8(combo->Text());
        return rtl::Cp950ToUtf8(ui::As<ui::TEdit>(c)->Text());
    }
    void Type(const std::string& field, const std::string& utf8) {
        ui::TComponent* c = Form1->GroupBox1->FindComponent(N(field));
        if (auto* combo = dynamic_cast<ui::TComboBox*>(c)) combo->SetText(Big5(utf8));
        else ui::As<ui::TEdit>(c)->SetText(Big5(utf8));
    }
    QString Mark(const std::string& field) const {
        return ui::As<ui::TWinControl>(Form1->GroupBox1->FindComponent(N(field)))->Widget()->toolTip();
    }
    // The other clerk's change, straight into the table.
    void OtherClerk(const std::string& field, const std::string& value) {
        Exec(U16("UPDATE Customer SET " + field + " = '" + value + "' WHERE CustCode = 'C0001'"));
    }
    // The one refusal box since the last look.
    Shown TakeRefusal() {
        EXPECT_EQ(shown_.size(), 1u);
        Shown s = shown_.empty() ? Shown{} : shown_.back();
        shown_.clear();
        EXPECT_EQ(s.text, "維護失敗");
        return s;
    }

    std::string choose_;
};

TEST_P(Conflict, KeepMineTakesTheOthersChangesKeepsTheClerksAndMarksWhereBothChanged) {
    struct Case {
        const char* field;
        const char* other;  // the other clerk's value; nullptr: left alone
        const char* mine;   // this clerk's; nullptr: left alone
        const char* shown;  // after 保留我的修改, and stored after the next 確認
        bool marked;
    };
    const Case cases[] = {
        {"CustName", "王老明", "王大明", "王大明", true},        // both: the clerk's, marked
        {"Category", "批發", nullptr, "批發", false},            // the other clerk's alone: taken
        {"StartDate", "2024-02-01", nullptr, "2024-02-01", false},
        {"Visits", nullptr, "8", "8", false},                    // this clerk's alone: kept
        {"Remark", "x", nullptr, "x", false},                    // off the panel: stored as is
    };
    Seed();
    StartForm();
    Modify();
    for (const Case& c : cases) {
        if (c.other != nullptr) OtherClerk(c.field, c.other);
        if (c.mine != nullptr) Type(c.field, c.mine);
    }
    choose_ = "保留我的修改";
    Confirm();
    const Shown refusal = TakeRefusal();
    EXPECT_EQ(refusal.buttons, (std::vector<std::string>{"OK", "保留我的修改"}));
    EXPECT_TRUE(Contains(refusal.informative, "王老明")) << refusal.informative;
    ASSERT_TRUE(PanelOnScreen());
    EXPECT_TRUE(Form1->PanelChanged());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        if (c.field == std::string("Remark")) continue;
        EXPECT_EQ(Value(c.field), c.shown);
        EXPECT_EQ(!Mark(c.field).isEmpty(), c.marked) << Mark(c.field).toStdString();
        if (c.marked) {
            EXPECT_TRUE(Mark(c.field).contains(QString::fromUtf8(c.other)));
        }
    }
    EXPECT_EQ(Stored("C0001", "CustName"), "王老明");  // nothing written yet

    // The next 確認 is checked against what was stored then: a field changed again since is
    // refused as before, and kept again.
    OtherClerk("Visits", "9");
    Confirm();
    EXPECT_TRUE(Contains(TakeRefusal().informative, "「9」"));
    EXPECT_EQ(Value("Visits"), "8");
    EXPECT_FALSE(Mark("Visits").isEmpty());
    EXPECT_TRUE(Mark("CustName").isEmpty());  // since the second read, only this clerk changed it
    EXPECT_EQ(Stored("C0001", "Visits"), "9");

    Confirm();
    EXPECT_EQ(TakeShown(), std::vector<std::string>{"維護完成"});
    for (const Case& c : cases) {
        std::string stored = Stored("C0001", c.field).substr(0, 10);
        std::replace(stored.begin(), stored.end(), '/', '-');  // a date in the regional order
        EXPECT_EQ(stored, c.shown) << c.field;
    }
}

TEST_P(Conflict, OkLeavesThePanelAsTheClerkHadIt) {
    Seed();
    StartForm();
    Modify();
    OtherClerk("CustName", "王老明");
    OtherClerk("Category", "批發");
    Type("CustName", "王大明");
    Confirm();  // answered OK
    EXPECT_EQ(TakeRefusal().buttons, (std::vector<std::string>{"OK", "保留我的修改"}));
    EXPECT_EQ(Value("CustName"), "王大明");
    EXPECT_EQ(Value("Category"), "製造業");
    EXPECT_TRUE(Mark("CustName").isEmpty());
}

TEST_P(Conflict, ACustomerWhoseCodeAnotherClerkChangedIsOfferedModifyUnderItsNewCode) {
    Exec(u"DROP TABLE IF EXISTS CustomerHistory");
    for (const std::u16string& statement : testsupport::HistoryScript()) Exec(statement);
    Seed();
    StartForm();
    Modify();
    {
        // The other clerk, through the program: the history tells where the customer went.
        db::TADODataSet other;
        db::TADOConnection otherConn;
        otherConn.SetConnectionString(admin_.ConnectionString());
        other.SetConnection(&otherConn);
        other.SetCommandText(app::kCustomerQuery);
        other.Open();
        ASSERT_TRUE(other.LocateKey({"C0001"}, false));
        other.Edit();
        other.FieldByName("CustCode").SetAsString("C0009");
        other.FieldByName("Category").SetAsString(Big5("批發"));
        other.Post();
    }
    Type("Visits", "8");
    choose_ = "修改";
    Confirm();
    const Shown refusal = TakeRefusal();
    EXPECT_EQ(refusal.buttons, (std::vector<std::string>{"OK", "修改"}));
    EXPECT_TRUE(Contains(refusal.informative, "「C0009」")) << refusal.informative;
    EXPECT_FALSE(Contains(refusal.informative, "已不存在")) << refusal.informative;
    // The panel now edits C0009, as stored, with the clerk's change over it.
    ASSERT_TRUE(PanelOnScreen());
    EXPECT_EQ(Value("CustCode"), "C0009");
    EXPECT_EQ(Value("Category"), "批發");
    EXPECT_EQ(Value("Visits"), "8");
    Confirm();
    EXPECT_EQ(TakeShown(), std::vector<std::string>{"維護完成"});
    EXPECT_EQ(Stored("C0009", "Visits"), "8");
    EXPECT_EQ(Stored("C0001", "Visits"), "<missing>");
    Exec(u"DROP TABLE CustomerHistory");
}

INSTANTIATE_TEST_SUITE_P(Backends, Conflict, testing::ValuesIn(kBackends), BackendName);

}  // namespace
}  // namespace apptest

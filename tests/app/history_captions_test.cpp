// The history window names each field as the panel's layout labels it (the label on its row to
// the left, else above it), and by the field's name where no label does, by the layout as it
// stands when the window opens; on every backend.
#include <QApplication>
#include <QTableView>

#include <set>

#include "app_fixture.h"
#include "history_window.h"
#include "support/backends.h"

namespace apptest {
namespace {

class HistoryCaptions : public AppTest {
public:
    std::string Layout() const {
        return "object GroupBox1: TGroupBox\n  Left = 24\n  Top = 64\n  Width = 600\n  Height = 400\n"
               "  Visible = True\nend\n"
               "object LabelName: TLabel\n  Left = 10\n  Top = 50\n  Caption = 客戶名稱：\nend\n"
               "object " +
               N("CustCode") +
               ": TEdit\n  Left = 100\n  Top = 20\nend\n"
               "object " +
               N("CustName") +
               ": TEdit\n  Left = 100\n  Top = 50\nend\n"
               "object LabelCategory: TLabel\n  Left = 100\n  Top = 82\n  Caption = 客戶類別\nend\n"
               "object " +
               N("Category") +
               ": TComboBox\n  Left = 100\n  Top = 100\nend\n"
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
        Exec(u"DROP TABLE IF EXISTS CustomerHistory");
        for (const std::u16string& statement : testsupport::HistoryScript()) Exec(statement);
    }
    void TearDown() override {
        AppTest::TearDown();
        admin_.Execute(u"DROP TABLE IF EXISTS CustomerHistory");
    }
};

TEST_P(HistoryCaptions, EachFieldIsNamedByItsLabelOrItsName) {
    Seed();
    StartForm();
    Modify();
    Edit("CustName")->SetText(Big5("王大明"));
    Panel<ui::TComboBox>(N("Category"))->SetText(Big5("批發"));
    Edit("Visits")->SetText("8");
    Confirm();
    ASSERT_EQ(TakeShown(), std::vector<std::string>{"維護完成"});
    Form1->ShowHistory();
    app::HistoryWindow* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* h = dynamic_cast<app::HistoryWindow*>(w)) window = h;
    ASSERT_NE(window, nullptr);
    std::set<std::string> fields;
    for (int row = 0; row < window->RowsRead(); ++row)
        fields.insert(window->Table()->model()->index(row, 4).data().toString().toStdString());
    // Left of it on its row; above it within its width; no label: the field's name.
    EXPECT_EQ(fields, (std::set<std::string>{"客戶名稱", "客戶類別", N("Visits")}));
    window->close();

    // The layout changed while the program runs: the next opening names the fields by it.
    std::string changed = Layout();
    changed.replace(changed.find("客戶名稱："), std::string("客戶名稱：").size(), "公司名稱：");
    WriteLayout(changed);
    Form1->ShowHistory();
    ui::Application->ProcessMessages();
    fields.clear();
    for (int row = 0; row < window->RowsRead(); ++row)
        fields.insert(window->Table()->model()->index(row, 4).data().toString().toStdString());
    EXPECT_EQ(fields, (std::set<std::string>{"公司名稱", "客戶類別", N("Visits")}));
    window->close();
}

INSTANTIATE_TEST_SUITE_P(Backends, HistoryCaptions, testing::ValuesIn(kBackends), BackendName);

}  // namespace
}  // namespace apptest

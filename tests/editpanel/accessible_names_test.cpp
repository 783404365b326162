// What a screen reader calls each control of the shipped panel: the label beside it, its field
// name when none stands there, and a button that shows only its glyph by what it does.
#include <QWidget>

#include "panel_fixture.h"
#include "support/files.h"

namespace editpanel_test {
namespace {

std::string ShippedLayout() {
    return testsupport::ReadFile(std::filesystem::path(SHIPPED_LAYOUT_FOLDER) / "CustPanel.txt");
}

// Removes the first line that holds `part` (with its CR LF).
std::string WithoutLine(std::string layout, const std::string& part) {
    const std::size_t at = layout.find(part);
    if (at == std::string::npos) return layout;
    const std::size_t start = layout.rfind('\n', at) + 1;
    return layout.erase(start, layout.find('\n', at) + 1 - start);
}

class AccessibleNames : public PanelTest {
public:
    // The shipped panel's pictures beside the layout that the test writes.
    void SetUp() override {
        PanelTest::SetUp();
        for (const auto& entry : std::filesystem::directory_iterator(SHIPPED_LAYOUT_FOLDER))
            WriteBytes(entry.path().filename().string(), testsupport::ReadFile(entry.path()));
    }

    std::string NameOf(std::string_view control) const {
        const auto* c = Find<ui::TControl>(control);
        if (c == nullptr) return "<missing>";
        return dynamic_cast<const ui::TWinControl*>(c)->Widget()->accessibleName().toStdString();
    }
};

TEST_F(AccessibleNames, EachFieldOfTheShippedPanelIsNamedByTheLabelBesideIt) {
    WriteBytes("CustPanel.txt", ShippedLayout());
    ASSERT_NE(BuildFile("CustPanel.txt"), nullptr) << Error();
    const std::pair<const char*, const char*> expected[] = {
        {"CustCode", "客戶代號"},  {"CustName", "客戶名稱"}, {"ShortName", "客戶簡稱"}, {"Contact", "聯絡人"},
        {"Phone", "電話號碼"},     {"Fax", "傳真號碼"},      {"Address", "公司地址"},   {"Category", "客戶類別"},
        {"StartDate", "開戶日期"}, {"Remark", "備註"},       {"Confirm", "確認"},       {"Cancel", "取消"},
    };
    for (const auto& [control, name] : expected) EXPECT_EQ(NameOf(control), name) << control;
}

TEST_F(AccessibleNames, WithoutALabelBesideItAFieldIsNamedByItsNameAndAButtonByItsRole) {
    struct Case {
        const char* removed;  // a line of the shipped layout left out
        const char* control;
        const char* name;
    };
    const Case cases[] = {
        {"object LblCategory", "Category", "Category"},  // the label's header gone: no label made
        {"object LblStartDate", "StartDate", "StartDate"},
        {"Caption = \xbd\x54\xbb\x7b", "Confirm", "確認"},                      // 確認
        {"Caption = \xa8\xfa\xae\xf8", "Cancel", "取消"},                       // 取消
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.removed);
        panel_.reset();
        WriteBytes("CustPanel.txt", WithoutLine(ShippedLayout(), c.removed));
        ASSERT_NE(BuildFile("CustPanel.txt"), nullptr) << Error();
        EXPECT_EQ(NameOf(c.control), c.name);
    }
}

TEST_F(AccessibleNames, ALabelAboveWithinTheFieldsWidthNamesIt) {
    ASSERT_NE(
        Build("object GroupBox1: TGroupBox\n  Width = 400\n  Height = 300\nend\n"
              "object Title: TLabel\n  Left = 10\n  Top = 10\n  Width = 60\n  Height = 20\n  Caption = 地址：\nend\n"
              "object Address: TEdit\n  Left = 10\n  Top = 32\n  Width = 200\n  Height = 26\nend\n"
              "object Far: TLabel\n  Left = 300\n  Top = 70\n  Width = 60\n  Height = 20\n  Caption = 遠處\nend\n"
              "object Phone: TEdit\n  Left = 10\n  Top = 100\n  Width = 200\n  Height = 26\nend\n"),
        nullptr)
        << Error();
    EXPECT_EQ(NameOf("Address"), "地址");
    EXPECT_EQ(NameOf("Phone"), "Phone");  // the label above is off to the side
}

}  // namespace
}  // namespace editpanel_test

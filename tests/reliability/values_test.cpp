// Values typed into the panel that look like SQL, quotes, separators or control characters
// are stored exactly as the edit holds them; a text longer than its column (counted in
// characters) is never stored cut: the save fails and says so. On both database backends.
#include <gtest/gtest.h>

#include <string>

#include "app_fixture.h"

namespace {

using apptest::AppTest;
using apptest::Big5;

class HostileValues : public AppTest {};

TEST_P(HostileValues, AreStoredVerbatimThroughThePanel) {
    const std::string values[] = {
        "O'Brien",
        "''; DROP TABLE Customer; --",
        "\"quoted\" and 'single' and `back`",
        "a;b;c;;",
        "x' OR '1'='1",
        "1); DELETE FROM Customer WHERE (1=1",
        "%_*?[]\\\\ \\' \\\"",
        "tab\there, bell\a, escape\x1b, unit\x1f",
        "$1 :name ? @p {fn NOW()}",
        "王小明'); --",
        "許功蓋",  // second bytes that are ASCII backslash, brace and such in code page 950
    };
    Seed();
    StartForm();
    for (const std::string& value : values) {
        SCOPED_TRACE(value);
        Modify();
        ASSERT_TRUE(PanelOnScreen());
        Edit("CustName")->SetText(Big5(value));
        const std::string held = rtl::Cp950ToUtf8(Edit("CustName")->Text());
        Confirm();
        EXPECT_EQ(TakeShown(), std::vector<std::string>{"維護完成"});
        EXPECT_EQ(Stored("C0001", "CustName"), held);
        // The edit itself keeps what was given to it, control characters included.
        EXPECT_EQ(held, value);
    }
    EXPECT_EQ(StoredCount(), 2);
    EXPECT_EQ(Stored("C0002", "CustName"), "陳大文");
}

TEST_P(HostileValues, AnOverLongTextIsNeverStoredCut) {
    Exec(u"DROP TABLE Customer");
    Exec(
        u"CREATE TABLE Customer (CustCode VARCHAR(10) NOT NULL PRIMARY KEY, CustName VARCHAR(9),"
        u" Category VARCHAR(12), StartDate DATE, Visits INTEGER, Remark VARCHAR(200))");
    struct Case {
        std::string given;
        bool fits;  // nine characters at most, however many bytes
    };
    const Case cases[] = {
        {"ABCDEFGHIJKL", false},         {"王小明王小明", true},          // 12 bytes, 6 characters
        {"王小明王小明王小明", true},    // 18 bytes, 9 characters
        {"王小明王小明王小明王", false}, {"A王小明王小明王小", true}, {"王小明'; --", true},
    };
    Exec(u"INSERT INTO Customer (CustCode, CustName) VALUES ('C0001', 'x')");
    StartForm();
    std::string stored = "x";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        Modify();
        Edit("CustName")->SetText(Big5(c.given));  // set by the program: kept whole
        EXPECT_EQ(Edit("CustName")->Text(), Big5(c.given));
        Confirm();
        if (c.fits) {
            EXPECT_EQ(TakeShown(), std::vector<std::string>{"維護完成"});
            stored = c.given;
        } else {
            EXPECT_EQ(TakeShown(), std::vector<std::string>{"維護失敗"});
            Cancel();
        }
        EXPECT_EQ(Stored("C0001", "CustName"), stored);
    }
}

INSTANTIATE_TEST_SUITE_P(Reliability, HostileValues, testing::ValuesIn(apptest::kBackends), apptest::BackendName);

}  // namespace

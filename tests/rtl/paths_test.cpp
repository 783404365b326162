// Tests of the run-time layer: the program's own path and the title its name gives.
#include <gtest/gtest.h>

#include "rtl/ansistring.h"
#include "rtl/paths.h"

using namespace rtl;

namespace {

// The tests call the path functions of the run-time layer and compare whole results. A title loses
// its folders, is cut at the first full stop, and has every letter after the first put in lower
// case, so "CustMaint.x.y" gives "Custmaint" and ".hidden" gives nothing.
TEST(Paths, TitleIsTheFileNameCutBeforeItsFirstFullStop) {
    struct Case {
        const char* path;
        const char* title;
    };
    const Case cases[] = {
        {"C:/apps/MAIN.EXE", "Main"},
        {"/usr/lib/custmaint/custmaint", "custmaint"},
        {"/a.b/CustMaint.x.y", "Custmaint"},
        {"plain", "plain"},
        {"/x/.hidden", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ApplicationTitleFor(c.path), c.title) << c.path;
}

TEST(Paths, ExecutableFolderEndsWithASlash) {
    const std::string exe = ExeFileName();
    const std::string folder = ExeFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    // rfind from position 0 can match only at the start, so this asks whether the program's path
    // begins with its folder.
    EXPECT_EQ(exe.rfind(folder, 0), 0u);
    EXPECT_EQ(exe.substr(folder.size()), "rtl_tests");
}

TEST(Paths, BackslashesSeparateFoldersOnlyWhereTheyAreCharacters) {
    struct Case {
        const char* written;
        const char* slashed;
    };
    const Case cases[] = {
        {"a\\b.bmp", "a/b.bmp"},  {"功.bmp", "功.bmp"},         {"圖\\許可.bmp", "圖/許可.bmp"},
        {"淚\\餐\\x", "淚/餐/x"}, {"pics/a.bmp", "pics/a.bmp"}, {"\\", "/"},
    };
    // In code page 950 功 is A5 5C: its second byte equals a backslash and must stay.
    for (const Case& c : cases) EXPECT_EQ(Cp950ToUtf8(SlashSeparated(Utf8ToCp950(c.written))), c.slashed) << c.written;
    // A lead byte at the very end stands alone.
    EXPECT_EQ(SlashSeparated("x\\\xA5"), "x/\xA5");
}

}  // namespace

// Picture files named as the layout's author wrote them: Big5 names whose second byte is a
// backslash, folders, and names stored on the disk in UTF-8 or as the Big5 bytes.
#include <gtest/gtest.h>

#include "panel_fixture.h"

using namespace editpanel_test;

namespace {

// How a name of the layout lies on the disk.
enum class Stored { Utf8, Big5, Both };

struct NameCase {
    const char* label;
    const char* written;  // the value as the layout holds it (UTF-8 here, Big5 in the file)
    const char* onDisk;   // the same path with "/" between folders
    Stored stored;
};

const NameCase kNames[] = {
    {"Ascii", "ok.bmp", "ok.bmp", Stored::Utf8},
    {"Big5WithoutBackslashByte", "確認.bmp", "確認.bmp", Stored::Utf8},
    {"Big5WithoutBackslashByteStoredAsBig5", "確認.bmp", "確認.bmp", Stored::Big5},
    {"SecondByteIsABackslash", "功.bmp", "功.bmp", Stored::Utf8},
    {"SecondByteIsABackslashStoredAsBig5", "功.bmp", "功.bmp", Stored::Big5},
    {"FolderBetweenBig5Parts", "圖\\許可.bmp", "圖/許可.bmp", Stored::Utf8},
    {"FolderBetweenBig5PartsStoredAsBig5", "圖\\許可.bmp", "圖/許可.bmp", Stored::Big5},
    {"BothPresentTheUtf8OneWins", "蓋餐.bmp", "蓋餐.bmp", Stored::Both},
};

class FileNames : public PanelTest, public ::testing::WithParamInterface<NameCase> {};

// The UTF-8 file is 7 pixels wide, a Big5-named one 5: the width tells which one was read.
void Store(FileNames& t, const NameCase& c) {
    if (c.stored != Stored::Big5) t.WriteBytes(c.onDisk, BitmapBytes(7, 3));
    if (c.stored != Stored::Utf8) t.WriteBytes(Big5(c.onDisk), BitmapBytes(5, 3));
}

TEST_P(FileNames, GlyphsAndPicturesLoadUnderTheNameTheLayoutGives) {
    const NameCase& c = GetParam();
    Store(*this, c);
    const int width = c.stored == Stored::Big5 ? 5 : 7;
    ASSERT_NE(Build(std::string("object B: TBitBtn\n  Glyph = ") + c.written +
                    "\nend\n"
                    "object I: TImage\n  Picture = " +
                    c.written + "\nend\n"),
              nullptr)
        << Error();
    EXPECT_EQ(Find<ui::TBitBtn>("B")->Glyph().Width(), width);
    EXPECT_EQ(Find<ui::TImage>("I")->Picture().Width(), width);
}

INSTANTIATE_TEST_SUITE_P(Names, FileNames, ::testing::ValuesIn(kNames),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(PanelTest, AMissingBig5NameIsShownAsTheLayoutWroteIt) {
    for (const char* key : {"object B: TBitBtn\n  Glyph = ", "object I: TImage\n  Picture = "}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(Build(std::string(key) + "圖\\功.bmp\nend\n"), nullptr);
        EXPECT_EQ(Error().rfind("Cannot open file \"" + Folder() + "圖/功.bmp\". No such file", 0), 0u) << Error();
    }
}

TEST_F(PanelTest, ALayoutNamedInBig5IsFoundUnderItsUtf8NameOrItsBytes) {
    const char* layout = "object Code: TEdit\nend\n";
    WriteLayout("客戶.txt", layout);
    EXPECT_NE(BuildFile(Big5("客戶.txt")), nullptr) << Error();
    WriteLayout(Big5("許可.txt"), layout);
    EXPECT_NE(BuildFile(Big5("許可.txt")), nullptr) << Error();
}

}  // namespace

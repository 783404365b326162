// layoutcheck given a layout name typed on a UTF-8 terminal, naming pictures in Big5: the files
// are found under their UTF-8 names or their Big5 bytes, and a backslash byte inside a Big5
// character separates nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "rtl/ansistring.h"
#include "support/bitmap.h"
#include "support/files.h"
#include "support/processes.h"

namespace {

class LayoutcheckFileNames : public ::testing::Test {
protected:
    void Write(const std::string& name, const std::string& bytes) { scratch_.Write(name, bytes); }

    // Runs the tool on `name` (UTF-8, as typed); its exit status, and what it wrote on stderr.
    int Run(const std::string& name, std::string& err) {
        testsupport::RunOptions options;
        options.environment = testsupport::Environment();
        options.environment->emplace_back("QT_QPA_PLATFORM=offscreen");
        const testsupport::Outcome o =
            testsupport::Run({LAYOUTCHECK_EXE, "--folder", scratch_.Folder(), name}, options);
        err = o.err;
        return o.exitCode;
    }

    testsupport::ScratchFolder scratch_{"layoutcheck_names"};
};

TEST_F(LayoutcheckFileNames, Big5NamesAreFoundAsWrittenOrAsStoredInUtf8) {
    // The layout's own name: in UTF-8 on the disk, and as Big5 bytes.
    const std::string layout = rtl::Utf8ToCp950(
        "object GroupBox1: TGroupBox\n  Width = 300\n  Height = 200\nend\n"
        "object G: TBitBtn\n  Glyph = 功.bmp\nend\n"
        "object P: TImage\n  Top = 40\n  Picture = 圖\\許可.bmp\nend\n");
    Write("功.bmp", testsupport::BitmapBytes(4, 2));
    Write(rtl::Utf8ToCp950("圖/許可.bmp"), testsupport::BitmapBytes(4, 2));
    Write("客戶面板.txt", layout);
    Write(rtl::Utf8ToCp950("許可面板.txt"), layout);
    std::string err;
    EXPECT_EQ(Run("客戶面板.txt", err), 0) << err;
    EXPECT_EQ(Run("許可面板.txt", err), 0) << err;
}

TEST_F(LayoutcheckFileNames, AMissingPictureIsNamedReadably) {
    Write("p.txt", rtl::Utf8ToCp950("object G: TBitBtn\n  Glyph = 圖\\功.bmp\nend\n"));
    std::string err;
    EXPECT_EQ(Run("p.txt", err), 1);
    EXPECT_NE(err.find("Cannot open file \"" + scratch_.Root().string() + "/圖/功.bmp\""), std::string::npos) << err;
}

}  // namespace

// layoutcheck's standard error holds its own lines alone: the picture libraries under it stay
// silent even on a picture that makes them complain, and a part the machine lacks is named.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QLibraryInfo>
#include <QString>

#include "layoutcheck_fixture.h"

namespace {

namespace fs = std::filesystem;
using toolstest::Result;
using toolstest::WriteFile;

void Put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A small PNG whose last chunk starts a byte early: libpng calls the chunk type invalid
// ("libpng error: ...: invalid chunk type") on its own stderr, while the rest of the
// picture that holds it still loads.
std::string PngWithAShiftedEnd() {
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(QColor(0, 128, 0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "PNG"));
    std::string png = bytes.toStdString();
    png.erase(png.size() - 12, 1);
    return png;
}

// An enhanced metafile, 32 pixels square: a PNG image stretched over the whole frame.
std::string MetafileWithPng(const std::string& png) {
    std::string info;  // BITMAPINFOHEADER, BI_PNG
    for (std::uint32_t v : {40u, 16u, 16u}) Put32(info, v);
    info += std::string{1, 0, 0, 0};
    for (std::uint32_t v : {5u, static_cast<std::uint32_t>(png.size()), 0u, 0u, 0u, 0u}) Put32(info, v);
    std::string bits = png;
    while (bits.size() % 4 != 0) bits += '\0';
    const std::uint32_t bitsAt = 80 + static_cast<std::uint32_t>(info.size());
    std::string records;
    Put32(records, 81);  // EMR_STRETCHDIBITS
    Put32(records, bitsAt + static_cast<std::uint32_t>(bits.size()));
    for (std::uint32_t v : {0u, 0u, 31u, 31u, 0u, 0u, 0u, 0u, 16u, 16u, 80u, static_cast<std::uint32_t>(info.size()),
                            bitsAt, static_cast<std::uint32_t>(png.size()), 0u, 0x00CC0020u, 32u, 32u})
        Put32(records, v);
    records += info + bits;
    for (std::uint32_t v : {14u, 20u, 0u, 16u, 20u}) Put32(records, v);  // EMR_EOF
    std::string header;
    for (std::uint32_t v : {1u, 88u, 0u, 0u, 31u, 31u, 0u, 0u, 847u, 847u, 0x464D4520u, 0x10000u,
                            static_cast<std::uint32_t>(88 + records.size()), 3u})
        Put32(header, v);
    header += std::string{1, 0, 0, 0};  // handles, reserved
    for (std::uint32_t v : {0u, 0u, 0u, 1920u, 1080u, 508u, 286u}) Put32(header, v);
    return header + records;
}

TEST(Quiet, APictureThatMakesLibpngComplainLeavesStandardErrorEmpty) {
    toolstest::ScratchFolder scratch;
    const fs::path folder = scratch.Layouts();
    WriteFile(folder / "logo.emf", MetafileWithPng(PngWithAShiftedEnd()));
    WriteFile(folder / "Logo.txt",
              "object Logo: TImage\r\n  Left = 8\r\n  Top = 8\r\n  Width = 32\r\n  Height = 32\r\n"
              "  Picture = logo.emf\r\nend\r\n");
    // With the picture drawn too, as --png draws the panel.
    for (const bool drawn : {false, true}) {
        SCOPED_TRACE(drawn ? "drawn" : "built");
        std::vector<std::string> args{"--folder", folder.string()};
        if (drawn) args.insert(args.end(), {"--png", (folder / "panel.png").string()});
        args.push_back("Logo.txt");
        const Result result = scratch.Run(args);
        EXPECT_EQ(result.ExitCode, 0) << result.Err;
        EXPECT_EQ(result.Err, "");
        EXPECT_NE(result.Out.find("\"picture\": {\"width\": 32, \"height\": 32}"), std::string::npos) << result.Out;
    }
}

TEST(MissingParts, AnIconWithoutQtsIconPluginNamesThePluginAndItsPackage) {
    toolstest::ScratchFolder folder;
    const fs::path scratch = folder.Layouts();
    fs::create_directories(scratch / "bin");
    // A copy of the tool whose Qt looks for plugins in a folder that holds only the platform
    // plugin it draws with.
    const fs::path exe = scratch / "bin" / "layoutcheck";
    fs::copy_file(LAYOUTCHECK_EXE, exe);
    const fs::path plugins = scratch / "plugins";
    fs::create_directories(plugins / "platforms");
    const fs::path realPlugins = QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString();
    fs::create_symlink(realPlugins / "platforms" / "libqoffscreen.so", plugins / "platforms" / "libqoffscreen.so");
    WriteFile(scratch / "bin" / "qt.conf", "[Paths]\nPlugins=" + plugins.string() + "\n");

    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(QColor(0, 128, 0));
    ASSERT_TRUE(icon.save(QString::fromStdString((scratch / "logo.ico").string()), "ICO"));
    WriteFile(scratch / "Logo.txt", "object Logo: TImage\r\n  Picture = logo.ico\r\nend\r\n");
    const Result result = folder.Run({"--folder", scratch.string(), "Logo.txt"}, exe.string());
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_EQ(result.Err, "Logo.txt:2: 缺少讀取圖示檔所需的 Qt 外掛程式 " + plugins.string() +
                              "/imageformats/libqico.so，請安裝套件 libqt6gui6.\n");
}

}  // namespace

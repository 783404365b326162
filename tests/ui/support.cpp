// The tests' one application object and their shared helpers.
#include "support.h"

#include <fstream>
#include <random>

#include <gtest/gtest.h>

#include "ui/application.h"

namespace uitest {

namespace {

class UiEnvironment : public ::testing::Environment {
public:
    void SetUp() override { app_ = new ui::TApplication(); app_->Initialize(); }
    void TearDown() override { delete app_; }

private:
    ui::TApplication* app_ = nullptr;
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new UiEnvironment);

void Put16(std::string& out, unsigned v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

}  // namespace

DialogRecorder::DialogRecorder() {
    previous_ = ui::SetDialogHandler([this](const ui::DialogRequest& request) {
        requests_.push_back(request);
        if (!answers_.empty()) {
            const ui::TModalResult answer = answers_.front();
            answers_.pop_front();
            return answer;
        }
        return request.Buttons.at(static_cast<std::size_t>(request.DefaultButton)).Result;
    });
}

DialogRecorder::~DialogRecorder() { ui::SetDialogHandler(std::move(previous_)); }

ScratchFolder::ScratchFolder() {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() / ("ui_tests_" + std::to_string(random()));
    std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string ScratchFolder::Write(const std::string& name, const std::string& bytes) const {
    const std::string path = Path(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::string EnhancedMetafile(std::uint32_t color, int width, int height) {
    std::string records;
    auto record = [&](std::uint32_t type, std::vector<std::uint32_t> params) {
        Put32(records, type);
        Put32(records, static_cast<std::uint32_t>(8 + 4 * params.size()));
        for (std::uint32_t p : params) Put32(records, p);
    };
    record(39, {1, 0, color, 0});          // EMR_CREATEBRUSHINDIRECT: solid brush
    record(37, {1});                       // EMR_SELECTOBJECT: the brush
    record(37, {0x80000008});              // EMR_SELECTOBJECT: the stock null pen
    record(43, {0, 0, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)});  // EMR_RECTANGLE
    record(14, {0, 16, 20});               // EMR_EOF
    std::string header;
    Put32(header, 1);
    Put32(header, 88);
    for (std::uint32_t v : {0u, 0u, static_cast<std::uint32_t>(width - 1), static_cast<std::uint32_t>(height - 1)}) Put32(header, v);
    for (std::uint32_t v : {0u, 0u, static_cast<std::uint32_t>(width * 2540 / 96), static_cast<std::uint32_t>(height * 2540 / 96)}) Put32(header, v);
    Put32(header, 0x464D4520);  // " EMF"
    Put32(header, 0x10000);
    Put32(header, static_cast<std::uint32_t>(88 + records.size()));
    Put32(header, 6);  // records, the header included
    Put16(header, 2);  // handles
    Put16(header, 0);
    for (std::uint32_t v : {0u, 0u, 0u, 1920u, 1080u, 508u, 286u}) Put32(header, v);
    return header + records;
}

std::string PlaceableMetafile(std::uint32_t color, int width, int height) {
    std::string records;
    auto record = [&](unsigned function, std::vector<unsigned> params) {
        Put32(records, static_cast<std::uint32_t>(3 + params.size()));
        Put16(records, function);
        for (unsigned p : params) Put16(records, p);
    };
    const auto w = static_cast<unsigned>(width), h = static_cast<unsigned>(height);
    record(0x020B, {0, 0});                                   // META_SETWINDOWORG
    record(0x020C, {h, w});                                   // META_SETWINDOWEXT
    record(0x02FC, {0, color & 0xFFFF, color >> 16, 0});      // META_CREATEBRUSHINDIRECT
    record(0x02FA, {5, 0, 0, 0, 0});                          // META_CREATEPENINDIRECT: null pen
    record(0x012D, {0});                                      // META_SELECTOBJECT
    record(0x012D, {1});
    record(0x041B, {h, w, 0, 0});                             // META_RECTANGLE
    record(0x0000, {});                                       // META_EOF
    std::string header;
    Put16(header, 1);
    Put16(header, 9);
    Put16(header, 0x0300);
    Put32(header, static_cast<std::uint32_t>(9 + records.size() / 2));
    Put16(header, 2);
    Put32(header, 7);
    Put16(header, 0);
    std::string placeable;
    Put32(placeable, 0x9AC6CDD7);
    for (unsigned v : {0u, 0u, 0u, w, h, 96u}) Put16(placeable, v);
    Put32(placeable, 0);
    unsigned checksum = 0;
    for (std::size_t i = 0; i < placeable.size(); i += 2)
        checksum ^= static_cast<unsigned char>(placeable[i]) | (static_cast<unsigned char>(placeable[i + 1]) << 8);
    Put16(placeable, checksum);
    return placeable + header + records;
}

}  // namespace uitest

// A host group box on an offscreen form, a scratch layout folder, and a panel built from a
// layout text given in UTF-8 (written to the file in code page 950 with CR LF line ends).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "editpanel/edit_group_box.h"
#include "rtl/ansistring.h"
#include "rtl/exceptions.h"
#include "support/bitmap.h"
#include "support/files.h"
#include "ui/component.h"
#include "ui/controls.h"

namespace editpanel_test {

inline rtl::AnsiString Big5(std::string_view utf8) { return rtl::Utf8ToCp950(utf8); }

class PanelTest : public ::testing::Test {
public:
    void SetUp() override {
        scratch_ = std::make_unique<testsupport::ScratchFolder>("editpanel");
        folder_ = scratch_->Root();
        form_ = new ui::TForm(nullptr);
        host_ = new ui::TGroupBox(form_);
        host_->SetName("GroupBox1");
        host_->SetParent(form_);
        host_->SetBounds(24, 16, 41, 41);
        host_->SetCaption(Big5("廠商/客戶資料"));
        host_->SetColor(7978239);
        host_->Font().SetName(Big5("標楷體"));
        host_->Font().SetHeight(-16);
        host_->Font().SetColor(ui::clBlack);
        host_->Font().SetCharset(ui::ANSI_CHARSET);
        host_->SetVisible(false);
    }

    void TearDown() override {
        panel_.reset();
        delete form_;
        scratch_.reset();
    }

    std::string Folder() const { return folder_.string() + "/"; }

    // Writes a layout (or any file) into the scratch folder; "\n" becomes CR LF.
    void WriteLayout(const std::string& name, std::string_view utf8) { scratch_->WriteLayout(name, utf8); }
    void WriteBytes(const std::string& name, const std::string& bytes) { scratch_->Write(name, bytes); }

    // Builds a panel from the layout; on failure the panel stays empty and Error() tells why.
    editpanel::TEditGroupBox* Build(std::string_view utf8Layout, const std::string& name = "Panel.txt") {
        WriteLayout(name, utf8Layout);
        return BuildFile(name);
    }
    editpanel::TEditGroupBox* BuildFile(const std::string& name, std::function<void()> betweenPasses = {}) {
        error_.clear();
        line_ = -1;
        editpanel::LayoutSource source{Folder(), &line_, std::move(betweenPasses)};
        try {
            panel_ = std::make_unique<editpanel::TEditGroupBox>(host_, name, source);
        } catch (const rtl::Exception& e) {
            error_ = rtl::Cp950ToUtf8(e.Message());
        }
        return panel_.get();
    }

    template <class T>
    T* Find(std::string_view name) const {
        return ui::As<T>(host_->FindComponent(name));
    }

    const std::string& Error() const { return error_; }
    int Line() const { return line_; }

    std::unique_ptr<testsupport::ScratchFolder> scratch_;  // for each test, from SetUp to TearDown
    std::filesystem::path folder_;
    ui::TForm* form_ = nullptr;
    ui::TGroupBox* host_ = nullptr;
    std::unique_ptr<editpanel::TEditGroupBox> panel_;
    std::string error_;
    int line_ = -1;
};

using testsupport::BitmapBytes;

}  // namespace editpanel_test

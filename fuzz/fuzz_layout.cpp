// Fuzz target: builds an editor panel from arbitrary layout bytes on an offscreen host group
// box, as layoutcheck does, and checks what a build must leave behind whether it worked or not.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <QtGlobal>

#include "editpanel/edit_group_box.h"
#include "layout_vocabulary.h"
#include "rtl/convert.h"
#include "rtl/exceptions.h"
#include "ui/application.h"
#include "ui/controls.h"
#include "ui/dialogs.h"
#include "main_form_design.h"

namespace {

struct Host {
    std::string folder;  // with a trailing "/": the input file and the pictures it may name
    ui::TApplication* application = nullptr;
    app::DesignedMainForm* form = nullptr;
};

Host* host = nullptr;

void Fail(const char* what) {
    std::fprintf(stderr, "fuzz_layout: %s\n", what);
    std::abort();
}

void QuietQt(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg) std::fprintf(stderr, "qt: %s\n", message.toLocal8Bit().constData());
}

// A list entry above its counter may stay empty (a header read as a property line); every
// entry up to the counter is a control of the group box.
void CheckList(const editpanel::TEditGroupBox& panel, const editpanel::PanelList& list, ui::TGroupBox* box) {
    const std::int32_t counter = panel.*list.Counter;
    if (counter < -1 || counter >= static_cast<std::int32_t>(list.Length(panel)))
        Fail("a counter lies outside its list");
    for (std::int32_t i = 0; i <= counter; ++i) {
        ui::TControl* control = list.At(panel, static_cast<std::size_t>(i));
        if (control == nullptr || control->Owner() != box) Fail("a counted control is missing from the group box");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qInstallMessageHandler(QuietQt);
    rtl::SetSystemFormatSettings(rtl::FormatSettings::Default());
    char pattern[] = "/tmp/fuzz_layout.XXXXXX";
    if (::mkdtemp(pattern) == nullptr) Fail("cannot make a scratch folder");
    host = new Host;
    host->folder = std::string(pattern) + "/";
    for (const auto& entry : std::filesystem::directory_iterator(PICTURE_FOLDER))
        if (entry.path().extension() == ".bmp")
            std::filesystem::copy_file(entry.path(), host->folder + entry.path().filename().string());
    host->application = new ui::TApplication;
    ui::SetDialogHandler([](const ui::DialogRequest&) { return ui::mrCancel; });
    // The main form's design alone: no record bar, thread or filter.
    host->form = new app::DesignedMainForm(host->application);
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(host->folder, ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = host->folder + "in.txt";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    ui::TGroupBox* box = host->form->Controls.GroupBox1;
    editpanel::LayoutSource source;
    source.Folder = host->folder;
    std::unique_ptr<editpanel::TEditGroupBox> panel;
    try {
        panel = std::make_unique<editpanel::TEditGroupBox>(box, "in.txt", source);
    } catch (const rtl::Exception&) {
        // Every failure is one the error box can show; it leaves nothing half-built.
        if (box->ComponentCount() != 0) Fail("a failed build left controls in the group box");
        if (box->Visible()) Fail("a failed build left the group box visible");
        return 0;
    }
    for (const editpanel::ControlKind& kind : editpanel::LayoutKinds())
        if (kind.List != nullptr) CheckList(*panel, *kind.List, box);
    panel.reset();
    if (box->ComponentCount() != 0 || box->Visible()) Fail("a destroyed panel left the group box in use");
    return 0;
}

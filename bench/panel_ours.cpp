// Building a panel: the main form on screen, then a panel built from a layout file into its
// group box and shown. Timed from the start of the build until the shown panel is painted.
// Usage: bench_panel_ours FOLDER LAYOUT   (QT_QPA_PLATFORM chooses the screen)
#include <cstdio>
#include <string>

#include "editpanel/edit_group_box.h"
#include "measure.h"
#include "rtl/exceptions.h"
#include "ui/application.h"
#include "main_form_design.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_panel_ours FOLDER LAYOUT\n");
        return 2;
    }
    ui::TApplication application;
    ui::Application->Initialize();
    // The main form's design alone: this measures the panel.
    auto* form = new app::DesignedMainForm(ui::Application);
    form->Show();
    ui::Application->ProcessMessages();
    editpanel::LayoutSource source;
    source.Folder = std::string(argv[1]) + "/";
    try {
        const auto start = bench::Clock::now();
        editpanel::TEditGroupBox panel(form->Controls.GroupBox1, argv[2], source);
        const double built = bench::MsSince(start);
        ui::Application->ProcessMessages();
        const double ms = bench::MsSince(start);
        const int controls = form->Controls.GroupBox1->ComponentCount();
        bench::Report(ms, ",\"controls\": " + std::to_string(controls) + ",\"built_ms\": " + std::to_string(built));
    } catch (const rtl::Exception& e) {
        std::fprintf(stderr, "bench_panel_ours: %s\n", e.Message().c_str());
        return 1;
    }
    return 0;
}

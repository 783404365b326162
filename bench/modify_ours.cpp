// Modify on the real main form: start-up as the program does it (the customer query open),
// the form on screen, then the Modify command timed from the click until the panel is shown
// filled with the current customer and painted.
// Usage: bench_modify_ours [LAYOUT_FOLDER]   (ODBCINI names "Account"; QT_QPA_PLATFORM the screen)
#include <cstdio>
#include <string>

#include "measure.h"
#include "rtl/exceptions.h"
#include "ui/application.h"
#include "unit1.h"

int main(int argc, char** argv) {
    ui::TApplication application;
    ui::Application->Initialize();
    ui::Application->CreateForm(Form1);
    if (argc > 1) Form1->PanelSource.Folder = std::string(argv[1]) + "/";
    if (!Form1->ADODataSet1->Active()) {
        std::fprintf(stderr, "bench_modify_ours: the customer query did not open\n");
        return 1;
    }
    Form1->Show();
    ui::Application->ProcessMessages();
    try {
        const auto start = bench::Clock::now();
        Form1->Button1Click(Form1->Button1);
        ui::Application->ProcessMessages();
        const double ms = bench::MsSince(start);
        std::string first;
        if (EditGroupBox != nullptr)
            for (ui::TEdit* edit : EditGroupBox->Edits())
                if (edit != nullptr && rtl::SameTextAscii(edit->Name(), "CustCode")) first = edit->Text();
        if (first.empty()) {
            std::fprintf(stderr, "bench_modify_ours: the panel was not filled\n");
            return 1;
        }
        bench::Report(ms, ",\"first\": \"" + first + "\"");
    } catch (const rtl::Exception& e) {
        std::fprintf(stderr, "bench_modify_ours: %s\n", e.Message().c_str());
        return 1;
    }
    return 0;
}

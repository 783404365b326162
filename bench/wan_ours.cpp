// The clerk's actions on the real main form, for the figure of a desk far from its server:
// start-up until the window shows with the customer query open, Modify until the panel is
// filled, Confirm of one changed field until 維護完成, Next inside a page, and a find until the
// pick list shows its first customers. Each action prints one line of JSON with its start and
// end on the monotonic clock, which the latency proxy's notes of round trips are matched to.
// Usage: bench_wan_ours LAYOUT_FOLDER FIND_TEXT   (ODBCINI names "Account"; QT_QPA_PLATFORM)
#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QString>

#include <chrono>
#include <cstdio>
#include <string>

#include "editpanel/edit_group_box.h"
#include "record_bar.h"
#include "rtl/exceptions.h"
#include "ui/application.h"
#include "ui/dialogs.h"
#include "unit1.h"

namespace {

long long Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Action(const char* name, long long start) {
    std::printf("{\"action\": \"%s\", \"start_ns\": %lld, \"end_ns\": %lld}\n", name, start, Now());
    std::fflush(stdout);
}

ui::TEdit* PanelEdit(const char* name) {
    if (EditGroupBox == nullptr) return nullptr;
    for (ui::TEdit* edit : EditGroupBox->Edits())
        if (edit != nullptr && rtl::SameTextAscii(edit->Name(), name)) return edit;
    return nullptr;
}

// The bar's moves and choices run as jobs: an action is over when its job has delivered, and
// the next one starts only then, so that no action is measured against another's work.
void Settle(const app::RecordBar& bar) {
    ui::Application->ProcessMessages();
    while (bar.Busy()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_wan_ours LAYOUT_FOLDER FIND_TEXT\n");
        return 2;
    }
    std::string said;
    ui::SetDialogHandler([&](const ui::DialogRequest& r) {
        said = r.Text;
        return r.Buttons.empty() ? ui::mrOk : r.Buttons.front().Result;
    });
    try {
        long long start = Now();
        ui::TApplication application;
        ui::Application->Initialize();
        ui::Application->CreateForm(Form1);
        Form1->PanelSource.Folder = std::string(argv[1]) + "/";
        if (!Form1->ADODataSet1->Active()) {
            std::fprintf(stderr, "bench_wan_ours: the customer query did not open\n");
            return 1;
        }
        Form1->Show();
        ui::Application->ProcessMessages();
        Action("startup", start);

        start = Now();
        Form1->Button1Click(Form1->Button1);
        ui::Application->ProcessMessages();
        Action("modify", start);
        ui::TEdit* phone = PanelEdit("Phone");
        if (phone == nullptr) {
            std::fprintf(stderr, "bench_wan_ours: the panel was not filled\n");
            return 1;
        }
        phone->SetText(phone->Text() == "02-0000000" ? "02-0000001" : "02-0000000");

        start = Now();
        auto* confirm = ui::As<ui::TBitBtn>(Form1->GroupBox1->FindComponent("Confirm"));
        if (confirm == nullptr) return 1;
        confirm->Click();
        ui::Application->ProcessMessages();
        Action("confirm", start);
        if (said != rtl::Utf8ToCp950("維護完成")) {
            std::fprintf(stderr, "bench_wan_ours: Confirm said %s\n", rtl::Cp950ToUtf8(said).c_str());
            return 1;
        }

        app::RecordBar& bar = *Form1->Bar();
        Settle(bar);
        start = Now();
        bar.Next();
        Settle(bar);
        Action("next", start);

        start = Now();
        bar.FindField()->setText(QString::fromUtf8(argv[2]));
        bar.FindNow();
        for (;;) {
            ui::Application->ProcessMessages();
            if (bar.PickList()->isVisible() && bar.PickList()->count() > 0) break;
            if (!bar.Searching()) break;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        Action("find", start);
        while (bar.Searching()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        delete Form1;
        Form1 = nullptr;
    } catch (const rtl::Exception& e) {
        std::fprintf(stderr, "bench_wan_ours: %s\n", e.Message().c_str());
        return 1;
    }
    return 0;
}

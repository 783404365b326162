// One clerk: the real main form on an offscreen application, driven line by line on stdin
// so that a test can run two of them against one database and interleave their steps.
//
//   clerk LAYOUT_FOLDER        (ODBCINI names the data sources)
//
// Commands: start | modify | add | set NAME TEXT | get NAME | confirm | cancel | quit.
// Each answers one line: "ok", then " | " and the text of every dialog it showed, or
// "value TEXT" for get, or "error TEXT". Texts are UTF-8; every question is answered Yes.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "rtl/ansistring.h"
#include "rtl/convert.h"
#include "rtl/exceptions.h"
#include "ui/application.h"
#include "ui/controls.h"
#include "support/dialogs.h"
#include "unit1.h"

namespace {

void Click(ui::TControl* control) {
    if (control == nullptr) throw rtl::Exception("no such control");
    control->Click();
    ui::Application->ProcessMessages();
}

ui::TControl* PanelControl(const std::string& name) {
    return ui::As<ui::TControl>(Form1 ? Form1->GroupBox1->FindComponent(name) : nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: clerk LAYOUT_FOLDER\n", stderr);
        return 2;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    rtl::SetSystemFormatSettings(rtl::FormatSettings::Default());
    ui::TApplication application;
    application.Initialize();
    testsupport::DialogRecorder dialogs([](const ui::DialogRequest& r) {
        return r.Icon == ui::DialogIcon::Question ? ui::mrYes : ui::mrOk;
    });

    std::string line;
    while (std::getline(std::cin, line)) {
        dialogs.TakeRequests();
        const std::string command = line.substr(0, line.find(' '));
        std::string reply = "ok";
        try {
            if (command == "start") {
                application.CreateForm(Form1);
                Form1->PanelSource.Folder = argv[1];
            } else if (command == "modify") {
                Click(Form1->Button1);
            } else if (command == "add") {
                Click(Form1->Button2);
            } else if (command == "set" || command == "get") {
                const std::size_t nameAt = line.find(' ') + 1;
                const std::size_t textAt = line.find(' ', nameAt);
                const std::string name =
                    line.substr(nameAt, textAt == std::string::npos ? std::string::npos : textAt - nameAt);
                ui::TControl* control = PanelControl(name);
                const rtl::AnsiString text =
                    rtl::Utf8ToCp950(textAt == std::string::npos ? "" : line.substr(textAt + 1));
                if (auto* edit = dynamic_cast<ui::TEdit*>(control)) {
                    if (command == "set") edit->SetText(text);
                    else reply = "value " + rtl::Cp950ToUtf8(edit->Text());
                } else if (auto* combo = dynamic_cast<ui::TComboBox*>(control)) {
                    if (command == "set") combo->SetText(text);
                    else reply = "value " + rtl::Cp950ToUtf8(combo->Text());
                } else {
                    throw rtl::Exception("no edit or combo box named " + name);
                }
            } else if (command == "confirm") {
                Click(PanelControl("Confirm"));
            } else if (command == "cancel") {
                Click(PanelControl("Cancel"));
            } else if (command == "quit") {
                std::cout << "ok" << std::endl;
                break;
            } else {
                reply = "error unknown command " + command;
            }
        } catch (const rtl::Exception& e) {
            reply = "error " + rtl::Cp950ToUtf8(e.Message());
        }
        if (reply == "ok")
            for (const ui::DialogRequest& r : dialogs.TakeRequests()) reply += " | " + rtl::Cp950ToUtf8(r.Text);
        std::cout << reply << std::endl;
    }
    delete Form1;
    return 0;
}

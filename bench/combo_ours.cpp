// The combo box values of a panel (issue 24, item 10): Modify on the real main form, timed from
// the click until the panel is shown filled and painted, and apart from it until the values
// stored in the category field have arrived in its combo box. The values are read in the
// background: the panel's time should not grow with the table.
// Usage: bench_combo_ours [LAYOUT_FOLDER]   (ODBCINI names "Account"; QT_QPA_PLATFORM the screen)
#include <QComboBox>
#include <QCoreApplication>
#include <QThread>

#include <cstdio>
#include <string>

#include "combo_values.h"
#include "measure.h"
#include "rtl/ansistring.h"
#include "rtl/exceptions.h"
#include "ui/application.h"
#include "unit1.h"

int main(int argc, char** argv) {
    ui::TApplication application;
    ui::Application->Initialize();
    ui::Application->CreateForm(Form1);
    if (argc > 1) Form1->PanelSource.Folder = std::string(argv[1]) + "/";
    if (!Form1->ADODataSet1->Active()) {
        std::fprintf(stderr, "bench_combo_ours: the customer query did not open\n");
        return 1;
    }
    Form1->Show();
    ui::Application->ProcessMessages();
    try {
        const auto start = bench::Clock::now();
        Form1->Button1Click(Form1->Button1);
        ui::Application->ProcessMessages();
        const double panelMs = bench::MsSince(start);
        QComboBox* box = nullptr;
        if (EditGroupBox != nullptr)
            for (ui::TComboBox* combo : EditGroupBox->ComboBoxes())
                if (combo != nullptr && rtl::SameTextAscii(combo->Name(), "Category"))
                    box = qobject_cast<QComboBox*>(combo->Widget());
        if (box == nullptr) {
            std::fprintf(stderr, "bench_combo_ours: the panel has no combo box named Category\n");
            return 1;
        }
        // Had the values come before the panel was painted, the panel would have waited for them.
        const bool arrivedWithPanel = box->count() > 0;
        while (Form1->ComboValues().Busy()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (Form1->ComboValues().Busy()) QThread::msleep(1);
        }
        const double valuesMs = bench::MsSince(start);
        if (box->count() == 0) {
            std::fprintf(stderr, "bench_combo_ours: no values arrived\n");
            return 1;
        }
        bench::Report(panelMs, ",\"values_ms\": " + std::to_string(valuesMs) +
                                   ",\"items\": " + std::to_string(box->count()) +
                                   ",\"arrived_with_panel\": " + (arrivedWithPanel ? "true" : "false"));
    } catch (const rtl::Exception& e) {
        std::fprintf(stderr, "bench_combo_ours: %s\n", e.Message().c_str());
        return 1;
    }
    return 0;
}

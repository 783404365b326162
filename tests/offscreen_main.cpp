// Runs widget tests on an offscreen application; no dialog may wait for a person.
#include <gtest/gtest.h>

#include <cstdlib>

#include "rtl/convert.h"
#include "ui/application.h"
#include "ui/dialogs.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);  // test discovery runs without a display too
    rtl::SetSystemFormatSettings(rtl::FormatSettings::Default());
    ui::TApplication application;
    application.Initialize();
    ui::SetDialogHandler([](const ui::DialogRequest& request) {
        ADD_FAILURE() << "unexpected dialog: " << request.Text;
        return ui::mrCancel;
    });
    return RUN_ALL_TESTS();
}

// Runs the main form's tests on an offscreen application; every dialog goes through the seam.
#include <gtest/gtest.h>

#include <cstdlib>

#include "ui/application.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ui::TApplication application;
    application.Initialize();
    return RUN_ALL_TESTS();
}

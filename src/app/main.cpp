// The program: the application object, the main form, and the message loop.
#include <QApplication>
#include <QIcon>

#include "ui/application.h"
#include "unit1.h"

int main() {
    ui::TApplication application;
    QApplication::setWindowIcon(ui::PngIcon(QStringLiteral(":/custmaint.png")));
    ui::Application->Initialize();
    ui::Application->CreateForm(Form1);
    ui::Application->Run();
    return 0;
}

// The peer of building a panel: Qt's QUiLoader loads a .ui file holding the same widgets,
// sizes and texts into a window already on screen, and the result is shown and painted.
// Usage: bench_panel_uiloader UIFILE   (QT_QPA_PLATFORM chooses the screen)
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUiLoader>
#include <QWidget>
#include <cstdio>
#include <string>

#include "measure.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_panel_uiloader UIFILE\n");
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Windows"));
    QWidget window;
    window.setGeometry(202, 137, 696, 578);
    window.show();
    QApplication::processEvents();
    const QString path = QString::fromLocal8Bit(argv[1]);
    const auto start = bench::Clock::now();
    QUiLoader loader;
    // Icons and pixmaps are named relative to the .ui file.
    loader.setWorkingDirectory(QFileInfo(path).absoluteDir());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return 1;
    QWidget* panel = loader.load(&file, &window);
    if (panel == nullptr) {
        std::fprintf(stderr, "bench_panel_uiloader: %s\n", loader.errorString().toLocal8Bit().constData());
        return 1;
    }
    panel->show();
    QApplication::processEvents();
    const double ms = bench::MsSince(start);
    bench::Report(ms, ",\"controls\": " + std::to_string(panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size()));
    return 0;
}

// The peer of building a panel: Qt's QUiLoader loads a .ui file holding the same widgets,
// sizes and texts into a window already on screen, and the result is shown and painted.
// With --list it is the peer of a panel's whole life, as layoutcheck lives it: the widgets
// are loaded into a window that is never shown, one line per widget is printed, and the
// panel is freed before the process ends; the runner times the process from outside.
// Usage: bench_panel_uiloader [--list] UIFILE   (QT_QPA_PLATFORM chooses the screen)
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUiLoader>
#include <QWidget>
#include <cstdio>
#include <string>
#include <string_view>

#include "measure.h"

namespace {

QWidget* Load(const QString& path, QWidget* window) {
    QUiLoader loader;
    // Icons and pixmaps are named relative to the .ui file.
    loader.setWorkingDirectory(QFileInfo(path).absoluteDir());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return nullptr;
    QWidget* panel = loader.load(&file, window);
    if (panel == nullptr)
        std::fprintf(stderr, "bench_panel_uiloader: %s\n", loader.errorString().toLocal8Bit().constData());
    return panel;
}

// What layoutcheck says of each control, as far as every widget has it: class, name, place.
void List(const QWidget& panel) {
    const QRect box = panel.geometry();
    std::printf("%s %s %d %d %d %d\n", panel.metaObject()->className(), panel.objectName().toUtf8().constData(),
                box.x(), box.y(), box.width(), box.height());
    for (const QWidget* w : panel.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QRect r = w->geometry();
        std::printf("%s %s %d %d %d %d\n", w->metaObject()->className(), w->objectName().toUtf8().constData(), r.x(),
                    r.y(), r.width(), r.height());
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool list = argc == 3 && std::string_view(argv[1]) == "--list";
    if (argc != 2 && !list) {
        std::fprintf(stderr, "usage: bench_panel_uiloader [--list] UIFILE\n");
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Windows"));
    const QString path = QString::fromLocal8Bit(argv[argc - 1]);
    QWidget window;
    window.setGeometry(202, 137, 696, 578);
    if (list) {
        QWidget* panel = Load(path, &window);
        if (panel == nullptr) return 1;
        List(*panel);
        delete panel;
        return 0;
    }
    window.show();
    QApplication::processEvents();
    const auto start = bench::Clock::now();
    QWidget* panel = Load(path, &window);
    if (panel == nullptr) return 1;
    panel->show();
    QApplication::processEvents();
    const double ms = bench::MsSince(start);
    bench::Report(ms,
                  ",\"controls\": " + std::to_string(panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size()));
    return 0;
}

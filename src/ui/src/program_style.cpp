// The program's style: Qt's classic Windows style, with the standard pictures that the main
// window shows at start taken from Qt's own, read by Qt's own PNG reader alone.
#include "program_style.h"

#include <QFile>
#include <QImageReader>
#include <QPixmap>
#include <QProxyStyle>
#include <QString>

namespace ui::detail {

namespace {

// Qt's own pictures of the pixmaps, in the sizes it has them: what the Windows style gives
// where the desktop has no icon theme (as on the machines the program was measured on).
struct BuiltIn {
    QStyle::StandardPixmap pixmap;
    const char* name;
    bool large;  // also in 32 pixels (all are in 16)
};
constexpr BuiltIn kBuiltIn[] = {
    {QStyle::SP_MediaSkipBackward, "media-skip-backward", true},
    {QStyle::SP_MediaSeekBackward, "media-seek-backward", true},
    {QStyle::SP_MediaSeekForward, "media-seek-forward", true},
    {QStyle::SP_MediaSkipForward, "media-skip-forward", true},
    {QStyle::SP_LineEditClearButton, "cleartext", false},
};

// Looked up in the desktop's icon theme first, these cost the start-up some 2 ms (the theme's
// index read, its folders searched for icons it mostly lacks), where the record bar's moves
// and the find field's clear button want the program's one look anyway.
class ProgramStyle : public QProxyStyle {
public:
    ProgramStyle() : QProxyStyle(QStringLiteral("Windows")) {}

    QIcon standardIcon(StandardPixmap pixmap, const QStyleOption* option, const QWidget* widget) const override {
        for (const BuiltIn& b : kBuiltIn) {
            if (b.pixmap != pixmap) continue;
            QIcon icon;
            const int sizes = b.large ? 2 : 1;
            for (int i = 0; i < sizes; ++i) {
                const QImage image = ReadPng(QStringLiteral(":/qt-project.org/styles/commonstyle/images/%1-%2.png")
                                                 .arg(QLatin1String(b.name))
                                                 .arg(16 << i));
                if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
            }
            if (icon.availableSizes().size() == sizes) return icon;
            break;  // a Qt without these pictures: whatever its style gives
        }
        return QProxyStyle::standardIcon(pixmap, option, widget);
    }
};

}  // namespace

QImage ReadPng(const QString& path) {
    // Left to find the format, Qt first loads every image plugin of the system to ask each
    // whether it reads PNG (a millisecond), and only then takes its own reader.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QImageReader reader(&file, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

QStyle* MakeProgramStyle() { return new ProgramStyle; }

}  // namespace ui::detail

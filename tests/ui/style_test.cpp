// The program's style: the pictures of the record bar's moves and of the find field's clear
// button are Qt's own, the same whatever icon theme the desktop has.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QStringList>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QStyle>
#include <QStyleFactory>

#include <memory>
#include <vector>

#include "support/files.h"

namespace {

const std::vector<QStyle::StandardPixmap> kPictures = {QStyle::SP_MediaSkipBackward, QStyle::SP_MediaSeekBackward,
                                                       QStyle::SP_MediaSeekForward, QStyle::SP_MediaSkipForward,
                                                       QStyle::SP_LineEditClearButton};

// Every size and mode the bar shows an icon in, as images.
std::vector<QImage> Drawn(const QIcon& icon) {
    std::vector<QImage> images;
    for (int size : {16, 24, 32})
        for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active})
            images.push_back(icon.pixmap(QSize(size, size), mode).toImage());
    return images;
}

// An icon theme with a red picture under every name the Windows style looks these up by.
class RedTheme {
public:
    RedTheme() : searchPaths_(QIcon::themeSearchPaths()), name_(QIcon::themeName()) {
        const QString root = QString::fromStdString(folder_.Root().string());
        folder_.Write("red/index.theme",
                      "[Icon Theme]\nName=red\nDirectories=16x16/actions\n\n[16x16/actions]\nSize=16\nType=Fixed\n");
        QDir().mkpath(root + "/red/16x16/actions");
        QImage red(16, 16, QImage::Format_ARGB32);
        red.fill(Qt::red);
        for (const char* name : {"media-skip-backward", "media-seek-backward", "media-seek-forward",
                                 "media-skip-forward", "edit-clear", "edit-clear-locationbar-rtl"})
            red.save(root + "/red/16x16/actions/" + name + ".png", "PNG");
        QIcon::setThemeSearchPaths({root});
        QIcon::setThemeName(QStringLiteral("red"));
    }
    ~RedTheme() {
        QIcon::setThemeSearchPaths(searchPaths_);
        QIcon::setThemeName(name_);
    }
    RedTheme(const RedTheme&) = delete;
    RedTheme& operator=(const RedTheme&) = delete;

private:
    testsupport::ScratchFolder folder_;
    QStringList searchPaths_;
    QString name_;
};

TEST(ProgramStyle, RecordBarPicturesAreQtsOwnWhateverTheIconTheme) {
    // Off screen there is no icon theme: the Windows style gives Qt's own pictures.
    const std::unique_ptr<QStyle> windows(QStyleFactory::create(QStringLiteral("Windows")));
    ASSERT_NE(windows, nullptr);
    ASSERT_TRUE(QIcon::themeName().isEmpty());
    std::vector<std::vector<QImage>> qtsOwn;
    for (QStyle::StandardPixmap picture : kPictures) qtsOwn.push_back(Drawn(windows->standardIcon(picture)));

    const RedTheme theme;
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    // The theme is in force: the plain Windows style would take its pictures.
    ASSERT_EQ(windows->standardIcon(QStyle::SP_MediaSkipForward).pixmap(16).toImage().convertToFormat(red.format()),
              red);
    for (std::size_t i = 0; i < kPictures.size(); ++i) {
        SCOPED_TRACE(static_cast<int>(kPictures[i]));
        EXPECT_EQ(Drawn(QApplication::style()->standardIcon(kPictures[i])), qtsOwn[i]);
    }
}

}  // namespace

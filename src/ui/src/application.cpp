// The application object, the event dispatch that every handler runs through, and the
// standard error box at its end.
#include "ui/application.h"

#include <cstdio>

#include <QApplication>
#include <QCoreApplication>
#include <QIcon>
#include <QImage>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QPainter>
#include <QPixmap>

#include "internal.h"
#include "program_style.h"
#include "rtl/paths.h"
#include "ui/dialogs.h"

namespace ui {

TApplication* Application = nullptr;

namespace {

int dispatchDepth = 0;

void ShowErrorBox(const AnsiString& text) {
    DialogRequest request;
    request.Caption = detail::CurrentTitle();
    request.Text = text;
    request.Icon = DialogIcon::Error;
    request.Buttons = {DialogButton{mbOK, "OK", mrOk}};
    request.DefaultButton = 0;
    request.EscapeButton = 0;
    ShowDialog(request);
}

bool IsSilentAbort(std::exception_ptr exception) {
    try {
        std::rethrow_exception(exception);
    } catch (const rtl::EAbort&) {
        return true;
    } catch (...) {
        return false;
    }
}

void ShowException(std::exception_ptr exception) {
    // The silent abort ends a command without a word.
    if (!IsSilentAbort(exception)) ShowErrorBox(ErrorBoxText(exception));
}

// 32 x 32 in 16 colours: a record card.
QIcon MakeIcon() {
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setPen(QColor(0, 0, 128));
    p.setBrush(QColor(255, 255, 255));
    p.drawRect(2, 5, 27, 21);
    p.fillRect(3, 6, 26, 5, QColor(0, 0, 128));
    p.setPen(QColor(128, 128, 128));
    for (int y = 14; y <= 23; y += 3) p.drawLine(6, y, 25, y);
    p.end();
    return QIcon(QPixmap::fromImage(image));
}

}  // namespace

AnsiString ErrorBoxText(std::exception_ptr exception) {
    try {
        std::rethrow_exception(exception);
    } catch (const rtl::Exception& e) {
        return rtl::ErrorBoxText(e.Message());
    } catch (const std::exception& e) {
        return rtl::ErrorBoxText(e.what());
    } catch (...) {
        return rtl::ErrorBoxText("Unknown exception");
    }
}

namespace detail {

bool InsideDispatch() noexcept { return dispatchDepth > 0; }

AnsiString CurrentTitle() {
    if (Application != nullptr) return Application->Title();
    return rtl::ApplicationTitleFor(rtl::ExeFileName());
}

}  // namespace detail

void Dispatch(const std::function<void()>& handler) noexcept {
    struct Depth {
        Depth() { ++dispatchDepth; }
        ~Depth() { --dispatchDepth; }
    } depth;
    try {
        handler();
    } catch (...) {
        try {
            if (Application != nullptr) Application->HandleException(std::current_exception());
            else ShowException(std::current_exception());
        } catch (...) {
            // The error box itself failed; there is nothing left to tell the user with.
            std::fputs("An exception could not be shown.\n", stderr);
        }
    }
}

TApplication::TApplication() : TComponent(nullptr) {
    if (QApplication::instance() == nullptr) ownQApp_ = std::make_unique<QApplication>(argc_, argv_);
    title_ = rtl::ApplicationTitleFor(rtl::ExeFileName());
    QApplication::setQuitOnLastWindowClosed(false);
    // The classic style draws frames without tinting the colours the program gives.
    QApplication::setStyle(detail::MakeProgramStyle());
    // The program speaks Traditional Chinese whatever the desk's locale: so do Qt's own texts.
    // Without the translations installed they stay Qt's English.
    qtTexts_ = std::make_unique<QTranslator>();
    if (qtTexts_->load(QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan),
                       QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qtTexts_.get());
    else qtTexts_.reset();
    Application = this;
}

TApplication::~TApplication() {
    BeginDestroy();
    // Widgets whose deletion an event put off go before the Qt application does.
    if (QCoreApplication::instance() != nullptr) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (Application == this) Application = nullptr;
    qtTexts_.reset();
    ownQApp_.reset();
}

void TApplication::Initialize() {
    // Drawn only where the program has not given its own.
    if (QApplication::windowIcon().isNull()) QApplication::setWindowIcon(MakeIcon());
}

QIcon PngIcon(const QString& path) {
    QIcon icon;
    const QImage image = detail::ReadPng(path);
    if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
    return icon;
}

void TApplication::FormCreated(TForm* form) {
    if (mainForm_ == nullptr) mainForm_ = form;
    if (form->OnCreate) {
        const TNotifyEvent handler = form->OnCreate;
        Dispatch([&] { handler(form); });
    }
}

void TApplication::Run() {
    if (mainForm_ == nullptr) return;
    mainForm_->Show();
    QApplication::exec();
}

void TApplication::ProcessMessages() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TApplication::Terminate() { QCoreApplication::quit(); }

void TApplication::HandleException(std::exception_ptr exception) { ShowException(exception); }

}  // namespace ui

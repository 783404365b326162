// Message dialogs through one replaceable seam; by default real modal message boxes.
#include "ui/dialogs.h"

#include <cstdio>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include "internal.h"

namespace ui {

namespace {

// Ctrl+C copies what the box says (caption, text, and what stands below it), so that a clerk
// can pass a failure's reason on as it was shown. Qt's box does so only on Windows.
class MessageBox : public QMessageBox {
protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->matches(QKeySequence::Copy)) {
            QString copied = windowTitle() + u'\n' + text() + u'\n';
            if (!informativeText().isEmpty()) copied += informativeText() + u'\n';
            QGuiApplication::clipboard()->setText(copied);
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
};

TModalResult ShowQtDialog(const DialogRequest& request) {
    if (QApplication::instance() == nullptr) {
        // Nothing can be shown without a running application; the message still must not
        // be lost.
        std::fprintf(stderr, "%s: %s\n", rtl::Cp950ToUtf8(request.Caption).c_str(),
                     rtl::Cp950ToUtf8(request.Text).c_str());
        if (!request.InformativeText.empty())
            std::fprintf(stderr, "%s\n", rtl::Cp950ToUtf8(request.InformativeText).c_str());
        if (!request.DetailedText.empty()) std::fprintf(stderr, "%s\n", rtl::Cp950ToUtf8(request.DetailedText).c_str());
        return request.Buttons.empty() ? mrCancel
                                       : request.Buttons[static_cast<std::size_t>(request.DefaultButton)].Result;
    }
    MessageBox box;
    box.setWindowTitle(detail::ToQString(request.Caption));
    box.setTextFormat(Qt::PlainText);
    box.setText(detail::ToQString(request.Text));
    if (!request.InformativeText.empty()) box.setInformativeText(detail::ToQString(request.InformativeText));
    if (!request.DetailedText.empty()) box.setDetailedText(detail::ToQString(request.DetailedText));
    switch (request.Icon) {
        case DialogIcon::None: box.setIcon(QMessageBox::NoIcon); break;
        case DialogIcon::Warning: box.setIcon(QMessageBox::Warning); break;
        case DialogIcon::Error: box.setIcon(QMessageBox::Critical); break;
        case DialogIcon::Information: box.setIcon(QMessageBox::Information); break;
        case DialogIcon::Question: box.setIcon(QMessageBox::Question); break;
    }
    std::vector<QPushButton*> buttons;
    for (const DialogButton& b : request.Buttons) {
        QMessageBox::ButtonRole role = QMessageBox::ActionRole;
        switch (b.Kind) {
            case mbYes: role = QMessageBox::YesRole; break;
            case mbNo: role = QMessageBox::NoRole; break;
            case mbOK: role = QMessageBox::AcceptRole; break;
            case mbCancel: role = QMessageBox::RejectRole; break;
            default: break;
        }
        buttons.push_back(box.addButton(detail::ToQString(b.Caption), role));
    }
    if (request.DefaultButton >= 0 && request.DefaultButton < static_cast<int>(buttons.size()))
        box.setDefaultButton(buttons[static_cast<std::size_t>(request.DefaultButton)]);
    if (request.EscapeButton >= 0 && request.EscapeButton < static_cast<int>(buttons.size()))
        box.setEscapeButton(buttons[static_cast<std::size_t>(request.EscapeButton)]);
    // Centred on the screen, not on whichever window happens to be active.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        box.layout()->activate();
        const QSize size = box.sizeHint();
        box.move(screen->availableGeometry().center() - QPoint(size.width() / 2, size.height() / 2));
    }
    box.exec();
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (box.clickedButton() == buttons[i]) return request.Buttons[i].Result;
    return mrCancel;
}

DialogHandler& CurrentHandler() {
    static DialogHandler handler;
    return handler;
}

DialogButton Button(TMsgDlgBtn kind) {
    switch (kind) {
        case mbYes: return {kind, "&Yes", mrYes};
        case mbNo: return {kind, "&No", mrNo};
        case mbOK: return {kind, "OK", mrOk};
        case mbCancel: return {kind, "Cancel", mrCancel};
        case mbAbort: return {kind, "&Abort", mrAbort};
        case mbRetry: return {kind, "&Retry", mrRetry};
        case mbIgnore: return {kind, "&Ignore", mrIgnore};
    }
    return {kind, "OK", mrOk};
}

int IndexOf(const DialogRequest& request, TMsgDlgBtn kind) {
    for (std::size_t i = 0; i < request.Buttons.size(); ++i)
        if (request.Buttons[i].Kind == kind) return static_cast<int>(i);
    return -1;
}

}  // namespace

TModalResult ShowDialog(const DialogRequest& request) {
    const DialogHandler handler = CurrentHandler();
    return handler ? handler(request) : ShowQtDialog(request);
}

DialogHandler SetDialogHandler(DialogHandler handler) {
    DialogHandler previous = std::move(CurrentHandler());
    CurrentHandler() = std::move(handler);
    return previous;
}

void ShowMessage(const AnsiString& text) { ShowMessage(text, {}, {}); }

void ShowMessage(const AnsiString& text, const AnsiString& informative, const AnsiString& details) {
    DialogRequest request;
    request.Caption = detail::CurrentTitle();
    request.Text = text;
    request.InformativeText = informative;
    request.DetailedText = details;
    request.Icon = DialogIcon::None;
    request.Buttons = {Button(mbOK)};
    request.DefaultButton = 0;
    request.EscapeButton = 0;
    ShowDialog(request);
}

TModalResult MessageDlg(const AnsiString& text, TMsgDlgType type, TMsgDlgButtons buttons, int) {
    DialogRequest request;
    request.Text = text;
    switch (type) {
        case mtWarning:
            request.Caption = "Warning";
            request.Icon = DialogIcon::Warning;
            break;
        case mtError:
            request.Caption = "Error";
            request.Icon = DialogIcon::Error;
            break;
        case mtInformation:
            request.Caption = "Information";
            request.Icon = DialogIcon::Information;
            break;
        case mtConfirmation:
            request.Caption = "Confirm";
            request.Icon = DialogIcon::Question;
            break;
        case mtCustom:
            request.Caption = detail::CurrentTitle();
            request.Icon = DialogIcon::None;
            break;
    }
    for (TMsgDlgBtn kind : {mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore})
        if (buttons.Contains(kind)) request.Buttons.push_back(Button(kind));
    if (request.Buttons.empty()) request.Buttons.push_back(Button(mbOK));
    request.DefaultButton = 0;
    for (TMsgDlgBtn kind : {mbOK, mbYes})
        if (int i = IndexOf(request, kind); i >= 0) {
            request.DefaultButton = i;
            break;
        }
    request.EscapeButton = -1;
    for (TMsgDlgBtn kind : {mbCancel, mbNo, mbOK})
        if (int i = IndexOf(request, kind); i >= 0) {
            request.EscapeButton = i;
            break;
        }
    return ShowDialog(request);
}

}  // namespace ui

// Message dialogs through one replaceable seam; by default real modal message boxes.
#include "ui/dialogs.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

#include "choice_dialog.h"
#include "internal.h"

namespace ui {

namespace {

// Ctrl+C copies what the box says (caption, text, and what stands below it), so that a clerk
// can pass a failure's reason on as it was shown. Qt's box does so only on Windows. What is
// copied is the text as given, without the breaks the box put into its lines.
class MessageBox : public QMessageBox {
public:
    QString givenText, givenInformative;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->matches(QKeySequence::Copy)) {
            QString copied = windowTitle() + u'\n' + givenText + u'\n';
            if (!givenInformative.isEmpty()) copied += givenInformative + u'\n';
            QGuiApplication::clipboard()->setText(copied);
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
};

bool IsWide(QChar c) { return c.unicode() >= 0x2E80 && !(c.unicode() >= 0xFE00 && c.unicode() <= 0xFE0F); }
bool NoBreakBefore(QChar c) { return QStringView(u"，。、：；！？）」』〉》,.:;!?)]}").contains(c); }
bool NoBreakAfter(QChar c) { return QStringView(u"（「『〈《([{").contains(c); }

// The pieces of one line of text between which it may break: a word of Latin letters and
// digits, one wide character, a blank, or (with `quotesWhole`) a whole quoted value 「…」, a
// value being what the clerk must read as it is. Punctuation that may not start or end a line
// stays with its neighbour.
std::vector<QString> BreakPieces(const QString& line, bool quotesWhole) {
    std::vector<QString> units;
    for (qsizetype i = 0; i < line.size();) {
        const QChar c = line.at(i);
        qsizetype end = i + 1;
        if (c == u'「' && quotesWhole) {
            const qsizetype close = line.indexOf(u'」', i + 1);
            if (close > i) end = close + 1;
        } else if (c == u' ') {
            // a blank alone
        } else if (!IsWide(c)) {
            while (end < line.size() && line.at(end) != u' ' && !IsWide(line.at(end))) ++end;
        }
        units.push_back(line.mid(i, end - i));
        i = end;
    }
    std::vector<QString> pieces;
    for (const QString& unit : units) {
        const bool glued = !pieces.empty() && unit != QLatin1String(" ") && pieces.back() != QLatin1String(" ") &&
                           (NoBreakBefore(unit.front()) || NoBreakAfter(pieces.back().back()));
        if (glued) pieces.back() += unit;
        else pieces.push_back(unit);
    }
    return pieces;
}

// Fills lines of at most `width` pixels, piece by piece.
class LineFiller {
public:
    LineFiller(const QFontMetrics& metrics, int width) : metrics_(metrics), width_(width) {}

    // A piece wider than a line alone is broken inside: a quoted value between its words, a
    // word between its characters.
    void Place(QString piece, bool quotesWhole) {
        if (line_.isEmpty() && piece == QLatin1String(" ")) return;
        if (metrics_.horizontalAdvance(line_ + piece) <= width_) {
            line_ += piece;
            return;
        }
        if (!line_.isEmpty()) EndLine();
        if (piece == QLatin1String(" ")) return;
        if (metrics_.horizontalAdvance(piece) > width_) {
            const std::vector<QString> inner = BreakPieces(piece, false);
            if (quotesWhole && inner.size() > 1) {
                for (const QString& p : inner) Place(p, false);
                return;
            }
            while (metrics_.horizontalAdvance(piece) > width_ && piece.size() > 1) {
                qsizetype fits = 1;
                while (fits + 1 < piece.size() && metrics_.horizontalAdvance(piece.left(fits + 1)) <= width_) ++fits;
                line_ = piece.left(fits);
                EndLine();
                piece = piece.mid(fits);
            }
        }
        line_ = piece;
    }
    void EndLine() {
        while (line_.endsWith(u' ')) line_.chop(1);
        out_ += line_ + u'\n';
        line_.clear();
    }
    // The text so far, its last line not ended.
    QString Take() {
        while (line_.endsWith(u' ')) line_.chop(1);
        QString out = out_ + line_;
        out_.clear();
        line_.clear();
        return out;
    }

private:
    const QFontMetrics& metrics_;
    int width_;
    QString out_, line_;
};

// The text with its lines broken to `width` pixels at the places BreakPieces allows. The
// box's own lines (CR or LF) stay as they are.
QString WrapToWidth(const QString& text, const QFontMetrics& metrics, int width) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        qsizetype next = i;
        while (next < text.size() && text.at(next) != u'\n' && text.at(next) != u'\r') ++next;
        LineFiller filler(metrics, width);
        for (const QString& piece : BreakPieces(text.mid(i, next - i), true)) filler.Place(piece, true);
        out += filler.Take();
        if (next < text.size()) out += text.at(next);
        i = next;
    }
    return out;
}

// The window that a box covered has the keyboard back when the box closes. A window manager
// does that by itself; without one, nobody would, and the window's commands (Ctrl+H) would not
// answer until the clerk clicked into it.
class FocusComesBack {
public:
    FocusComesBack() : window_(QApplication::activeWindow()) {}
    ~FocusComesBack() {
        if (window_ != nullptr && window_->isVisible()) window_->activateWindow();
    }
    FocusComesBack(const FocusComesBack&) = delete;
    FocusComesBack& operator=(const FocusComesBack&) = delete;

private:
    QPointer<QWidget> window_;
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
    const FocusComesBack focus;
    if (!request.Choices.empty()) return detail::ShowChoiceDialog(request);
    MessageBox box;
    box.setWindowTitle(detail::ToQString(request.Caption));
    box.setTextFormat(Qt::PlainText);
    box.givenText = detail::ToQString(request.Text);
    box.givenInformative = detail::ToQString(request.InformativeText);
    // Qt's box grows to half the screen and then breaks where it must, inside a word or a
    // quoted value as well: the lines are broken here, to what fits in that half beside the icon.
    box.ensurePolished();
    box.setText(QStringLiteral(" "));
    QScreen* screen = box.screen() != nullptr ? box.screen() : QGuiApplication::primaryScreen();
    const int screenWidth = screen != nullptr ? screen->availableGeometry().width() : 800;
    const QMargins margins = box.layout() != nullptr ? box.layout()->contentsMargins() : QMargins(11, 11, 11, 11);
    constexpr int kIconAndSpacing = 64 + 12;
    const int lineWidth = std::max(120, std::min(screenWidth / 2, 500) - margins.left() - margins.right() -
                                            (request.Icon == DialogIcon::None ? 0 : kIconAndSpacing) - 8);
    const auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    const QFontMetrics metrics = label != nullptr ? label->fontMetrics() : box.fontMetrics();
    box.setText(WrapToWidth(box.givenText, metrics, lineWidth));
    if (!request.InformativeText.empty()) box.setInformativeText(WrapToWidth(box.givenInformative, metrics, lineWidth));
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
    // Centred on the screen, not on whichever window happens to be active, and never beyond it.
    if (screen != nullptr) {
        box.layout()->activate();
        const QSize size = box.sizeHint();
        const QRect area = screen->availableGeometry();
        QPoint at = area.center() - QPoint(size.width() / 2, size.height() / 2);
        at.setX(std::max(area.left(), std::min(at.x(), area.right() + 1 - size.width())));
        at.setY(std::max(area.top(), std::min(at.y(), area.bottom() + 1 - size.height())));
        box.move(at);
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

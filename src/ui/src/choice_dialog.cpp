// A message box with a list: the caption, icon, text and buttons of a request as the standard
// box shows them, and between the text and the buttons the lines the user picks one of. The
// buttons stand in the request's order, so that Tab goes from the list through them as listed.
#include "choice_dialog.h"

#include <algorithm>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include "internal.h"

namespace ui::detail {

namespace {

// Ctrl+C is the box's (its caption, text and lines), not the list's current line alone.
class ChoiceList : public QListWidget {
protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->matches(QKeySequence::Copy)) {
            event->ignore();
            return;
        }
        QListWidget::keyPressEvent(event);
    }
};

class ChoiceBox : public QDialog {
public:
    QString copied;           // what Ctrl+C puts on the clipboard
    int escapeButton = -1;    // the button Esc stands for; -1: none
    int clicked = -1;         // the button that closed the box

    void reject() override {
        clicked = escapeButton;
        QDialog::reject();
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->matches(QKeySequence::Copy)) {
            QGuiApplication::clipboard()->setText(copied);
            event->accept();
            return;
        }
        QDialog::keyPressEvent(event);
    }
};

QStyle::StandardPixmap IconOf(DialogIcon icon) {
    switch (icon) {
        case DialogIcon::Warning: return QStyle::SP_MessageBoxWarning;
        case DialogIcon::Error: return QStyle::SP_MessageBoxCritical;
        case DialogIcon::Information: return QStyle::SP_MessageBoxInformation;
        default: return QStyle::SP_MessageBoxQuestion;
    }
}

}  // namespace

TModalResult ShowChoiceDialog(const DialogRequest& request) {
    ChoiceBox box;
    box.setWindowTitle(ToQString(request.Caption));
    const QString text = ToQString(request.Text);
    box.copied = box.windowTitle() + u'\n' + text + u'\n';

    auto* layout = new QVBoxLayout(&box);
    auto* top = new QHBoxLayout;
    if (request.Icon != DialogIcon::None) {
        auto* icon = new QLabel;
        const int size = box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box);
        icon->setPixmap(box.style()->standardIcon(IconOf(request.Icon), nullptr, &box).pixmap(size, size));
        icon->setAlignment(Qt::AlignTop);
        top->addWidget(icon);
    }
    auto* texts = new QVBoxLayout;
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    texts->addWidget(label);
    if (!request.InformativeText.empty()) {
        const QString informative = ToQString(request.InformativeText);
        auto* below = new QLabel(informative);
        below->setTextFormat(Qt::PlainText);
        below->setWordWrap(true);
        texts->addWidget(below);
        box.copied += informative + u'\n';
    }
    auto* list = new ChoiceList;
    list->setAccessibleName(text);
    for (const AnsiString& line : request.Choices) {
        list->addItem(ToQString(line));
        box.copied += ToQString(line) + u'\n';
    }
    list->setCurrentRow(0);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Every line shown without scrolling, as far as the screen allows.
    const int rows = std::min<int>(static_cast<int>(request.Choices.size()), 8);
    list->setMinimumHeight(list->sizeHintForRow(0) * rows + 2 * list->frameWidth() + 4);
    list->setMinimumWidth(std::min(list->sizeHintForColumn(0) + 2 * list->frameWidth() + 24, 700));
    texts->addWidget(list);
    top->addLayout(texts, 1);
    layout->addLayout(top);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    std::vector<QPushButton*> made;
    for (std::size_t i = 0; i < request.Buttons.size(); ++i) {
        auto* button = new QPushButton(ToQString(request.Buttons[i].Caption));
        button->setAccessibleName(button->text().remove(u'&'));
        button->setAutoDefault(true);
        QObject::connect(button, &QPushButton::clicked, &box, [&box, i] {
            box.clicked = static_cast<int>(i);
            box.accept();
        });
        buttons->addWidget(button);
        made.push_back(button);
    }
    layout->addLayout(buttons);
    if (request.DefaultButton >= 0 && request.DefaultButton < static_cast<int>(made.size()))
        made[static_cast<std::size_t>(request.DefaultButton)]->setDefault(true);
    box.escapeButton = request.EscapeButton;
    // The list has the keys first: the arrows choose a line, Enter presses the default button.
    list->setFocus(Qt::OtherFocusReason);

    // Centred on the screen, not on whichever window happens to be active, and never beyond it.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        layout->activate();
        const QRect area = screen->availableGeometry();
        const QSize size = box.sizeHint().boundedTo(area.size());
        box.resize(size);
        QPoint at = area.center() - QPoint(size.width() / 2, size.height() / 2);
        at.setX(std::max(area.left(), std::min(at.x(), area.right() + 1 - size.width())));
        at.setY(std::max(area.top(), std::min(at.y(), area.bottom() + 1 - size.height())));
        box.move(at);
    }
    box.exec();
    if (request.Chosen != nullptr) *request.Chosen = std::max(0, list->currentRow());
    if (box.clicked >= 0 && box.clicked < static_cast<int>(request.Buttons.size()))
        return request.Buttons[static_cast<std::size_t>(box.clicked)].Result;
    return mrCancel;
}

}  // namespace ui::detail

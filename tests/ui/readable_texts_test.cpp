// Texts a clerk can read: Qt's own texts in Traditional Chinese, a long value shown from its
// first character, message boxes within the screen with their lines broken where a reader
// expects, never inside a quoted value.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "rtl/ansistring.h"
#include "ui/application.h"
#include "ui/controls.h"
#include "ui/dialogs.h"

namespace {

using namespace ui;

QStringList ActionTexts(QMenu* menu) {
    QStringList texts;
    for (QAction* action : menu->actions())
        if (!action->isSeparator()) texts << action->text();
    return texts;
}

// The standard button and the edit menu of a line edit, as a clerk meets them.
TEST(QtTexts, StandardButtonsAndTheEditMenuAreInTraditionalChinese) {
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Ok)->text(), QString::fromUtf8("確定"));
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QString::fromUtf8("取消"));
    box.setDetailedText("x");
    QStringList captions;
    for (QAbstractButton* b : box.buttons()) captions << b->text();
    EXPECT_FALSE(captions.contains("Show Details...")) << captions.join("|").toStdString();

    QLineEdit edit;
    edit.setText("abc");
    QMenu* menu = edit.createStandardContextMenu();
    const QStringList texts = ActionTexts(menu);
    delete menu;
    EXPECT_TRUE(texts.filter(QString::fromUtf8("複製")).size() == 1) << texts.join("|").toStdString();
    EXPECT_TRUE(texts.filter(QString::fromUtf8("貼上")).size() == 1) << texts.join("|").toStdString();
    EXPECT_TRUE(texts.filter("Copy").isEmpty()) << texts.join("|").toStdString();
}

// Under a C locale too, the picker's calendar names its months in Chinese.
TEST(QtTexts, ThePickersCalendarIsInChineseUnderACLocale) {
    const QLocale saved;
    QLocale::setDefault(QLocale::c());
    {
        TGroupBox box(nullptr);
        auto* picker = new TDateTimePicker(&box);
        picker->SetParent(&box);
        auto* edit = static_cast<QDateTimeEdit*>(picker->Widget());
        box.Widget()->show();
        QApplication::processEvents();
        // Alt+Down drops the calendar down, as a click on the arrow does.
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::AltModifier);
        QApplication::sendEvent(edit, &down);
        QCalendarWidget* calendar = edit->calendarWidget();
        ASSERT_NE(calendar, nullptr);
        EXPECT_EQ(calendar->locale().standaloneMonthName(1), QString::fromUtf8("1月"));
        if (calendar->window()->isVisible()) calendar->window()->hide();
        box.Widget()->hide();
    }
    QLocale::setDefault(saved);
}

// What the left part of a control shows, where the first characters of a value stand,
// drawn off screen.
QImage Shown(QWidget* widget) {
    QImage image(widget->size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    widget->render(&image);
    return image.copy(0, 0, 36, image.height());
}

// A long value set by the program shows its start, the same picture as the part of it that fits.
TEST(LongValues, AnEditAndAComboBoxShowAValueFromItsFirstCharacter) {
    const std::string whole = "ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz 0123456789";
    for (const bool combo : {false, true}) {
        SCOPED_TRACE(combo ? "combo box" : "edit");
        TGroupBox box(nullptr);
        TWinControl* control = nullptr;
        std::function<void(const std::string&)> set;
        if (combo) {
            auto* c = new TComboBox(&box);
            set = [c](const std::string& t) { c->SetText(t); };
            control = c;
        } else {
            auto* e = new TEdit(&box);
            set = [e](const std::string& t) { e->SetText(t); };
            control = e;
        }
        control->SetParent(&box);
        control->SetWidth(80);
        box.Widget()->show();
        QApplication::processEvents();
        set(whole);
        const QImage longValue = Shown(control->Widget());
        set(whole.substr(0, 6));
        const QImage start = Shown(control->Widget());
        set("WXYZ 0123456789");
        const QImage end = Shown(control->Widget());
        EXPECT_EQ(longValue, start);
        EXPECT_NE(longValue, end);
        box.Widget()->hide();
    }
}

// The box as Qt lays it out, read as soon as it is up, then answered with Enter.
struct ShownBox {
    QRect geometry;
    QRect screen;
    QStringList lines;
    int labelWidth = 0;
    QFont font;
    QString copied;
};

ShownBox ShowAndRead(const std::string& cp950Text) {
    ShownBox shown;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        QApplication::processEvents();
        shown.geometry = box->frameGeometry();
        shown.screen = box->screen()->availableGeometry();
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        shown.lines = label->text().split(u'\n');
        shown.labelWidth = label->contentsRect().width();
        shown.font = label->font();
        QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
        QApplication::sendEvent(box, &copy);
        shown.copied = QApplication::clipboard()->text();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(box, &enter);
    });
    const DialogHandler previous = SetDialogHandler(nullptr);
    MessageDlg(cp950Text, mtError, {mbOK}, 0);
    SetDialogHandler(previous);
    return shown;
}

TEST(MessageBoxes, StayWithinTheScreenAndBreakLinesOutsideQuotedValues) {
    const QString quotedLong = QString::fromUtf8("「E2E Trading Co Harbour District」");
    const QString texts[] = {
        // a conflict as the save tells it: long lines of Chinese with values quoted
        QString::fromUtf8("其他使用者在您讀取這筆資料之後，也修改了您修改的欄位：\n「客戶名稱」：讀取時為") +
            quotedLong +
            QString::fromUtf8(
                "，資料庫現在為「Harbour Seafood Trading」，您輸入的是「海產貿易股份有限公司台北分公司」。\n"
                "請按取消，再按修改，從目前的資料重新開始。"),
        // Latin words alone
        QString("The quick brown fox jumps over the lazy dog again and again and again, while "
                "Supercalifragilistic words wait for the line to end somewhere sensible."),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        const ShownBox shown = ShowAndRead(rtl::Utf8ToCp950(text.toStdString()));
        ASSERT_FALSE(shown.lines.isEmpty());
        EXPECT_TRUE(shown.screen.contains(shown.geometry)) << shown.geometry.width() << " in " << shown.screen.width();
        EXPECT_LE(shown.geometry.width(), shown.screen.width() / 2 + 20);
        const QFontMetrics metrics(shown.font);
        auto latin = [](QChar c) { return c.isLetterOrNumber() && c.unicode() < 0x2E80; };
        // The lines are the text in order; where the box broke a line, a blank of the text may
        // have gone.
        qsizetype at = 0;
        for (int i = 0; i < shown.lines.size(); ++i) {
            const QString& line = shown.lines[i];
            EXPECT_LE(metrics.horizontalAdvance(line), shown.labelWidth) << line.toStdString();
            // Quotes open and close on the same line.
            EXPECT_EQ(line.count(u'「'), line.count(u'」')) << line.toStdString();
            if (i > 0) {
                bool given = false;
                while (at < text.size() && (text[at] == u' ' || text[at] == u'\n')) {
                    given = true;
                    ++at;
                }
                // No Latin word is cut: a break stands at a blank or beside a wide character.
                if (!given && at > 0 && at < text.size()) {
                    EXPECT_FALSE(latin(text[at - 1]) && latin(text[at])) << line.toStdString();
                }
            }
            EXPECT_EQ(text.mid(at, line.size()), line);
            at += line.size();
        }
        EXPECT_EQ(at, text.size());
        // Ctrl+C copies the text as given, without the box's breaks.
        EXPECT_TRUE(shown.copied.contains(text)) << shown.copied.toStdString();
    }
}

}  // namespace

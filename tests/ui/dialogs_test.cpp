// The message dialogs: what they ask for at the seam, and the real box they make.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "support.h"
#include "ui/application.h"
#include "ui/dialogs.h"

namespace {

using namespace ui;
using uitest::DialogRecorder;

// 無此資料可做修改,將新增一筆輸入的資料 CR 或點選NO離開
const std::string kEmptyQuestion =
    "\xB5\x4C\xA6\xB9\xB8\xEA\xAE\xC6\xA5\x69\xB0\xB5\xAD\xD7\xA7\xEF,\xB1\x4E\xB7\x73\xBC\x57\xA4\x40\xB5\xA7"
    "\xBF\xE9\xA4\x4A\xAA\xBA\xB8\xEA\xAE\xC6\r\xA9\xCE\xC2\x49\xBF\xEF"
    "NO\xC2\xF7\xB6\x7D";

TEST(Dialogs, ConfirmationAsksYesOrNoWithYesAsDefault) {
    // The 50 bytes are 23 double-byte characters (46) plus the comma, the carriage return and the
    // two letters of NO, so a slip in the escapes above stops the test before the text is
    // compared.
    ASSERT_EQ(kEmptyQuestion.size(), 50u);
    DialogRecorder dialogs;
    // The answer is set before the call because MessageDlg returns it directly; setting it
    // afterwards would be too late for the check on its result.
    dialogs.Answer(mrNo);
    EXPECT_EQ(MessageDlg(kEmptyQuestion, mtConfirmation, {mbYes, mbNo}, 0), mrNo);
    ASSERT_EQ(dialogs.Requests().size(), 1u);
    const DialogRequest& r = dialogs.Requests()[0];
    EXPECT_EQ(r.Caption, "Confirm");
    EXPECT_EQ(r.Text, kEmptyQuestion);
    EXPECT_EQ(r.Icon, DialogIcon::Question);
    ASSERT_EQ(r.Buttons.size(), 2u);
    EXPECT_EQ(r.Buttons[0].Caption, "&Yes");
    EXPECT_EQ(r.Buttons[0].Result, mrYes);
    EXPECT_EQ(r.Buttons[1].Caption, "&No");
    // Both fields are indexes into Buttons, in the order the caller gave: 0 is Yes, which starts
    // as the default, and 1 is No, which Escape picks.
    EXPECT_EQ(r.DefaultButton, 0);
    EXPECT_EQ(r.EscapeButton, 1);
}

TEST(Dialogs, ShowMessageHasTheTitleNoIconAndOneOk) {
    DialogRecorder dialogs;
    ShowMessage("\xBA\xFB\xC5\x40\xA7\xB9\xA6\xA8");  // 維護完成
    ASSERT_EQ(dialogs.Requests().size(), 1u);
    const DialogRequest& r = dialogs.Requests()[0];
    EXPECT_EQ(r.Caption, Application->Title());
    EXPECT_EQ(r.Text, "\xBA\xFB\xC5\x40\xA7\xB9\xA6\xA8");  // no full stop added here
    EXPECT_EQ(r.Icon, DialogIcon::None);
    ASSERT_EQ(r.Buttons.size(), 1u);
    EXPECT_EQ(r.Buttons[0].Caption, "OK");
}

TEST(Dialogs, OtherTypesAndButtons) {
    DialogRecorder dialogs;
    MessageDlg("x", mtWarning, {mbOK, mbCancel}, 0);
    // An empty button list still has to give a way out of the dialog, so the request is expected
    // to hold a single OK.
    MessageDlg("x", mtCustom, {}, 0);
    const DialogRequest& warning = dialogs.Requests().at(0);
    EXPECT_EQ(warning.Caption, "Warning");
    // The index is looked up through at(), so one outside the list throws and fails the test
    // instead of reading past the end.
    EXPECT_EQ(warning.Buttons.at(warning.DefaultButton).Kind, mbOK);
    EXPECT_EQ(warning.Buttons.at(warning.EscapeButton).Kind, mbCancel);
    const DialogRequest& custom = dialogs.Requests().at(1);
    EXPECT_EQ(custom.Caption, Application->Title());
    ASSERT_EQ(custom.Buttons.size(), 1u);
    EXPECT_EQ(custom.Buttons[0].Kind, mbOK);
}

// The real box, answered by a key press as soon as it is up.
TEST(Dialogs, TheRealBoxShowsTheRequestAndEscapeChoosesNo) {
    // These are filled while the box is open and checked after MessageDlg has returned, when the
    // box can no longer be asked. Their starting values fail the checks if the callback never gets
    // to the box.
    QString title, text, defaultText;
    QStringList captions;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool centred = false;
    // The timer is set before MessageDlg blocks. Its callback waits for an event loop, and the one
    // that runs next is the modal box's own.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        for (QAbstractButton* b : box->buttons()) captions << b->text();
        if (box->defaultButton() != nullptr) defaultText = box->defaultButton()->text();
        const QRect screen = box->screen()->availableGeometry();
        // Only the horizontal centre is compared. Whole-pixel halves round down, so two pixels of
        // slack are allowed: centres at 959 and 960 still count as centred.
        centred = std::abs(box->geometry().center().x() - screen.center().x()) <= 2;
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // sendEvent delivers the key before it returns, so the event may live on the stack. It
        // comes last because Escape ends the box that the lines above read.
        QApplication::sendEvent(box, &escape);
    });
    EXPECT_EQ(MessageDlg("Go on?", mtConfirmation, {mbYes, mbNo}, 0), mrNo);
    EXPECT_EQ(title, "Confirm");
    EXPECT_EQ(text, "Go on?");
    EXPECT_EQ(icon, QMessageBox::Question);
    // Only the presence of the captions is checked, so the order in which Qt lists the buttons
    // does not matter.
    EXPECT_TRUE(captions.contains("&Yes"));
    EXPECT_TRUE(captions.contains("&No"));
    EXPECT_EQ(defaultText, "&Yes");
    EXPECT_TRUE(centred);
}

// A failure's reason stands below the text and the database's message behind the details;
// Ctrl+C copies what the box says, so that a clerk can pass it on as shown.
TEST(Dialogs, TheRealBoxShowsMoreBelowAndDetailsAndCopiesItsWords) {
    QString text, informative, details;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        text = box->text();
        informative = box->informativeText();
        details = box->detailedText();
        QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
        // The copy is sent while the box is still open; the Return after it presses the default
        // button and lets ShowMessage return.
        QApplication::sendEvent(box, &copy);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(box, &enter);
    });
    // Text left on the clipboard by an earlier test could otherwise satisfy the last check.
    QApplication::clipboard()->clear();
    ShowMessage("\xBA\xFB\xC5\x40\xA5\xA2\xB1\xD1", "why", "the driver's words");  // 維護失敗
    EXPECT_EQ(text, QString::fromUtf8("維護失敗"));
    EXPECT_EQ(informative, "why");
    EXPECT_EQ(details, "the driver's words");
    // The copy is the title, the text and the reason, each ending in a line break; with the title
    // ui_tests it reads "ui_tests\n維護失敗\nwhy\n". The details are not part of it.
    EXPECT_EQ(QApplication::clipboard()->text(), Application->Title().c_str() + QString::fromUtf8("\n維護失敗\nwhy\n"));
}

}  // namespace

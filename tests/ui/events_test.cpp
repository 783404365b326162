// Events run through one dispatch: exceptions end in the error box (nothing for the silent
// abort), and a control may free itself inside its own click.
#include <QApplication>
#include <QCoreApplication>
#include <QIcon>
#include <QPixmap>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

#include "support.h"
#include "ui/application.h"
#include "ui/controls.h"
#include "ui/dialogs.h"

namespace {

using namespace ui;
using uitest::DialogRecorder;

// Runs real Qt clicks and mouse events through the ui controls and checks what their handlers
// leave behind. An exception that leaves a handler should end as an entry in DialogRecorder's
// Requests(), so a recorder is set up before the click that may throw. The freeing tests follow Qt
// widgets with QPointer, which turns null when the widget dies and can still be asked after the
// control is gone. Application is shared by the whole process, so tests that change its icon or
// main form undo the change.
void ClickButton(TControl* c) { static_cast<QPushButton*>(c->Widget())->click(); }

TEST(Application, TitleComesFromTheExecutableName) {
    ASSERT_NE(Application, nullptr);
    // The first character stays as it is, the later ones go to lower case.
    EXPECT_EQ(Application->Title(), "ui_tests");
}

// The two icons are told apart by size: the built-in one is 32 pixels square, the program's own
// 16.
TEST(Application, InitializeGivesTheRecordCardIconUnlessTheProgramGaveItsOwn) {
    const QIcon before = QApplication::windowIcon();
    // Without this, an icon already set for the process would count as the program's own and
    // Initialize would leave it alone.
    QApplication::setWindowIcon(QIcon());
    Application->Initialize();
    EXPECT_EQ(QApplication::windowIcon().availableSizes(), QList<QSize>{QSize(32, 32)});
    QPixmap own(16, 16);
    own.fill(Qt::red);
    QApplication::setWindowIcon(QIcon(own));
    Application->Initialize();
    EXPECT_EQ(QApplication::windowIcon().availableSizes(), QList<QSize>{QSize(16, 16)});
    // The checks above are EXPECT, not ASSERT, so a failed one still reaches this line and later
    // tests get their icon back.
    QApplication::setWindowIcon(before);
}

struct ErrorCase {
    const char* label;
    std::function<void()> thrower;
    const char* shown;  // nullptr: nothing is shown
    // Google Test would otherwise print the raw bytes of the struct, as it has no printer for the
    // std::function in it.
    friend void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.label; }
};

class ClickErrors : public ::testing::TestWithParam<ErrorCase> {};

// The thrower runs inside OnClick, so the exception has to be caught between the handler and
// click(); if it came through, the test would fail here instead of reaching its checks.
TEST_P(ClickErrors, ReachTheStandardErrorBox) {
    DialogRecorder dialogs;
    TForm form(nullptr);
    auto* button = new TButton(&form);
    button->SetParent(&form);
    // Stays false if the throw left the handler. In the SilentAbort case this is what shows that
    // something was thrown, since no box appears.
    bool after = false;
    button->OnClick = [&](TObject*) {
        GetParam().thrower();
        after = true;
    };
    ClickButton(button);
    EXPECT_FALSE(after);
    // The silent case stops here, as the checks below read the first request.
    if (GetParam().shown == nullptr) {
        EXPECT_TRUE(dialogs.Requests().empty());
        return;
    }
    ASSERT_EQ(dialogs.Requests().size(), 1u);
    const DialogRequest& box = dialogs.Requests()[0];
    EXPECT_EQ(box.Caption, Application->Title());
    EXPECT_EQ(box.Text, GetParam().shown);
    EXPECT_EQ(box.Icon, DialogIcon::Error);
    ASSERT_EQ(box.Buttons.size(), 1u);
    EXPECT_EQ(box.Buttons[0].Caption, "OK");
}

// The last byte of the message decides the full stop. 't' and the trail byte 0x40 lie above '.'
// (0x2E) and get one, while '.' itself and '!' (0x21) do not.
INSTANTIATE_TEST_SUITE_P(
    Table, ClickErrors,
    ::testing::Values(ErrorCase{"FullStopAdded", [] { throw rtl::EInOutError("File not found", 2); },
                                "File not found."},
                      ErrorCase{"EndsInFullStop", [] { throw rtl::Exception("Done."); }, "Done."},
                      ErrorCase{"EndsBeforeFullStop", [] { throw rtl::Exception("Why?!"); }, "Why?!"},
                      ErrorCase{"Big5Message", [] { throw rtl::Exception("\xBA\xFB\xC5\x40"); }, "\xBA\xFB\xC5\x40."},
                      ErrorCase{"StandardException", [] { throw std::runtime_error("bad thing"); }, "bad thing."},
                      ErrorCase{"Cast", [] { throw rtl::EInvalidCast(); }, "Invalid class typecast."},
                      ErrorCase{"SilentAbort", [] { rtl::Abort(); }, nullptr}),
    [](const auto& info) { return info.param.label; });

TEST(Events, TheLoopGoesOnAfterAFailedClick) {
    DialogRecorder dialogs;
    TForm form(nullptr);
    auto* button = new TButton(&form);
    button->SetParent(&form);
    int clicks = 0;
    button->OnClick = [&](TObject* sender) {
        EXPECT_EQ(sender, button);
        // The count goes up before the throw, so the second click runs to its end: two clicks, one
        // box.
        if (++clicks == 1) throw rtl::Exception("first");
    };
    ClickButton(button);
    ClickButton(button);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(dialogs.Requests().size(), 1u);
}

// A label has no click() to call, so a press and a release are sent to its widget directly;
// sendEvent returns after delivery, and the count can be read at once.
TEST(Events, ClicksOnLabelsAndImagesRaiseOnClick) {
    TForm form(nullptr);
    auto* label = new TLabel(&form);
    label->SetParent(&form);
    int clicks = 0;
    label->OnClick = [&](TObject*) { ++clicks; };
    form.Show();
    const QPointF at(5, 5);
    QMouseEvent press(QEvent::MouseButtonPress, at, label->Widget()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // Qt gives the buttons held after the event: the left one for the press, none for the release.
    QMouseEvent release(QEvent::MouseButtonRelease, at, label->Widget()->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(label->Widget(), &press);
    QCoreApplication::sendEvent(label->Widget(), &release);
    EXPECT_EQ(clicks, 1);
    form.Hide();
}

// The handler deletes Components(0) until the count is zero, which ends because a deleted
// component leaves its owner's list. The button whose click is running is among them.
TEST(Events, AControlFreedInItsOwnClickLeavesAtOnceAndItsWidgetAfterTheClick) {
    DialogRecorder dialogs;
    TForm form(nullptr);
    auto* box = new TGroupBox(&form);
    box->SetParent(&form);
    auto* cancel = new TBitBtn(box);
    cancel->SetParent(box);
    auto* edit = new TEdit(box);
    edit->SetParent(box);
    form.Show();
    QPointer<QWidget> cancelWidget = cancel->Widget();
    QPointer<QWidget> editWidget = edit->Widget();
    // Minus one means that the handler never got as far as counting.
    int visibleAtMessage = -1;
    cancel->OnClick = [&](TObject*) {
        // As the panel does: free everything the group box owns, hide it, then report.
        while (box->ComponentCount() > 0) delete box->Components(0);
        box->Hide();
        visibleAtMessage = 0;
        for (QWidget* w : {cancelWidget.data(), editWidget.data()})
            if (w != nullptr && w->isVisible()) ++visibleAtMessage;
        ShowMessage("done");
    };
    ClickButton(cancel);
    EXPECT_EQ(visibleAtMessage, 0);
    EXPECT_EQ(box->ComponentCount(), 0);
    EXPECT_EQ(box->ControlCount(), 0);
    ASSERT_EQ(dialogs.Requests().size(), 1u);
    // Qt was still inside the button's click: its widget goes with the posted deletions.
    ASSERT_FALSE(cancelWidget.isNull());
    // With no parent, the widget cannot be deleted early along with the group box's widget; it
    // waits for ProcessMessages.
    EXPECT_EQ(cancelWidget->parent(), nullptr);
    Application->ProcessMessages();
    EXPECT_TRUE(cancelWidget.isNull());
    EXPECT_TRUE(editWidget.isNull());
    form.Hide();
}

// The counterpart of the test above: no click is in progress, so the widget need not outlive its
// control.
TEST(Events, AControlFreedOutsideAnyEventTakesItsWidgetAtOnce) {
    TGroupBox box(nullptr);
    auto* edit = new TEdit(&box);
    edit->SetParent(&box);
    QPointer<QWidget> widget = edit->Widget();
    delete edit;
    EXPECT_TRUE(widget.isNull());
    EXPECT_EQ(box.ControlCount(), 0);
}

TEST(Events, FreeingAParentUnhooksControlsOwnedElsewhere) {
    TForm form(nullptr);
    auto* box = new TGroupBox(&form);
    box->SetParent(&form);
    auto* edit = new TEdit(&form);  // owned by the form, shown in the box
    edit->SetParent(box);
    // Qt deletes child widgets with their parent, so the edit's widget must be taken out of the
    // box first, or the form would be left owning a control without one.
    delete box;
    EXPECT_EQ(edit->Parent(), nullptr);
    EXPECT_EQ(edit->Widget()->parent(), nullptr);
    edit->SetText("still here");
    EXPECT_EQ(edit->Text(), "still here");
}

// OnCreate records how many components exist when it runs, then fails, so one form tests both the
// time of the call and the handling of its error.
class MainForm : public TForm {
public:
    explicit MainForm(TComponent* owner) : TForm(owner) {
        SetName("Form1");
        button = new TButton(this);
        button->SetParent(this);
        OnCreate = [this](TObject*) {
            created = ComponentCount();
            throw rtl::EDatabaseError("Data source name not found");
        };
    }
    TButton* button;
    int created = -1;
};

TEST(Application, CreateFormRunsOnCreateAfterTheFormIsBuiltAndShowsItsFailure) {
    DialogRecorder dialogs;
    MainForm* form = nullptr;
    // An earlier main form keeps its place, so the new form is expected there only if there was
    // none.
    TForm* before = Application->MainForm();
    Application->CreateForm(form);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Owner(), Application);
    EXPECT_EQ(form->created, 1);
    ASSERT_EQ(dialogs.Requests().size(), 1u);
    EXPECT_EQ(dialogs.Requests()[0].Text, "Data source name not found.");
    if (before == nullptr) {
        EXPECT_EQ(Application->MainForm(), form);
    }
    // Application owns the form, and deleting it must also clear it as the main form, or the
    // pointer would dangle in later tests.
    delete form;
    EXPECT_NE(Application->MainForm(), form);
}

TEST(Application, HandleExceptionIsSilentForTheAbortOnly) {
    DialogRecorder dialogs;
    Application->HandleException(std::make_exception_ptr(rtl::EAbort()));
    EXPECT_TRUE(dialogs.Requests().empty());
    // A handler that gives up with Abort() shows nothing either.
    try {
        rtl::Abort();
    } catch (...) {
        Application->HandleException(std::current_exception());
    }
    EXPECT_TRUE(dialogs.Requests().empty());
    // The recorder is still empty from the two aborts, so a size of one belongs to this error
    // alone.
    Application->HandleException(std::make_exception_ptr(rtl::EConvertError("'x' is not a valid integer value")));
    ASSERT_EQ(dialogs.Requests().size(), 1u);
    EXPECT_EQ(dialogs.Requests()[0].Text, "'x' is not a valid integer value.");
}

TEST(Application, ClosingTheFormRunsOnClose) {
    TForm form(nullptr);
    int closed = 0;
    form.OnClose = [&](TObject*) { ++closed; };
    form.Show();
    form.Close();
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(form.Visible());
}

}  // namespace

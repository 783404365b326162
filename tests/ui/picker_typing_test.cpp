// A date typed into an empty date picker becomes its date, in the regional settings' order and
// separators, whichever way the picker was reached and left; text that is no date is refused
// and kept as typed, never taken as "no date".
#include <string>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTimeEdit>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

#include "rtl/convert.h"
#include "rtl/exceptions.h"
#include "ui/controls.h"

namespace {

using namespace ui;

// The test trace prints these as numbers, so "reach 0" is Tab and "reach 1" is Click.
enum class Reach { Tab, Click };
// Enter and TabAway go through key events. Read presses no key: it calls AcceptTyped directly and
// leaves the focus alone, so only there can the test catch the refusal as an exception.
enum class Leave { Enter, TabAway, Read };

// Two controls in a shown box: an empty picker and an edit after it in tab order.
class Desk {
public:
    Desk() {
        picker = new TDateTimePicker(&box);
        picker->SetParent(&box);
        // The value is set before Clear, so the picker starts empty with a known date and time
        // behind it. Typing 2020/01/15 is then expected to give that day at 08:09:10, and typing
        // only a time is expected to give 2001-02-03.
        picker->SetDateTime(rtl::EncodeDate(2001, 2, 3) + rtl::EncodeTime(8, 9, 10, 0));
        picker->Clear();
        next = new TEdit(&box);
        next->SetParent(&box);
        next->SetTop(40);
        // The cast is unchecked: it holds only while the picker's widget is a QDateTimeEdit.
        edit = static_cast<QDateTimeEdit*>(picker->Widget());
        box.Widget()->show();
        box.Widget()->activateWindow();
        // Showing and activating take effect through events, so they are processed here, before a
        // test sets or asks for the focus.
        QApplication::processEvents();
    }
    ~Desk() { box.Widget()->hide(); }

    // Both ways set the focus explicitly, with the reason Qt would give, because a mouse event
    // sent with sendEvent does not move the focus by itself.
    void ReachPicker(Reach how) {
        if (how == Reach::Tab) {
            edit->setFocus(Qt::TabFocusReason);
        } else {
            // The focus a click gives, then the click on the text.
            edit->setFocus(Qt::MouseFocusReason);
            // The click has to land on the line edit inside the date edit, as that is the widget
            // showing the text. The point is 8 pixels from its left edge, at half its height.
            auto* line = edit->findChild<QLineEdit*>();
            const QPointF at(8, line->height() / 2);
            QMouseEvent press(QEvent::MouseButtonPress, at, line->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier);
            QApplication::sendEvent(line, &press);
            QMouseEvent release(QEvent::MouseButtonRelease, at, line->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                                Qt::NoModifier);
            QApplication::sendEvent(line, &release);
        }
        QApplication::processEvents();
    }
    // Keys go where the keyboard focus is, as the user's keys do.
    void Key(int key, const QString& text = {}) {
        // The focus is looked up anew for each key, so keys after a Tab go to the next control.
        // The release goes to the press's target even if the press moved the focus.
        QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : edit;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(target, &release);
    }
    void Type(const std::string& text) {
        // Digits get their real key code, so '7' is sent as Key_0 + 7. Other characters are sent
        // with key code 0 and are known by their text alone.
        for (const char c : text) Key(c >= '0' && c <= '9' ? Qt::Key_0 + (c - '0') : 0, QString(QChar(c)));
    }
    void LeavePicker(Leave how) {
        switch (how) {
            case Leave::Enter: Key(Qt::Key_Return, "\r"); break;
            case Leave::TabAway: Key(Qt::Key_Tab, "\t"); break;
            // Only EConvertError counts as a refusal; another exception escapes and fails the
            // test.
            case Leave::Read: try { picker->AcceptTyped();
                } catch (const rtl::EConvertError& e) {
                    refusal = e.Message();
                }
                break;
        }
        QApplication::processEvents();
    }

    TGroupBox box{nullptr};
    TDateTimePicker* picker = nullptr;
    TEdit* next = nullptr;
    QDateTimeEdit* edit = nullptr;
    // Stays empty unless LeavePicker(Leave::Read) was refused.
    std::string refusal;
};

// The settings are shared by the whole process, so they are put back when the scope ends, also
// when a failed ASSERT leaves the test early. The tests declare this before the Desk, so the Desk
// is destroyed while the settings it was used with still stand.
class RegionalSettings {
public:
    // The old settings are copied in the initializer list, before the body replaces them.
    RegionalSettings(const char* dateFormat, char separator) : saved_(rtl::SystemFormatSettings()) {
        // Fields other than the two set below have FormatSettings' own defaults, not the saved
        // values.
        rtl::FormatSettings fs;
        fs.ShortDateFormat = dateFormat;
        fs.DateSeparator = separator;
        rtl::SetSystemFormatSettings(fs);
    }
    ~RegionalSettings() { rtl::SetSystemFormatSettings(saved_); }

private:
    rtl::FormatSettings saved_;
};

struct DateCase {
    const char* format;
    char separator;
    const char* typed;
    int year, month, day;  // year 0: no date, the text refused
};

// Text without separators is cut by the widths in the format: 20200115 is 2020, 01, 15 under
// yyyy/MM/dd, while 15012020 is 15, 01, 2020 under dd.MM.yyyy. 20201345 can be cut the same way,
// but month 13 makes it no date.
const DateCase kDates[] = {
    {"yyyy/MM/dd", '/', "2020/01/15", 2020, 1, 15},
    {"yyyy/MM/dd", '/', "2020/1/5", 2020, 1, 5},
    {"yyyy/MM/dd", '/', "20200115", 2020, 1, 15},
    {"dd.MM.yyyy", '.', "15.01.2020", 2020, 1, 15},
    {"dd.MM.yyyy", '.', "15012020", 2020, 1, 15},
    {"MM-dd-yyyy", '-', "12-31-1999", 1999, 12, 31},
    {"yyyy/MM/dd", '/', "2020/13/45", 0, 0, 0},
    {"yyyy/MM/dd", '/', "20201345", 0, 0, 0},
    {"yyyy/MM/dd", '/', "15.01.2020", 0, 0, 0},  // another desk's order and separator
    {"yyyy/MM/dd", '/', "abc", 0, 0, 0},
};

// Ten rows, two ways in and three ways out give 60 runs, each with a new Desk so that nothing
// typed carries over.
TEST(PickerTyping, ADateTypedIntoAnEmptyPickerBecomesItsDate) {
    for (const DateCase& c : kDates) {
        for (const Reach reach : {Reach::Tab, Reach::Click}) {
            for (const Leave leave : {Leave::Enter, Leave::TabAway, Leave::Read}) {
                SCOPED_TRACE(std::string(c.format) + " " + c.typed + " reach " + std::to_string(int(reach)) +
                             " leave " + std::to_string(int(leave)));
                const RegionalSettings settings(c.format, c.separator);
                Desk desk;
                desk.ReachPicker(reach);
                // Checked before typing, since Key falls back on the edit when nothing has the
                // focus and would hide a failed reach.
                ASSERT_EQ(QApplication::focusWidget(), desk.edit);
                desk.Type(c.typed);
                // What was typed shows as typed, the placeholder gone.
                EXPECT_EQ(desk.edit->text(), QString::fromLatin1(c.typed));
                desk.LeavePicker(leave);
                if (c.year != 0) {
                    EXPECT_FALSE(desk.picker->Empty());
                    EXPECT_DOUBLE_EQ(desk.picker->DateTime(),
                                     rtl::EncodeDate(c.year, c.month, c.day) + rtl::EncodeTime(8, 9, 10, 0));
                    // The accepted text is rewritten in full form, so 2020/1/5 is expected to read
                    // 2020/01/05.
                    EXPECT_EQ(desk.edit->text(),
                              QString::fromStdString(rtl::DateToStr(rtl::EncodeDate(c.year, c.month, c.day))));
                    EXPECT_EQ(desk.picker->TypedText(), "");
                } else {
                    // Refused, never taken as no date: the text stays for the user to mend.
                    EXPECT_TRUE(desk.picker->Empty());
                    EXPECT_EQ(desk.picker->TypedText(), c.typed);
                    EXPECT_EQ(desk.edit->text(), QString::fromLatin1(c.typed));
                    // The refused text is still pending, so asking again throws again.
                    EXPECT_THROW(desk.picker->AcceptTyped(), rtl::EConvertError);
                    if (leave == Leave::Read) {
                        EXPECT_NE(desk.refusal.find(c.typed), std::string::npos);
                    }
                    if (leave == Leave::Enter) {
                        // A refused Enter keeps the user in the picker, whereas Tab moves on even
                        // after a refusal, as the check below expects.
                        EXPECT_EQ(QApplication::focusWidget(), desk.edit);
                    }
                }
                if (leave == Leave::TabAway) {
                    EXPECT_EQ(QApplication::focusWidget(), desk.next->Widget());
                }
            }
        }
    }
}

TEST(PickerTyping, TheRefusalSaysHowADateIsWritten) {
    const RegionalSettings settings("yyyy/MM/dd", '/');
    Desk desk;
    desk.ReachPicker(Reach::Tab);
    // Month and day are each within their usual range, but February has no 30th.
    desk.Type("2020/02/30");
    desk.LeavePicker(Leave::Read);
    // Messages are in code page 950, so the expected parts are converted before comparing. Only
    // the start and the end are checked, which leaves the sample date between them free.
    const std::string expectedStart = rtl::Utf8ToCp950("「2020/02/30」不是日期，請照「");
    EXPECT_EQ(desk.refusal.substr(0, expectedStart.size()), expectedStart);
    EXPECT_NE(desk.refusal.find(rtl::Utf8ToCp950("」這樣的寫法輸入。")), std::string::npos);
}

TEST(PickerTyping, MendingKeysWorkOnTheTypedText) {
    const RegionalSettings settings("yyyy/MM/dd", '/');
    Desk desk;
    desk.ReachPicker(Reach::Click);
    desk.Type("2020/01/159");
    desk.Key(Qt::Key_Backspace);
    EXPECT_EQ(desk.edit->text(), "2020/01/15");
    desk.LeavePicker(Leave::Enter);
    EXPECT_DOUBLE_EQ(desk.picker->Date(), rtl::EncodeDate(2020, 1, 15));

    // Delete takes everything back: no date, as before anything was typed.
    desk.Key(Qt::Key_Delete);
    // The Delete before this acted on a picker that Enter had given a date; the next one acts on
    // half-typed text. Both must end in no date.
    desk.Type("20");
    desk.Key(Qt::Key_Delete);
    EXPECT_TRUE(desk.picker->Empty());
    EXPECT_EQ(desk.picker->TypedText(), "");
    EXPECT_EQ(desk.edit->text(), QString::fromUtf8("（無日期）"));
    desk.LeavePicker(Leave::TabAway);
    EXPECT_TRUE(desk.picker->Empty());

    // Backspace over all that was typed leaves no date either.
    desk.edit->setFocus(Qt::TabFocusReason);
    // The focus is set again first because the Tab above moved it to the next control.
    desk.Type("7");
    desk.Key(Qt::Key_Backspace);
    desk.LeavePicker(Leave::Read);
    EXPECT_TRUE(desk.picker->Empty());
    // With nothing left typed, AcceptTyped returns without throwing, so no message was stored.
    EXPECT_EQ(desk.refusal, "");
}

TEST(PickerTyping, AnInputMethodsFullwidthDigitsAreADate) {
    const RegionalSettings settings("yyyy/MM/dd", '/');
    Desk desk;
    desk.ReachPicker(Reach::Tab);
    // An input method delivers text as a commit event, not as key presses, so this path bypasses
    // Key. The fullwidth digits and slashes are different code points from the ASCII ones and must
    // be read as equal to them.
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8("２０２０／０１／１５"));
    QApplication::sendEvent(desk.edit, &commit);
    desk.LeavePicker(Leave::TabAway);
    EXPECT_DOUBLE_EQ(desk.picker->Date(), rtl::EncodeDate(2020, 1, 15));
}

TEST(PickerTyping, ATimeTypedIntoAnEmptyTimePickerKeepsTheDate) {
    Desk desk;
    desk.picker->SetKind(dtkTime);
    // Cleared again so that the picker is empty in its time kind before typing starts.
    desk.picker->Clear();
    desk.ReachPicker(Reach::Tab);
    desk.Type("13:45:00");
    desk.LeavePicker(Leave::Enter);
    // The day comes from the value set in Desk, while the typed time replaces all of 08:09:10,
    // seconds included.
    EXPECT_DOUBLE_EQ(desk.picker->DateTime(), rtl::EncodeDate(2001, 2, 3) + rtl::EncodeTime(13, 45, 0, 0));
}

TEST(PickerTyping, APickerWithADateKeepsQtsSectionEditing) {
    Desk desk;
    desk.picker->SetDate(rtl::EncodeDate(2024, 5, 6));
    desk.ReachPicker(Reach::Tab);
    // The picker is not empty here, so the key must not start a typed text; it is left to Qt's
    // editing, which has no use for a letter in a date.
    desk.Type("x");
    EXPECT_EQ(desk.picker->TypedText(), "");
    EXPECT_DOUBLE_EQ(desk.picker->Date(), rtl::EncodeDate(2024, 5, 6));
}

}  // namespace

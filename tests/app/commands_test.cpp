// The Modify and Add commands end to end in one process: main form, panel, real database.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

#include <QAction>
#include <QLineEdit>
#include <dirent.h>

#include "app_fixture.h"
#include "commands.h"
#include "main_form_design.h"
#include "record_bar.h"
#include "support/processes.h"
#include "rtl/exceptions.h"

namespace apptest {
namespace {

// The \r is part of the text the box must show. In Big5 each Chinese character takes two bytes and
// each ASCII one a single byte: 23 × 2 + 4 = 50, the length EmptyTableAsksFirst checks.
const char* const kQuestion = "無此資料可做修改,將新增一筆輸入的資料\r或點選NO離開";

// Adds nothing to AppTest. It gives these tests a suite of their own, so that they can be
// instantiated once per backend at the end of the file.
class Commands : public AppTest {};

// Control captions and texts are held in Big5, so the UTF-8 literals go through Big5() before they
// are compared. Message texts and Stored() give UTF-8 and are compared with the literals directly.
TEST_P(Commands, StartShowsTheTwoButtonsAndAHiddenGroupBox) {
    Seed();
    StartForm();
    EXPECT_TRUE(shown_.empty());
    EXPECT_EQ(Form1->Caption(), "Form1");
    EXPECT_EQ(Form1->Button1->Caption(), Big5("修改"));
    EXPECT_EQ(Form1->Button2->Caption(), Big5("新增"));
    EXPECT_FALSE(Form1->GroupBox1->Visible());
    EXPECT_EQ(Form1->GroupBox1->ComponentCount(), 0);
    // The trailing space belongs to the expected command; the comparison is exact.
    EXPECT_EQ(Form1->ADODataSet1->CommandText(), u"Select * From Customer Order By CustCode ");
    EXPECT_EQ(Form1->ADODataSet1->FieldByName("CustCode").AsString(), "C0001");  // ordered by code
    EXPECT_EQ(ui::Application->Title(), "app_tests");
}

TEST_P(Commands, ModifyFillsThePanelAndConfirmSavesIt) {
    Seed();
    StartForm();
    Modify();
    // The streamed text is evaluated only when the assertion fails, which is when shown_ has a
    // front element to read.
    ASSERT_TRUE(shown_.empty()) << shown_.front().text;
    EXPECT_TRUE(Form1->GroupBox1->Visible());
    EXPECT_EQ(Edit("CustCode")->Text(), "C0001");
    EXPECT_EQ(Edit("CustName")->Text(), Big5("王小明"));
    EXPECT_EQ(Panel<ui::TComboBox>(N("Category"))->Text(), Big5("製造業"));
    EXPECT_EQ(Panel<ui::TDateTimePicker>(N("StartDate"))->Date(), rtl::EncodeDate(2024, 1, 5));
    EXPECT_EQ(Edit("Visits")->Text(), "7");

    Edit("CustName")->SetText(Big5("王大明"));
    // A date other than the stored 2024/01/05, so that a save which left the field out would show
    // up in the check of StartDate below.
    Panel<ui::TDateTimePicker>(N("StartDate"))->SetDate(rtl::EncodeDate(2025, 2, 3));
    Confirm();
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].text, "維護完成");
    EXPECT_EQ(shown_[0].caption, "app_tests");
    EXPECT_EQ(shown_[0].icon, ui::DialogIcon::None);
    EXPECT_FALSE(shown_[0].panelOnScreen);  // the panel left before the message
    EXPECT_EQ(Stored("C0001", "CustName"), "王大明");
    EXPECT_EQ(Stored("C0001", "StartDate"), "2025/02/03");
    // The neighbouring record must keep its name: the update may reach only the row that the panel
    // was filled from.
    EXPECT_EQ(Stored("C0002", "CustName"), "陳大文");
}

TEST_P(Commands, ARefusedValueKeepsThePanelUntilItIsCorrected) {
    Seed();
    StartForm();
    Modify();
    // Visits is an integer field, so this text cannot be stored. It must survive in the panel as
    // typed, so that the clerk can correct it rather than enter it again.
    Edit("Visits")->SetText("many");
    Confirm();
    EXPECT_EQ(TakeShown(), std::vector<std::string>{"維護失敗"});
    ASSERT_TRUE(PanelOnScreen());
    EXPECT_EQ(Edit("Visits")->Text(), "many");
    EXPECT_EQ(Stored("C0001", "Visits"), "7");

    Edit("Visits")->SetText("8");
    Confirm();
    // TakeShown hands over the messages and empties the list, so only the box from this second
    // Confirm is expected here, not the earlier failure.
    EXPECT_EQ(TakeShown(), std::vector<std::string>{"維護完成"});
    EXPECT_EQ(Stored("C0001", "Visits"), "8");
}

TEST_P(Commands, AddAppendsANewRecordFromThePanel) {
    Seed();
    StartForm();
    Add();
    ASSERT_TRUE(shown_.empty());
    EXPECT_EQ(Edit("CustCode")->Text(), N("CustCode"));  // the layout's own contents
    Edit("CustCode")->SetText("C0100");
    Edit("CustName")->SetText(Big5("林美麗"));
    Edit("Visits")->SetText("1");
    Panel<ui::TComboBox>(N("Category"))->SetText(Big5("服務業"));
    Panel<ui::TDateTimePicker>(N("StartDate"))->SetDate(rtl::EncodeDate(2026, 12, 15));
    Confirm();
    EXPECT_EQ(TakeShown(), std::vector<std::string>{"維護完成"});
    EXPECT_FALSE(PanelOnScreen());
    EXPECT_EQ(Stored("C0100", "CustName"), "林美麗");
    EXPECT_EQ(Stored("C0100", "Category"), "服務業");
    EXPECT_EQ(Stored("C0100", "StartDate"), "2026/12/15");
    // Two seeded records and the added one. A panel saved over an existing record would leave the
    // count at 2.
    EXPECT_EQ(StoredCount(), 3);
}

TEST_P(Commands, CancelDiscardsThePanelSilently) {
    Seed();
    StartForm();
    Modify();
    Edit("CustName")->SetText("changed");
    Cancel();
    EXPECT_TRUE(shown_.empty());
    EXPECT_FALSE(PanelOnScreen());
    // EditGroupBox is the global pointer to the open panel. It has to be null once the panel is
    // gone, or later code would reach a destroyed control.
    EXPECT_EQ(EditGroupBox, nullptr);
    EXPECT_EQ(Stored("C0001", "CustName"), "王小明");
    // Modify's edit must be ended as well as the panel; a data set left editing would carry the
    // dropped values into the next command.
    EXPECT_EQ(Form1->ADODataSet1->State(), db::TDataSetState::dsBrowse);
}

// Modify or Add over an open panel: built beside it, the new panel would clash with its names
// and take both down, the clerk's entries with them. A panel without changes gives way; one
// with changes asks first.
TEST_P(Commands, ACommandOverAnOpenPanelAsksBeforeItsChangesAreLost) {
    Seed();
    StartForm();
    // One round per case: Modify opens a panel, the clerk may type a name, then a second Modify or
    // Add follows with the prepared answer. nameAfter tells which panel won, since a kept one
    // still shows "typed".
    struct Case {
        const char* what;
        bool typed;
        ui::TModalResult answer;  // mrNone: nothing is asked
        bool add;
        const char* nameAfter;  // CustName after the command (UTF-8; nullptr: the layout's own text)
    };
    // For example "typed, given up for Add": the answer Yes drops the Modify panel, and the Add
    // panel that takes its place shows the layout's own text, so nameAfter is nullptr. With No the
    // same command leaves "typed" in place.
    const Case cases[] = {
        {"nothing typed: the new panel at once", false, ui::mrNone, false, "王小明"},
        {"typed, kept", true, ui::mrNo, false, "typed"},
        {"typed, given up for Modify", true, ui::mrYes, false, "王小明"},
        {"typed, given up for Add", true, ui::mrYes, true, nullptr},
        {"typed, kept over Add", true, ui::mrNo, true, "typed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Modify();
        ASSERT_TRUE(shown_.empty());
        if (c.typed) Edit("CustName")->SetText("typed");
        // The answer must be in place before the command runs, because the box is answered while
        // the command is still under way.
        if (c.answer != ui::mrNone) answers_ = {c.answer};
        c.add ? Add() : Modify();
        if (c.answer == ui::mrNone) {
            EXPECT_TRUE(shown_.empty());
        } else {
            ASSERT_EQ(shown_.size(), 1u);
            EXPECT_EQ(shown_[0].text, "目前的資料尚未儲存，要放棄嗎？");
            EXPECT_EQ(shown_[0].caption, "app_tests");
            EXPECT_EQ(shown_[0].icon, ui::DialogIcon::Question);
            EXPECT_EQ(shown_[0].buttons, (std::vector<std::string>{"是", "否"}));
            // The question has to come before the old panel is taken down; otherwise there would
            // be nothing to go back to after No.
            EXPECT_TRUE(shown_[0].panelOnScreen);
            // Emptied so that the check after Cancel below sees only boxes that Cancel itself
            // might raise.
            shown_.clear();
        }
        ASSERT_TRUE(PanelOnScreen());
        EXPECT_TRUE(Form1->GroupBox1->Visible());
        EXPECT_EQ(Edit("CustName")->Text(), c.nameAfter ? Big5(c.nameAfter) : N("CustName"));
        // Whichever panel is open works: its Cancel closes it without a word.
        Cancel();
        EXPECT_TRUE(shown_.empty());
        EXPECT_FALSE(PanelOnScreen());
        EXPECT_EQ(EditGroupBox, nullptr);
    }
    // No round confirmed anything, so after all five the stored name is still the seeded one.
    EXPECT_EQ(Stored("C0001", "CustName"), "王小明");
}

// Esc in a panel and closing the window ask as Modify does; the Cancel button never asks.
TEST_P(Commands, EscAndClosingTheWindowAskOverChangesTheCancelButtonDoesNot) {
    Seed();
    StartForm();
    // The keys below go through the window's focus and shortcut handling, which needs a shown and
    // active window.
    ShowActive();
    const std::string question = "目前的資料尚未儲存，要放棄嗎？";

    Modify();
    // The key is sent to an entry field and not to the panel, so Esc must work from where the
    // clerk is typing.
    Key(Edit("Visits")->Widget(), Qt::Key_Escape);  // nothing typed: gone without a word
    EXPECT_TRUE(shown_.empty());
    EXPECT_FALSE(PanelOnScreen());

    Modify();
    Edit("Visits")->SetText("8");
    answers_ = {ui::mrNo};
    Key(Edit("Visits")->Widget(), Qt::Key_Escape);
    EXPECT_EQ(TakeShown(), std::vector<std::string>{question});
    ASSERT_TRUE(PanelOnScreen());
    EXPECT_EQ(Edit("Visits")->Text(), "8");

    // Closing the window goes through the same question. No has to refuse the close itself, so the
    // window stays visible with the panel and its entry intact.
    answers_ = {ui::mrNo};
    Form1->Widget()->close();
    ui::Application->ProcessMessages();
    EXPECT_EQ(TakeShown(), std::vector<std::string>{question});
    EXPECT_TRUE(Form1->Widget()->isVisible());
    ASSERT_TRUE(PanelOnScreen());
    EXPECT_EQ(Edit("Visits")->Text(), "8");

    answers_ = {ui::mrYes};
    Key(Edit("Visits")->Widget(), Qt::Key_Escape);
    EXPECT_EQ(TakeShown(), std::vector<std::string>{question});
    EXPECT_FALSE(PanelOnScreen());

    // Same kind of change as above, but through the Cancel button: the 9 is dropped with no box,
    // and the stored 7 stays.
    Modify();
    Edit("Visits")->SetText("9");
    Cancel();
    EXPECT_TRUE(shown_.empty());
    EXPECT_FALSE(PanelOnScreen());
    EXPECT_EQ(Stored("C0001", "Visits"), "7");

    // Without changes the window closes as it always did.
    Modify();
    Form1->Widget()->close();
    ui::Application->ProcessMessages();
    EXPECT_TRUE(shown_.empty());
    EXPECT_FALSE(Form1->Widget()->isVisible());
}

// Seed is left out on purpose: the table exists but has no records, so Modify has nothing to edit
// and must ask whether to start a new record.
TEST_P(Commands, EmptyTableAsksFirst) {
    StartForm();
    answers_ = {ui::mrNo};
    Modify();
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].text, kQuestion);
    EXPECT_EQ(Big5(shown_[0].text).size(), 50u);
    EXPECT_EQ(shown_[0].caption, "Confirm");
    EXPECT_EQ(shown_[0].icon, ui::DialogIcon::Question);
    // These captions are the English ones with accelerator marks, unlike the 是 and 否 of the
    // question about unsaved changes. The two boxes are built differently and must not be merged
    // without changing what the clerk sees.
    EXPECT_EQ(shown_[0].buttons, (std::vector<std::string>{"&Yes", "&No"}));
    EXPECT_FALSE(PanelOnScreen());  // declining leaves no panel with dead buttons
    shown_.clear();

    answers_ = {ui::mrYes};
    Modify();
    EXPECT_EQ(TakeShown(), std::vector<std::string>{kQuestion});
    // After Yes the panel is filled from the empty data set, so the fields are blank. An Add panel
    // would show the layout's own text here.
    EXPECT_EQ(Edit("CustCode")->Text(), "");
    EXPECT_TRUE(Panel<ui::TDateTimePicker>(N("StartDate"))->Empty());  // no record, no date
    Edit("CustCode")->SetText("C0009");
    Edit("Visits")->SetText("3");
    Confirm();  // an edit of an empty data set starts a new record
    EXPECT_EQ(TakeShown(), std::vector<std::string>{"維護完成"});
    EXPECT_EQ(Stored("C0009", "Visits"), "3");
    // Stored gives an empty string for a field without a value, so the untouched picker has saved
    // no date.
    EXPECT_EQ(Stored("C0009", "StartDate"), "");
}

// Component names are matched without regard to case, so a layout may spell the two buttons as it
// likes and still get working handlers.
TEST_P(Commands, LowerAndUpperCaseButtonNamesAreConnected) {
    Seed();
    std::string layout = Layout();
    // The lengths 15 and 14 are those of the searched texts, colon included, so only the name
    // changes and the class after it stays.
    layout.replace(layout.find("object Confirm:"), 15, "object confirm:");
    layout.replace(layout.find("object Cancel:"), 14, "object CANCEL:");
    WriteLayout(layout);
    StartForm();
    Modify();
    ASSERT_TRUE(shown_.empty());
    Edit("Visits")->SetText("9");
    Confirm();
    EXPECT_EQ(TakeShown(), std::vector<std::string>{"維護完成"});
    EXPECT_EQ(Stored("C0001", "Visits"), "9");
    Modify();
    Cancel();
    EXPECT_FALSE(PanelOnScreen());
}

TEST_P(Commands, AConfirmThatIsNoBitmapButtonOrAMissingCancelEndsTheCommand) {
    Seed();
    struct Case {
        std::string from, to, message;
    };
    // The first two cases keep the name but change the class, which fails the cast to a bitmap
    // button. The third keeps the class but renames the button, so the lookup of Cancel finds
    // nothing and a different message results.
    const Case cases[] = {
        {"object Confirm: TBitBtn", "object Confirm: TEdit", "Invalid class typecast."},
        {"object Cancel: TBitBtn", "object Cancel: TLabel", "Invalid class typecast."},
        {"object Cancel: TBitBtn", "object Close: TBitBtn", "The panel has no button named Cancel."},
    };
    StartForm();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        // Taken afresh from Layout() in each round, so that a case has only its own alteration and
        // not those of the rounds before.
        std::string layout = Layout();
        layout.replace(layout.find(c.from), c.from.size(), c.to);
        WriteLayout(layout);
        Add();
        EXPECT_EQ(TakeShown(), std::vector<std::string>{c.message});
        // The failure comes after controls have already been made from the layout. The half-built
        // panel must be taken down again and the global pointer cleared, or the next round would
        // start over it.
        EXPECT_FALSE(PanelOnScreen());
        EXPECT_EQ(EditGroupBox, nullptr);
    }
}

TEST_P(Commands, AMissingLayoutIsReportedAndLeavesNoPanel) {
    Seed();
    StartForm();
    // Removed only after the form has started: the layout is read when a command runs, so its
    // absence shows up at Modify and not at start.
    std::filesystem::remove(layouts_ / "CustPanel.txt");
    Modify();
    EXPECT_EQ(TakeShown(), std::vector<std::string>{"File not found."});
    EXPECT_FALSE(PanelOnScreen());
    // A missing folder gives another message than a missing file in an existing folder, so the two
    // cases are checked apart.
    Form1->PanelSource.Folder = layouts_.string() + "/missing/";
    Add();
    EXPECT_EQ(TakeShown(), std::vector<std::string>{"Invalid filename."});
}

TEST_P(Commands, ALayoutChangedBetweenTwoCommandsLeavesNothingBehind) {
    Seed();
    StartForm();
    Modify();
    // The open panel, unchanged, gives way to the new layout's.
    WriteLayout(
        "object Note: TLabel\n  Caption = 新的\nend\nobject Confirm: TBitBtn\nend\nobject Cancel: TBitBtn\nend\n");
    Modify();
    EXPECT_TRUE(shown_.empty());
    EXPECT_NE(Panel<ui::TLabel>("Note"), nullptr);
    // The group box must have let go of the old panel's components; a leftover one would still be
    // found by name and could clash with a later panel.
    EXPECT_EQ(Form1->GroupBox1->FindComponent(N("CustCode")), nullptr);
    Cancel();
    EXPECT_FALSE(PanelOnScreen());
    EXPECT_EQ(EditGroupBox, nullptr);
}

TEST_P(Commands, CancelAfterAFailedSaveDropsItsPendingValues) {
    Seed();
    StartForm();
    Modify();
    // A good value beside a bad one: the name may already have reached the record being edited
    // when Visits is refused. Cancel must then undo the data set's edit and not just close the
    // panel.
    Edit("CustName")->SetText(Big5("不該存"));
    Edit("Visits")->SetText("many");
    Confirm();
    EXPECT_EQ(TakeShown(), std::vector<std::string>{"維護失敗"});
    Cancel();
    EXPECT_EQ(Form1->ADODataSet1->State(), db::TDataSetState::dsBrowse);

    // A later Modify shows the stored record, and an Add posts nothing of the discarded panel.
    Modify();
    EXPECT_EQ(Edit("CustName")->Text(), Big5("王小明"));
    Cancel();
    Add();
    Edit("CustCode")->SetText("C0200");
    Edit("Visits")->SetText("2");
    Confirm();
    EXPECT_EQ(TakeShown(), std::vector<std::string>{"維護完成"});
    EXPECT_EQ(Stored("C0001", "CustName"), "王小明");
    EXPECT_EQ(Stored("C0001", "Visits"), "7");
    // The two seeded records and C0200. The count and the unchanged C0001 together show that the
    // discarded values went neither into a new record nor into the old one.
    EXPECT_EQ(StoredCount(), 3);
}

TEST_P(Commands, ADateFieldIsSavedUnderEveryRegionalDateOrder) {
    Seed();
    // The slash in the pattern stands for the date separator, so dd/MM/yyyy with '.' writes 4
    // November 2025 as 04.11.2025.
    rtl::FormatSettings dmy;
    dmy.ShortDateFormat = "dd/MM/yyyy";
    dmy.DateSeparator = '.';
    rtl::SetSystemFormatSettings(dmy);
    StartForm();
    Modify();
    // Day and month are both at most 12, so a swapped order would pass as 11 April without any
    // error; only the comparison of the stored date would catch it.
    Panel<ui::TDateTimePicker>(N("StartDate"))->SetDate(rtl::EncodeDate(2025, 11, 4));
    Confirm();
    EXPECT_EQ(TakeShown(), std::vector<std::string>{"維護完成"});
    EXPECT_EQ(Stored("C0001", "StartDate"), "04.11.2025");
}

TEST_P(Commands, APickerBoundToATextFieldSavesTheSlashPatternWithTheRegionalSeparator) {
    // The table is made anew with StartDate as VARCHAR(10). The date is then stored as the text
    // the picker writes, so the regional pattern and separator end up in the database itself.
    Exec(u"DROP TABLE Customer");
    Exec(
        u"CREATE TABLE Customer (CustCode VARCHAR(10) NOT NULL PRIMARY KEY, CustName VARCHAR(40),"
        u" Category VARCHAR(12), StartDate VARCHAR(10), Visits INTEGER, Remark VARCHAR(200))");
    Exec(u"INSERT INTO Customer (CustCode, StartDate) VALUES ('C0001', '2024/01/05')");
    rtl::FormatSettings dash = rtl::FormatSettings::Default();
    dash.DateSeparator = '-';
    dash.ShortDateFormat = "yyyy/MM/dd";
    rtl::SetSystemFormatSettings(dash);
    StartForm();
    answers_.clear();
    Modify();
    // The text field holds "2024/01/05", which is no date under "-": filling fails.
    EXPECT_EQ(TakeShown(), std::vector<std::string>{"'2024/01/05' is not a valid date and time."});
    EXPECT_FALSE(PanelOnScreen());
    Exec(u"UPDATE Customer SET StartDate = '2024-01-05'");
    // The open data set still holds the row as it was read before the UPDATE. Closing and opening
    // it fetches the corrected text.
    Form1->ADODataSet1->Close();
    Form1->ADODataSet1->Open();
    Modify();
    Panel<ui::TDateTimePicker>(N("StartDate"))->SetDate(rtl::EncodeDate(2024, 1, 6));
    Confirm();
    EXPECT_EQ(TakeShown(), std::vector<std::string>{"維護完成"});
    EXPECT_EQ(Stored("C0001", "StartDate"), "2024-01-06");
}

TEST_P(Commands, ADateFieldWithoutADateStaysEmptyUntilTheClerkChoosesOne) {
    Seed();
    Exec(u"UPDATE Customer SET StartDate = NULL WHERE CustCode = 'C0001'");
    StartForm();
    Modify();
    auto* picker = Panel<ui::TDateTimePicker>(N("StartDate"));
    EXPECT_TRUE(picker->Empty());
    Edit("CustName")->SetText(Big5("王大明"));
    Confirm();  // the date was never touched
    EXPECT_EQ(TakeShown(), std::vector<std::string>{"維護完成"});
    EXPECT_EQ(Stored("C0001", "CustName"), "王大明");
    EXPECT_EQ(Stored("C0001", "StartDate"), "");

    Modify();
    // The picker is looked up again because the earlier pointer belonged to the panel that Confirm
    // closed. Showing it empty here also proves that no date slipped in with the first save.
    EXPECT_TRUE(Panel<ui::TDateTimePicker>(N("StartDate"))->Empty());
    Panel<ui::TDateTimePicker>(N("StartDate"))->SetDate(rtl::EncodeDate(2025, 2, 3));
    Confirm();
    EXPECT_EQ(TakeShown(), std::vector<std::string>{"維護完成"});
    EXPECT_EQ(Stored("C0001", "StartDate"), "2025/02/03");
}

TEST_P(Commands, AClearedDateIsSavedAsNoDate) {
    Seed();
    StartForm();
    Modify();
    auto* picker = Panel<ui::TDateTimePicker>(N("StartDate"));
    ASSERT_FALSE(picker->Empty());
    picker->Clear();  // what the clerk's Delete key does
    Confirm();
    EXPECT_EQ(TakeShown(), std::vector<std::string>{"維護完成"});
    EXPECT_EQ(Stored("C0001", "StartDate"), "");
    // Clearing the date of one record must not touch that of the other.
    EXPECT_EQ(Stored("C0002", "StartDate"), "2023/12/31");
    Modify();
    EXPECT_TRUE(Panel<ui::TDateTimePicker>(N("StartDate"))->Empty());
}

TEST_P(Commands, AnAddPanelsPickerStartsAtTheLayoutsDateOrToday) {
    Seed();
    StartForm();
    Add();
    auto* picker = Panel<ui::TDateTimePicker>(N("StartDate"));
    ASSERT_FALSE(picker->Empty());
    // Copied as a value, since the picker goes away with the panel at Cancel; it is compared only
    // at the end of the test.
    const rtl::TDateTime before = picker->Date();
    Cancel();
    std::string layout = Layout();
    const std::string at = "TDateTimePicker\n";
    // Inserted right behind the first line that ends in the picker's class name, so the date
    // becomes a property of that picker.
    layout.insert(layout.find(at) + at.size(), "  Date = 2024/03/04\n");
    WriteLayout(layout);
    Add();
    picker = Panel<ui::TDateTimePicker>(N("StartDate"));
    EXPECT_FALSE(picker->Empty());
    EXPECT_EQ(picker->Date(), rtl::EncodeDate(2024, 3, 4));
    Edit("CustCode")->SetText("C0300");
    Edit("Visits")->SetText("1");
    Confirm();
    EXPECT_EQ(TakeShown(), std::vector<std::string>{"維護完成"});
    EXPECT_EQ(Stored("C0300", "StartDate"), "2024/03/04");
    // Only a lower bound is checked, so the test does not depend on the clock or on midnight
    // passing while it runs.
    EXPECT_GT(before, rtl::EncodeDate(2020, 1, 1));  // today, not day 0
}

TEST_P(Commands, MariaDbsZeroDateReadsAsNoDate) {
    // The test is instantiated for each backend, so the others are skipped by name at run time.
    if (std::string(GetParam().name) != "mariadb") GTEST_SKIP() << "only MariaDB stores 0000-00-00";
    Seed();
    Exec(u"UPDATE Customer SET StartDate = '0000-00-00' WHERE CustCode = 'C0001'");
    StartForm();
    Modify();
    ASSERT_TRUE(shown_.empty()) << shown_.front().text;
    EXPECT_TRUE(Panel<ui::TDateTimePicker>(N("StartDate"))->Empty());
    // Only the name is changed. The save has to succeed with the zero date untouched in the same
    // record.
    Edit("CustName")->SetText(Big5("零日期"));
    Confirm();
    EXPECT_EQ(TakeShown(), std::vector<std::string>{"維護完成"});
    EXPECT_EQ(Stored("C0001", "CustName"), "零日期");
    // And the clerk may give it a real date.
    Modify();
    Panel<ui::TDateTimePicker>(N("StartDate"))->SetDate(rtl::EncodeDate(2024, 6, 7));
    Confirm();
    EXPECT_EQ(TakeShown(), std::vector<std::string>{"維護完成"});
    EXPECT_EQ(Stored("C0001", "StartDate"), "2024/06/07");
}

TEST_P(Commands, AQueryClosedMeanwhileIsOpenedAgainByModifyAndAdd) {
    Seed();
    StartForm();
    // As a link lost for good leaves it: closed, while the server holds newer values.
    Form1->ADODataSet1->Close();
    // The new name is written while the query is closed. Seeing it in the panel proves that Modify
    // fetched the rows again and did not show ones kept from before.
    Exec(u"UPDATE Customer SET CustName = '新名稱' WHERE CustCode = 'C0001'");
    Modify();
    ASSERT_TRUE(shown_.empty()) << shown_.front().text;
    EXPECT_EQ(Edit("CustName")->Text(), Big5("新名稱"));
    Cancel();
    Form1->ADODataSet1->Close();
    Add();
    EXPECT_TRUE(Form1->ADODataSet1->Active());
    Edit("CustCode")->SetText("C0400");
    Edit("Visits")->SetText("4");
    Confirm();
    EXPECT_EQ(TakeShown(), std::vector<std::string>{"維護完成"});
    EXPECT_EQ(Stored("C0400", "Visits"), "4");
}

// "Account" names a database that cannot be reached at first and comes back on demand:
// a SQLite file in a folder that appears later, or the server behind a port that a relay
// starts to serve. "Direct" reaches the same database all along, to set it up.
// Each command's key reaches its command wherever the focus is in the window, and only
// while the command can run.
TEST_P(Commands, EachActionsKeyReachesItsCommand) {
    Seed();
    // A third record, so that the last, middle and first positions can be told apart.
    Exec(u"INSERT INTO Customer (CustCode, CustName) VALUES ('C0003', '李四')");
    StartForm();
    ShowActive();
    app::RecordBar& bar = *Form1->Bar();
    QWidget* find = bar.FindField();
    auto current = [&] { return Form1->ADODataSet1->FieldByName("CustCode").AsString(); };
    // The steps build on each other, because the data set keeps its position between them: code is
    // where the key must lead from where the step before left it.
    struct Step {
        const char* action;
        QWidget* where;
        int key;
        Qt::KeyboardModifiers mods;
        const char* code;  // where the data set stands after the key
    };
    // From C0001 the moves go to C0003, C0002, C0001 and C0002. Each step changes the record, so a
    // key that did nothing would be noticed, and the focus alternates between the buttons and the
    // find field.
    const Step steps[] = {
        {"last", Form1->Button1->Widget(), Qt::Key_End, Qt::ControlModifier, "C0003"},
        {"prior", find, Qt::Key_PageUp, Qt::ControlModifier, "C0002"},
        {"first", find, Qt::Key_Home, Qt::ControlModifier, "C0001"},
        {"next", Form1->Button2->Widget(), Qt::Key_PageDown, Qt::ControlModifier, "C0002"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.action);
        QAction* action = Form1->Commands().Action(s.action);
        ASSERT_NE(action, nullptr);
        EXPECT_TRUE(action->shortcuts().contains(QKeySequence(s.key | s.mods)));
        Key(s.where, s.key, s.mods);
        EXPECT_EQ(current(), s.code);
    }

    Form1->Button1->SetFocus();
    Key(Form1->Button1->Widget(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(find->hasFocus());

    // The panel's keys, also from outside the panel; the moves wait until it is gone.
    Modify();
    // A move would take the data set away from the record under the open panel, so the move's
    // action is disabled. A disabled action's shortcut does nothing, and the record stays C0002
    // below.
    EXPECT_FALSE(Form1->Commands().Action("next")->isEnabled());
    Key(Edit("CustName")->Widget(), Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(current(), "C0002");
    Edit("Visits")->SetText("5");
    // With the focus on the Add button, Ctrl+Return must still reach the panel's Confirm and not
    // press the focused button.
    Form1->Button2->SetFocus();
    Key(Form1->Button2->Widget(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(TakeShown(), std::vector<std::string>{"維護完成"});
    EXPECT_EQ(Stored("C0002", "Visits"), "5");
    Add();
    Form1->Button1->SetFocus();
    // The Add panel is unchanged, so Esc closes it without a question.
    Key(Form1->Button1->Widget(), Qt::Key_Escape);
    EXPECT_FALSE(PanelOnScreen());
    EXPECT_TRUE(Form1->Commands().Action("next")->isEnabled());
}

// The panel takes the keyboard focus as it opens: Modify past the key, Add on the key; Enter on
// a focused Confirm or Cancel presses it.
TEST_P(Commands, APanelOpensWithTheFocusWhereTheClerkStartsTyping) {
    Seed();
    StartForm();
    ShowActive();
    Form1->Button1->SetFocus();
    Modify();
    EXPECT_TRUE(Edit("CustName")->Widget()->hasFocus());
    Cancel();

    // Add starts on the first field in tab order, whichever it is.
    std::string layout = Layout();
    // This text must match the layout's block to the letter, positions included. If Layout()
    // changes, find returns npos and the erase or replace below throws std::out_of_range.
    const std::string code = "object " + N("CustCode") + ": TEdit\n  Top = 20\nend\n";
    const std::string name = "object " + N("CustName") + ": TEdit\n  Top = 50\nend\n";
    layout.erase(layout.find(code), code.size());
    // Puts the code's block behind the name's, which makes CustName the first field in tab order.
    // Add must follow that order and not always pick the key field.
    layout.replace(layout.find(name), name.size(), name + code);
    WriteLayout(layout);
    Add();
    EXPECT_TRUE(Edit("CustName")->Widget()->hasFocus());
    Cancel();
    // The usual layout is needed again, because the next Add is expected to start on CustCode.
    WriteLayout(Layout());

    Form1->Button2->SetFocus();
    Add();
    EXPECT_TRUE(Edit("CustCode")->Widget()->hasFocus());
    Panel<ui::TBitBtn>("Cancel")->SetFocus();
    Key(Panel<ui::TBitBtn>("Cancel")->Widget(), Qt::Key_Return);
    EXPECT_FALSE(PanelOnScreen());
    EXPECT_TRUE(shown_.empty());

    Modify();
    Edit("Visits")->SetText("4");
    Panel<ui::TBitBtn>("Confirm")->SetFocus();
    // Key_Enter with the keypad modifier is the Enter key of the number pad; Key_Return, used for
    // Cancel above, is the main one. Both have to press the focused button.
    Key(Panel<ui::TBitBtn>("Confirm")->Widget(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(TakeShown(), std::vector<std::string>{"維護完成"});
    EXPECT_EQ(Stored("C0001", "Visits"), "4");
}

// The record bar keeps to the window's bottom edge; the window keeps the form's area above it.
TEST_P(Commands, TheBarFollowsTheWindowsSizeWhichKeepsTheFormsArea) {
    StartForm();
    ShowActive();
    QWidget* window = Form1->Widget();
    QWidget* bar = Form1->Bar()->Widget();
    // The design size of 696 by 578 includes the window frame. Taking the frame off gives the
    // form's own area, and the bar's height is added below it so that the bar covers none of the
    // form.
    const QSize least(696 - ui::TForm::FrameWidth, 578 - ui::TForm::FrameHeight + app::RecordBar::kHeight);
    EXPECT_EQ(window->minimumSize(), least);
    const QSize sizes[] = {{900, 700}, {300, 200}, {1000, 600}, least};
    for (const QSize& asked : sizes) {
        window->resize(asked);
        ui::Application->ProcessMessages();
        const QSize now = window->size();
        // expandedTo takes the larger value for width and height separately, so the request for
        // 300 by 200 ends at the least size while 900 by 700 is granted in full.
        EXPECT_EQ(now, asked.expandedTo(least));
        EXPECT_EQ(bar->geometry(),
                  QRect(0, now.height() - app::RecordBar::kHeight, now.width(), app::RecordBar::kHeight));
        EXPECT_TRUE(bar->isVisible());
    }
}

// Writes an ODBC configuration with two sources for one database: "Account", which the form uses
// and which leads nowhere at first, and "Direct", through which the fixture makes the table.
// BringBack then makes "Account" reach it, by a symbolic link for SQLite or a relay on the chosen
// port for a server.
class QueryDown : public AppTest {
protected:
    void SetUp() override {
        // Set before the base class's SetUp runs, so that it already holds there: at this point
        // the database is not to be reached.
        reachDatabase_ = false;
        AppTest::SetUp();
        std::ifstream in(testDir_ + "/" + GetParam().ini);
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::size_t at = all.find("[Account]\n");
        ASSERT_NE(at, std::string::npos);
        std::string direct = all.substr(at);
        // Cuts the section off before the next header, or at the end of the text if none follows.
        // The added newline ends the last entry, so that a further line can be appended safely as
        // one of its own.
        direct = direct.substr(0, direct.find("\n[", 1)) + "\n";
        std::string down = direct;
        if (std::string(GetParam().name) == "sqlite") {
            std::filesystem::create_directories(layouts_ / "db");
            SetLine(direct, "Database", (layouts_ / "db" / "account.sqlite").string());
            // The folder "later" does not exist yet, so opening fails until BringBack links it to
            // "db". The file under "db" is the one that Direct uses.
            SetLine(down, "Database", (layouts_ / "later" / "account.sqlite").string());
            down += "NoCreat = 1\n";
        } else {
            // The real port is kept for the relay's target, while "Account" is given a port on
            // which nothing listens, so connecting to it is refused.
            serverPort_ = LineValue(direct, "Port");
            relayPort_ = FreePort();
            SetLine(down, "Port", relayPort_);
        }
        // The nine characters of "[Account]" are replaced only now, after the copy in down has
        // been made, which must keep the old header.
        direct.replace(0, 9, "[Direct]");
        const std::string ini = (layouts_ / "down.ini").string();
        // The temporary stream is destroyed at the end of this statement, so the file is written
        // and closed before the first connection reads it.
        std::ofstream(ini) << down << "\n" << direct;
        ::setenv("ODBCINI", ini.c_str(), 1);
        direct_.SetConnectionString("Provider=MSDASQL.1;Persist Security Info=False;Data Source=Direct");
        direct_.Execute(u"DROP TABLE IF EXISTS Customer");
        direct_.Execute(
            u"CREATE TABLE Customer (CustCode VARCHAR(10) NOT NULL PRIMARY KEY, CustName VARCHAR(40),"
            u" Category VARCHAR(12), StartDate DATE, Visits INTEGER, Remark VARCHAR(200))");
        direct_.Execute(u"INSERT INTO Customer (CustCode, CustName, Visits) VALUES ('C0001', '王小明', 7)");
    }
    // The base class is torn down first, so whatever it still closes over the relayed connection
    // finds the relay running; only then is the relay stopped.
    void TearDown() override {
        AppTest::TearDown();
        relay_.reset();
    }

    // The database becomes reachable through "Account".
    void BringBack() {
        // relayPort_ is set only for server backends, so an empty one means SQLite. Its link makes
        // the missing folder appear with the database already in it.
        if (relayPort_.empty()) {
            std::filesystem::create_directory_symlink(layouts_ / "db", layouts_ / "later");
            return;
        }
        // With fork, socat serves each connection in a child and keeps listening. Without it, the
        // probe in Accepts would use up the one connection meant for the form.
        const std::string listen = "TCP-LISTEN:" + relayPort_ + ",bind=127.0.0.1,reuseaddr,fork";
        const std::string target = "TCP:127.0.0.1:" + serverPort_;
        relay_ = std::make_unique<testsupport::Child>(std::vector<std::string>{"socat", listen, target},
                                                      testsupport::Child::Options{});
        // Ready once the relay takes connections.
        for (int i = 0; i < 500 && !Accepts(std::stoi(relayPort_)); ++i) ::usleep(10000);
        // The loop above tries up to 500 times with 10 ms between tries, about five seconds. The
        // relay is probed once more here, so giving up is reported as a failed start and not as a
        // puzzling error in the test.
        ASSERT_TRUE(Accepts(std::stoi(relayPort_))) << "the relay did not start (is socat installed?)";
    }

    // Replaces the whole line of a key that must already exist, written with exactly " = ". The
    // leading newline in the search keeps "Port" from matching the end of a longer key; the
    // section header supplies it for the first entry.
    static void SetLine(std::string& section, const std::string& key, const std::string& value) {
        const std::size_t at = section.find("\n" + key + " = ");
        ASSERT_NE(at, std::string::npos) << key;
        const std::size_t end = section.find('\n', at + 1);
        section.replace(at + 1, end - at - 1, key + " = " + value);
    }
    // Gives the text behind "key = " up to the end of the line, or an empty string if the key is
    // missing. The 4 counts the newline and " = ": for Port the value starts 8 characters after
    // the match.
    static std::string LineValue(const std::string& section, const std::string& key) {
        const std::size_t at = section.find("\n" + key + " = ");
        if (at == std::string::npos) return {};
        const std::size_t from = at + key.size() + 4;
        return section.substr(from, section.find('\n', from) - from);
    }
    // Binding to port 0 lets the system choose a free port, and getsockname reads back which one.
    // The socket never listens and is closed again, so connections to the port are refused until
    // the relay takes it.
    static std::string FreePort() {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof addr;
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
        ::close(fd);
        return std::to_string(ntohs(addr.sin_port));
    }
    // True if a connection to the port on the local machine is accepted. The connection is closed
    // at once and no data is sent.
    static bool Accepts(int port) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        ::close(fd);
        return ok;
    }

    db::TADOConnection direct_;
    std::string serverPort_, relayPort_;
    std::unique_ptr<testsupport::Child> relay_;
};

TEST_P(QueryDown, ModifyAndAddOpenTheQueryOnceTheServerIsBack) {
    StartForm();
    // The failed opening at start is reported once, and the form comes up all the same, so the
    // commands can try again later.
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].icon, ui::DialogIcon::Error);
    EXPECT_EQ(shown_[0].caption, "app_tests");
    ASSERT_FALSE(shown_[0].text.empty());
    // The error box's full stop, unless the driver's text ends in a character before it: ")".
    EXPECT_LE(static_cast<unsigned char>(shown_[0].text.back()), '.') << shown_[0].text;
    EXPECT_FALSE(Form1->ADODataSet1->Active());
    // A closed data set counts as being at its end, just as an empty table does. A command
    // therefore has to open the query before it decides that there are no records to modify.
    EXPECT_TRUE(Form1->ADODataSet1->Eof());
    // Kept to show that each later attempt reports the same driver message as the one at start.
    const std::string refused = shown_[0].text;
    shown_.clear();

    // Still away: each command tries again and shows the driver's message; it asks nothing
    // about an empty table and leaves no panel.
    for (const bool modify : {true, false}) {
        SCOPED_TRACE(modify ? "Modify" : "Add");
        if (modify) Modify();
        else Add();
        ASSERT_EQ(shown_.size(), 1u);
        EXPECT_EQ(shown_[0].icon, ui::DialogIcon::Error);
        EXPECT_EQ(shown_[0].text, refused);
        EXPECT_FALSE(shown_[0].panelOnScreen);
        EXPECT_FALSE(PanelOnScreen());
        shown_.clear();
    }

    BringBack();
    Modify();
    ASSERT_TRUE(shown_.empty()) << shown_.front().text;
    EXPECT_TRUE(Form1->ADODataSet1->Active());
    EXPECT_EQ(Edit("CustCode")->Text(), "C0001");
    EXPECT_EQ(Edit("CustName")->Text(), Big5("王小明"));
    Edit("Visits")->SetText("8");
    Confirm();
    EXPECT_EQ(TakeShown(), std::vector<std::string>{"維護完成"});
    Add();
    Edit("CustCode")->SetText("C0500");
    Edit("Visits")->SetText("1");
    Confirm();
    EXPECT_EQ(TakeShown(), std::vector<std::string>{"維護完成"});
    EXPECT_EQ(Stored("C0001", "Visits"), "8");
    // The fixture's single record and the added C0500.
    EXPECT_EQ(StoredCount(), 2);
}

// Counts the threads of this process: Linux keeps one entry for each in /proc/self/task, and the
// names starting with a dot are skipped. Gives 0 if the directory cannot be opened.
std::size_t Threads() {
    std::size_t n = 0;
    if (DIR* d = ::opendir("/proc/self/task")) {
        while (const dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') ++n;
        ::closedir(d);
    }
    return n;
}

// The design alone, as layoutcheck, the fuzz target and the benches take it: the settings a
// layout starts from, and nothing of the program's behaviour.
TEST(MainFormDesign, MakesTheControlsAndStartsNothing) {
    // Taken before the form is made. The check at the end allows fewer threads, since one left
    // from an earlier test may finish meanwhile, but no additional one.
    const std::size_t threads = Threads();
    auto form = std::make_unique<app::DesignedMainForm>(nullptr);
    const app::MainFormControls& c = form->Controls;
    EXPECT_EQ(form->Name(), "Form1");
    EXPECT_EQ(form->Width(), 696);
    EXPECT_EQ(form->Height(), 578);
    // The group box and the two buttons; a component added to the design has to be counted here
    // too.
    EXPECT_EQ(form->ComponentCount(), 3);
    ASSERT_NE(c.GroupBox1, nullptr);
    EXPECT_EQ(c.GroupBox1->Name(), "GroupBox1");
    EXPECT_EQ(c.GroupBox1->Caption(), Big5("廠商/客戶資料"));
    EXPECT_EQ(c.GroupBox1->Font().Height(), -16);
    EXPECT_FALSE(c.GroupBox1->Visible());
    EXPECT_EQ(c.Button1->Caption(), Big5("修改"));
    EXPECT_EQ(c.Button2->Left(), 400);
    // The design leaves the click handlers unset; a user of the design alone must not be able to
    // start a command.
    EXPECT_FALSE(c.Button1->OnClick);
    // findChild searches all levels below the window, so the record bar may not be hidden inside
    // another control either.
    EXPECT_EQ(form->Widget()->findChild<QWidget*>(QStringLiteral("RecordBar")), nullptr);
    EXPECT_TRUE(form->Widget()->actions().isEmpty());
    EXPECT_LE(Threads(), threads);
}

// TEST_P tests run only through these lines, once for each entry of kBackends, with BackendName
// making the names distinct. MainFormDesign needs no database and, as a plain TEST, runs once.
INSTANTIATE_TEST_SUITE_P(Backends, QueryDown, testing::ValuesIn(kBackends), BackendName);
INSTANTIATE_TEST_SUITE_P(Backends, Commands, testing::ValuesIn(kBackends), BackendName);

}  // namespace
}  // namespace apptest

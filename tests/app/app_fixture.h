// The main form on an offscreen application, against a real database of either backend,
// with every dialog answered and recorded through the dialog seam.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QTest>
#include <QWidget>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/dataset.h"
#include "rtl/ansistring.h"
#include "rtl/convert.h"
#include "support/backends.h"
#include "support/dialogs.h"
#include "support/files.h"
#include "record_bar.h"
#include "support/servers.h"
#include "ui/application.h"
#include "ui/dialogs.h"
#include "unit1.h"

namespace apptest {

using testsupport::Backend;
using testsupport::BackendName;
using testsupport::kBackends;

inline rtl::AnsiString Big5(std::string_view utf8) { return rtl::Utf8ToCp950(utf8); }

// What one dialog showed, in UTF-8, and what the main form looked like at that moment.
struct Shown {
    std::string caption;
    std::string text;
    std::string informative;  // below the text
    std::string details;      // behind the details button
    ui::DialogIcon icon;
    std::vector<std::string> buttons;
    bool panelOnScreen;
};

class AppTest : public testing::TestWithParam<Backend> {
public:
    // The layout every test builds unless it writes its own: a field of each bound kind.
    std::string Layout() const {
        return "object GroupBox1: TGroupBox\n  Left = 24\n  Top = 64\n  Width = 600\n  Height = 400\n"
               "  Visible = True\nend\n"
               "object Title: TLabel\n  Caption = 客戶資料\nend\n"
               "object " +
               N("CustCode") +
               ": TEdit\n  Top = 20\nend\n"
               "object " +
               N("CustName") +
               ": TEdit\n  Top = 50\nend\n"
               "object " +
               N("Category") +
               ": TComboBox\n  Top = 80\nend\n"
               "object " +
               N("StartDate") +
               ": TDateTimePicker\n  Top = 110\nend\n"
               "object " +
               N("Visits") +
               ": TEdit\n  Top = 140\nend\n"
               "object Confirm: TBitBtn\n  Caption = 確認\nend\n"
               "object Cancel: TBitBtn\n  Caption = 取消\nend\n";
    }

    // A name as this backend reports an unquoted identifier.
    std::string N(std::string name) const { return testsupport::N(GetParam(), std::move(name)); }

protected:
    void SetUp() override {
        testDir_ = testsupport::DbTestDir();
        if (testsupport::UseDataSources(GetParam().ini).empty()) GTEST_FAIL() << testsupport::kRunThroughCtest;
        rtl::SetSystemFormatSettings(rtl::FormatSettings::Default());
        scratch_ = std::make_unique<testsupport::ScratchFolder>("app_layouts");
        layouts_ = scratch_->Root();
        WriteLayout(Layout());
        admin_.SetConnectionString(app::kCustomerConnectionString);
        dialogs_ =
            std::make_unique<testsupport::DialogRecorder>([this](const ui::DialogRequest& r) { return Answer(r); });
        // unixODBC reads its data sources once per process: a test that points "Account"
        // elsewhere does so before the first connection.
        if (!reachDatabase_) return;
        Exec(u"DROP TABLE IF EXISTS Customer");
        Exec(
            u"CREATE TABLE Customer (CustCode VARCHAR(10) NOT NULL PRIMARY KEY, CustName VARCHAR(40),"
            u" Category VARCHAR(12), StartDate DATE, Visits INTEGER, Remark VARCHAR(200))");
    }

    void TearDown() override {
        CloseForm();
        dialogs_.reset();
        admin_.Close();
        scratch_.reset();
    }

    void Exec(std::u16string_view sql) { admin_.Execute(sql); }
    void Seed() {
        Exec(
            u"INSERT INTO Customer (CustCode, CustName, Category, StartDate, Visits)"
            u" VALUES ('C0002', '陳大文', '零售', '2023-12-31', 2)");
        Exec(
            u"INSERT INTO Customer (CustCode, CustName, Category, StartDate, Visits)"
            u" VALUES ('C0001', '王小明', '製造業', '2024-01-05', 7)");
    }

    void WriteLayout(const std::string& utf8, const std::string& name = "CustPanel.txt") {
        scratch_->WriteLayout(name, utf8);
    }

    // Starts the program's main form as the program does: FormCreate opens the query.
    void StartForm() {
        ui::Application->CreateForm(Form1);
        Form1->PanelSource.Folder = layouts_.string() + "/";
    }
    void CloseForm() {
        delete Form1;
        Form1 = nullptr;
        ui::Application->ProcessMessages();
    }

    // The window on screen and active, as the clerk has it: its keys and focus work.
    void ShowActive() {
        Form1->Show();
        Form1->Widget()->activateWindow();
        ui::Application->ProcessMessages();
    }
    // A key pressed where `to` has it, as the window system delivers it: the window's
    // commands take their keys first.
    static void Key(QWidget* to, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        ASSERT_NE(to, nullptr);
        if (QApplication::activeWindow() != to->window()) {
            to->window()->show();
            to->window()->activateWindow();
            ui::Application->ProcessMessages();
        }
        QTest::keyClick(to, static_cast<Qt::Key>(key), mods);
        ui::Application->ProcessMessages();
        AwaitBar();
    }
    // A move or a choice of the record bar runs as a job; its result arrives through the
    // event loop.
    static void AwaitBar() {
        QDeadlineTimer deadline(30000);
        // One batch of events at a time: what the job's result starts (the find's search
        // through the table) is left for the test to see arrive.
        while (Form1 != nullptr && Form1->Bar() != nullptr && Form1->Bar()->Busy() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (Form1->Bar()->Busy()) QThread::msleep(2);
        }
        ASSERT_FALSE(Form1 != nullptr && Form1->Bar() != nullptr && Form1->Bar()->Busy())
            << "the record bar's job did not end";
    }

    template <class T>
    T* Panel(std::string_view name) const {
        return ui::As<T>(Form1->GroupBox1->FindComponent(name));
    }
    ui::TEdit* Edit(const std::string& name) const { return Panel<ui::TEdit>(N(name)); }
    void Click(ui::TControl* control) {
        ASSERT_NE(control, nullptr);
        control->Click();
        ui::Application->ProcessMessages();
    }
    void Modify() { Click(Form1->Button1); }
    void Add() { Click(Form1->Button2); }
    void Confirm() { Click(Panel<ui::TBitBtn>("Confirm")); }
    void Cancel() { Click(Panel<ui::TBitBtn>("Cancel")); }
    bool PanelOnScreen() const { return Form1->GroupBox1->Visible() || Form1->GroupBox1->ComponentCount() > 0; }

    // A stored value, read through a connection of its own ("" for NULL or no such row).
    std::string Stored(const std::string& code, const std::string& field) {
        std::string value = "<missing>";
        ReadStored([&](db::TDataSet& set) {
            for (; !set.Eof(); set.Next())
                if (set.FieldByName("CustCode").AsString() == code)
                    value = rtl::Cp950ToUtf8(set.FieldByName(field).AsString());
        });
        return value;
    }
    int StoredCount() {
        int count = 0;
        ReadStored([&](db::TDataSet& set) { count = static_cast<int>(set.RecordCount()); });
        return count;
    }
    void ReadStored(const std::function<void(db::TDataSet&)>& read) {
        testsupport::ReadCustomers(admin_.ConnectionString(), read);
    }

    ui::TModalResult Answer(const ui::DialogRequest& r) {
        Shown s{rtl::Cp950ToUtf8(r.Caption),
                rtl::Cp950ToUtf8(r.Text),
                rtl::Cp950ToUtf8(r.InformativeText),
                rtl::Cp950ToUtf8(r.DetailedText),
                r.Icon,
                {},
                Form1 && PanelOnScreen()};
        for (const auto& b : r.Buttons) s.buttons.push_back(rtl::Cp950ToUtf8(b.Caption));
        shown_.push_back(s);
        if (r.Icon == ui::DialogIcon::Question) {
            if (answers_.empty()) {
                ADD_FAILURE() << "unexpected question: " << s.text;
                return ui::mrNo;
            }
            const ui::TModalResult a = answers_.front();
            answers_.pop_front();
            return a;
        }
        return r.Buttons.empty() ? ui::mrOk : r.Buttons.front().Result;
    }
    // The texts of the dialogs shown so far, and forget them.
    std::vector<std::string> TakeShown() {
        std::vector<std::string> texts;
        for (const Shown& s : shown_) texts.push_back(s.text);
        shown_.clear();
        return texts;
    }

    bool reachDatabase_ = true;
    std::string testDir_;
    std::unique_ptr<testsupport::ScratchFolder> scratch_;  // for each test, from SetUp to TearDown
    std::filesystem::path layouts_;
    db::TADOConnection admin_;
    std::unique_ptr<testsupport::DialogRecorder> dialogs_;  // answers by Answer, from SetUp to TearDown
    std::vector<Shown> shown_;
    std::deque<ui::TModalResult> answers_;
};

}  // namespace apptest

// The history window opened again after it was closed comes up as a new one would: the current
// customer's entries, the newest chosen, its filters and size as they start. One closed window
// is kept for that; a window opened while another is still on screen is a window of its own.
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QTableView>

#include "app_fixture.h"
#include "history_window.h"
#include "support/backends.h"

namespace apptest {
namespace {

class HistoryWindowTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        Exec(u"DROP TABLE IF EXISTS CustomerHistory");
        for (const std::u16string& statement : testsupport::HistoryScript()) Exec(statement);
    }
    void TearDown() override {
        AppTest::TearDown();
        admin_.Execute(u"DROP TABLE IF EXISTS CustomerHistory");
    }
    // The customer `code` renamed through its panel: one entry in the history.
    void Rename(const std::string& code, const std::string& name) {
        Form1->ADODataSet1->LocateKey({code});
        Modify();
        Edit("CustName")->SetText(Big5(name));
        Confirm();
        ASSERT_EQ(TakeShown(), std::vector<std::string>{"維護完成"});
    }
    static QList<app::HistoryWindow*> Windows() {
        return Form1->Widget()->findChildren<app::HistoryWindow*>(Qt::FindDirectChildrenOnly);
    }
    static app::HistoryWindow* Open(const std::string& code) {
        Form1->ADODataSet1->LocateKey({code});
        Form1->ShowHistory();
        ui::Application->ProcessMessages();
        for (app::HistoryWindow* w : Windows())
            if (w->isVisible() && w->windowTitle() == QString::fromStdString("修改紀錄 — " + code)) return w;
        return nullptr;
    }
    template <class T>
    static T* Named(app::HistoryWindow* window, const char* name) {
        for (T* w : window->findChildren<T*>())
            if (w->accessibleName() == QString::fromUtf8(name)) return w;
        return nullptr;
    }
    // What the clerk sees of a window just opened on `code`, whose one entry stored `name`.
    void ExpectAsNew(app::HistoryWindow* window, const std::string& code, const std::string& name) {
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->windowTitle().toStdString(), "修改紀錄 — " + code);
        EXPECT_EQ(window->size(), QSize(860, 420));
        EXPECT_FALSE(Named<QCheckBox>(window, "所有客戶")->isChecked());
        EXPECT_TRUE(Named<QLineEdit>(window, "經手人")->text().isEmpty());
        EXPECT_FALSE(Named<QLineEdit>(window, "經手人")->isEnabled());
        EXPECT_EQ(Named<QDateEdit>(window, "起日")->date(), QDate::currentDate().addMonths(-1));
        EXPECT_EQ(Named<QDateEdit>(window, "迄日")->date(), QDate::currentDate());
        ASSERT_EQ(window->RowsRead(), 1);
        EXPECT_EQ(window->Entry(0).CustCode, code);
        EXPECT_EQ(window->Entry(0).NewValue.value_or(""), name);
        EXPECT_EQ(window->Table()->currentIndex().row(), 0);
    }
};

TEST_P(HistoryWindowTest, ClosedAndOpenedAgainItIsAsANewWindow) {
    Seed();
    StartForm();
    ShowActive();
    Rename("C0001", "王大明");
    Rename("C0002", "陳小文");

    app::HistoryWindow* first = Open("C0001");
    ExpectAsNew(first, "C0001", "王大明");
    // The clerk looks at every customer's entries of one clerk, later days, a larger window.
    Named<QCheckBox>(first, "所有客戶")->setChecked(true);
    Named<QLineEdit>(first, "經手人")->setText("someone");
    Named<QDateEdit>(first, "迄日")->setDate(QDate::currentDate().addDays(3));
    first->resize(500, 300);
    first->close();
    ui::Application->ProcessMessages();
    EXPECT_EQ(first->RowsRead(), 0);  // a closed window holds no entries

    // Opened again on another customer: the same window, as a new one would be.
    app::HistoryWindow* again = Open("C0002");
    EXPECT_EQ(again, first);
    ExpectAsNew(again, "C0002", "陳小文");

    // Opened while it is on screen: another window beside it, as before.
    app::HistoryWindow* beside = Open("C0001");
    ASSERT_NE(beside, nullptr);
    EXPECT_NE(beside, again);
    ExpectAsNew(beside, "C0001", "王大明");
    EXPECT_TRUE(again->isVisible());
    // Both closed: one is kept, the other goes.
    beside->close();
    again->close();
    ui::Application->ProcessMessages();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Windows().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Backends, HistoryWindowTest, testing::ValuesIn(kBackends), BackendName);

}  // namespace
}  // namespace apptest

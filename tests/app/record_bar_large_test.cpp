// The record bar on a table larger than a page, on each backend: what it says while the place or
// the total is still being counted, the background count that completes them, and the busy
// cursor of a move that the server keeps waiting.
#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QThread>
#include <QToolButton>

#include "app_fixture.h"
#include "record_bar.h"

namespace apptest {
namespace {

// More than the two pages a find reads around a customer it stands on.
constexpr int kCustomers = 250;

class LargeTableTest : public AppTest {
protected:
    app::RecordBar& Bar() const { return *Form1->Bar(); }
    std::string Position() const { return Bar().PositionLabel()->text().toStdString(); }
    bool Is(std::string_view backend) const { return GetParam().name == backend; }

    // C0001 onwards, named after their number.
    void SeedMany(int count = kCustomers) {
        std::u16string rows;
        for (int i = 1; i <= count; ++i) {
            std::string code = std::to_string(i);
            code = "C" + std::string(code.size() < 4 ? 4 - code.size() : 0, '0') + code;
            const std::string row = std::string(i > 1 ? ", " : "") + "('" + code + "', 'n" + std::to_string(i) + "')";
            rows += QString::fromStdString(row).toStdU16String();
        }
        Exec(u"INSERT INTO Customer (CustCode, CustName) VALUES " + rows);
    }

    // Until the data set's count has come in and the bar has shown it.
    void AwaitCount() const {
        QDeadlineTimer deadline(30000);
        auto counting = [] {
            std::shared_ptr<const db::TJob> job = Form1->ADODataSet1->CountJob();
            if (!job) return false;
            const db::TJobStage stage = job->Stage();
            return stage == db::TJobStage::Waiting || stage == db::TJobStage::Running ||
                   stage == db::TJobStage::Finished;
        };
        while ((counting() || Bar().Busy()) && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_FALSE(counting()) << "the count did not come in";
    }

    // Finds `code` and chooses it from the pick list, as Enter on its line does.
    void Choose(const std::string& code) {
        Bar().FindField()->setText(QString::fromStdString(code));
        Bar().FindNow();
        AwaitBar();
        QDeadlineTimer deadline(30000);
        while (Bar().Searching() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        ASSERT_FALSE(Bar().Searching());
        ASSERT_GT(Bar().PickList()->count(), 0);
        ASSERT_TRUE(Bar().PickList()->item(0)->text().startsWith(QString::fromStdString(code)));
        Bar().Choose(0);
        AwaitBar();
    }
};

// A customer chosen far into the table stands in a window whose place is not known: the bar
// says so and keeps the total it knows, and the count fills the place in.
TEST_P(LargeTableTest, TheCountFillsInWhatAFarChoiceLeavesUnknown) {
    SeedMany();
    StartForm();
    // What the first page tells, until the count is in.
    EXPECT_EQ(Position(), "第 1 筆／共 100 筆以上");
    AwaitCount();
    EXPECT_EQ(Position(), "第 1 筆／共 250 筆");

    Choose("C0150");
    ASSERT_TRUE(PanelOnScreen());
    EXPECT_EQ(Position(), "第 … 筆／共 250 筆");
    Cancel();
    AwaitCount();
    EXPECT_EQ(Position(), "第 150 筆／共 250 筆");

    // The end is known from the total without a count.
    Key(Bar().FindField(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(Position(), "第 250 筆／共 250 筆");
    for (const char* name : {"下一筆", "最後一筆"}) {
        QToolButton* button = nullptr;
        for (QToolButton* b : Bar().Widget()->findChildren<QToolButton*>())
            if (b->accessibleName() == QString::fromUtf8(name)) button = b;
        ASSERT_NE(button, nullptr) << name;
        EXPECT_FALSE(button->isEnabled()) << name;
    }
}

// A move the server keeps waiting (another desk locks the table) shows the busy cursor and
// leaves the bar's moves disabled until it is done; then the cursor is the clerk's again.
TEST_P(LargeTableTest, AMoveTheServerHoldsUpShowsTheBusyCursorUntilItIsDone) {
    if (Is("sqlite")) GTEST_SKIP() << "a reader of a file in write-ahead logging waits for no other desk";
    SeedMany();
    StartForm();
    AwaitCount();
    db::TADOConnection locker;
    locker.SetConnectionString(app::kCustomerConnectionString);
    const bool pg = Is("pg");
    if (pg) locker.Execute(u"BEGIN"), locker.Execute(u"LOCK TABLE Customer IN ACCESS EXCLUSIVE MODE");
    else locker.Execute(u"LOCK TABLES Customer WRITE");
    // Beyond the window read at start-up: the move reads the last page, and waits.
    Bar().Last();
    ASSERT_TRUE(Bar().Busy());
    QDeadlineTimer deadline(30000);
    while (QApplication::overrideCursor() == nullptr && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_NE(QApplication::overrideCursor(), nullptr) << "no busy cursor";
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    EXPECT_TRUE(Bar().Busy());
    EXPECT_FALSE(Form1->Button1->Widget()->isEnabled()) << "Modify would enter the data set the move holds";
    locker.Execute(pg ? u"ROLLBACK" : u"UNLOCK TABLES");
    AwaitBar();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(Form1->Button1->Widget()->isEnabled());
    EXPECT_EQ(Position(), "第 250 筆／共 250 筆");
}

// A table whose key is not the order the form's query asks for is read as it stands: the bar
// shows what is read without reading the rest, counts the total in the background, and a
// customer chosen from the pick list is read by the table's key, its place counted after.
TEST_P(LargeTableTest, AQueryReadAsItStandsIsCountedAndAChoiceIsReadByKey) {
    Exec(u"DROP TABLE Customer");
    Exec(
        u"CREATE TABLE Customer (CustCode VARCHAR(10) NOT NULL, CustName VARCHAR(40) NOT NULL,"
        u" Category VARCHAR(12), StartDate DATE, Visits INTEGER, Remark VARCHAR(200),"
        u" PRIMARY KEY (CustName, CustCode))");
    SeedMany(600);
    StartForm();
    ASSERT_FALSE(Form1->ADODataSet1->ReadsByKey());
    const std::string first = Position();
    EXPECT_TRUE(first.starts_with("第 1 筆／共 ") && first.ends_with(" 筆以上")) << first;
    EXPECT_NE(first, "第 1 筆／共 600 筆以上");
    AwaitCount();
    EXPECT_EQ(Position(), "第 1 筆／共 600 筆");

    Choose("C0500");
    ASSERT_TRUE(PanelOnScreen());
    EXPECT_EQ(Edit("CustName")->Text(), "n500");
    EXPECT_EQ(Position(), "第 … 筆／共 600 筆");
    Cancel();
    AwaitCount();
    EXPECT_EQ(Position(), "第 500 筆／共 600 筆");
    Key(Bar().FindField(), Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(Position(), "第 501 筆／共 600 筆");
    EXPECT_EQ(Bar().CurrentLabel()->text().toStdString(), "C0501　n501");
}

INSTANTIATE_TEST_SUITE_P(Backends, LargeTableTest, testing::ValuesIn(kBackends), BackendName);

}  // namespace
}  // namespace apptest

// The record bar on a table larger than a page, on each backend: what it says while the place or
// the total is still being counted, the background count that completes them, the busy
// cursor of a move that the server keeps waiting, and a code typed over a search under way.
#include <QApplication>
#include <QDeadlineTimer>
#include <QString>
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

    // `count` customers (at most 100,000 a call) from L100000 on, each with a long remark,
    // written by the server itself: a search through them takes the server a while.
    void SeedLarge(int count) {
        Exec(u"DROP TABLE IF EXISTS Digit");
        Exec(u"CREATE TABLE Digit (D INTEGER NOT NULL PRIMARY KEY)");
        Exec(u"INSERT INTO Digit (D) VALUES (0), (1), (2), (3), (4), (5), (6), (7), (8), (9)");
        const std::u16string number = u"(100000 + a.D * 10000 + b.D * 1000 + c.D * 100 + d.D * 10 + e.D)";
        const std::u16string code = Is("mariadb") ? u"CONCAT('L', " + number + u")" : u"'L' || " + number;
        const std::u16string remark(150, u'備');
        Exec(u"INSERT INTO Customer (CustCode, CustName, Remark) SELECT " + code + u", " + code + u", '" + remark +
             u"' FROM Digit a, Digit b, Digit c, Digit d, Digit e WHERE " + number + u" < " +
             QString::number(100000 + count).toStdU16String());
        Exec(u"DROP TABLE Digit");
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

// A code typed while the search for another text reads the whole table: that search is
// cancelled at once, its statement stopped, and nothing of it arrives; the code's first lines
// come first, and its own search completes them.
TEST_P(LargeTableTest, ACodeTypedOverASearchUnderWayStopsItAndShowsItsLinesFirst) {
    SeedLarge(100000);
    StartForm();
    AwaitCount();
    // No code starts with it: no first step holds the bar, the search starts at once.
    Bar().FindField()->setText(QStringLiteral("無此客戶"));
    Bar().FindNow();
    EXPECT_FALSE(Bar().Busy());
    ASSERT_TRUE(Bar().Searching());
    const std::shared_ptr<const db::TJob> search = Bar().SearchJob();
    ASSERT_NE(search, nullptr);
    QDeadlineTimer deadline(30000);
    while (!search->InStatement() && search->Stage() != db::TJobStage::Finished &&
           search->Stage() != db::TJobStage::Delivered && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    ASSERT_TRUE(search->InStatement()) << "the search ended before it could be seen running";

    Bar().FindField()->setText(QStringLiteral("L10001"));
    Bar().FindNow();
    EXPECT_EQ(search->Stage(), db::TJobStage::Cancelled);
    AwaitBar();  // the first step, by the code's index
    std::vector<std::string> lines;
    for (int i = 0; i < Bar().PickList()->count(); ++i)
        lines.push_back(Bar().PickList()->item(i)->text().section(QChar(0x3000), 0, 0).toStdString());
    std::vector<std::string> codes;
    for (int i = 100010; i < 100020; ++i) codes.push_back("L" + std::to_string(i));
    std::vector<std::string> first = codes;
    first.push_back("搜尋中…");
    EXPECT_EQ(lines, first);
    EXPECT_TRUE(Bar().Searching());

    deadline.setRemainingTime(60000);
    while (Bar().Searching() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ASSERT_FALSE(Bar().Searching());
    lines.clear();
    for (int i = 0; i < Bar().PickList()->count(); ++i)
        lines.push_back(Bar().PickList()->item(i)->text().section(QChar(0x3000), 0, 0).toStdString());
    EXPECT_EQ(lines, codes);
    EXPECT_NE(Bar().SearchJob(), search);
    EXPECT_EQ(Bar().SearchJob()->Stage(), db::TJobStage::Delivered);
    search->AwaitThread();  // it gave up
    EXPECT_EQ(search->Stage(), db::TJobStage::Cancelled);
}

INSTANTIATE_TEST_SUITE_P(Backends, LargeTableTest, testing::ValuesIn(kBackends), BackendName);

}  // namespace
}  // namespace apptest

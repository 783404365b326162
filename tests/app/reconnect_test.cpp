// The database away, at start and later: the record bar says so (無法連上資料庫) and offers
// 重新連線 instead of a box at each move or find, and once the server answers again it stands
// where it stood. The server goes away behind a relay of the test's own (relay.h).
#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>

#include <chrono>
#include <fstream>
#include <iterator>

#include "app_fixture.h"
#include "reconnect.h"
#include "record_bar.h"
#include "relay.h"

namespace apptest {
namespace {

using namespace std::chrono_literals;

const char* const kAway = "無法連上資料庫";

class Reconnection : public AppTest {
protected:
    // "Account" goes through the relay; "Direct" is the test's own way to the same database.
    void SetUp() override {
        reachDatabase_ = false;
        AppTest::SetUp();
        std::ifstream in(testDir_ + "/" + GetParam().ini);
        const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::size_t at = all.find("[Account]\n");
        ASSERT_NE(at, std::string::npos);
        std::string direct = all.substr(at);
        direct = direct.substr(0, direct.find("\n[", 1)) + "\n";
        const std::size_t port = direct.find("\nPort = ");
        ASSERT_NE(port, std::string::npos);
        const std::size_t from = port + 8, end = direct.find('\n', from);
        relay_ = std::make_unique<TcpRelay>(std::stoi(direct.substr(from, end - from)));
        std::string away = direct;
        away.replace(from, end - from, std::to_string(relay_->Port()));
        direct.replace(0, 9, "[Direct]");
        const std::string ini = (layouts_ / "relayed.ini").string();
        std::ofstream(ini) << away << "\n" << direct;
        ::setenv("ODBCINI", ini.c_str(), 1);
        direct_.SetConnectionString("Provider=MSDASQL.1;Persist Security Info=False;Data Source=Direct");
        direct_.Execute(u"DROP TABLE IF EXISTS Customer");
        direct_.Execute(
            u"CREATE TABLE Customer (CustCode VARCHAR(10) NOT NULL PRIMARY KEY, CustName VARCHAR(40),"
            u" Category VARCHAR(12), StartDate DATE, Visits INTEGER, Remark VARCHAR(200))");
        direct_.Execute(
            u"INSERT INTO Customer (CustCode, CustName, Visits) VALUES ('C0001', '王小明', 7), ('C0002', '陳大文', 2),"
            u" ('C0003', '李四', 1), ('C0004', '張三', 5)");
    }
    void TearDown() override {
        AppTest::TearDown();
        relay_.reset();
        direct_.Close();
    }

    app::RecordBar& Bar() const { return *Form1->Bar(); }
    std::string Position() const { return Bar().PositionLabel()->text().toStdString(); }
    std::string Current() const { return Bar().CurrentLabel()->text().toStdString(); }
    QToolButton* Again() const { return Bar().Reconnection().Button(); }

    // The bar as it stands while the server is away: said once, in the bar.
    void ExpectAway(const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(Position(), kAway);
        EXPECT_EQ(Bar().PositionLabel()->accessibleName().toStdString(), kAway);
        EXPECT_EQ(Current(), "");
        EXPECT_TRUE(Again()->isVisibleTo(Bar().Widget()));
        EXPECT_EQ(Again()->accessibleName().toStdString(), "重新連線");
        EXPECT_TRUE(shown_.empty()) << shown_.front().text;
        EXPECT_FALSE(Bar().PickList()->isVisible());
    }

    // What a clerk tries while the server is away: a find (which asks the server), moves,
    // the button.
    void TryEverything() {
        ShowActive();
        QWidget* field = Bar().FindField();
        field->setFocus();
        Bar().FindField()->setText(QStringLiteral("C0"));
        Bar().FindNow();
        AwaitBar();
        ExpectAway("a find");
        Key(field, Qt::Key_PageDown, Qt::ControlModifier);
        ExpectAway("a move");
        Key(field, Qt::Key_End, Qt::ControlModifier);
        ExpectAway("another move");
        Again()->click();
        AwaitBar();
        ExpectAway("重新連線");
    }

    void FindAndChoose(const std::string& text) {
        Bar().FindField()->setText(QString::fromStdString(text));
        Bar().FindNow();
        AwaitBar();
        QDeadlineTimer deadline(30000);
        while (Bar().Searching() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        Bar().Choose(0);
        AwaitBar();
    }

    db::TADOConnection direct_;
    std::unique_ptr<TcpRelay> relay_;
};

TEST_P(Reconnection, DownAtStartTheBarSaysSoAndTheNextFindReachesTheServer) {
    StartForm();
    // The start-up box as ever, once.
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].icon, ui::DialogIcon::Error);
    shown_.clear();
    ExpectAway("at start");
    TryEverything();

    relay_->Start();
    FindAndChoose("C0003");
    ASSERT_TRUE(PanelOnScreen()) << (shown_.empty() ? "" : shown_.front().text);
    EXPECT_EQ(Edit("CustCode")->Text(), "C0003");
    Cancel();
    EXPECT_EQ(Position(), "第 3 筆／共 4 筆");
    EXPECT_EQ(Current(), "C0003　李四");
    EXPECT_FALSE(Again()->isVisibleTo(Bar().Widget()));
    EXPECT_TRUE(shown_.empty());
}

TEST_P(Reconnection, BackByTheButtonTheBarStandsOnTheFirstWhenItStoodOnNone) {
    StartForm();
    shown_.clear();
    relay_->Start();
    Again()->click();
    AwaitBar();
    EXPECT_TRUE(shown_.empty());
    EXPECT_EQ(Position(), "第 1 筆／共 4 筆");
    EXPECT_EQ(Current(), "C0001　王小明");
    EXPECT_FALSE(Again()->isVisibleTo(Bar().Widget()));
    Modify();
    EXPECT_EQ(Edit("CustCode")->Text(), "C0001");
    Cancel();
}

TEST_P(Reconnection, AwayLaterTheBarTriesInTheBackgroundAndStandsWhereItStood) {
    relay_->Start();
    StartForm();
    ASSERT_TRUE(shown_.empty()) << shown_.front().text;
    FindAndChoose("C0003");
    ASSERT_TRUE(PanelOnScreen());
    Cancel();
    ASSERT_EQ(Current(), "C0003　李四");

    relay_->Stop();  // every link cut, as by a server gone away
    TryEverything();
    // Tried every 30 seconds; the test asks for less, and waits for nothing else to happen.
    EXPECT_TRUE(Bar().Reconnection().Down());
    relay_->Start();
    Bar().Reconnection().SetInterval(50ms);
    QDeadlineTimer deadline(30000);
    while ((Bar().Reconnection().Down() || Bar().Busy()) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ASSERT_FALSE(Bar().Reconnection().Down()) << "the bar did not try again";
    EXPECT_TRUE(shown_.empty()) << shown_.front().text;
    EXPECT_EQ(Position(), "第 3 筆／共 4 筆");
    EXPECT_EQ(Current(), "C0003　李四");
    // Modify opens the customer the bar shows.
    Modify();
    EXPECT_TRUE(shown_.empty());
    EXPECT_EQ(Edit("CustCode")->Text(), "C0003");
    Cancel();
}

// The servers are what go away; a file has no server.
INSTANTIATE_TEST_SUITE_P(Servers, Reconnection, testing::Values(kBackends[1], kBackends[2]), BackendName);

}  // namespace
}  // namespace apptest

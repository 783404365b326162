// Database faults on the tests' PostgreSQL server: down at start, stopped while a panel is
// open, killed while a record is being posted. The server is started again before each test
// ends. Nothing may be half-written, and nothing acknowledged may be lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "app_fixture.h"
#include "customer_source.h"
#include "db/connection.h"
#include "db/dataset.h"
#include "db/history.h"
#include "rtl/exceptions.h"
#include "support.h"

namespace {

using apptest::AppTest;

const char* const kDone = "維護完成";
const char* const kFailed = "維護失敗";

class DbFaults : public AppTest {
protected:
    void SetUp() override {
        if (!server_.Known()) GTEST_SKIP() << "no pg.env: the db_servers fixture did not start PostgreSQL";
        AppTest::SetUp();
    }
    reltest::PgServer server_;

    // A psql command line to the server as its administrator (for what the program never
    // does: holding a lock, looking at the sessions).
    std::string Psql(const std::string& sql) const {
        const testsupport::PgEnv& env = server_.Env();
        return "PGPASSWORD=" + env.Password() + " " + env.Program("psql") + " -X -q -A -t -h " + env.Socket() + " -p " +
               env.Port() + " -U postgres -d projectmanage -c \"" + sql + "\"";
    }
    // The test server does not wait for its log to reach the disk before it answers a commit
    // (synchronous_commit=off), so a crash may take back the tables that the test set up.
    void Checkpoint() { ASSERT_EQ(std::system((Psql("CHECKPOINT") + " >/dev/null 2>&1").c_str()), 0); }

    // The history table as demo/history.sql makes it, as the demo database has it.
    void AddHistory() {
        std::ifstream in(std::string(CUSTMAINT_SOURCE_DIR) + "/demo/history.sql");
        ASSERT_TRUE(in) << "no demo/history.sql";
        std::string line, sql;
        while (std::getline(in, line)) sql += line.substr(0, line.find("--")) + "\n";
        std::stringstream statements(sql);
        Exec(u"DROP TABLE IF EXISTS CustomerHistory");
        for (std::string statement; std::getline(statements, statement, ';');)
            if (statement.find_first_not_of(" \n") != std::string::npos)
                Exec(std::u16string(statement.begin(), statement.end()));  // ASCII once the comments are gone
    }

    // Every history entry of one customer, oldest save first.
    static std::vector<db::THistoryEntry> History(db::TADODataSet& set, const std::string& code) {
        db::THistory history(set);
        db::THistoryQuery query;
        query.CustCode = code;
        std::vector<db::THistoryEntry> all;
        for (std::vector<db::THistoryEntry> page; (page = history.Read(query, all.size(), 1000)).size() > 0;) {
            all.insert(all.end(), page.begin(), page.end());
            if (page.size() < 1000) break;
        }
        std::stable_sort(all.begin(), all.end(),
                         [](const db::THistoryEntry& a, const db::THistoryEntry& b) { return a.SaveNo < b.SaveNo; });
        return all;
    }
};

TEST_P(DbFaults, ServerDownAtStartShowsTheDriversTextAndTheCommandsWorkOnceItIsBack) {
    Seed();
    admin_.Close();
    server_.Stop();
    StartForm();
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].icon, ui::DialogIcon::Error);
    // The driver's own words about the refused connection, as the error box shows them.
    EXPECT_NE(shown_[0].text.find("onnect"), std::string::npos) << shown_[0].text;
    EXPECT_EQ(shown_[0].text.back(), '.');
    EXPECT_FALSE(Form1->ADODataSet1->Active());
    shown_.clear();

    // Each command opens the query again first; with the server still away it shows the
    // driver's words and neither asks about an empty table nor leaves a panel.
    for (const bool modify : {true, false}) {
        SCOPED_TRACE(modify ? "Modify" : "Add");
        if (modify) Modify();
        else Add();
        ASSERT_EQ(shown_.size(), 1u);
        EXPECT_EQ(shown_[0].icon, ui::DialogIcon::Error);
        EXPECT_NE(shown_[0].text.find("onnect"), std::string::npos) << shown_[0].text;
        EXPECT_FALSE(PanelOnScreen());
        shown_.clear();
    }
    EXPECT_FALSE(Form1->ADODataSet1->Active());

    // With the server back, the same program serves Modify and Add as usual.
    server_.Start();
    Modify();
    ASSERT_TRUE(shown_.empty()) << shown_[0].text;
    EXPECT_EQ(Edit("CustCode")->Text(), "C0001");
    Edit("CustName")->SetText(apptest::Big5("新客戶"));
    Confirm();
    EXPECT_EQ(TakeShown(), std::vector<std::string>{kDone});
    Add();
    Edit("CustCode")->SetText("C0009");
    Edit("Visits")->SetText("1");
    Confirm();
    EXPECT_EQ(TakeShown(), std::vector<std::string>{kDone});
    EXPECT_EQ(StoredCount(), 3);
    EXPECT_EQ(Stored("C0001", "CustName"), "新客戶");
}

TEST_P(DbFaults, ServerStoppedWhileAPanelIsOpenFailsWholeAndTheNextConfirmSucceeds) {
    Seed();
    StartForm();
    ASSERT_TRUE(shown_.empty()) << shown_[0].text;
    Modify();
    ASSERT_TRUE(PanelOnScreen());
    Edit("CustName")->SetText(apptest::Big5("新名字"));
    Edit("Visits")->SetText("99");

    admin_.Close();
    server_.Stop();
    Confirm();
    ASSERT_EQ(shown_.size(), 1u);
    // Says that the database cannot be reached and that the values are still there.
    EXPECT_NE(shown_[0].informative.find("無法連上資料庫"), std::string::npos) << shown_[0].informative;
    EXPECT_EQ(TakeShown(), std::vector<std::string>{kFailed});
    ASSERT_TRUE(PanelOnScreen());
    EXPECT_EQ(rtl::Cp950ToUtf8(Edit("CustName")->Text()), "新名字");
    EXPECT_EQ(Edit("Visits")->Text(), "99");

    server_.Start();
    EXPECT_EQ(Stored("C0001", "CustName"), "王小明");
    EXPECT_EQ(Stored("C0001", "Visits"), "7");
    // The same program, not restarted: the lost link is opened again for this post.
    Confirm();
    EXPECT_EQ(TakeShown(), std::vector<std::string>{kDone});
    EXPECT_FALSE(PanelOnScreen());
    EXPECT_EQ(Stored("C0001", "CustName"), "新名字");
    EXPECT_EQ(Stored("C0001", "Visits"), "99");
}

// The post waits on a lock that another session holds, and the server is killed meanwhile:
// the update of three columns is stored whole or not at all (here: not at all), and once the
// server is back the same panel posts it whole.
TEST_P(DbFaults, ServerKilledInTheMiddleOfAPostStoresNothingHalf) {
    Seed();
    Checkpoint();
    StartForm();
    Modify();
    ASSERT_TRUE(PanelOnScreen());
    Edit("CustName")->SetText(apptest::Big5("半途"));
    Panel<ui::TComboBox>(N("Category"))->SetText(apptest::Big5("中斷"));
    Edit("Visits")->SetText("42");

    const std::string hold =
        Psql("BEGIN; UPDATE customer SET visits = visits WHERE custcode = 'C0001'; SELECT pg_sleep(60);");
    std::thread holder([&] { (void)std::system((hold + " >/dev/null 2>&1").c_str()); });
    // Another session holds the row before the post starts.
    const std::string holding = Psql(
        "SELECT count(*) FROM pg_stat_activity WHERE query LIKE 'BEGIN; UPDATE customer%' AND backend_xid IS NOT NULL");
    bool held = false;
    for (int i = 0; i < 600 && !held; ++i) {
        FILE* p = ::popen(holding.c_str(), "r");
        char buf[32] = {0};
        if (p) {
            (void)std::fgets(buf, sizeof buf, p);
            ::pclose(p);
        }
        held = std::atoi(buf) > 0;
        if (!held) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!held) {
        server_.Kill();  // ends the holder too
        holder.join();
        FAIL() << "the other session never took the row";
    }
    // The killer waits until our post stands in the lock queue, then takes the server down.
    std::atomic<bool> killed{false};
    std::thread killer([&] {
        const std::string waiting =
            Psql("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' AND usename = 'custmaint'");
        for (int i = 0; i < 600 && !killed; ++i) {
            FILE* p = ::popen(waiting.c_str(), "r");
            char buf[32] = {0};
            if (p) {
                (void)std::fgets(buf, sizeof buf, p);
                ::pclose(p);
            }
            if (std::atoi(buf) > 0) {
                server_.Kill();
                killed = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    Confirm();  // blocks in the update until the server dies
    killer.join();
    holder.join();
    ASSERT_TRUE(killed) << "the post never waited on the lock";
    EXPECT_EQ(TakeShown(), std::vector<std::string>{kFailed});
    ASSERT_TRUE(PanelOnScreen());

    server_.Start();
    EXPECT_EQ(Stored("C0001", "CustName"), "王小明");
    EXPECT_EQ(Stored("C0001", "Category"), "製造業");
    EXPECT_EQ(Stored("C0001", "Visits"), "7");
    Confirm();
    EXPECT_EQ(TakeShown(), std::vector<std::string>{kDone});
    EXPECT_EQ(Stored("C0001", "CustName"), "半途");
    EXPECT_EQ(Stored("C0001", "Category"), "中斷");
    EXPECT_EQ(Stored("C0001", "Visits"), "42");
}

// Posts one after another, each writing one token into three columns of a row, while the
// server is killed at random moments. After each restart every row holds its three columns
// from one and the same post, and that post is the last acknowledged one (of this round or an
// earlier one) or the one that was under way (its commit may have reached the server before its
// answer was lost).
TEST_P(DbFaults, KillsAtRandomMomentsNeverSplitARecordNorLoseAnAcknowledgedOne) {
    // An acknowledged commit must survive a crash: the default of a real server, which the
    // test server leaves off for speed.
    Exec(u"ALTER DATABASE projectmanage SET synchronous_commit = on");
    struct Reset {
        db::TADOConnection& admin;
        ~Reset() {
            try {
                admin.Close();
                admin.Execute(u"ALTER DATABASE projectmanage RESET synchronous_commit");
                admin.Execute(u"DROP TABLE IF EXISTS CustomerHistory");
            } catch (...) {
            }
        }
    } reset{admin_};
    // The demo schema's history: each save writes its rows in its own transaction.
    AddHistory();
    for (int i = 0; i < 20; ++i)
        Exec(u"INSERT INTO Customer (CustCode, CustName, Category, Remark) VALUES ('K" +
             std::u16string(1, static_cast<char16_t>(u'A' + i)) + u"', '0', '0', '0')");
    admin_.Close();
    Checkpoint();

    const int rounds = reltest::kSanitized ? 2 : 5;
    std::mt19937 random(20240105);
    int posted = 0;
    // What each row held after the last restart: a row that no post of a round reached, or
    // whose only post was cut off, still holds it.
    std::vector<std::string> held(20, "0");
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::atomic<bool> stop{false}, opened{false};
        std::vector<std::string> acked = held, underWay(20, "");
        std::string error;
        std::thread poster([&] {
            db::TADOConnection conn;
            conn.SetConnectionString(admin_.ConnectionString());
            db::TADODataSet set;
            set.SetConnection(&conn);
            set.SetCommandText(app::kCustomerQuery);
            try {
                set.Open();
            } catch (const rtl::Exception& e) {
                error = "open: " + e.Message();
                opened = true;
                return;
            }
            opened = true;
            for (int n = 0; !stop; ++n) {
                const int row = n % 20;
                const std::string token = std::to_string(round) + "-" + std::to_string(n);
                try {
                    // Moving reads from the server too.
                    set.First();
                    for (int k = 0; k < row; ++k) set.Next();
                    set.Edit();
                    set.FieldByName(N("CustName")).SetAsString(token);
                    set.FieldByName(N("Category")).SetAsString(token);
                    set.FieldByName(N("Remark")).SetAsString(token);
                    underWay[row] = token;
                    set.Post();
                    acked[row] = token;
                    ++posted;
                } catch (const rtl::Exception&) {
                    return;  // the server went down under this post
                }
            }
        });
        while (!opened) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(50 + random() % 400));
        server_.Kill();
        stop = true;
        poster.join();
        server_.Start();
        ASSERT_EQ(error, "");

        db::TADOConnection check;
        check.SetConnectionString(admin_.ConnectionString());
        db::TADODataSet set;
        set.SetConnection(&check);
        set.SetCommandText(u"Select * From Customer Where CustCode Like 'K%' Order By CustCode ");
        set.Open();
        for (int row = 0; !set.Eof(); set.Next(), ++row) {
            const std::string name = set.FieldByName(N("CustName")).AsString();
            EXPECT_EQ(set.FieldByName(N("Category")).AsString(), name) << "row " << row << " was split";
            EXPECT_EQ(set.FieldByName(N("Remark")).AsString(), name) << "row " << row << " was split";
            EXPECT_TRUE(name == acked[row] || name == underWay[row])
                << "row " << row << " holds " << name << "; acknowledged " << acked[row] << ", under way "
                << underWay[row];
            if (row < 20) held[row] = name;
            // No save stands without its history, and no history without its save: the
            // customer's saves, by number, lead from the first value to the stored one, each
            // starting where the one before it ended, the three fields in each.
            const std::string code = set.FieldByName(N("CustCode")).AsString();
            const std::vector<db::THistoryEntry> saves = History(set, code);
            std::string value = "0";
            long long number = 0;
            for (std::size_t i = 0; i < saves.size(); i += 3) {
                SCOPED_TRACE(code + " save " + std::to_string(saves[i].SaveNo));
                EXPECT_EQ(saves[i].SaveNo, ++number);
                ASSERT_LE(i + 3, saves.size()) << "a save with fewer than three fields";
                for (std::size_t f = i; f < i + 3; ++f) {
                    EXPECT_EQ(saves[f].SaveNo, number);
                    EXPECT_EQ(saves[f].OldValue, std::optional<std::string>(value));
                    EXPECT_EQ(saves[f].NewValue, saves[i].NewValue);
                }
                value = saves[i].NewValue.value_or("NULL");
            }
            EXPECT_EQ(value, name) << code << ": its history ends on another value than the stored one";
        }
    }
    std::printf("%d posts acknowledged across %d kills\n", posted, rounds);
    RecordProperty("posts", posted);
    EXPECT_GT(posted, 0);
}

INSTANTIATE_TEST_SUITE_P(Reliability, DbFaults, testing::Values(apptest::kBackends[1]), apptest::BackendName);

}  // namespace

// Saves that the server gives up for another's sake (a serialization failure, a deadlock) are
// made again and land; a database that stays busy gives the clerk a reason of its own.
#include <atomic>
#include <chrono>
#include <exception>
#include <string>
#include <thread>

#include "db/refusal.h"
#include "db_fixture.h"

namespace dbtest {
namespace {

using db::ERefused;
using db::TRefusal;

class RetryTest : public DbTest {
protected:
    // A number the server answers, read on `link`'s own link.
    static long long Scalar(db::TADOConnection& link, std::u16string sql) {
        db::TADODataSet q;
        q.SetConnection(&link);
        q.SetCommandText(std::move(sql));
        q.Open();
        const long long value = std::stoll(q.Fields(0).AsString());
        q.Close();
        return value;
    }

    // Waits until the server shows a transaction waiting for a row lock (asked on `watcher`);
    // false when none shows within a generous while.
    bool SomeoneWaitsForALock(db::TADOConnection& watcher) {
        // MariaDB shows a user's own sessions without further rights: a locking read still
        // under way there waits for the lock, since nothing else could hold it up.
        const std::u16string sql = Is("pg") ? u"SELECT COUNT(*) FROM pg_locks WHERE NOT granted"
                                            : u"SELECT COUNT(*) FROM information_schema.PROCESSLIST"
                                              u" WHERE ID <> CONNECTION_ID() AND COMMAND IN ('Query', 'Execute')"
                                              u" AND INFO LIKE 'SELECT%FOR UPDATE'";
        for (int i = 0; i < 3000; ++i) {
            if (Scalar(watcher, sql) > 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    static void Open(db::TADOConnection& link) {
        link.SetConnectionString(kConnectionString);
        link.Open();
    }
};

// The clerk changes the name while another desk's transaction holds the row and changes the
// phone. PostgreSQL at repeatable read gives the clerk's save up (40001) when the other
// commits; MariaDB gives it up as the victim of a deadlock (1213) when the other, holding a
// shared lock on the row, asks to write it. Either way the save is made again and lands, with
// both changes kept.
TEST_P(RetryTest, ASaveGivenUpForAnothersIsMadeAgainAndLands) {
    if (Is("sqlite")) GTEST_SKIP() << "one writer at a time: nothing is given up";
    Seed();
    // The connection tells each save it makes again.
    std::atomic<int> madeAgain{0};
    conn.Close();
    conn.SetDiagnostics([&](std::string_view what, std::string_view) {
        if (what.find("made again") != std::string_view::npos) ++madeAgain;
    });
    OpenQuery(ds);
    db::TADOConnection other, watcher;
    Open(other);
    Open(watcher);
    if (Is("pg")) {
        Exec(u"SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL REPEATABLE READ");
        other.Execute(u"BEGIN");
        other.Execute(u"UPDATE Customer SET Phone = '09-0000' WHERE CustCode = 'A001'");
    } else {
        other.Execute(u"START TRANSACTION");
        // Work of its own first, so that the server keeps this transaction and gives up the
        // clerk's, which has done nothing yet.
        other.Execute(u"UPDATE Customer SET Visits = 9 WHERE CustCode = 'A002'");
        other.Execute(u"SELECT CustCode FROM Customer WHERE CustCode = 'A001' LOCK IN SHARE MODE");
    }
    ds.Edit();
    ds.FieldByName("CustName").SetAsString(B5("李四"));
    std::exception_ptr failed;
    // Joined however the test ends, before the other desk's link closes.
    std::jthread save([&] {
        try {
            ds.Post();
        } catch (...) {
            failed = std::current_exception();
        }
    });
    const bool waited = SomeoneWaitsForALock(watcher);
    EXPECT_TRUE(waited) << "the clerk's save never waited for the row";
    if (Is("mariadb")) other.Execute(u"UPDATE Customer SET Phone = '09-0000' WHERE CustCode = 'A001'");
    other.Execute(u"COMMIT");
    save.join();
    if (failed) {
        try {
            std::rethrow_exception(failed);
        } catch (const rtl::Exception& e) {
            FAIL() << "the save did not land: " << e.Message();
        }
    }
    EXPECT_EQ(Stored("A001", "CustName"), B5("李四"));
    EXPECT_EQ(Stored("A001", "Phone"), "09-0000");
    EXPECT_GE(madeAgain.load(), 1) << "the server gave nothing up: the test did not provoke it";
}

// Another desk holds the SQLite file's write lock past the data source's timeout: the clerk
// is told the database is busy, and the values stay to be confirmed again.
TEST_P(RetryTest, ABusyDatabaseFileGivesTheBusyReason) {
    if (!Is("sqlite")) GTEST_SKIP() << "a lock of the whole file is SQLite's";
    Seed();
    db::TADOConnection clerk;
    // The same file, with a short timeout.
    clerk.SetConnectionString("Provider=MSDASQL.1;Data Source=AccountBusy");
    db::TADODataSet set;
    set.SetConnection(&clerk);
    OpenQuery(set);
    Exec(u"BEGIN IMMEDIATE");
    set.Edit();
    set.FieldByName("Phone").SetAsString("02-7777");
    try {
        set.Post();
        ADD_FAILURE() << "the save went through a locked file";
    } catch (const ERefused& e) {
        EXPECT_EQ(e.Kind(), TRefusal::Busy) << e.Message();
        EXPECT_EQ(e.Reason([](std::size_t) { return rtl::AnsiString(); }), B5("資料庫忙碌，請再按一次確認"));
    }
    Exec(u"ROLLBACK");
    // Confirmed again once the other desk is done, the same values land.
    set.Post();
    EXPECT_EQ(Stored("A001", "Phone"), "02-7777");
}

INSTANTIATE_TEST_SUITE_P(Backends, RetryTest, testing::ValuesIn(kBackends), BackendName);

}  // namespace
}  // namespace dbtest

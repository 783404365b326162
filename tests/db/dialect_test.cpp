// The dialect each server's driver leads to, and its SQL as that server runs it.
#include "dialect.h"

#include <thread>

#include "db_fixture.h"
#include "odbc.h"

namespace dbtest {
namespace {

using db::detail::Dialect;

class DialectTest : public DbTest {
protected:
    // A link of the test's own, made as the connection makes its first one.
    void SetUp() override {
        DbTest::SetUp();
        if (IsSkipped()) return;
        link = std::make_unique<db::odbc::Dbc>(env);
        link->Connect("Account");
    }
    db::odbc::Env env;
    std::unique_ptr<db::odbc::Dbc> link;
};

TEST_P(DialectTest, EachServerGetsItsOwnDialect) {
    const struct {
        const char* backend;
        Dialect::Server server;
        bool locksWholeDatabase;
        bool locksRows;
    } cases[] = {
        {"sqlite", Dialect::Server::SQLite, true, false},
        {"pg", Dialect::Server::PostgreSQL, false, true},
        {"mariadb", Dialect::Server::MariaDB, false, true},
    };
    for (const auto& c : cases) {
        if (!Is(c.backend)) continue;
        const Dialect dialect = Dialect::ForDbmsName(link->InfoString(SQL_DBMS_NAME));
        EXPECT_EQ(dialect.Kind(), c.server);
        EXPECT_EQ(dialect.LocksWholeDatabaseForWrite(), c.locksWholeDatabase);
        EXPECT_EQ(!dialect.RowLock().empty(), c.locksRows);
        EXPECT_TRUE(dialect.LimitsRows());
        EXPECT_EQ(dialect.KeepsZeroDates(), c.server == Dialect::Server::MariaDB);
        // The test's data source writes ahead: a half-read result blocks nobody.
        EXPECT_FALSE(dialect.PendingReadsBlockWrites(*link));

        // Its page limit and row lock are SQL this server runs.
        Seed();
        db::odbc::Transaction transaction(*link, dialect.SaveTransaction());
        db::odbc::Stmt st(*link, "SELECT CustCode FROM Customer ORDER BY CustCode" + dialect.Limit(1) +
                                     std::string(dialect.RowLock()));
        st.Execute("select");
        std::size_t rows = 0;
        while (st.Fetch("fetch")) ++rows;
        EXPECT_EQ(rows, 1u);
        st.CloseCursor();
        transaction.Commit();
    }
}

TEST(DialectOfOtherServers, AServerOfAnotherKindIsAskedForNothingItMightNotKnow) {
    const Dialect other = Dialect::ForDbmsName("Some Other SQL Server");
    EXPECT_EQ(other.Kind(), Dialect::Server::Other);
    EXPECT_FALSE(other.LimitsRows());
    EXPECT_EQ(other.Limit(100), "");
    EXPECT_EQ(other.RowLock(), "");
    EXPECT_FALSE(other.LocksWholeDatabaseForWrite());
    // MariaDB's driver names some servers by their older name.
    EXPECT_EQ(Dialect::ForDbmsName("MySQL").Kind(), Dialect::Server::MariaDB);
}

// MariaDB's driver takes its switches as the bits of one number, which a connection string
// gives whole: the program's bit (several statements to a request, which halves the driver's
// own log-in requests) goes beside the data source's own, and a value it cannot read is left
// to the data source alone.
TEST(DialectOfOtherServers, MariaDbsLinksKeepTheDataSourcesOwnOptionBits) {
    const struct {
        const char* own;
        const char* asked;
    } cases[] = {
        {"", "OPTION=67108864"},
        {"3", "OPTION=67108867"},
        {" 2 ", "OPTION=67108866"},
        {"67108864", "OPTION=67108864"},
        {"0x2", ""},
        {"many", ""},
    };
    const Dialect maria = Dialect::ForDbmsName("MariaDB");
    const Dialect first;  // the first link, made before the server has answered
    for (const auto& c : cases) {
        for (const auto role : {db::detail::LinkRole::Main, db::detail::LinkRole::Reading})
            EXPECT_EQ(maria.LinkAttributes(role, c.own), c.asked) << "'" << c.own << "'";
        const std::string firstAsked = first.LinkAttributes(db::detail::LinkRole::Main, c.own);
        EXPECT_EQ(firstAsked.ends_with(c.asked), true) << firstAsked;
        EXPECT_EQ(firstAsked.find("OPTION=") != std::string::npos, *c.asked != '\0') << firstAsked;
    }
    // Nothing of it reaches the other servers' links once they are known.
    EXPECT_EQ(Dialect::ForDbmsName("PostgreSQL").LinkAttributes(db::detail::LinkRole::Main, "3").find("OPTION"),
              std::string::npos);
}

// Each server's refusals sorted by state first, then by its own numbers, by words last.
TEST(DialectOfOtherServers, RefusalsAreSortedByStateThenNumberThenWords) {
    const struct {
        const char* dbms;
        const char* state;
        long native;
        const char* message;
        db::TRefusal kind;
        bool retried;
    } cases[] = {
        {"MariaDB", "23000", 1062, "Duplicate entry 'x' for key 'Phone'", db::TRefusal::Duplicate, false},
        {"MariaDB", "23000", 1048, "Column 'CustCode' cannot be null", db::TRefusal::Required, false},
        {"MariaDB", "HY000", 1364, "Field 'CustCode' doesn't have a default value", db::TRefusal::Required, false},
        {"MariaDB", "40001", 1213, "Deadlock found when trying to get lock", db::TRefusal::Busy, true},
        {"MariaDB", "HY000", 1213, "Deadlock found when trying to get lock", db::TRefusal::Busy, true},
        {"MariaDB", "HY000", 1205, "Lock wait timeout exceeded", db::TRefusal::Busy, false},
        {"MariaDB", "HY000", 2013, "Lost connection to server during query", db::TRefusal::Unreachable, false},
        // A number means nothing outside its own server's numbering.
        {"PostgreSQL", "HY000", 1062, "some failure", db::TRefusal::Other, false},
        {"PostgreSQL", "40001", 7, "could not serialize access due to concurrent update", db::TRefusal::Busy, true},
        {"PostgreSQL", "40P01", 7, "deadlock detected", db::TRefusal::Busy, true},
        {"PostgreSQL", "23505", 7, "duplicate key value violates unique constraint", db::TRefusal::Duplicate, false},
        {"SQLite", "HY000", 5, "database is locked", db::TRefusal::Busy, false},
        {"SQLite", "HY000", 19, "UNIQUE constraint failed: Customer.Phone", db::TRefusal::Duplicate, false},
        {"SQLite", "HY000", 19, "NOT NULL constraint failed: Customer.CustCode", db::TRefusal::Required, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.dbms) + " " + c.message);
        const Dialect dialect = Dialect::ForDbmsName(c.dbms);
        const db::odbc::EOdbcError error(c.message, c.state, c.native);
        EXPECT_EQ(dialect.Classify(error), c.kind);
        EXPECT_EQ(dialect.AsksForRetry(error), c.retried);
    }
}

// A refusal carries the server's own number beside its SQLSTATE, and the dialect sorts it.
TEST_P(DialectTest, ARealDuplicateIsSortedByStateOrNumber) {
    Seed();
    const Dialect dialect = Dialect::ForDbmsName(link->InfoString(SQL_DBMS_NAME));
    try {
        db::odbc::ExecDirect(*link, "INSERT INTO Customer (CustCode) VALUES ('A001')", "insert");
        ADD_FAILURE() << "a duplicate key was taken";
    } catch (const db::odbc::EOdbcError& e) {
        EXPECT_EQ(dialect.Classify(e), db::TRefusal::Duplicate) << e.SqlState() << " " << e.Message();
        if (Is("mariadb")) {
            EXPECT_EQ(e.NativeCode(), 1062);
        }
    }
}

// A statement stopped from another thread between two of its calls (a find typed over a
// search as it reads its rows): drivers take a stop asked then as a close of the cursor, and
// one of them freed the row under the reading thread. The row it stands on stays readable,
// and its next call fails as stopped.
TEST_P(DialectTest, AStatementStoppedBetweenItsCallsKeepsItsRowAndStopsAtTheNext) {
    Seed();  // two customers
    const Dialect dialect = Dialect::ForDbmsName(link->InfoString(SQL_DBMS_NAME));
    dialect.SettleLink(*link, db::detail::LinkRole::Background);
    db::odbc::Stmt st(*link, "SELECT CustCode, CustName FROM Customer ORDER BY CustCode");
    st.Execute("select");
    ASSERT_TRUE(st.Fetch("fetch"));
    std::thread([&st] { st.Cancel(); }).join();
    std::string code, name;
    ASSERT_TRUE(st.GetText(1, code));
    ASSERT_TRUE(st.GetText(2, name));
    EXPECT_EQ(code, "A001");
    EXPECT_EQ(name, "王小明");
    try {
        st.Fetch("fetch");
        ADD_FAILURE() << "the next fetch of a stopped statement went on";
    } catch (const db::odbc::EOdbcError& e) {
        EXPECT_EQ(e.SqlState(), "HY008");
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, DialectTest, testing::ValuesIn(kBackends), BackendName);

}  // namespace
}  // namespace dbtest

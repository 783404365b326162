// A table read in the order of its key: pages read by key as the data set moves, finds and
// saves, the position and the total as they become known, and which commands are read so.
#include <chrono>
#include <thread>

#include "db_fixture.h"

namespace dbtest {
namespace {

// More rows than a few pages, so that moves cross page ends both ways.
constexpr int kRows = 350;

class PagingTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Exec(u"INSERT INTO Customer (CustCode, Visits) VALUES " + NumberedRows(u'R', kRows));
    }

    static std::string Code(int n) { return "R" + std::to_string(10000 + n); }
    std::string Current() { return ds.FieldByName("CustCode").AsString(); }

    // Waits (without a time limit of its own: ctest's ends a test that hangs) for a count
    // started in the background.
    void AwaitCount() {
        ASSERT_TRUE(ds.CountInBackground());
        while (!ds.KnownRecordCount() || !ds.KnownRecNo()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
};

TEST_P(PagingTest, WalksEveryRowBothWaysAcrossThePageEnds) {
    OpenQuery(ds);
    ASSERT_TRUE(ds.ReadsByKey());
    EXPECT_EQ(ds.KnownRecNo(), 1u);
    EXPECT_EQ(ds.KnownRecordCount(), std::nullopt);  // more rows than the first page
    for (int n = 1; n <= kRows; ++n) {
        ASSERT_FALSE(ds.Eof()) << n;
        ASSERT_EQ(Current(), Code(n));
        ASSERT_EQ(ds.KnownRecNo(), static_cast<std::size_t>(n));
        ds.Next();
    }
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(Current(), Code(kRows));  // stays on the last
    EXPECT_EQ(ds.KnownRecordCount(), static_cast<std::size_t>(kRows));  // learnt at the end
    for (int n = kRows; n >= 1; --n) {
        ASSERT_EQ(Current(), Code(n));
        ds.Prior();
    }
    EXPECT_TRUE(ds.Bof());
    EXPECT_EQ(Current(), Code(1));
    EXPECT_EQ(ds.RecNo(), 1u);
}

TEST_P(PagingTest, LastAndAFindLearnTheirPositionFromACount) {
    OpenQuery(ds);
    ds.Last();
    EXPECT_EQ(Current(), Code(kRows));
    EXPECT_EQ(ds.KnownRecNo(), std::nullopt);
    AwaitCount();
    EXPECT_EQ(ds.KnownRecNo(), static_cast<std::size_t>(kRows));
    EXPECT_EQ(ds.KnownRecordCount(), static_cast<std::size_t>(kRows));
    ds.Prior();
    EXPECT_EQ(ds.KnownRecNo(), static_cast<std::size_t>(kRows - 1));

    ASSERT_TRUE(ds.LocateKey({Code(200)}));
    EXPECT_FALSE(ds.Eof());
    EXPECT_EQ(Current(), Code(200));
    EXPECT_EQ(ds.KnownRecNo(), std::nullopt);
    EXPECT_EQ(ds.RecNo(), 200u);  // counted on the server when asked
    ds.Next();
    EXPECT_EQ(Current(), Code(201));
    EXPECT_EQ(ds.KnownRecNo(), 201u);
    ASSERT_TRUE(ds.LocateKey({Code(30)}));
    EXPECT_EQ(ds.KnownRecNo(), 30u);  // near the start: the page before shows where it stands
    ds.Prior();
    EXPECT_EQ(Current(), Code(29));

    EXPECT_FALSE(ds.LocateKey({"R99999"}));
    EXPECT_EQ(Current(), Code(29));  // did not move
    EXPECT_FALSE(ds.LocateKey({Code(300) + "x"}, true));
    EXPECT_EQ(Current(), Code(301));  // the one that follows
    EXPECT_FALSE(ds.LocateKey({"R99999"}, true));
    EXPECT_EQ(Current(), Code(kRows));
    EXPECT_FALSE(ds.Eof());
}

TEST_P(PagingTest, ASavedRecordKeepsItsPlaceByItsKey) {
    OpenQuery(ds);
    ASSERT_TRUE(ds.LocateKey({Code(200)}));
    ds.Edit();
    ds.FieldByName("CustCode").SetAsString(Code(250) + "A");
    ds.Post();
    EXPECT_EQ(Current(), Code(250) + "A");
    EXPECT_EQ(ds.RecNo(), 250u);  // R10001..R10250 without R10200, then it
    ds.Next();
    EXPECT_EQ(Current(), Code(251));
    ds.Prior();
    ds.Prior();
    EXPECT_EQ(Current(), Code(250));

    ds.Append();
    ds.FieldByName("CustCode").SetAsString(Code(50) + "A");
    ds.Post();
    EXPECT_EQ(Current(), Code(50) + "A");
    EXPECT_EQ(ds.KnownRecNo(), 51u);
    EXPECT_EQ(ds.RecordCount(), static_cast<std::size_t>(kRows + 1));
    ds.Next();
    EXPECT_EQ(Current(), Code(51));

    // Deleted by another connection: the record after it takes its place.
    ASSERT_TRUE(ds.LocateKey({Code(300)}));
    Exec(u"DELETE FROM Customer WHERE CustCode = 'R10300'");
    EXPECT_FALSE(ds.RefreshRecord());
    EXPECT_EQ(Current(), Code(301));
}

// A find that asked the server has just read the record: the refresh right after it reads
// nothing more. Anything after the find reads again, so that another clerk's change or
// deletion meanwhile is seen.
TEST_P(PagingTest, AFindsOwnReadIsFreshOnlyUntilTheNextStep) {
    OpenQuery(ds);
    ASSERT_TRUE(ds.LocateKey({Code(200)}, true));
    EXPECT_TRUE(ds.RefreshRecord());
    EXPECT_EQ(ds.FieldByName("Visits").AsString(), "200");
    Exec(u"UPDATE Customer SET Visits = 7 WHERE CustCode = 'R10200'");
    EXPECT_TRUE(ds.RefreshRecord());  // the second refresh reads again
    EXPECT_EQ(ds.FieldByName("Visits").AsString(), "7");

    ASSERT_TRUE(ds.LocateKey({Code(210)}, true));
    ds.Next();
    ds.Prior();
    Exec(u"UPDATE Customer SET Visits = 8 WHERE CustCode = 'R10210'");
    EXPECT_TRUE(ds.RefreshRecord());  // moved since the find
    EXPECT_EQ(ds.FieldByName("Visits").AsString(), "8");

    // Deleted before the find: the find tells, and the refresh reads again.
    Exec(u"DELETE FROM Customer WHERE CustCode = 'R10220'");
    EXPECT_FALSE(ds.LocateKey({Code(220)}, true));
    EXPECT_EQ(Current(), Code(221));
    Exec(u"DELETE FROM Customer WHERE CustCode = 'R10221'");
    EXPECT_FALSE(ds.RefreshRecord());
    EXPECT_EQ(Current(), Code(222));
}

TEST_P(PagingTest, AnEmptyTableHasNothingToMoveTo) {
    Exec(u"DELETE FROM Customer");
    OpenQuery(ds);
    ASSERT_TRUE(ds.ReadsByKey());
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.KnownRecNo(), 0u);
    EXPECT_EQ(ds.KnownRecordCount(), 0u);
    EXPECT_FALSE(ds.CountInBackground());
    ds.Last();
    EXPECT_TRUE(ds.Eof());
    EXPECT_FALSE(ds.LocateKey({Code(1)}, true));
    EXPECT_TRUE(ds.Eof());
}

// Only a plain read of one table in the order of its primary key is read by key; any other
// command is read as it stands, with the same rows in the same order.
TEST_P(PagingTest, OnlyAPlainReadInKeyOrderIsReadByKey) {
    const struct {
        const char16_t* command;
        bool byKey;
    } cases[] = {
        {u"Select * From Customer Order By CustCode ", true},
        {u"select CustCode, Visits from Customer order by CustCode asc;", true},
        {u"SELECT *\n  FROM Customer\n ORDER BY CustCode", true},
        {u"Select * From Customer Order By CustCode Desc", false},
        {u"Select * From Customer Where Visits > 0 Order By CustCode", false},
        {u"Select * From Customer Order By Visits, CustCode", false},
        {u"Select * From Customer c Order By c.CustCode", false},
        {u"Select * From Customer", false},
        {u"Select Count(*) From Customer", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command, c.command + std::char_traits<char16_t>::length(c.command)));
        OpenQuery(ds, c.command);
        EXPECT_EQ(ds.ReadsByKey(), c.byKey);
        if (ds.FindField("CustCode") == nullptr) continue;
        if (c.byKey || std::u16string_view(c.command).find(u"Order By Visits") != std::u16string_view::npos) {
            EXPECT_EQ(Current(), Code(1));
            EXPECT_EQ(ds.RecordCount(), static_cast<std::size_t>(kRows));
        }
    }
}

// A key of two columns, declared in another order than the table's: learned whole however it
// is learned (with the first page on PostgreSQL, from the driver's catalogue elsewhere), so
// that an order by all of it is read by key and walks every row, and an order by part of it
// is not.
TEST_P(PagingTest, AKeyOfTwoColumnsIsLearnedWhole) {
    Exec(u"DROP TABLE IF EXISTS Pair");
    Exec(u"CREATE TABLE Pair (A VARCHAR(10) NOT NULL, B VARCHAR(10) NOT NULL, PRIMARY KEY (B, A))");
    Exec(u"INSERT INTO Pair (A, B) VALUES ('a2', 'b1'), ('a1', 'b2'), ('a1', 'b1')");
    const struct {
        const char16_t* command;
        bool byKey;
    } cases[] = {
        {u"Select * From Pair Order By A, B", true},
        {u"Select * From Pair Order By B", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command, c.command + std::char_traits<char16_t>::length(c.command)));
        db::TADOConnection fresh;  // the key learned anew with the first page
        fresh.SetConnectionString(kConnectionString);
        db::TADODataSet set;
        set.SetConnection(&fresh);
        OpenQuery(set, c.command);
        EXPECT_EQ(set.ReadsByKey(), c.byKey);
        if (!c.byKey) continue;
        std::vector<std::string> seen;
        for (set.First(); !set.Eof(); set.Next())
            seen.push_back(set.FieldByName("A").AsString() + set.FieldByName("B").AsString());
        EXPECT_EQ(seen, (std::vector<std::string>{"a1b1", "a1b2", "a2b1"}));
    }
    Exec(u"DROP TABLE Pair");
}

// Closing never waits on a count: here the count waits for a lock that the test itself holds
// until after the close, so a close that waited would never return. The count is cancelled,
// and nothing of it arrives.
TEST_P(PagingTest, ClosingWhileACountRunsCancelsItAndReturns) {
    // A lock held across statements by another link of the test's: the servers' table locks.
    if (Is("sqlite")) GTEST_SKIP() << "the SQLite driver holds no lock across statements in autocommit";
    const std::string journal =
        "Provider=MSDASQL.1;Persist Security Info=False;Data Source=AccountJournal;Initial Catalog=projectmanage";
    db::TADOConnection reader, locker;
    reader.SetConnectionString(journal);
    locker.SetConnectionString(journal);
    reader.Execute(u"DROP TABLE IF EXISTS Journal");
    reader.Execute(u"CREATE TABLE Journal (Code VARCHAR(10) NOT NULL PRIMARY KEY, Visits INTEGER)");
    reader.Execute(u"INSERT INTO Journal (Code, Visits) VALUES " + NumberedRows(u'J', kRows));
    db::TADODataSet set;
    set.SetConnection(&reader);
    OpenQuery(set, u"Select * From Journal Order By Code");
    ASSERT_TRUE(set.ReadsByKey());
    set.Last();
    ASSERT_EQ(set.KnownRecNo(), std::nullopt);

    const bool pg = Is("pg");
    if (pg) locker.Execute(u"BEGIN"), locker.Execute(u"LOCK TABLE Journal IN ACCESS EXCLUSIVE MODE");
    else locker.Execute(u"LOCK TABLES Journal WRITE");
    ASSERT_TRUE(set.CountInBackground());
    std::shared_ptr<const db::TJob> count = set.CountJob();
    ASSERT_NE(count, nullptr);
    while (!count->InStatement() && count->Stage() != db::TJobStage::Finished &&
           count->Stage() != db::TJobStage::Failed)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(count->InStatement());  // waiting for the lock
    set.Close();
    EXPECT_EQ(count->Stage(), db::TJobStage::Cancelled);
    locker.Execute(pg ? u"ROLLBACK" : u"UNLOCK TABLES");
    count->AwaitThread();
    EXPECT_EQ(count->Stage(), db::TJobStage::Cancelled);
    reader.Execute(u"DROP TABLE Journal");
}

INSTANTIATE_TEST_SUITE_P(Backends, PagingTest, testing::ValuesIn(kBackends), BackendName);

}  // namespace
}  // namespace dbtest

// What a data set knows of its place and its total without reading the rest of its result, what
// its background counts add, and how a save treats those counts where reads hold writers up.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/job.h"
#include "db_fixture.h"

namespace dbtest {
namespace {

constexpr int kRows = 1000;
// Ordered by no key: the result is read as it stands, not a page at a time by key.
constexpr const char16_t* kAsItStands = u"Select * From Customer Order By Visits";

class BackgroundCountTest : public DbTest {
protected:
    // Until the data set's count has run; its result is taken in by the next look.
    static void AwaitCount(db::TDataSet& set) {
        std::shared_ptr<const db::TJob> job = set.CountJob();
        ASSERT_NE(job, nullptr);
        job->AwaitThread();
    }

    std::string Code() { return ds.FieldByName("CustCode").AsString(); }
};

// Opening reads the first rows only; the place is known from them, the total is counted in the
// background once, and until then the rows read are what is known to be there.
TEST_P(BackgroundCountTest, AResultReadAsItStandsIsCountedNotReadWhole) {
    Exec(u"INSERT INTO Customer (CustCode, Visits) VALUES " + NumberedRows(u'R', kRows));
    OpenQuery(ds, kAsItStands);
    ASSERT_FALSE(ds.ReadsByKey());
    EXPECT_EQ(ds.KnownRecNo(), 1u);
    EXPECT_EQ(ds.KnownRecordCount(), std::nullopt);
    EXPECT_GE(ds.RecordsKnown(), 1u);
    EXPECT_LT(ds.RecordsKnown(), static_cast<std::size_t>(kRows));
    ASSERT_TRUE(ds.CountInBackground());
    AwaitCount(ds);
    EXPECT_EQ(ds.KnownRecordCount(), static_cast<std::size_t>(kRows));
    EXPECT_EQ(ds.RecordsKnown(), static_cast<std::size_t>(kRows));
    EXPECT_FALSE(ds.CountInBackground()) << "counted once";
    ds.Next();
    EXPECT_EQ(ds.KnownRecNo(), 2u);
}

// A find reads the record by its key instead of the result up to it; its place is counted in
// the background and read when the clerk moves on. A record the result does not hold (another
// clerk added it) is found the same way and follows the result's rows; one nobody holds is not
// found, and the data set stays where it was.
TEST_P(BackgroundCountTest, AFoundRecordIsReadByItsKeyAndItsPlaceFollows) {
    Exec(u"INSERT INTO Customer (CustCode, Visits) VALUES " + NumberedRows(u'R', kRows));
    OpenQuery(ds, kAsItStands);
    const std::size_t read = ds.RecordsKnown();
    ASSERT_TRUE(ds.LocateKey({"R10700"}, true));
    EXPECT_EQ(Code(), "R10700");
    EXPECT_EQ(ds.FieldByName("Visits").AsString(), "700");
    EXPECT_EQ(ds.KnownRecNo(), std::nullopt);
    EXPECT_LE(ds.RecordsKnown(), read + 1) << "the result was read up to the record";
    ASSERT_TRUE(ds.CountInBackground());
    AwaitCount(ds);
    EXPECT_EQ(ds.KnownRecNo(), 700u);
    EXPECT_EQ(ds.KnownRecordCount(), static_cast<std::size_t>(kRows));
    ds.Next();
    EXPECT_EQ(Code(), "R10701");
    EXPECT_EQ(ds.RecNo(), 701u);
    ds.Prior();
    ds.Prior();
    EXPECT_EQ(Code(), "R10699");

    Exec(u"INSERT INTO Customer (CustCode, Visits) VALUES ('S0001', 5000)");
    ASSERT_TRUE(ds.LocateKey({"S0001"}, true));
    EXPECT_EQ(ds.FieldByName("Visits").AsString(), "5000");
    ds.Prior();
    EXPECT_EQ(Code(), "R11000");
    ds.Next();
    EXPECT_EQ(Code(), "S0001");
    EXPECT_EQ(ds.RecNo(), static_cast<std::size_t>(kRows + 1));

    EXPECT_FALSE(ds.LocateKey({"S9999"}, true));
    EXPECT_EQ(Code(), "S0001");
}

// A record found by its key is edited and saved like any other, and keeps the saved values when
// its place is read.
TEST_P(BackgroundCountTest, AFoundRecordIsSavedAndKeepsItsValuesInItsPlace) {
    Exec(u"INSERT INTO Customer (CustCode, Visits) VALUES " + NumberedRows(u'R', kRows));
    OpenQuery(ds, kAsItStands);
    ASSERT_TRUE(ds.LocateKey({"R10900"}, true));
    ASSERT_TRUE(ds.RefreshRecord());
    ds.Edit();
    ds.FieldByName("Phone").SetAsString("02-900");
    ds.Post();
    EXPECT_EQ(Stored("R10900", "Phone"), "02-900");
    ds.Prior();
    EXPECT_EQ(Code(), "R10899");
    ds.Next();
    EXPECT_EQ(Code(), "R10900");
    EXPECT_EQ(ds.FieldByName("Phone").AsString(), "02-900");
    EXPECT_EQ(ds.RecNo(), 900u);
}

// A save where a read under way holds up every writer (SQLite's rollback journal) cancels the
// program's own counts of that database first; elsewhere a count holds up no save and goes on.
TEST_P(BackgroundCountTest, ASaveWhereReadsHoldWritersUpCancelsTheCountsFirst) {
    struct Case {
        const char* source;
        bool cancelled;
    };
    const Case cases[] = {
        {"AccountJournal", Is("sqlite")},
        {"Account", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        db::TADOConnection link;
        link.SetConnectionString(std::string("Provider=MSDASQL.1;Persist Security Info=False;Data Source=") + c.source +
                                 ";Initial Catalog=projectmanage");
        link.Execute(u"DROP TABLE IF EXISTS Journal");
        link.Execute(
            u"CREATE TABLE Journal (Code VARCHAR(10) NOT NULL PRIMARY KEY, Visits INTEGER, Phone VARCHAR(20))");
        link.Execute(u"INSERT INTO Journal (Code, Visits) VALUES " + NumberedRows(u'J', 300));
        db::TADODataSet set;
        set.SetConnection(&link);
        OpenQuery(set, u"Select * From Journal Order By Code");
        ASSERT_TRUE(set.ReadsByKey());
        set.Last();
        ASSERT_TRUE(set.CountInBackground());
        std::shared_ptr<const db::TJob> count = set.CountJob();
        set.Edit();
        set.FieldByName("Phone").SetAsString("saved");
        set.Post();
        EXPECT_EQ(count->Cancelled(), c.cancelled);
        count->AwaitThread();
        // A cancelled count is asked for again, and comes in.
        ASSERT_TRUE(set.CountInBackground() || set.KnownRecNo());
        AwaitCount(set);
        EXPECT_EQ(set.KnownRecNo(), 300u);
        set.Close();
        link.Execute(u"DROP TABLE Journal");
    }
}

// With the program's own reads cancelled, another desk holding the journal file's write lock
// past the data source's timeout still makes the save give the busy reason, and the values stay
// to be confirmed again.
TEST_P(BackgroundCountTest, AnotherDesksLockOnAJournalFileStillGivesTheBusyReason) {
    if (!Is("sqlite")) GTEST_SKIP() << "a lock of the whole file is SQLite's";
    const std::string journal =
        "Provider=MSDASQL.1;Persist Security Info=False;Data Source=AccountJournal;Initial Catalog=projectmanage";
    db::TADOConnection clerk, desk;
    clerk.SetConnectionString(journal);
    desk.SetConnectionString(journal);
    clerk.Execute(u"DROP TABLE IF EXISTS Journal");
    clerk.Execute(u"CREATE TABLE Journal (Code VARCHAR(10) NOT NULL PRIMARY KEY, Visits INTEGER, Phone VARCHAR(20))");
    clerk.Execute(u"INSERT INTO Journal (Code, Visits) VALUES " + NumberedRows(u'J', 300));
    db::TADODataSet set;
    set.SetConnection(&clerk);
    OpenQuery(set, u"Select * From Journal Order By Code");
    set.Last();
    ASSERT_TRUE(set.CountInBackground());
    desk.Execute(u"BEGIN IMMEDIATE");
    set.Edit();
    set.FieldByName("Phone").SetAsString("busy");
    try {
        set.Post();
        ADD_FAILURE() << "the save went through a locked file";
    } catch (const db::ERefused& e) {
        EXPECT_EQ(e.Kind(), db::TRefusal::Busy) << e.Message();
        EXPECT_EQ(e.Reason([](std::size_t) { return rtl::AnsiString(); }), B5("資料庫忙碌，請再按一次確認"));
    }
    EXPECT_EQ(set.State(), db::TDataSetState::dsEdit);
    desk.Execute(u"ROLLBACK");
    set.Post();
    EXPECT_EQ(set.FieldByName("Phone").AsString(), "busy");
    set.Close();
    clerk.Execute(u"DROP TABLE Journal");
}

INSTANTIATE_TEST_SUITE_P(Backends, BackgroundCountTest, testing::ValuesIn(kBackends), BackendName);

}  // namespace
}  // namespace dbtest

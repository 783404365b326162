// The history of saves on every backend: the rows a save writes in its own transaction, a
// save that fails whole when its history cannot be written, NULL apart from an empty text,
// and putting values back through the same save and check.
#include <algorithm>
#include <fstream>
#include <latch>
#include <map>
#include <sstream>
#include <thread>

#include "db/history.h"
#include "db/job.h"
#include "db/refusal.h"
#include "db/stored_values.h"
#include "db_fixture.h"

namespace dbtest {
namespace {

using db::ERefused;
using db::THistoryEntry;
using db::TRefusal;

using testsupport::HistoryScript;

class HistoryTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Exec(u"DROP TABLE IF EXISTS CustomerHistory");
        // The administrator's script as it stands, twice: a second load leaves the table alone.
        for (int pass = 0; pass < 2; ++pass)
            for (const std::u16string& statement : HistoryScript()) Exec(statement);
        Seed();
        OpenQuery(ds);
    }

    // The other tests run on the same servers, with no history table (and no trigger on one).
    void TearDown() override {
        ds.Close();
        if (!IsSkipped()) Exec(u"DROP TABLE IF EXISTS CustomerHistory");
        DbTest::TearDown();
    }

    // Every entry of the customer, newest first.
    std::vector<THistoryEntry> Entries(const std::string& code) {
        db::THistory history(ds);
        db::THistoryQuery query;
        query.CustCode = code;
        return history.Read(query, 0, 100);
    }

    void Save(const std::vector<std::pair<const char*, const char*>>& values) {
        for (const auto& [field, text] : values) ds.FieldByName(field).SetAsString(B5(text));
        ds.Post();
    }

    // A trigger that refuses every history row, in each server's own words.
    void RefuseHistory() {
        if (Is("sqlite")) {
            Exec(
                u"CREATE TRIGGER RefuseHistory BEFORE INSERT ON CustomerHistory BEGIN SELECT RAISE(ABORT, 'no "
                u"history'); END");
        } else if (Is("pg")) {
            Exec(
                u"CREATE OR REPLACE FUNCTION RefuseHistory() RETURNS trigger AS 'BEGIN RAISE EXCEPTION ''no history''; "
                u"END' LANGUAGE plpgsql");
            Exec(
                u"CREATE TRIGGER RefuseHistory BEFORE INSERT ON CustomerHistory FOR EACH ROW EXECUTE FUNCTION "
                u"RefuseHistory()");
        } else {
            Exec(
                u"CREATE TRIGGER RefuseHistory BEFORE INSERT ON CustomerHistory FOR EACH ROW SIGNAL SQLSTATE '45000' "
                u"SET MESSAGE_TEXT = 'no history'");
        }
    }
};

struct Row {
    const char* field;
    std::optional<std::string> before, after;
};

struct SaveCase {
    const char* name;
    bool add;
    std::vector<std::pair<const char*, const char*>> values;
    const char* code;
    const char* kind;
    std::vector<Row> rows;  // by field name
};

TEST_P(HistoryTest, ASaveWritesOneRowPerFieldWhoseStoredValueChanged) {
    const SaveCase cases[] = {
        {"Modify of two fields",
         false,
         {{"Phone", "02-9999"}, {"CustName", "王大明"}},
         "A001",
         "修改",
         {{"CustName", "王小明", "王大明"}, {"Phone", "02-1234", "02-9999"}}},
        {"Modify of two fields, each value ending in blanks",
         false,
         {{"Remark", "備註  "}, {"Phone", "02-9999 "}},
         "A001",
         "修改",
         {{"Phone", "02-1234", "02-9999 "}, {"Remark", std::nullopt, "備註  "}}},
        {"Add",
         true,
         {{"CustCode", "A003"}, {"CustName", "林小華"}, {"Visits", "7"}},
         "A003",
         "新增",
         {{"CustCode", std::nullopt, "A003"}, {"CustName", std::nullopt, "林小華"}, {"Visits", std::nullopt, "7"}}},
        {"a value typed and typed back", false, {{"Phone", "02-9999"}, {"Phone", "02-1234"}}, "A001", "", {}},
        // A number given with more places than the column keeps: sent, stored as it was.
        {"a save that changes nothing stored", false, {{"Amount", "12.500"}}, "A001", "", {}},
    };
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        // MariaDB counts an update that leaves the row as it was as no row found, and the save
        // path takes that for a deleted record: a refusal of its own, apart from the history.
        if (Is("mariadb") && std::string_view(c.name) == "a save that changes nothing stored") continue;
        SetUp();
        if (c.add) ds.Append();
        else ds.Edit();
        Save(c.values);
        std::vector<THistoryEntry> entries = Entries(c.code);
        ASSERT_EQ(entries.size(), c.rows.size());
        std::sort(entries.begin(), entries.end(),
                  [](const THistoryEntry& a, const THistoryEntry& b) { return a.FieldName < b.FieldName; });
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const THistoryEntry& e = entries[i];
            EXPECT_EQ(e.FieldName, N(c.rows[i].field));
            EXPECT_EQ(e.OldValue, c.rows[i].before);
            EXPECT_EQ(e.NewValue, c.rows[i].after);
            EXPECT_EQ(e.SaveKind, c.kind);
            EXPECT_EQ(e.SaveNo, 1);  // the rows of one save share its number
            EXPECT_EQ(e.CustCode, c.code);
            EXPECT_FALSE(e.Clerk.empty());
            EXPECT_FALSE(e.Desk.empty());
            EXPECT_FALSE(e.ChangedAt.empty());
            EXPECT_EQ(e.DbUser.has_value(), !Is("sqlite"));
        }
    }
}

// A connection that makes a link ahead as it opens learns the history's set-up there; a save
// that comes before that link is done learns it on its own link, as any first save does.
// Either way the first save writes its rows, with the server's user. Once a background read
// has taken the link made ahead, the set-up learned there is the one the save uses.
TEST_P(HistoryTest, LearnedBesideTheOpeningOrByTheFirstSaveTheHistoryIsWritten) {
    for (const bool readFirst : {false, true}) {
        SCOPED_TRACE(readFirst ? "after a background read took the link made ahead" : "saved at once");
        SetUp();
        db::TADOConnection early;
        early.SetConnectionString(kConnectionString);
        early.SetLinkAhead(true);
        db::TADODataSet set;
        set.SetConnection(&early);
        OpenQuery(set);
        if (readFirst) {
            db::TInbox inbox;
            db::TStoredValuesReader reader(inbox.Post());
            std::vector<std::string> names;
            reader.Start(set, {set.FieldByName("CustName").Index()}, 10,
                         [&](db::TStoredValues values) { names = std::move(values.Values); });
            while (reader.Busy()) {
                inbox.RunPosted();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            EXPECT_FALSE(names.empty());
        }
        ASSERT_TRUE(set.LocateKey({"A001"}, false));
        set.Edit();
        set.FieldByName("Phone").SetAsString("02-5555");
        set.Post();
        const std::vector<THistoryEntry> entries = Entries("A001");
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].FieldName, N("Phone"));
        EXPECT_EQ(entries[0].NewValue, "02-5555");
        EXPECT_EQ(entries[0].DbUser.has_value(), !Is("sqlite"));
    }
}

TEST_P(HistoryTest, ASaveWhoseHistoryIsRefusedStoresNothing) {
    RefuseHistory();
    ds.Edit();
    ds.FieldByName("Phone").SetAsString("02-9999");
    EXPECT_THROW(ds.Post(), ERefused);
    EXPECT_EQ(ds.State(), db::TDataSetState::dsEdit);
    EXPECT_EQ(ds.FieldByName("Phone").AsString(), "02-9999");  // the clerk's value stays
    EXPECT_EQ(Stored("A001", "Phone"), "02-1234");
}

TEST_P(HistoryTest, NullStaysApartFromAnEmptyText) {
    Exec(u"UPDATE Customer SET Remark = '' WHERE CustCode = 'A001'");
    ASSERT_TRUE(ds.RefreshRecord());
    ds.Edit();
    ds.FieldByName("Remark").Clear();
    ds.Post();
    ds.Edit();
    ds.FieldByName("Remark").SetAsString("x");
    ds.Post();
    const std::vector<THistoryEntry> entries = Entries("A001");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].OldValue, std::optional<std::string>(""));
    EXPECT_EQ(entries[1].NewValue, std::nullopt);
    EXPECT_EQ(entries[0].OldValue, std::nullopt);
    EXPECT_EQ(entries[0].NewValue, std::optional<std::string>("x"));
    EXPECT_EQ(entries[0].SaveNo, 2);
}

// A save records each value in the database's own text, as the program reads it back and a
// restore compares it byte for byte: a number kept with more places, a date and a time stamp
// in the server's form, a boolean, a text with blanks at its end. PostgreSQL and MariaDB write
// these rows in the request that writes the customer, from the server's text of what it stored;
// a type whose text the server writes otherwise than the driver reads it (PostgreSQL's time
// stamp with time zone) has that save made again statement by statement, to the same rows.
TEST_P(HistoryTest, EachValueIsRecordedInTheTextTheProgramReadsBack) {
    if (Is("pg")) Exec(u"ALTER TABLE Customer ADD COLUMN SeenAt TIMESTAMP WITH TIME ZONE");
    OpenQuery(ds);
    struct Case {
        const char* field;
        const char* typed;
        const char* recorded;  // the database's text: the value as it stores it
    };
    const bool sqlite = Is("sqlite");
    std::vector<Case> cases = {
        {"Amount", "3.5", sqlite ? "3.5" : "3.50"},
        {"StartDate", "2024/02/29", "2024-02-29"},
        {"VisitAt", "2024/01/06 10:00:00", "2024-01-06 10:00:00"},
        {"Active", Is("mariadb") ? "1" : "True", "1"},
        {"Visits", "8", "8"},
        {"Remark", "x  ", "x  "},
    };
    if (Is("pg")) cases.push_back({"SeenAt", "2024/01/06 10:00:00", "2024-01-06 10:00:00"});
    long long saveNo = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        ASSERT_TRUE(ds.RefreshRecord());
        const rtl::AnsiString shown = ds.FieldByName(c.field).AsString();
        ds.Edit();
        Save({{c.field, c.typed}});
        std::vector<THistoryEntry> entries = Entries("A001");
        ASSERT_EQ(entries.size(), static_cast<std::size_t>(saveNo + 1));  // one row a save: the field saved
        EXPECT_EQ(entries[0].SaveNo, ++saveNo);
        EXPECT_EQ(entries[0].FieldName, N(c.field));
        EXPECT_EQ(entries[0].NewValue, std::optional<std::string>(c.recorded));
        // Put back: the entry's "after" is, byte for byte, what the data set reads.
        db::THistory(ds).Restore({entries[0]});
        EXPECT_EQ(ds.FieldByName(c.field).AsString(), shown);
        const THistoryEntry saved = entries[0];
        entries = Entries("A001");
        ASSERT_EQ(entries.size(), static_cast<std::size_t>(saveNo + 1));
        EXPECT_EQ(entries[0].SaveNo, ++saveNo);
        EXPECT_EQ(entries[0].OldValue, saved.NewValue);
        EXPECT_EQ(entries[0].NewValue, saved.OldValue);
    }
}

TEST_P(HistoryTest, ARestorePassesOnlyWhenTheFieldStillHoldsTheEntrysAfter) {
    struct Case {
        const char* name;
        const char* otherClerkPhone;  // saved by another clerk after ours; nullptr: none
        bool passes;
    };
    for (const Case& c : {Case{"passes", nullptr, true}, Case{"refused: changed again", "07-0000", false}}) {
        SCOPED_TRACE(c.name);
        SetUp();
        ds.Edit();
        Save({{"Phone", "02-9999"}});
        if (c.otherClerkPhone != nullptr) {
            db::TADOConnection otherConn;
            otherConn.SetConnectionString(kConnectionString);
            db::TADODataSet other;
            other.SetConnection(&otherConn);
            other.SetCommandText(kQuery);
            other.Open();
            other.Edit();
            other.FieldByName("Phone").SetAsString(c.otherClerkPhone);
            other.Post();
        }
        const std::vector<THistoryEntry> ours = Entries("A001");
        ASSERT_EQ(ours.size(), c.passes ? 1u : 2u);
        const THistoryEntry mine = ours.back();
        db::THistory history(ds);
        if (c.passes) {
            history.Restore({mine});
            EXPECT_EQ(Stored("A001", "Phone"), "02-1234");
            const std::vector<THistoryEntry> after = Entries("A001");
            ASSERT_EQ(after.size(), 2u);
            EXPECT_EQ(after[0].SaveKind, "還原");
            EXPECT_EQ(after[0].OldValue, std::optional<std::string>("02-9999"));
            EXPECT_EQ(after[0].NewValue, std::optional<std::string>("02-1234"));
        } else {
            try {
                history.Restore({mine});
                ADD_FAILURE() << "the restore went through";
            } catch (const ERefused& e) {
                EXPECT_EQ(e.Kind(), TRefusal::Conflict);
                ASSERT_EQ(e.Fields().size(), 1u);
                EXPECT_EQ(e.Fields()[0].Now, std::optional<std::string>(c.otherClerkPhone));
            }
            EXPECT_EQ(Stored("A001", "Phone"), c.otherClerkPhone);
            EXPECT_EQ(Entries("A001").size(), 2u);
        }
    }
}

TEST_P(HistoryTest, EveryCustomersEntriesAreFilteredByClerkAndTime) {
    ds.Edit();
    Save({{"Phone", "02-9999"}});
    const std::string clerk = Entries("A001").at(0).Clerk;
    struct Case {
        const char* name;
        std::string clerk, from, to;
        std::size_t found;
    };
    const Case cases[] = {
        {"anyone, any time", "", "", "", 1},
        {"the clerk, this century", clerk, "2000-01-01 00:00:00", "2100-01-01 00:00:00", 1},
        {"another clerk", "nobody-" + clerk, "", "", 0},
        {"before the save", "", "", "2000-01-01 00:00:00", 0},
    };
    db::THistory history(ds);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db::THistoryQuery query;
        query.Clerk = c.clerk;
        query.From = c.from;
        query.To = c.to;
        EXPECT_EQ(history.Read(query, 0, 10).size(), c.found);
    }
}

// Two clerks, each on a link of their own, both with the customer read before either saves,
// post changes of different fields at the same moment, several times over: every save stands,
// and each has its own history rows under a number of its own, the field's entries following
// each other from value to value.
TEST_P(HistoryTest, TwoClerksSavingDifferentFieldsAtOnceKeepBothSavesAndBothHistories) {
    db::TADOConnection otherConn;
    otherConn.SetConnectionString(kConnectionString);
    db::TADODataSet other;
    other.SetConnection(&otherConn);
    OpenQuery(other);
    struct Clerk {
        db::TADODataSet& set;
        const char* field;
        const char* prefix;
    };
    const Clerk clerks[] = {{ds, "Phone", "02-900"}, {other, "CustName", "名字"}};
    constexpr int kRounds = 4;
    for (int round = 1; round <= kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        for (const Clerk& c : clerks) {
            ASSERT_TRUE(c.set.RefreshRecord());
            c.set.Edit();
            c.set.FieldByName(c.field).SetAsString(B5(c.prefix + std::to_string(round)));
        }
        std::latch start(2);
        std::string errors[2];
        std::vector<std::thread> posts;
        for (int i = 0; i < 2; ++i)
            posts.emplace_back([&, i] {
                start.arrive_and_wait();
                try {
                    clerks[i].set.Post();
                } catch (const rtl::Exception& e) {
                    errors[i] = e.Message();
                }
            });
        for (std::thread& t : posts) t.join();
        for (int i = 0; i < 2; ++i) ASSERT_EQ(errors[i], "") << clerks[i].field;
        EXPECT_EQ(Stored("A001", "Phone"), B5("02-900" + std::to_string(round)));
        EXPECT_EQ(rtl::Cp950ToUtf8(Stored("A001", "CustName")), "名字" + std::to_string(round));
    }

    std::vector<THistoryEntry> entries = Entries("A001");
    ASSERT_EQ(entries.size(), 2u * kRounds);
    std::sort(entries.begin(), entries.end(),
              [](const THistoryEntry& a, const THistoryEntry& b) { return a.SaveNo < b.SaveNo; });
    std::map<std::string, std::optional<std::string>> last{{N("Phone"), "02-1234"}, {N("CustName"), "王小明"}};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const THistoryEntry& e = entries[i];
        SCOPED_TRACE(e.FieldName + " " + e.NewValue.value_or("NULL"));
        EXPECT_EQ(e.SaveNo, static_cast<long long>(i + 1));  // one save, one number
        ASSERT_EQ(last.count(e.FieldName), 1u);
        EXPECT_EQ(e.OldValue, last[e.FieldName]);  // what the clerk's save found stored
        EXPECT_EQ(e.SaveKind, "修改");
        last[e.FieldName] = e.NewValue;
    }
    EXPECT_EQ(last[N("Phone")], std::optional<std::string>("02-900" + std::to_string(kRounds)));
    EXPECT_EQ(last[N("CustName")], std::optional<std::string>("名字" + std::to_string(kRounds)));
}

INSTANTIATE_TEST_SUITE_P(Backends, HistoryTest, testing::ValuesIn(kBackends), BackendName);

}  // namespace
}  // namespace dbtest

// Finds on the data set's own table and moves by key, on tables whose key is not the
// customer code: an integer key, and no key at all (every column then finds the row).
#include "db/finder.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "db_fixture.h"

namespace dbtest {
namespace {

using Key = std::vector<std::optional<std::string>>;

class FinderTest : public DbTest {
protected:
    std::vector<std::string> Shown(const db::TFindResult& result, std::size_t column) const {
        std::vector<std::string> out;
        for (const auto& r : result.Records) out.push_back(r.Shown.at(column));
        return out;
    }
};

TEST_P(FinderTest, AnIntegerKeyIsFoundLocatedAndCheckedAsANumber) {
    Exec(u"DROP TABLE IF EXISTS Item");
    Exec(u"CREATE TABLE Item (Id INTEGER NOT NULL PRIMARY KEY, Code VARCHAR(10), Name VARCHAR(40))");
    Exec(u"INSERT INTO Item (Id, Code, Name) VALUES (10, 'P-1', '螺絲'), (2, 'P-2', '螺帽 M6'), (7, 'Q-1', '墊圈')");
    OpenQuery(ds, u"Select * From Item Order By Id");

    // The first column is no text: no prefix on it, but the text columns are searched.
    EXPECT_TRUE(db::FindByKeyPrefix(ds, "1", 50, 3).Records.empty());
    const db::TFindResult found = db::FindRecords(ds, "螺", 50, 3);
    EXPECT_EQ(Shown(found, 0), (std::vector<std::string>{"2", "10"}));  // in the order of the number
    ASSERT_EQ(found.Records.size(), 2u);
    EXPECT_EQ(found.Records[1].Key, (Key{"10"}));
    EXPECT_FALSE(found.More);
    EXPECT_EQ(Shown(db::FindRecords(ds, "p-", 1, 2), 1), std::vector<std::string>{"P-2"});
    EXPECT_TRUE(db::FindRecords(ds, "p-", 1, 2).More);
    EXPECT_TRUE(db::FindRecords(ds, "x' OR '1'='1", 50, 1).Records.empty());

    EXPECT_TRUE(db::RecordExists(ds, Key{"10"}));
    EXPECT_FALSE(db::RecordExists(ds, Key{"11"}));
    ASSERT_TRUE(ds.LocateKey(Key{"10"}));
    EXPECT_EQ(ds.FieldByName("Name").AsString(), B5("螺絲"));
    EXPECT_FALSE(ds.Eof());
    EXPECT_EQ(ds.RecNo(), 3u);
    EXPECT_EQ(ds.CurrentKey(), (Key{"10"}));
    EXPECT_FALSE(ds.LocateKey(Key{"11"}));
    EXPECT_EQ(ds.RecNo(), 3u);  // not moved
    Exec(u"DROP TABLE Item");
}

TEST_P(FinderTest, WithoutAKeyEveryColumnFindsTheRowNullsIncluded) {
    Exec(u"DROP TABLE IF EXISTS Note");
    Exec(u"CREATE TABLE Note (Code VARCHAR(10), Body VARCHAR(40))");
    Exec(u"INSERT INTO Note (Code, Body) VALUES ('N1', NULL), ('N2', '100% 完成')");
    OpenQuery(ds, u"Select * From Note Order By Code");
    const db::TFindResult found = db::FindRecords(ds, " n1 ", 50, 2);
    ASSERT_EQ(found.Records.size(), 1u);
    EXPECT_EQ(found.Records[0].Key, (Key{"N1", std::nullopt}));
    EXPECT_EQ(found.Records[0].Shown, (std::vector<std::string>{"N1", ""}));
    EXPECT_TRUE(db::RecordExists(ds, found.Records[0].Key));
    ds.Last();
    ASSERT_TRUE(ds.LocateKey(found.Records[0].Key));
    EXPECT_EQ(ds.RecNo(), 1u);
    EXPECT_EQ(Shown(db::FindRecords(ds, "0%", 50, 1), 0), std::vector<std::string>{"N2"});
    EXPECT_TRUE(db::FindRecords(ds, "0_", 50, 1).Records.empty());
    Exec(u"DELETE FROM Note WHERE Code = 'N1'");
    EXPECT_FALSE(db::RecordExists(ds, found.Records[0].Key));
    Exec(u"DROP TABLE Note");
}

TEST_P(FinderTest, AClosedDataSetOrABlankTextFindsNothingToSend) {
    Seed();
    ExpectThrowMessage<rtl::EDatabaseError>([&] { db::FindRecords(ds, "A", 50, 2); },
                                            "ADODataSet1: Cannot perform this operation on a closed dataset");
    OpenQuery(ds);
    EXPECT_TRUE(db::FindRecords(ds, " \t　", 50, 2).Records.empty());
    EXPECT_EQ(db::TrimFindText("　 王小明 　"), "王小明");
    EXPECT_EQ(Shown(db::FindRecords(ds, "a00", 50, 2), 1), (std::vector<std::string>{"王小明", "陳大文"}));
    EXPECT_EQ(Shown(db::FindRecords(ds, "07-", 50, 1), 0), std::vector<std::string>{"A002"});
}

// A text without letters that have case is searched for as it stands, one with letters by
// LIKE on the lower-case column: either way "%", "_" and the escape character are themselves,
// the code matches by its start only, and ASCII letters match in either case.
TEST_P(FinderTest, TextsWithAndWithoutCaseFollowOneRule) {
    Exec(u"DROP TABLE IF EXISTS Ware");
    Exec(u"CREATE TABLE Ware (Code VARCHAR(10) NOT NULL PRIMARY KEY, Name VARCHAR(40), Note VARCHAR(40))");
    Exec(
        u"INSERT INTO Ware (Code, Name, Note) VALUES ('W-1', '龍眼乾', 'Longan 5%'), ('W-2', '龍眼', '50折'), "
        u"('W-3', '荔枝', '1_2 箱'), ('W-4', '芒果乾', '1x2 箱'), ('12-A', '百分之百', NULL), "
        u"('W-6', '鳳梨', 'A12'), ('W-8', '螺帽M6螺絲', NULL), ('W-9', '汽水', '買5!送1')");
    OpenQuery(ds, u"Select * From Ware Order By Code");
    struct Case {
        const char* text;
        std::vector<std::string> codes;
    };
    const Case cases[] = {
        {"龍眼", {"W-1", "W-2"}},
        {"眼乾", {"W-1"}},
        {"5%", {"W-1"}},          // not "50折"
        {"1_2", {"W-3"}},         // not "1x2"
        {"5!", {"W-9"}},          // the escape character of the LIKE
        {"12", {"12-A", "W-6"}},  // the code by its start, the note anywhere
        {"2-A", {}},              // inside the code: no
        {"乾 L", {}},
        {"LONGAN 5", {"W-1"}},
        {"m6螺", {"W-8"}},        // letters and ideographs: the case rule
        {"%", {"W-1"}},
        {"_", {"W-3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Shown(db::FindRecords(ds, c.text, 50, 1), 0), c.codes);
    }
    ds.Close();
    Exec(u"DROP TABLE Ware");
}

// The codes of a result, and whether `part` is a part of `whole` in the same order.
std::vector<std::string> Codes(const db::TFindResult& result) {
    std::vector<std::string> out;
    for (const auto& r : result.Records) out.push_back(r.Key.front().value_or("NULL"));
    return out;
}
bool InOrderWithin(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
    auto at = whole.begin();
    for (const std::string& code : part) {
        at = std::find(at, whole.end(), code);
        if (at == whole.end()) return false;
    }
    return true;
}

class PartTable : public FinderTest {
protected:
    void SetUp() override {
        FinderTest::SetUp();
        Exec(u"DROP TABLE IF EXISTS Part");
        Exec(u"CREATE TABLE Part (Code VARCHAR(10) NOT NULL PRIMARY KEY, Name VARCHAR(40), Note VARCHAR(40))");
        Exec(
            u"INSERT INTO Part (Code, Name, Note) VALUES ('AB-10', '螺絲', NULL), ('ab-11', '螺帽', NULL), "
            u"('Ab-12', '墊圈', NULL), ('AC-1', '彈簧', 'like ab-1'), ('A%1', '百分', NULL), ('B-1', '扣環', NULL)");
        OpenQuery(ds, u"Select * From Part Order By Code");
    }
    void TearDown() override {
        ds.Close();
        Exec(u"DROP TABLE Part");
        FinderTest::TearDown();
    }
};

TEST_P(PartTable, TheKeyPrefixIsAPartOfTheWholeFindInItsOrder) {
    struct Case {
        const char* text;
        std::vector<std::string> prefix;  // codes in one case or the other
        std::size_t whole;               // how many the whole find gives
    };
    const Case cases[] = {
        {"ab-1", {"AB-10", "ab-11"}, 4},  // Ab-12 only by the whole find, AC-1 by its note
        {" AB-11 ", {"ab-11"}, 1},
        {"a%", {"A%1"}, 1},                // "%" is itself, in a range as in a pattern
        {"b", {"B-1"}, 2},                 // and AC-1 by its note
        {"螺", {}, 2},                     // not ASCII: the whole find alone
        {"x", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<std::string> prefix = Codes(db::FindByKeyPrefix(ds, c.text, 50, 2));
        const std::vector<std::string> whole = Codes(db::FindRecords(ds, c.text, 50, 2));
        if (Is("mariadb") && std::string_view(c.text) == "ab-1")
            EXPECT_EQ(prefix, (std::vector<std::string>{"AB-10", "ab-11", "Ab-12"}));  // it folds the case itself
        else EXPECT_EQ(prefix, c.prefix);
        EXPECT_EQ(whole.size(), c.whole);
        EXPECT_TRUE(InOrderWithin(prefix, whole));
    }
    const db::TFindResult two = db::FindByKeyPrefix(ds, "a", 2, 1);
    EXPECT_EQ(two.Records.size(), 2u);
    EXPECT_TRUE(two.More);
}

TEST_P(PartTable, ABackgroundFindGivesTheLastTextsResultsOnlyAndItsFailures) {
    std::atomic<int> arrivals = 0;
    db::TBackgroundFind finder([&] { ++arrivals; });
    auto settle = [&] {
        std::vector<db::TBackgroundFind::Progress> taken;
        for (int i = 0; i < 3000 && finder.Busy(); ++i) {
            if (auto p = finder.Take()) taken.push_back(std::move(*p));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_FALSE(finder.Busy());
        if (auto p = finder.Take()) taken.push_back(std::move(*p));
        return taken;
    };

    finder.Start(ds, "ab-1", 50, 2);
    finder.Start(ds, " 彈 ", 50, 2);
    std::vector<db::TBackgroundFind::Progress> taken = settle();
    ASSERT_FALSE(taken.empty());
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken.back().Text, "彈");
    EXPECT_FALSE(taken.back().Failure);
    EXPECT_EQ(Codes(taken.back().Result), std::vector<std::string>{"AC-1"});

    finder.Start(ds, "ab", 50, 2);
    finder.Cancel();
    EXPECT_TRUE(settle().empty());

    finder.Start(ds, "AB-1", 50, 2);
    taken = settle();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken.back().Result.Records.size(), 4u);
    EXPECT_GT(arrivals.load(), 0);

    Exec(u"DROP TABLE Part");
    finder.Start(ds, "ab", 50, 2);
    taken = settle();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_TRUE(taken.back().Failure);
    Exec(u"CREATE TABLE Part (Code VARCHAR(10) NOT NULL PRIMARY KEY)");
}

INSTANTIATE_TEST_SUITE_P(Backends, PartTable, testing::ValuesIn(kBackends), BackendName);
INSTANTIATE_TEST_SUITE_P(Backends, FinderTest, testing::ValuesIn(kBackends), BackendName);

}  // namespace
}  // namespace dbtest

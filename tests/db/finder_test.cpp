// Finds on the data set's own table and moves by key, on tables whose key is not the
// customer code: an integer key, and no key at all (every column then finds the row).
#include "db/finder.h"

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

INSTANTIATE_TEST_SUITE_P(Backends, FinderTest, testing::ValuesIn(kBackends), BackendName);

}  // namespace
}  // namespace dbtest

// The duplicate check against each server: the table of pairs found through the server's
// filter and the rules, the best candidates first, the typed code left out, and a check that
// cannot run answering nothing instead of failing.
#include "db/similar_check.h"

#include "db_fixture.h"
#include "similar_pairs.h"

namespace dbtest {
namespace {

class SimilarCheckTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Exec(u"DROP TABLE IF EXISTS Client");
        Exec(
            u"CREATE TABLE Client (Code VARCHAR(10) NOT NULL PRIMARY KEY, Name VARCHAR(40), Phone VARCHAR(30),"
            u" Fax VARCHAR(30), TaxNo VARCHAR(12))");
    }
    void TearDown() override {
        ds.Close();
        if (conn.Connected()) Exec(u"DROP TABLE IF EXISTS Client");
        DbTest::TearDown();
    }

    static std::u16string Literal(const std::string& utf8) {
        return utf8.empty() ? u"NULL" : u"'" + rtl::Cp950ToUtf16(rtl::Utf8ToCp950(utf8)) + u"'";
    }
    void Insert(const std::string& code, const CustomerValues& v) {
        Exec(u"INSERT INTO Client (Code, Name, Phone, Fax, TaxNo) VALUES (" + Literal(code) + u", " + Literal(v.Name) +
             u", " + Literal(v.Phone) + u", " + Literal(v.Fax) + u", " + Literal(v.TaxId) + u")");
    }

    // The question for a new record of Client: the roles from the fields' names, the tax
    // number by its label.
    db::TSimilarQuestion Question(const std::string& code, const CustomerValues& v) {
        db::TSimilarQuestion q;
        for (std::size_t i = 0; i < ds.FieldCount(); ++i) {
            const std::string name = ds.Fields(i).FieldName();
            q.Roles.push_back(db::CheckRoleOf(name, rtl::SameTextAscii(name, "TaxNo") ? "統一編號：" : "", i == 0,
                                              i == 1));
        }
        q.Typed = {code, v.Name, v.Phone, v.Fax, v.TaxId};
        return q;
    }
    void Open() { OpenQuery(ds, u"Select * From Client Order By Code"); }
};

TEST_P(SimilarCheckTest, TheTableOfPairsIsFoundThroughTheServer) {
    for (const SimilarPair& pair : SimilarPairs()) {
        SCOPED_TRACE(pair.Why);
        Exec(u"DELETE FROM Client");
        Insert("S0001", pair.Stored);
        Open();
        const auto found = db::FindSimilarCustomers(ds, Question("N0001", pair.Typed));
        if (pair.Rules == 0) {
            EXPECT_TRUE(found.empty());
            continue;
        }
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].Code, "S0001");
        EXPECT_EQ(found[0].Key, (db::RowValues{"S0001"}));
        EXPECT_EQ(found[0].Match.Rules, pair.Rules);
        EXPECT_EQ(found[0].Name, pair.Stored.Name);
    }
}

TEST_P(SimilarCheckTest, TheBestComeFirstAtMostFiveAndTheTypedCodeIsLeftOut) {
    Insert("C0001", {"台灣精密機械股份有限公司", "(04)2359-1234"});
    Insert("C0002", {"大同五金行", "(02)2591-3344", "(02)2591-3345"});
    Insert("C0003", {"大同五金", "", "", ""});
    for (int i = 4; i <= 9; ++i) Insert("C000" + std::to_string(i), {"分店" + std::to_string(i), "02 2591 3344"});
    Insert("C0010", {"大同五金行", "", "", "22099131"});
    Open();
    const auto found = db::FindSimilarCustomers(ds, Question("C0010", {"大同五金行", "02-25913344", "", "22099131"}));
    ASSERT_EQ(found.size(), 5u);
    EXPECT_EQ(found[0].Code, "C0002");  // phone and name
    EXPECT_EQ(found[0].Match.Rules, db::mrSamePhone | db::mrSameName);
    EXPECT_EQ(found[0].Phone, "(02)2591-3344");
    for (std::size_t i = 1; i < 5; ++i) {
        EXPECT_EQ(found[i].Code, "C000" + std::to_string(i + 3));
        EXPECT_EQ(found[i].Match.Rules, db::mrSamePhone);
    }

    // In the background, the same answer; the same values are not checked twice.
    db::TSimilarCheck check;
    const auto question = Question("N0001", {"台灣精密機械有限公司"});
    check.Start(ds, question);
    check.Start(ds, question);
    const auto answer = check.Result(ds, question, std::chrono::seconds(30));
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->size(), 1u);
    EXPECT_EQ(answer->front().Code, "C0001");
    EXPECT_EQ(answer->front().Match.Rules, db::mrSameName);
    EXPECT_EQ(check.Started(), 1u);
    // Nothing that takes part: nothing asked.
    EXPECT_TRUE(db::FindSimilarCustomers(ds, Question("N0002", {"", "123"})).empty());
}

TEST_P(SimilarCheckTest, ACheckThatCannotRunAnswersNothing) {
    Insert("C0001", {"大同五金行"});
    Open();
    // The table goes away under the open data set: the check's SELECT fails.
    db::TSimilarCheck check;
    const auto question = Question("N0001", {"大同五金行"});
    Exec(u"DROP TABLE Client");
    EXPECT_FALSE(check.Result(ds, question, std::chrono::seconds(30)));
    EXPECT_THROW(db::FindSimilarCustomers(ds, question), rtl::Exception);
}

INSTANTIATE_TEST_SUITE_P(Backends, SimilarCheckTest, testing::ValuesIn(kBackends), BackendName);

}  // namespace
}  // namespace dbtest

// A refused save's reason as the history of saves tells it, on every backend: who stored each
// conflicting value and when, and the code a customer has now when another clerk changed it,
// rather than a deletion.
#include <pwd.h>
#include <unistd.h>

#include <functional>

#include "db/history.h"
#include "db/refusal.h"
#include "db_fixture.h"

namespace dbtest {
namespace {

using db::ERefused;
using db::TRefusal;

std::string Account() { return getpwuid(getuid())->pw_name; }

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class ConflictReasonTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Exec(u"DROP TABLE IF EXISTS CustomerHistory");
        for (const std::u16string& statement : testsupport::HistoryScript()) Exec(statement);
        Seed();
        OpenQuery(ds);
    }
    void TearDown() override {
        ds.Close();
        if (!IsSkipped()) Exec(u"DROP TABLE IF EXISTS CustomerHistory");
        DbTest::TearDown();
    }

    // Another clerk's save through the program (its history written) of one customer.
    void OtherClerkSaves(const std::string& code, const std::vector<std::pair<const char*, const char*>>& values) {
        db::TADOConnection otherConn;
        otherConn.SetConnectionString(kConnectionString);
        db::TADODataSet other;
        other.SetConnection(&otherConn);
        other.SetCommandText(kQuery);
        other.Open();
        ASSERT_TRUE(other.LocateKey({code}, false));
        other.Edit();
        for (const auto& [field, text] : values) other.FieldByName(field).SetAsString(B5(text));
        other.Post();
    }

    // Our save of A001, read before the other clerk's: the refusal it meets.
    ERefused RefusedSave(const char* field, const char* value) {
        ds.Edit();
        ds.FieldByName(field).SetAsString(B5(value));
        try {
            ds.Post();
        } catch (const ERefused& e) {
            ds.Cancel();
            return e;
        }
        ADD_FAILURE() << "the save passed";
        return ERefused(TRefusal::Other, "");
    }

    std::string ReasonOf(const ERefused& e) {
        return rtl::Cp950ToUtf8(e.Reason([&](std::size_t i) { return ds.Fields(i).FieldName(); }));
    }
};

TEST_P(ConflictReasonTest, AConflictNamesWhoStoredEachValueAndWhen) {
    struct Case {
        const char* name;
        std::function<void()> other;  // the other clerk's change of Phone
        bool named;                   // the history names who made it
    };
    const Case cases[] = {
        {"saved through the program", [&] { OtherClerkSaves("A001", {{"Phone", "07-0000"}}); }, true},
        {"changed outside the program", [&] { Exec(u"UPDATE Customer SET Phone = '07-0000' WHERE CustCode = 'A001'"); },
         false},
        // The history's newest entry of the field is not the value stored now: not named.
        {"saved, then changed outside",
         [&] {
             OtherClerkSaves("A001", {{"Phone", "07-1111"}});
             Exec(u"UPDATE Customer SET Phone = '07-0000' WHERE CustCode = 'A001'");
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.other();
        const ERefused e = RefusedSave("Phone", "02-9999");
        ASSERT_EQ(e.Kind(), TRefusal::Conflict);
        ASSERT_EQ(e.Fields().size(), 1u);
        const db::TRefusedField& f = e.Fields().front();
        EXPECT_EQ(f.Now, std::optional<std::string>("07-0000"));
        const std::string reason = ReasonOf(e);
        if (c.named) {
            EXPECT_EQ(f.By, Account());
            ASSERT_FALSE(f.At.empty());
            EXPECT_TRUE(Contains(reason, Account() + " 於 " + db::LocalTimeText(f.At))) << reason;
        } else {
            EXPECT_TRUE(f.By.empty()) << f.By;
            EXPECT_FALSE(Contains(reason, " 於 ")) << reason;
        }
        EXPECT_TRUE(Contains(reason, "07-0000")) << reason;
    }
}

TEST_P(ConflictReasonTest, ACustomerWhoseCodeAnotherClerkChangedIsNotReportedDeleted) {
    struct Case {
        const char* name;
        std::function<void()> other;
        std::optional<std::string> nowKey;  // none: reported deleted
    };
    const Case cases[] = {
        {"code changed", [&] { OtherClerkSaves("A001", {{"CustCode", "A009"}}); }, "A009"},
        {"code changed twice",
         [&] {
             OtherClerkSaves("A001", {{"CustCode", "A009"}});
             OtherClerkSaves("A009", {{"CustCode", "A010"}});
         },
         "A010"},
        {"deleted", [&] { Exec(u"DELETE FROM Customer WHERE CustCode = 'A001'"); }, std::nullopt},
        // The history says where it went, but nothing has that code now.
        {"code changed, then deleted",
         [&] {
             OtherClerkSaves("A001", {{"CustCode", "A009"}});
             Exec(u"DELETE FROM Customer WHERE CustCode = 'A009'");
         },
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.other();
        const ERefused e = RefusedSave("Phone", "02-9999");
        ASSERT_EQ(e.Kind(), TRefusal::Deleted);
        const std::string reason = ReasonOf(e);
        if (c.nowKey) {
            ASSERT_TRUE(e.NewKey().has_value());
            EXPECT_EQ(e.NewKey()->Key, *c.nowKey);
            EXPECT_EQ(e.NewKey()->By, Account());
            EXPECT_TRUE(Contains(reason, "「" + *c.nowKey + "」")) << reason;
            EXPECT_TRUE(Contains(reason, Account())) << reason;
            EXPECT_FALSE(Contains(reason, "已不存在")) << reason;
            EXPECT_TRUE(Contains(reason, "修改")) << reason;
        } else {
            EXPECT_FALSE(e.NewKey().has_value());
            EXPECT_TRUE(Contains(reason, "已不存在")) << reason;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, ConflictReasonTest, testing::ValuesIn(kBackends), BackendName);

}  // namespace
}  // namespace dbtest

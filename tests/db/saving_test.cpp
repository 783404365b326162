// Saves that tell the truth, with two connections standing for two clerks: the record read
// again before an edit, the check of what a clerk changed against the row as stored (under a
// lock, byte for byte), the classes of refusal, and no refusal for a value that only changed
// its text form on the way.
#include "db/refusal.h"
#include "db_fixture.h"

namespace dbtest {
namespace {

using db::ERefused;
using db::TDataSetState;
using db::TRefusal;

class SavingTest : public DbTest {
protected:
    // The other clerk: a connection and customer query of their own.
    using Clerk = testsupport::OtherClerk;

    // Posts and gives the refusal; a post that goes through fails the test.
    ERefused Refusal(db::TDataSet& set) {
        try {
            set.Post();
        } catch (const ERefused& e) {
            return e;
        }
        ADD_FAILURE() << "the save went through";
        return ERefused(TRefusal::Other, "");
    }
};

TEST_P(SavingTest, RefreshReadsWhatAnotherClerkSavedAndTheSaveThenGoesThrough) {
    Seed();
    OpenQuery(ds);
    Clerk other;
    other.Save("Phone", "02-9999");
    EXPECT_EQ(ds.FieldByName("Phone").AsString(), "02-1234");  // as first read
    ASSERT_TRUE(ds.RefreshRecord());
    EXPECT_EQ(ds.FieldByName("Phone").AsString(), "02-9999");
    EXPECT_EQ(ds.FieldByName("CustName").AsString(), B5("王小明"));
    ds.Edit();
    ds.FieldByName("Phone").SetAsString("02-5555");
    ds.Post();
    EXPECT_EQ(Stored("A001", "Phone"), "02-5555");
}

TEST_P(SavingTest, RefreshOfADeletedRecordDropsIt) {
    Seed();
    Exec(u"INSERT INTO Customer (CustCode) VALUES ('A003')");
    OpenQuery(ds);
    ds.Next();  // A002, between the others
    Exec(u"DELETE FROM Customer WHERE CustCode = 'A002'");
    EXPECT_FALSE(ds.RefreshRecord());
    EXPECT_EQ(ds.FieldByName("CustCode").AsString(), "A003");  // the next one took its place
    EXPECT_FALSE(ds.Eof());
    EXPECT_EQ(ds.RecordCount(), 2u);
    // The last one gone: the one before it.
    Exec(u"DELETE FROM Customer WHERE CustCode = 'A003'");
    EXPECT_FALSE(ds.RefreshRecord());
    EXPECT_EQ(ds.FieldByName("CustCode").AsString(), "A001");
    EXPECT_FALSE(ds.Eof());
    // The only one gone: nothing left, as on an empty table.
    Exec(u"DELETE FROM Customer");
    EXPECT_FALSE(ds.RefreshRecord());
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.RecordCount(), 0u);
    EXPECT_TRUE(ds.RefreshRecord());  // nothing to read again
}

TEST_P(SavingTest, AConflictNamesTheFieldWithItsThreeValuesAndASecondSaveIsRefusedToo) {
    Seed();
    OpenQuery(ds);
    Clerk other;
    other.Save("Phone", "02-9999");
    ds.Edit();
    ds.FieldByName("Phone").SetAsString("02-5555");
    ds.FieldByName("Visits").SetAsString("4");  // changed by this clerk alone: no conflict
    for (int attempt = 0; attempt < 2; ++attempt) {
        const ERefused e = Refusal(ds);
        EXPECT_EQ(e.Kind(), TRefusal::Conflict);
        ASSERT_EQ(e.Fields().size(), 1u);
        EXPECT_EQ(e.Fields()[0].Index, ds.FieldByName("Phone").Index());
        EXPECT_EQ(e.Fields()[0].Read, "02-1234");
        EXPECT_EQ(e.Fields()[0].Now, "02-9999");
        EXPECT_EQ(e.Fields()[0].Mine, "02-5555");
        EXPECT_EQ(e.Message(),
                  "Row cannot be located for updating. Some values may have been changed since it was last read.");
        const rtl::AnsiString reason = e.Reason([](std::size_t) { return B5("電話"); });
        for (const char* part : {"「電話」", "02-1234", "02-9999", "02-5555", "取消", "修改"})
            EXPECT_NE(reason.find(B5(part)), std::string::npos) << part;
        EXPECT_EQ(ds.State(), TDataSetState::dsEdit);
    }
    // The refusal left no transaction and no lock behind: the other clerk saves at once.
    other.Save("Phone", "02-0000");
    EXPECT_EQ(Stored("A001", "Phone"), "02-0000");
    EXPECT_EQ(Stored("A001", "Visits"), "3");
    // Cancel and read again: the save goes through.
    ds.Cancel();
    ASSERT_TRUE(ds.RefreshRecord());
    ds.Edit();
    ds.FieldByName("Phone").SetAsString("02-5555");
    ds.Post();
    EXPECT_EQ(Stored("A001", "Phone"), "02-5555");
}

// A change the server's "=" might not see under a lenient collation is still one.
TEST_P(SavingTest, ChangesOnlyACollationWouldHideAreConflicts) {
    const struct {
        const char* stored;
        const char* otherClerk;
    } cases[] = {
        {"lee hardware", "Lee Hardware"},   // letter case only
        {"lee hardware", "lee hardware "},  // a trailing blank only
        {"臺灣精密", "台灣精密"},           // 臺 to 台
    };
    Exec(u"ALTER TABLE Customer ADD COLUMN Company VARCHAR(40)");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.otherClerk);
        Exec(u"DELETE FROM Customer");
        Exec(u"INSERT INTO Customer (CustCode) VALUES ('L001')");
        {
            db::TADOConnection admin;
            admin.SetConnectionString(kConnectionString);
            db::TADODataSet set;
            set.SetConnection(&admin);
            OpenQuery(set);
            set.Edit();
            set.FieldByName("Company").SetAsString(B5(c.stored));
            set.Post();
        }
        OpenQuery(ds);
        Clerk other;
        other.Save("Company", B5(c.otherClerk));
        ds.Edit();
        ds.FieldByName("Company").SetAsString(B5("Lee Tools"));
        const ERefused e = Refusal(ds);
        EXPECT_EQ(e.Kind(), TRefusal::Conflict);
        ASSERT_EQ(e.Fields().size(), 1u);
        EXPECT_EQ(e.Fields()[0].Index, ds.FieldByName("Company").Index());
        EXPECT_EQ(e.Fields()[0].Now, c.otherClerk);
        EXPECT_NE(e.Reason([&](std::size_t) { return rtl::AnsiString("Company"); }).find("Company"), std::string::npos);
        ds.Cancel();
        EXPECT_EQ(Stored("L001", "Company"), B5(c.otherClerk));
    }
}

TEST_P(SavingTest, EachClassOfRefusalNamesItsField) {
    Seed();
    OpenQuery(ds);
    const std::size_t code = ds.FieldByName("CustCode").Index();
    {
        SCOPED_TRACE("a duplicate key");
        ds.Append();
        ds.FieldByName("CustCode").SetAsString("A001");
        const ERefused e = Refusal(ds);
        EXPECT_EQ(e.Kind(), TRefusal::Duplicate) << e.Message();
        ASSERT_EQ(e.Fields().size(), 1u);
        EXPECT_EQ(e.Fields()[0].Index, code);
        EXPECT_EQ(e.Fields()[0].Mine, "A001");
        EXPECT_NE(e.Message(), "");  // the database's own words
        ds.Cancel();
    }
    {
        SCOPED_TRACE("a required field left empty");
        ds.Append();
        ds.FieldByName("CustName").SetAsString(B5("無代號"));
        const ERefused e = Refusal(ds);
        EXPECT_EQ(e.Kind(), TRefusal::Required) << e.Message();
        ASSERT_EQ(e.Fields().size(), 1u);
        EXPECT_EQ(e.Fields()[0].Index, code);
        ds.Cancel();
    }
    {
        SCOPED_TRACE("the record deleted meanwhile");
        ds.First();
        Exec(u"DELETE FROM Customer WHERE CustCode = 'A001'");
        ds.Edit();
        ds.FieldByName("Phone").SetAsString("111");
        EXPECT_EQ(Refusal(ds).Kind(), TRefusal::Deleted);
        ds.Cancel();
    }
    {
        SCOPED_TRACE("a text longer than its field, refused as it is assigned");
        ds.Append();
        try {
            ds.FieldByName("CustCode").SetAsString("ABCDEFGHIJKLMNOP");
            ADD_FAILURE() << "an over-long text was taken";
        } catch (const ERefused& e) {
            EXPECT_EQ(e.Kind(), TRefusal::TooLong);
            ASSERT_EQ(e.Fields().size(), 1u);
            EXPECT_EQ(e.Fields()[0].Index, code);
            EXPECT_EQ(e.Fields()[0].Limit, 10);
            EXPECT_NE(e.Reason([](std::size_t) { return B5("客戶代號"); }).find(B5("「客戶代號」")), std::string::npos);
        }
        EXPECT_TRUE(ds.FieldByName("CustCode").IsNull());  // nothing was kept, cut or whole
        ds.Cancel();
    }
}

TEST_P(SavingTest, TextSizesCountCharactersAndNothingIsCut) {
    OpenQuery(ds);
    const struct {
        const char* given;
        bool fits;
    } cases[] = {
        {"abcdefghij", true},
        {"abcdefghijk", false},
        {"王小明大文中華民國人", true},  // ten characters, twenty bytes in code page 950
        {"王小明大文中華民國人物", false},
        {"a王小明大文中華民國", true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        const std::string code = "T" + std::to_string(++n);
        ds.Append();
        ds.FieldByName("CustCode").SetAsString(code);
        if (c.fits) {
            ds.FieldByName("CustName").SetAsString(B5(c.given));
            ds.Post();
            EXPECT_EQ(Stored(code, "CustName"), B5(c.given));
        } else {
            EXPECT_THROW(ds.FieldByName("CustName").SetAsString(B5(c.given)), ERefused);
            ds.Cancel();
        }
    }
    EXPECT_EQ(ds.FieldByName("CustName").Size(), 10);
}

// Each kind of value, saved and saved again by one clerk while the other changes another
// field: never refused, however the value travels as text.
TEST_P(SavingTest, NoFalseConflicts) {
    const bool sqlite = std::string(GetParam().name) == "sqlite";
    // MariaDB's BOOLEAN is a TINYINT(1): it reads and takes 0 and 1.
    const char* no = std::string(GetParam().name) == "mariadb" ? "0" : "False";
    Exec(u"DROP TABLE IF EXISTS Kinds");
    Exec(std::u16string(u"CREATE TABLE Kinds (Code VARCHAR(10) NOT NULL PRIMARY KEY, Note VARCHAR(20),"
                        u" Fixed CHAR(8), Amount DECIMAL(10,2), Ratio REAL, Measure ") +
         (sqlite ? u"DOUBLE" : u"DOUBLE PRECISION") +
         u", Day DATE, Stamp TIMESTAMP, Flag BOOLEAN, Count INTEGER, Other VARCHAR(40))");
    Exec(std::u16string(u"INSERT INTO Kinds VALUES ('K1', NULL, 'AB', 10.50, 0.1, 0.3333333333333333,"
                        u" '2024-02-29', '2024-01-05 13:14:15.123456', ") +
         (sqlite ? u"1" : u"TRUE") + u", '1', 'o')");  // '1' as text: SQLite's affinity makes it a number
    const std::u16string query = u"Select * From Kinds Order By Code";
    const struct {
        const char* field;
        const char* first;
        const char* second;  // nullptr: saved once
        const char* theirs;  // what the other clerk then gives the same field
    } cases[] = {
        {"Note", "", "x", "y"},  // NULL shown as an empty text, written back unchanged
        {"Fixed", "CD", "EF", "GH"},
        {"Amount", "11", "12.25", "3"},
        {"Ratio", "0.25", "0.75", "3"},
        {"Measure", "2.5", "0.125", "3"},
        {"Day", "2024/03/01", "2024/03/02", "2025/01/01"},
        {"Stamp", "2024/01/06 10:00:00", "2024/01/07 08:30:00", "2025/01/01 00:00:00"},
        {"Flag", no, nullptr, no},
        {"Count", "2", "5", "3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        OpenQuery(ds, query);
        Clerk other(kConnectionString, query);
        other.Save("Other", std::string("by the other clerk ") + c.field);
        for (const char* value : {c.first, c.second}) {
            if (value == nullptr) continue;
            ds.Edit();
            // As the panel does: every bound field written back as it reads, then one changed.
            for (std::size_t i = 0; i < ds.FieldCount(); ++i) ds.Fields(i).SetAsString(ds.Fields(i).AsString());
            ds.FieldByName(c.field).SetAsString(value);
            ds.Post();
        }
        // The other clerk read the row before both saves and changes the same field: refused.
        other.ds.Edit();
        other.ds.FieldByName(c.field).SetAsString(c.theirs);
        EXPECT_THROW(other.ds.Post(), ERefused);
        other.ds.Cancel();
        // The values read at the start, written back unchanged, find no conflict either.
        other.ds.Edit();
        for (std::size_t i = 0; i < other.ds.FieldCount(); ++i)
            if (other.ds.Fields(i).FieldName() != N("Other"))
                other.ds.Fields(i).SetAsString(other.ds.Fields(i).AsString());
        EXPECT_FALSE(other.ds.Modified());
        other.ds.Cancel();
    }
    ds.Close();
    Exec(u"DROP TABLE Kinds");
}

// A value whose text changed but whose stored value stays the same: a server that counts only
// the rows it changed (MariaDB) reports none, which is no reason to call the locked row gone.
TEST_P(SavingTest, AChangeThatLeavesTheStoredValueAsItIsStillSaves) {
    Exec(u"DROP TABLE IF EXISTS Matched");
    Exec(u"CREATE TABLE Matched (Code VARCHAR(10) NOT NULL PRIMARY KEY, Fixed CHAR(8), Amount DECIMAL(10,2))");
    Exec(u"INSERT INTO Matched VALUES ('M1', 'AB', 10.50)");
    const struct {
        const char* field;
        const char* typed;
        const char* readBack;  // as a fresh read shows it; nullptr: as the server keeps it
    } cases[] = {
        {"Amount", "10.500", "10.5"}, {"Fixed", "AB ", nullptr},  // a trailing blank in a CHAR column
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        OpenQuery(ds, u"Select * From Matched Order By Code");
        ds.Edit();
        ds.FieldByName(c.field).SetAsString(c.typed);
        ASSERT_TRUE(ds.Modified());
        EXPECT_NO_THROW(ds.Post());
        if (c.readBack != nullptr) {
            EXPECT_EQ(ds.FieldByName(c.field).AsString(), c.readBack);
        }
    }
    ds.Close();
    Exec(u"DROP TABLE Matched");
}

// MariaDB keeps dates with a zero month or day where its sql_mode lets it: each reads as no
// date, an edit of another field keeps it, and clearing it stores no date at all.
TEST_P(SavingTest, ZeroDatesWholeOrPartialReadAsNoDateAndClearToNull) {
    if (!Is("mariadb")) GTEST_SKIP() << "only MariaDB keeps zero dates";
    for (const char* zero : {"0000-00-00", "2024-00-15", "2024-05-00"}) {
        SCOPED_TRACE(zero);
        Exec(u"DELETE FROM Customer");
        const std::string insert =
            std::string("INSERT INTO Customer (CustCode, StartDate) VALUES ('Z1', '") + zero + "')";
        Exec(std::u16string(insert.begin(), insert.end()));
        OpenQuery(ds);
        db::TField& date = ds.FieldByName("StartDate");
        EXPECT_TRUE(date.IsNull());
        EXPECT_EQ(date.AsString(), "");
        EXPECT_EQ(date.AsDateTime(), 0);
        ds.Edit();
        ds.FieldByName("Phone").SetAsString("1");
        ds.Post();
        OpenQuery(ds, u"Select CustCode From Customer Where StartDate Is Not Null And Phone = '1'");
        EXPECT_FALSE(ds.Eof()) << "an edit of another field kept the stored date";
        OpenQuery(ds);
        ds.Edit();
        ds.FieldByName("StartDate").Clear();
        EXPECT_TRUE(ds.Modified());
        ds.Post();
        OpenQuery(ds, u"Select CustCode From Customer Where StartDate Is Null");
        EXPECT_FALSE(ds.Eof()) << "cleared, the zero date became no date";
    }
}

// A duplicate on a unique column other than the key names the column the server names; where
// the server names none, the clerk is told of a duplicate without a field.
TEST_P(SavingTest, ADuplicateNamesTheColumnTheServerNames) {
    Seed();
    Exec(u"CREATE UNIQUE INDEX customer_phone ON Customer (Phone)");
    const bool expressions = !Is("mariadb");  // MariaDB's unique indexes are on columns
    if (expressions) Exec(u"CREATE UNIQUE INDEX customer_lname ON Customer (LOWER(CustName))");
    OpenQuery(ds);
    const struct {
        const char* code;
        const char* field;  // set to `value`
        const char* value;
        const char* named;  // nullptr: no field named
        bool applies;
    } cases[] = {
        {"A001", "Phone", "09-1", "CustCode", true},       // the key
        {"B001", "Phone", "02-1234", "Phone", true},       // a unique column
        // An index on an expression: PostgreSQL names the column inside it, SQLite none.
        {"B002", "CustName", "王小明", Is("pg") ? "CustName" : nullptr, expressions},
    };
    for (const auto& c : cases) {
        if (!c.applies) continue;
        SCOPED_TRACE(c.code);
        ds.Append();
        ds.FieldByName("CustCode").SetAsString(c.code);
        ds.FieldByName(c.field).SetAsString(B5(c.value));
        const ERefused e = Refusal(ds);
        EXPECT_EQ(e.Kind(), TRefusal::Duplicate) << e.Message();
        if (c.named != nullptr) {
            ASSERT_EQ(e.Fields().size(), 1u) << e.Message();
            EXPECT_EQ(e.Fields()[0].Index, ds.FieldByName(c.named).Index()) << e.Message();
        } else {
            EXPECT_TRUE(e.Fields().empty()) << e.Message();
            EXPECT_EQ(e.Reason([](std::size_t) { return rtl::AnsiString("?"); }), B5("與現有的資料重複"));
        }
        ds.Cancel();
    }
}

TEST(RefusalClasses, TheDriversWordsAndStatesSortIntoClasses) {
    const struct {
        const char* state;
        const char* message;
        TRefusal kind;
    } cases[] = {
        {"23505", "ERROR: duplicate key value violates unique constraint \"customer_pkey\"", TRefusal::Duplicate},
        {"23502", "ERROR: null value in column \"custcode\" violates not-null constraint", TRefusal::Required},
        {"22001", "ERROR: value too long for type character varying(10)", TRefusal::TooLong},
        {"22P02", "ERROR: invalid input syntax for type integer: \"x\"", TRefusal::Invalid},
        {"22007", "ERROR: invalid input syntax for type date", TRefusal::Invalid},
        {"08001", "could not connect to server: Connection refused", TRefusal::Unreachable},
        {"08S01", "Communication link failure", TRefusal::Unreachable},
        {"HY000", "server closed the connection unexpectedly", TRefusal::Unreachable},
        {"HY000", "unable to open database file (14)", TRefusal::Unreachable},
        {"HY000", "UNIQUE constraint failed: Customer.CustCode (19)", TRefusal::Duplicate},
        {"HY000", "NOT NULL constraint failed: Customer.CustCode (19)", TRefusal::Required},
        {"HY000", "database is locked (5)", TRefusal::Busy},
        {"23000", "Duplicate entry 'C0001' for key 'PRIMARY'", TRefusal::Duplicate},
        {"23000", "Column 'CustCode' cannot be null", TRefusal::Required},
        {"22001", "Data too long for column 'CustCode' at row 1", TRefusal::TooLong},
        {"23000", "CHECK constraint failed: amount_positive", TRefusal::Other},
        {"42S02", "no such table: Customer", TRefusal::Other},
    };
    for (const auto& c : cases) EXPECT_EQ(db::ClassifyDriverError(c.state, c.message), c.kind) << c.message;
}

INSTANTIATE_TEST_SUITE_P(Backends, SavingTest, testing::ValuesIn(kBackends), BackendName);

}  // namespace
}  // namespace dbtest

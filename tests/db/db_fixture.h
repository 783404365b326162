// The fixture every database test runs on: one backend per test, a fresh Customer table.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>

#include "db/connection.h"
#include "db/dataset.h"
#include "rtl/ansistring.h"
#include "rtl/convert.h"
#include "rtl/exceptions.h"

namespace dbtest {

inline constexpr const char* kConnectionString =
    "Provider=MSDASQL.1;Persist Security Info=False;Data Source=Account;Initial Catalog=projectmanage";
inline constexpr const char16_t* kQuery = u"Select * From Customer Order By CustCode ";

struct Backend {
    const char* name;
    const char* ini;   // file below the test folder, with a data source "Account"
    const char* dbms;  // what the driver reports
    bool foldsNames;   // unquoted names come back in lower case
};

inline const Backend kBackends[] = {
    {"sqlite", "odbc-sqlite.ini", "SQLite", false},
    {"pg", "odbc-pg.ini", "PostgreSQL", true},
    {"mariadb", "odbc-mariadb.ini", "MariaDB", false},
};

// Names the backend in test listings instead of its bytes.
inline void PrintTo(const Backend& backend, std::ostream* os) { *os << backend.name; }

inline std::string BackendName(const testing::TestParamInfo<Backend>& info) {
    return info.param.name;
}

// Code-page-950 bytes of a UTF-8 literal.
inline rtl::AnsiString B5(std::string_view utf8) { return rtl::Utf8ToCp950(utf8); }

// Expects `body` to throw E with exactly `message`.
template <typename E, typename F>
void ExpectThrowMessage(F&& body, const std::string& message) {
    try {
        body();
        ADD_FAILURE() << "no exception; expected: " << message;
    } catch (const E& e) {
        EXPECT_EQ(e.Message(), message);
    }
}

class DbTest : public testing::TestWithParam<Backend> {
public:
    static std::string TestDirForHelpers() { return TestDir(); }

protected:
    static std::string TestDir() {
        const char* dir = std::getenv("CUSTMAINT_DB_TEST_DIR");
        return dir != nullptr ? dir : "";
    }

    void SetUp() override {
        const std::string dir = TestDir();
        if (dir.empty()) GTEST_FAIL() << "CUSTMAINT_DB_TEST_DIR is not set: run the tests through ctest";
        // unixODBC reads the file once per process; ctest runs every test in its own.
        setenv("ODBCINI", (dir + "/" + GetParam().ini).c_str(), 1);
        savedSettings_ = rtl::SystemFormatSettings();
        rtl::SetSystemFormatSettings(rtl::FormatSettings::Default());
        conn.SetConnectionString(kConnectionString);
        conn.Open();
        if (conn.DbmsName() != GetParam().dbms)
            GTEST_SKIP() << "this process already reads another backend's data sources";
        Exec(u"DROP TABLE IF EXISTS Customer");
        Exec(u"CREATE TABLE Customer ("
             u" CustCode VARCHAR(10) NOT NULL PRIMARY KEY,"
             u" CustName VARCHAR(10),"
             u" Phone VARCHAR(20),"
             u" Remark " + std::u16string(Is("mariadb") ? u"LONGTEXT" : u"TEXT") + u","
             u" StartDate DATE,"
             u" Amount DECIMAL(10,2),"
             u" VisitAt TIMESTAMP,"
             u" Active BOOLEAN,"
             u" Visits INTEGER,"
             u" CallAt TIME)");
        ds.SetName("ADODataSet1");
        ds.SetConnection(&conn);
    }

    void TearDown() override {
        ds.Close();
        rtl::SetSystemFormatSettings(savedSettings_);
    }

    void Exec(std::u16string_view sql) { conn.Execute(sql); }

    bool Is(std::string_view backend) const { return GetParam().name == backend; }

    // "('R10001', 1), ('R10002', 2), ...": numbered rows that every backend's INSERT takes.
    static std::u16string NumberedRows(char16_t prefix, int count) {
        std::u16string rows;
        for (int i = 1; i <= count; ++i) {
            const std::string n = std::to_string(i), code = std::to_string(10000 + i);
            if (i > 1) rows += u", ";
            rows += u"('" + std::u16string(1, prefix) + std::u16string(code.begin(), code.end()) + u"', " +
                    std::u16string(n.begin(), n.end()) + u")";
        }
        return rows;
    }

    void Seed() {
        Exec(u"INSERT INTO Customer (CustCode, CustName, Phone, StartDate, Amount, Visits)"
             u" VALUES ('A001', '王小明', '02-1234', '2024-01-05', 12.50, 3)");
        Exec(u"INSERT INTO Customer (CustCode, CustName, Phone, StartDate, Amount, Visits)"
             u" VALUES ('A002', '陳大文', '07-5678', '2023-12-31', 0, 0)");
    }

    void OpenQuery(db::TADODataSet& set, std::u16string sql = kQuery) {
        set.Close();
        set.SetCommandText(std::move(sql));
        set.SetActive(true);
    }

    // A field name as this backend reports an unquoted identifier.
    std::string N(std::string name) const {
        if (GetParam().foldsNames)
            for (char& c : name)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        return name;
    }

    // The value a fresh query reads for one customer, through a connection of its own.
    rtl::AnsiString Stored(const std::string& code, const std::string& field) {
        db::TADOConnection other;
        other.SetConnectionString(kConnectionString);
        db::TADODataSet set;
        set.SetConnection(&other);
        set.SetCommandText(u"Select * From Customer Order By CustCode ");
        set.Open();
        while (!set.Eof()) {
            if (set.FieldByName("CustCode").AsString() == code) return set.FieldByName(field).AsString();
            set.Next();
        }
        ADD_FAILURE() << "no customer " << code;
        return {};
    }

    db::TADOConnection conn;
    db::TADODataSet ds;

private:
    rtl::FormatSettings savedSettings_;
};

}  // namespace dbtest

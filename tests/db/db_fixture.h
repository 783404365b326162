// The fixture every database test runs on: one backend per test, a fresh Customer table.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "db/connection.h"
#include "db/dataset.h"
#include "rtl/ansistring.h"
#include "rtl/convert.h"
#include "rtl/exceptions.h"
#include "support/backends.h"
#include "support/servers.h"

namespace dbtest {

inline constexpr const char* kConnectionString = app::kCustomerConnectionString;
inline constexpr const char16_t* kQuery = app::kCustomerQuery;

using testsupport::Backend;
using testsupport::BackendName;
using testsupport::kBackends;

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
    static std::string TestDir() { return testsupport::DbTestDir(); }

    void SetUp() override {
        // ctest runs every test in a process of its own, so each may pick its backend.
        if (testsupport::UseDataSources(GetParam().ini).empty()) GTEST_FAIL() << testsupport::kRunThroughCtest;
        savedSettings_ = rtl::SystemFormatSettings();
        rtl::SetSystemFormatSettings(rtl::FormatSettings::Default());
        conn.SetConnectionString(kConnectionString);
        conn.Open();
        if (conn.DbmsName() != GetParam().dbms)
            GTEST_SKIP() << "this process already reads another backend's data sources";
        Exec(u"DROP TABLE IF EXISTS Customer");
        Exec(
            u"CREATE TABLE Customer ("
            u" CustCode VARCHAR(10) NOT NULL PRIMARY KEY,"
            u" CustName VARCHAR(10),"
            u" Phone VARCHAR(20),"
            u" Remark " +
            std::u16string(Is("mariadb") ? u"LONGTEXT" : u"TEXT") +
            u","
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
        Exec(
            u"INSERT INTO Customer (CustCode, CustName, Phone, StartDate, Amount, Visits)"
            u" VALUES ('A001', '王小明', '02-1234', '2024-01-05', 12.50, 3)");
        Exec(
            u"INSERT INTO Customer (CustCode, CustName, Phone, StartDate, Amount, Visits)"
            u" VALUES ('A002', '陳大文', '07-5678', '2023-12-31', 0, 0)");
    }

    void OpenQuery(db::TADODataSet& set, std::u16string sql = kQuery) {
        set.Close();
        set.SetCommandText(std::move(sql));
        set.SetActive(true);
    }

    // A field name as this backend reports an unquoted identifier.
    std::string N(std::string name) const { return testsupport::N(GetParam(), std::move(name)); }

    // The value a fresh query reads for one customer, through a connection of its own.
    rtl::AnsiString Stored(const std::string& code, const std::string& field) {
        if (auto value = testsupport::StoredValue(kConnectionString, code, field)) return *value;
        ADD_FAILURE() << "no customer " << code;
        return {};
    }

    db::TADOConnection conn;
    db::TADODataSet ds;

private:
    rtl::FormatSettings savedSettings_;
};

}  // namespace dbtest

// The database backends every database test runs on, another clerk on the same data, and what
// was stored, read back through a connection of its own as the next program to look would read
// it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "customer_source.h"
#include "db/connection.h"
#include "db/dataset.h"
#include "rtl/ansistring.h"

namespace testsupport {

struct Backend {
    const char* name;
    const char* ini;   // below the test servers' folder, with a data source "Account"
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
inline std::string BackendName(const testing::TestParamInfo<Backend>& info) { return info.param.name; }

// A name as this backend reports an unquoted identifier.
std::string N(const Backend& backend, std::string name);

// Another clerk: a connection and a customer query of their own (the program's unless `query`
// says otherwise), opened on the data source `connectionString` names.
struct OtherClerk {
    db::TADOConnection conn;
    db::TADODataSet ds;
    explicit OtherClerk(const std::string& connectionString = app::kCustomerConnectionString,
                        std::u16string query = app::kCustomerQuery);
    // One field of the current record changed and posted.
    void Save(const char* field, std::string_view text);
};

// Opens the program's query on a connection of its own and hands the data set to `read`.
void ReadCustomers(const std::string& connectionString, const std::function<void(db::TDataSet&)>& read);

// One field of one customer as a fresh query reads it; none when there is no such customer.
std::optional<rtl::AnsiString> StoredValue(const std::string& connectionString, const std::string& code,
                                           const std::string& field);

// demo/history.sql, the administrator's script for the history of saves, as the statements
// it holds (comments dropped), for a test to run as it stands.
std::vector<std::u16string> HistoryScript();

}  // namespace testsupport

// The backends' table, another clerk, and what was stored.
#include "support/backends.h"

#include <fstream>
#include <sstream>

namespace testsupport {

// These helpers let one database test run on several backends and check its effect from outside. N
// lowers the ASCII capitals of a name where the backend folds names. OtherClerk opens its data set
// on construction, so Save can follow at once, while StoredValue goes through ReadCustomers, which
// connects and queries anew on each call.
std::string N(const Backend& backend, std::string name) {
    if (backend.foldsNames)
        for (char& c : name)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return name;
}

OtherClerk::OtherClerk(const std::string& connectionString, std::u16string query) {
    conn.SetConnectionString(connectionString);
    ds.SetName("ADODataSet1");
    // conn is declared before ds in the struct, so it is still alive when ds is destroyed.
    ds.SetConnection(&conn);
    ds.SetCommandText(std::move(query));
    ds.Open();
}

void OtherClerk::Save(const char* field, std::string_view text) {
    ds.Edit();
    ds.FieldByName(field).SetAsString(text);
    ds.Post();
}

void ReadCustomers(const std::string& connectionString, const std::function<void(db::TDataSet&)>& read) {
    db::TADOConnection other;
    other.SetConnectionString(connectionString);
    db::TADODataSet set;
    set.SetConnection(&other);
    set.SetCommandText(app::kCustomerQuery);
    set.Open();
    // The set and its connection end with this call, so the callback must copy out what it needs.
    read(set);
}

std::optional<rtl::AnsiString> StoredValue(const std::string& connectionString, const std::string& code,
                                           const std::string& field) {
    std::optional<rtl::AnsiString> value;
    ReadCustomers(connectionString, [&](db::TDataSet& set) {
        // Stops at the first match; an empty field still counts as a value, unlike a missing
        // customer.
        for (; !set.Eof() && !value; set.Next())
            if (set.FieldByName("CustCode").AsString() == code) value = set.FieldByName(field).AsString();
    });
    return value;
}

std::vector<std::u16string> HistoryScript() {
    std::ifstream in(std::string(CUSTMAINT_SOURCE_DIR) + "/demo/history.sql");
    std::string line, sql;
    while (std::getline(in, line)) sql += line.substr(0, line.find("--")) + "\n";
    // Comments go before the split, so a semicolon inside one divides nothing.
    std::vector<std::u16string> out;
    std::stringstream statements(sql);
    std::string statement;
    while (std::getline(statements, statement, ';'))
        if (statement.find_first_not_of(" \n") != std::string::npos)
            out.emplace_back(statement.begin(), statement.end());  // ASCII once the comments are gone
    return out;
}

}  // namespace testsupport

// The history of saves as the program shows it: the entries of CustomerHistory a page at a
// time, and putting the values of an entry back through the data set's own save.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "db/dataset.h"

namespace db {

// One row of the history. Texts are UTF-8; values the database's own text (NULL: empty).
struct THistoryEntry {
    std::string ChangedAt;  // UTC, as the server writes a timestamp ("2026-03-02 10:15:00")
    long long SaveNo = 0;   // the save among its customer's saves; shared by the rows of one save
    std::string CustCode;
    std::string FieldName;
    std::optional<std::string> OldValue;
    std::optional<std::string> NewValue;
    std::string SaveKind;  // 修改, 新增, 還原
    std::string Clerk;
    std::optional<std::string> DbUser;
    std::string Desk;
};

// Which entries to read, newest first.
struct THistoryQuery {
    std::optional<std::string> CustCode;  // one customer's; every customer's when empty
    std::string Clerk;                    // only this account's ("": anyone's)
    std::string From, To;                 // UTC "YYYY-MM-DD HH:MM:SS": From <= ChangedAt < To ("": open)
};

// The history of the customers a data set reads and writes (a TADODataSet on its
// connection). Every call may throw rtl::EDatabaseError with the driver's text.
class THistory {
public:
    explicit THistory(TADODataSet& customers) : customers_(customers) {}

    // The history table exists: learned once per connection, at the first question (the
    // main form asks at start-up).
    bool Present();
    // Up to `rows` entries after the first `skip`, newest first; nothing without the table.
    std::vector<THistoryEntry> Read(const THistoryQuery& query, std::size_t skip, std::size_t rows);
    // Puts the OldValue of each entry back (entries of one customer) through the data set's
    // Post, which writes them to the history as 還原. A field whose stored value is no longer
    // the entry's NewValue is refused as a conflict (db::ERefused) and nothing is written.
    // The data set stands on the customer afterwards.
    void Restore(const std::vector<THistoryEntry>& entries);
    // The newest entry that changed `field` of the customer `code` (for a conflict's reason).
    std::optional<THistoryEntry> LastChange(const std::string& code, const std::string& field);
    // The customer that `code` became when a save changed the key field `keyField` away from
    // it: the newest such entry.
    std::optional<THistoryEntry> Renamed(const std::string& code, const std::string& keyField);

private:
    TADODataSet& customers_;
};

}  // namespace db

// Who stored what a save was refused over, as the history of saves tells it: the clerk and
// time behind each conflicting value, and the key a "deleted" customer has now.
#pragma once

#include <string>
#include <vector>

#include "connection_impl.h"
#include "cursor.h"
#include "db/refusal.h"
#include "posting.h"

namespace db::detail {

// The record a save was refused over, as the writer knows it.
struct RefusedRecord {
    const std::string& table;            // its name (UTF-8): only the customers' have a history
    std::string qualifiedTable;               // as SQL names it, quoted
    const std::vector<SourceColumn>& sources;  // each column's name in the table, as the history names it
    const std::vector<std::size_t>& keys;
    bool keyIsPrimary;
    const Row& read;  // as read: its key is the customer's code in the history
};

// Names, in each conflict, the clerk and time of the save that stored its `Now` (the newest
// entry of that field, when it stored that value). Read on `dbc`, in the save's transaction;
// a read that fails (reported to the connection's diagnostics), or no history, leaves them
// unnamed.
void NameWhoChanged(TADOConnection::Impl& conn, odbc::Dbc& dbc, const RefusedRecord& record,
                    std::vector<TRefusedField>& conflicts);

// The refusal for a record that its key no longer finds: TRefusal::Deleted, carrying the
// key it has now when the history says another clerk changed it (followed through later
// changes) and a customer has that key.
ERefused GoneOrRenamed(TADOConnection::Impl& conn, odbc::Dbc& dbc, const RefusedRecord& record, const char* message);

}  // namespace db::detail

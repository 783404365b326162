// The history of saves, as the save path writes it: what the program learns once about the
// history table and the desk, and the rows of one save, written inside the save's transaction.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "connection_impl.h"
#include "cursor.h"
#include "posting.h"

namespace db::detail {

enum class SaveKind { Modify, Add, Restore };

// Learned once per connection (the first time the save path or the history window asks).
struct HistorySetup {
    bool present = false;  // the table CustomerHistory exists
    std::string clerk;     // the process's account name (UTF-8)
    std::optional<std::string> dbUser;  // the server's user for the link; none on SQLite
    std::string desk;                   // the host name
    std::string clock;                  // SQL for the server's clock in UTC
    // Set while a restore posts, so that its rows say 還原 (RestoreScope).
    bool restoring = false;
};

// The connection's setup: the one learned on its link made ahead (LinkAhead) when that is done,
// else learned on `dbc` outside any transaction (a failing probe would end a PostgreSQL
// transaction), when not known yet.
HistorySetup& LearnHistory(TADOConnection::Impl& conn, odbc::Dbc& dbc);
// The setup as the server of `dialect` answers on `dbc`, outside any transaction: one round
// trip where the history table is there.
std::shared_ptr<HistorySetup> LearnHistoryOn(const Dialect& dialect, odbc::Dbc& dbc);

// Marks the saves made while it lives as restores.
class RestoreScope {
public:
    explicit RestoreScope(HistorySetup& setup) : setup_(setup) { setup_.restoring = true; }
    ~RestoreScope() { setup_.restoring = false; }
    RestoreScope(const RestoreScope&) = delete;
    RestoreScope& operator=(const RestoreScope&) = delete;

private:
    HistorySetup& setup_;
};

// What one save wrote: the table, its columns, the row before (nothing for an Add) and as
// stored after.
struct SavedRecord {
    const std::string& table;
    const std::vector<ColumnDef>& columns;
    const std::vector<SourceColumn>& sources;
    const std::vector<std::size_t>& keys;
    bool keyIsPrimary;
    const Row* before;
    const Row& after;
};

// Writes the history rows of a save on `dbc`, inside the save's transaction: one per column
// whose stored value changed. Nothing when the table is not the customers' or has no history
// table, or when no value changed. A failure throws odbc::EOdbcError and fails the save.
void WriteHistory(TADOConnection::Impl& conn, odbc::Dbc& dbc, const SavedRecord& record);

// The history rows of a save written by the request that writes the record (Dialect::
// SaveRequests): one INSERT ... SELECT that takes each value as the server stored it from a
// row source given by the caller, its parameters all texts.
struct HistoryFromStored {
    std::string sql;  // "INSERT INTO CustomerHistory ... FROM " + the caller's row source
    // The statement's parameters before the row source's own, in order; they point into
    // `texts` (kept here: no element moves) and into the record.
    std::vector<const std::optional<std::string>*> params;
    std::vector<std::unique_ptr<const std::optional<std::string>>> texts;
};

// The statement for `record`, whose `after` is the row as the program writes it (its key
// names the customer): a row for each of the `candidates` columns whose value stored, read
// from `source` (SQL after FROM, such as a WITH's name or the table with its key condition),
// is not its value before; `texts` gives the server's text of each candidate as found in
// `source` (Dialect::StoredText), by column. Nothing when the save keeps no history, by the
// rules of WriteHistory.
std::optional<HistoryFromStored> HistoryStatement(TADOConnection::Impl& conn, const SavedRecord& record,
                                                  const std::vector<std::size_t>& candidates,
                                                  const std::vector<std::string>& texts, const std::string& source);
// Whether the `written` rows of HistoryStatement are the rows WriteHistory writes for
// `record`, whose `after` is the row as the driver read it back: each candidate's text in the
// server's words (`serverTexts`, by column) the driver's text, byte for byte, every other
// column as it was, the customer's code the one the statement was given (`code`), and as many
// rows. When not, the save is made again statement by statement.
bool HistoryAsWritten(const TADOConnection::Impl& conn, const SavedRecord& record,
                      const std::vector<std::size_t>& candidates, const std::optional<std::string>& code,
                      const std::vector<std::optional<std::string>>& serverTexts, long long written);

// The text the history stores for a save kind (UTF-8).
const char* SaveKindText(SaveKind kind);

}  // namespace db::detail

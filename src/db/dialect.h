// What differs between database servers, decided once when a connection opens: the one place
// where the program tells SQLite, PostgreSQL, MariaDB/MySQL and any other server apart.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "db/refusal.h"
#include "odbc.h"

namespace db::detail {

// Whose numbers a driver reports as its native error code, for the refusal table.
enum class ErrorNumbers { None, SQLite, MariaDB };

// The one table that sorts a failure (refusal.cpp): by SQLSTATE, then by the native code in
// `numbers`, and by the message's words only where neither decides.
TRefusal ClassifyRefusal(std::string_view sqlState, long nativeCode, ErrorNumbers numbers, std::string_view message);

// What the program's own links are for; each may carry settings of its own.
enum class LinkRole {
    Main,        // writes, catalogue look-ups, pages read by key
    Reading,     // a result read as it stands, row by row
    Background,  // counts and finds in a thread of their own
};

class Dialect {
public:
    enum class Server { SQLite, PostgreSQL, MariaDB, Other };

    // Before a connection opens: nothing is assumed of the server.
    Dialect() = default;
    // From the driver's answer to SQL_DBMS_NAME.
    static Dialect ForDbmsName(std::string_view dbmsName);

    Server Kind() const noexcept { return server_; }

    // --- SQL ---
    // The server can end a query after a number of rows; only then are pages read by key.
    bool LimitsRows() const noexcept;
    // " LIMIT n" (and " OFFSET m" after the first `skip` rows), or nothing where the server
    // has no such clause: the reader then skips and stops by itself.
    std::string Limit(std::size_t rows, std::size_t skip = 0) const;
    // " FOR UPDATE" where a row can be locked as it is read, otherwise nothing.
    std::string_view RowLock() const noexcept;
    // A write locks the whole database file (SQLite): a save takes that lock first (BEGIN
    // IMMEDIATE), so that the row it reads cannot change before it is written.
    bool LocksWholeDatabaseForWrite() const noexcept;
    odbc::Transaction::Start SaveTransaction() const noexcept {
        return LocksWholeDatabaseForWrite() ? odbc::Transaction::Start::WriteLockFirst : InsertTransaction();
    }
    // How an insertion's transaction starts: MariaDB's driver sends each change of autocommit
    // to the server in a round trip of its own, two per save, where START TRANSACTION takes
    // one and the commit ends it; PostgreSQL's sends its BEGIN with the first statement.
    odbc::Transaction::Start InsertTransaction() const noexcept {
        return server_ == Server::MariaDB ? odbc::Transaction::Start::Stated : odbc::Transaction::Start::Plain;
    }

    // An UPDATE can hand back the row it wrote (" RETURNING c1, c2"), as the server stores it.
    bool ReturnsWrittenRows() const noexcept { return server_ == Server::PostgreSQL; }

    // A condition that `column` holds the bound text anywhere, or with `atStart` at its start,
    // "%" and "_" in it plain characters; compared as the server's LIKE compares, so that for a
    // text without letters that have case it gives what LIKE on LOWER(column) gives, at a
    // fraction of the cost (one search per value, no lower-case copy). Empty where the server's
    // function for it is not known: LIKE then.
    std::string HoldsText(const std::string& column, bool atStart) const;
    // LIKE compares ASCII letters regardless of case by itself (SQLite, as built without ICU,
    // where LOWER folds ASCII letters alone too): LIKE on the column gives what LIKE on
    // LOWER(column) gives, without the copy.
    bool LikeIgnoresAsciiCase() const noexcept { return server_ == Server::SQLite; }

    // A query of the primary key's columns of the table a command names as `writtenTable`
    // (schema, table and column, one row per column in the key's order), the name resolved as
    // the command's own is, for the same request as the command's first page; empty where the
    // server has none, or the name cannot stand in its text.
    std::string PrimaryKeyQuery(std::string_view writtenTable) const;

    // The server's clock in UTC, as an SQL expression: the time of the statement.
    std::string_view UtcNow() const noexcept;
    // A query for the database user the server authenticated for the link; empty where the
    // server has none (SQLite).
    std::string_view SessionUserQuery() const noexcept;
    // One query for the history's set-up: the session's user (as SessionUserQuery gives it;
    // NULL where there is none) beside a value read from CustomerHistory, so that it fails
    // exactly where the table cannot be read. Empty where the server's form for it is not known.
    std::string HistoryProbe() const;

    // --- our own links ---
    // Driver settings ("Key=Value;...") asked for when a link of `role` connects; a driver
    // passes over keys it does not know. Settings for round trips and the like go here.
    // `dataSourceOption` is the data source's own OPTION setting (MariaDB's driver takes its
    // switches as the bits of that one number), which a setting of ours must keep.
    std::string LinkAttributes(LinkRole role, std::string_view dataSourceOption = {}) const;
    // Set on a link of `role` right after it connects, once the server is known. A setting
    // the server refuses leaves the link as it was.
    void SettleLink(odbc::Dbc& link, LinkRole role) const;
    // A result left half read holds up every writer of the database (SQLite outside
    // write-ahead logging): results are then read whole. Asks the server on `link`.
    bool PendingReadsBlockWrites(odbc::Dbc& link) const;

    // --- values ---
    // The server keeps dates with a zero year, month or day (MariaDB): they read as no date,
    // and one read back is passed as text, which its driver takes where a date would fail.
    bool KeepsZeroDates() const noexcept { return server_ == Server::MariaDB; }

    // --- refusals ---
    TRefusal Classify(const odbc::EOdbcError& error) const;
    // The server gave up on the transaction so that another could go on (a serialization
    // failure, a deadlock): the same work tried again in a new transaction may well succeed.
    bool AsksForRetry(const odbc::EOdbcError& error) const;

private:
    explicit Dialect(Server server) : server_(server) {}
    Server server_ = Server::Other;
};

}  // namespace db::detail

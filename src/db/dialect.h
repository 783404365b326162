// What differs between database servers, decided once when a connection opens: the one place
// where the program tells SQLite, PostgreSQL, MariaDB/MySQL and any other server apart.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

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

    // --- a save in few requests (posting.cpp) ---
    // How the statements of a save after its locked read reach the server. A desk far from
    // its server waits for each request; the commit is always a request of its own, so that
    // a commit on a link that failed is never taken as done.
    enum class SaveRequests {
        // One request per statement: where a request costs no round trip (SQLite, in the
        // desk's own process) and where nothing else is known.
        Apart,
        // The write hands back the row it stored, and its history is written by the same
        // statement: INSERT or UPDATE ... RETURNING in a WITH that inserts the history rows
        // from what it returns (PostgreSQL's data-modifying WITH).
        WithWrite,
        // Several statements in one compound statement (MariaDB's BEGIN NOT ATOMIC ... END,
        // prepared and run with its values in one request): the start of the transaction with
        // the locked read, and the write with its read back and its history.
        Compound,
    };
    SaveRequests SaveRequestsKind() const noexcept;
    // `statements` as one compound statement (SaveRequests::Compound).
    std::string Compound(const std::vector<std::string>& statements) const;
    // The statement that starts a transaction inside a compound statement.
    static constexpr const char* kStartTransaction = "START TRANSACTION";
    // An SQL expression for the text the driver reads for the value of `value`, a column of
    // ODBC type `sqlType` (NULL for NULL), so that the server can compare and record what the
    // program would read back. The program checks each such text against the driver's before
    // it relies on it: a text the driver makes otherwise (a data source's own settings) only
    // sends that save statement by statement.
    std::string StoredText(const std::string& value, SQLSMALLINT sqlType) const;
    // A condition that the texts `a` and `b` differ byte for byte, NULL apart from any text
    // and equal to NULL; whatever the columns' collations say of letter case or blanks.
    std::string TextsDiffer(const std::string& a, const std::string& b) const;
    // A text parameter as a value of a row of several joined by UNION ALL: MariaDB makes such
    // a column of parameters fixed-width and drops the blanks at the end of each value.
    std::string_view TextParameter() const noexcept { return server_ == Server::MariaDB ? "CAST(? AS CHAR)" : "?"; }
    // The server refused a compound statement as such (a server of the family that has none):
    // the save is then sent statement by statement.
    bool RefusedCompound(const odbc::EOdbcError& error) const noexcept;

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
    // LinkAttributes takes the data source's OPTION into account (MariaDB's driver, or a
    // server not known yet): only then is it worth reading from the driver manager's files.
    bool KeepsDataSourceOption() const noexcept { return server_ == Server::MariaDB || server_ == Server::Other; }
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

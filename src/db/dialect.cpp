// The dialect of each server the program knows, chosen by the name its driver reports.
#include "dialect.h"

#include <charconv>
#include <system_error>

#include "rtl/ansistring.h"

namespace db::detail {

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && rtl::SameTextAscii(text.substr(0, prefix.size()), prefix);
}

// MariaDB's own number for a deadlock; its SQLSTATE (40001) says the same where the driver
// passes it on.
constexpr long kMariaDbDeadlock = 1213;

// MariaDB's driver sends four settings of its own at every log-in, each in a round trip of its
// own, and two requests of two statements each where the link may carry several statements in
// one request (its OPTION bit 67108864). Nothing else changes for a statement of this program,
// which is always one statement and never built from values. A connection string's OPTION
// replaces the data source's, so the data source's bits are kept beside it; a value this
// program cannot read as a number is left to stand alone.
std::string MariaDbOption(std::string_view dataSourceOption) {
    constexpr unsigned long long kMultiStatements = 1ULL << 26;
    unsigned long long bits = 0;
    while (!dataSourceOption.empty() && dataSourceOption.front() == ' ') dataSourceOption.remove_prefix(1);
    while (!dataSourceOption.empty() && dataSourceOption.back() == ' ') dataSourceOption.remove_suffix(1);
    if (!dataSourceOption.empty()) {
        const char* const end = dataSourceOption.data() + dataSourceOption.size();
        const auto [stop, error] = std::from_chars(dataSourceOption.data(), end, bits);
        if (error != std::errc() || stop != end) return {};
    }
    return "OPTION=" + std::to_string(bits | kMultiStatements);
}

std::string Joined(std::string a, const std::string& b) {
    if (b.empty()) return a;
    return a.empty() ? b : a + ";" + b;
}

}  // namespace

Dialect Dialect::ForDbmsName(std::string_view name) {
    if (StartsWithNoCase(name, "SQLite")) return Dialect(Server::SQLite);
    if (StartsWithNoCase(name, "PostgreSQL")) return Dialect(Server::PostgreSQL);
    // MariaDB's driver says "MariaDB" or "MySQL", depending on the server and its version.
    if (StartsWithNoCase(name, "MariaDB") || StartsWithNoCase(name, "MySQL")) return Dialect(Server::MariaDB);
    return Dialect(Server::Other);
}

bool Dialect::LimitsRows() const noexcept { return server_ != Server::Other; }

std::string Dialect::Limit(std::size_t rows, std::size_t skip) const {
    if (!LimitsRows()) return {};
    std::string out = " LIMIT " + std::to_string(rows);
    if (skip > 0) out += " OFFSET " + std::to_string(skip);
    return out;
}

std::string Dialect::HoldsText(const std::string& column, bool atStart) const {
    const char* const test = atStart ? " = 1" : " > 0";
    switch (server_) {
        case Server::SQLite: return "instr(" + column + ", ?)" + test;
        case Server::PostgreSQL: return "strpos(" + column + ", ?)" + test;
        // LOCATE compares in the column's collation, as its LIKE does.
        case Server::MariaDB: return "LOCATE(?, " + column + ")" + test;
        case Server::Other: break;
    }
    return {};
}

std::string_view Dialect::UtcNow() const noexcept {
    switch (server_) {
        case Server::PostgreSQL: return "(statement_timestamp() AT TIME ZONE 'UTC')";
        case Server::MariaDB: return "UTC_TIMESTAMP()";
        case Server::SQLite:  // its CURRENT_TIMESTAMP is in UTC
        case Server::Other: break;
    }
    return "CURRENT_TIMESTAMP";
}

std::string_view Dialect::SessionUserQuery() const noexcept {
    switch (server_) {
        case Server::PostgreSQL: return "SELECT session_user";
        case Server::MariaDB: return "SELECT CURRENT_USER()";
        case Server::SQLite:
        case Server::Other: break;
    }
    return {};
}

std::string Dialect::PrimaryKeyQuery(std::string_view writtenTable) const {
    if (server_ != Server::PostgreSQL || writtenTable.empty()) return {};
    // The name goes into a literal: one that would need escaping is left to the driver's own
    // catalogue read.
    if (writtenTable.find_first_of("'\\;") != std::string_view::npos) return {};
    return "SELECT n.nspname, c.relname, a.attname FROM pg_catalog.pg_index i"
           " JOIN pg_catalog.pg_class c ON c.oid = i.indrelid"
           " JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
           " JOIN pg_catalog.pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = ANY (i.indkey)"
           " WHERE i.indisprimary AND i.indrelid = to_regclass('" +
           std::string(writtenTable) + "') ORDER BY array_position(i.indkey::int2[], a.attnum)";
}

std::string Dialect::HistoryProbe() const {
    constexpr const char* kTable = ", (SELECT SaveNo FROM CustomerHistory WHERE 1 = 0)";
    switch (server_) {
        case Server::PostgreSQL: return std::string("SELECT session_user") + kTable;
        case Server::MariaDB: return std::string("SELECT CURRENT_USER()") + kTable;
        case Server::SQLite: return std::string("SELECT NULL") + kTable;
        case Server::Other: break;
    }
    return {};
}

std::string_view Dialect::RowLock() const noexcept {
    switch (server_) {
        case Server::PostgreSQL:
        case Server::MariaDB: return " FOR UPDATE";
        case Server::SQLite:  // the whole file is locked for the write instead
        case Server::Other: break;
    }
    return {};
}

bool Dialect::LocksWholeDatabaseForWrite() const noexcept { return server_ == Server::SQLite; }

Dialect::SaveRequests Dialect::SaveRequestsKind() const noexcept {
    switch (server_) {
        case Server::PostgreSQL: return SaveRequests::WithWrite;
        case Server::MariaDB: return SaveRequests::Compound;
        case Server::SQLite:
        case Server::Other: break;
    }
    return SaveRequests::Apart;
}

std::string Dialect::Compound(const std::vector<std::string>& statements) const {
    std::string out = "BEGIN NOT ATOMIC ";
    for (const std::string& s : statements) out += s + "; ";
    return out + "END";
}

std::string Dialect::StoredText(const std::string& value, SQLSMALLINT sqlType) const {
    switch (server_) {
        case Server::PostgreSQL:
            switch (sqlType) {
                // The driver reads a boolean as 1 or 0, where the server's text is true or false.
                case SQL_BIT: return "CASE WHEN " + value + " THEN '1' WHEN NOT " + value + " THEN '0' END";
                // A cast to text drops a fixed-width text's trailing blanks; its output keeps them.
                case SQL_CHAR:
                case SQL_WCHAR: return "CASE WHEN " + value + " IS NOT NULL THEN format('%s', " + value + ") END";
                default: break;
            }
            return "(" + value + ")::text";
        // The text of every value as the text protocol carries it, as the driver reads it.
        case Server::MariaDB: return "CAST(" + value + " AS CHAR)";
        case Server::SQLite: return "CAST(" + value + " AS TEXT)";
        case Server::Other: break;
    }
    return "CAST(" + value + " AS VARCHAR(4000))";
}

std::string Dialect::TextsDiffer(const std::string& a, const std::string& b) const {
    switch (server_) {
        // Collation "C" compares bytes.
        case Server::PostgreSQL: return "(" + a + ") IS DISTINCT FROM ((" + b + ") COLLATE \"C\")";
        case Server::MariaDB: return "NOT (BINARY (" + a + ") <=> BINARY (" + b + "))";
        case Server::SQLite: return "(" + a + ") IS NOT ((" + b + ") COLLATE BINARY)";
        case Server::Other: break;
    }
    return "(" + a + ") IS DISTINCT FROM (" + b + ")";
}

bool Dialect::RefusedCompound(const odbc::EOdbcError& error) const noexcept {
    // A syntax error (1064) from a server without compound statements outside stored
    // programs, or one that cannot prepare them (1295).
    return server_ == Server::MariaDB && (error.NativeCode() == 1064 || error.NativeCode() == 1295);
}

std::string Dialect::LinkAttributes(LinkRole role, std::string_view dataSourceOption) const {
    // psqlODBC on every link of ours: no savepoint around each statement (a failed statement
    // of a save rolls its whole transaction back anyway) and the parameters sent with their
    // statement, not a plan prepared and freed in round trips of their own; a desk far from
    // its server waits for each round trip.
    constexpr const char* kPgOwnLinks = "Protocol=7.4-0;UseServerSidePrepare=0";
    switch (server_) {
        case Server::PostgreSQL:
            // A server-side cursor read in blocks, instead of the whole result gathered first.
            if (role == LinkRole::Reading) return std::string(kPgOwnLinks) + ";UseDeclareFetch=1;Fetch=1000";
            return kPgOwnLinks;
        case Server::SQLite:
            // Step through the rows as they are fetched.
            if (role == LinkRole::Reading) return "StepAPI=1";
            break;
        case Server::Other:
            // Not knowing the driver (the first link, before the server has answered, too):
            // each known driver passes over the others' keys.
            if (role == LinkRole::Reading)
                return Joined(std::string(kPgOwnLinks) + ";UseDeclareFetch=1;Fetch=1000;StepAPI=1",
                              MariaDbOption(dataSourceOption));
            return Joined(kPgOwnLinks, MariaDbOption(dataSourceOption));
        case Server::MariaDB: return MariaDbOption(dataSourceOption);
    }
    return {};
}

void Dialect::SettleLink(odbc::Dbc& link, LinkRole /*role*/) const {
    // MariaDB's driver answers whether a link is dead by pinging the server: a round trip
    // before each statement of ours that asks. Its links are believed alive until a failure
    // shows otherwise (the failure itself asks the driver).
    link.SetAskingCosts(server_ == Server::MariaDB);
    // SQLite's driver steps its statement as the rows are fetched: a search through a whole
    // table runs in the fetches, and a find typed over it stops it there.
    link.SetFindsRowsAsRead(server_ == Server::SQLite);
    if (server_ == Server::MariaDB) {
        // A node of a MariaDB Galera cluster answers a read from what it has applied so far,
        // which may lack a commit that another node just acknowledged: a clerk would open a
        // record without what another desk stored a moment ago, and a save would lock and
        // check an old row. Asked per session, each read of ours first waits until this node
        // has caught up with the cluster. On a server outside a cluster the setting does
        // nothing; a server built without cluster support does not know it and is no cluster
        // either, so its refusal is passed over.
        odbc::Stmt st(link);
        (void)st.ExecDirect("SET SESSION wsrep_sync_wait = 1");
    }
}

bool Dialect::PendingReadsBlockWrites(odbc::Dbc& link) const {
    if (server_ != Server::SQLite) return false;
    // Outside write-ahead logging a result still being read keeps every writer of the file
    // waiting, this program's posts included. The journal mode is the data source's choice
    // (its JournalMode setting).
    std::string mode;
    try {
        odbc::Stmt st(link);
        st.Check(st.ExecDirect("PRAGMA journal_mode"), "Cannot read the journal mode");
        if (st.Fetch("Cannot read the journal mode")) st.GetText(1, mode);
    } catch (const odbc::EOdbcError&) {
        // Not known: read whole, which is safe in any mode.
    }
    return !rtl::SameTextAscii(mode, "wal");
}

TRefusal Dialect::Classify(const odbc::EOdbcError& error) const {
    ErrorNumbers numbers = ErrorNumbers::None;
    if (server_ == Server::SQLite) numbers = ErrorNumbers::SQLite;
    else if (server_ == Server::MariaDB) numbers = ErrorNumbers::MariaDB;
    return ClassifyRefusal(error.SqlState(), error.NativeCode(), numbers, error.Message());
}

bool Dialect::AsksForRetry(const odbc::EOdbcError& error) const {
    const std::string& state = error.SqlState();
    if (state == "40001" || state == "40P01") return true;
    return server_ == Server::MariaDB && error.NativeCode() == kMariaDbDeadlock;
}

}  // namespace db::detail

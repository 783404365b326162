// RAII owners of the ODBC handles, and the one place where a failing call becomes an
// exception carrying the driver's own text.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/exceptions.h"

namespace db::odbc {

// A failure reported by the driver manager or the driver. Message() is the driver's text
// (code page 950, trailing blanks and full stops removed); SqlState() its SQLSTATE;
// NativeCode() the server's or driver's own number for it (0 when it gave none).
class EOdbcError : public rtl::EDatabaseError {
public:
    EOdbcError(rtl::AnsiString message, std::string sqlState, long nativeCode = 0)
        : rtl::EDatabaseError(std::move(message)), sqlState_(std::move(sqlState)), nativeCode_(nativeCode) {}
    const std::string& SqlState() const noexcept { return sqlState_; }
    long NativeCode() const noexcept { return nativeCode_; }
    // Class 08: the link to the server is gone or was never made.
    bool ConnectionFailure() const noexcept { return sqlState_.rfind("08", 0) == 0; }

private:
    std::string sqlState_;
    long nativeCode_ = 0;
};

// Reads the first diagnostic record at once (any later call on the handle wipes it) and
// throws it. `fallback` is used only when the driver left no record.
[[noreturn]] void Throw(SQLSMALLINT handleType, SQLHANDLE handle, std::string_view fallback);

// The choke point every ODBC call passes.
inline SQLRETURN Check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, std::string_view what) {
    if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO || rc == SQL_NO_DATA) return rc;
    Throw(handleType, handle, what);
}

// The driver's text made presentable: UTF-8 to code page 950 (lossy, since a driver may say
// anything), trailing blanks and full stops removed.
rtl::AnsiString CleanMessage(std::string_view utf8);

class Env {
public:
    Env();
    ~Env();
    Env(const Env&) = delete;
    Env& operator=(const Env&) = delete;
    SQLHENV get() const noexcept { return h_; }

private:
    SQLHENV h_ = SQL_NULL_HENV;
};

class Dbc {
public:
    explicit Dbc(const Env& env);
    ~Dbc();
    Dbc(const Dbc&) = delete;
    Dbc& operator=(const Dbc&) = delete;
    SQLHDBC get() const noexcept { return h_; }

    // Connects to a data source by name with an empty user and password: credentials, where
    // needed, come from the data source's own configuration. `attributes` ("Key=Value;...")
    // add driver settings on top of the data source's; they are dropped for a name that
    // could not be passed safely inside a connection string.
    void Connect(const std::string& dataSourceUtf8, const std::string& attributes = {});
    void Disconnect() noexcept;
    bool Connected() const noexcept { return connected_; }
    // The link is known to be gone: the driver's own belief (true also after a failure of
    // class 08) where asking it costs nothing; where the driver would ask the server (a round
    // trip, see SetAskingCosts), what the last LearnDead found.
    bool Dead() const noexcept;
    // Asks the driver whatever that costs, and remembers the answer for Dead: after a failure.
    bool LearnDead() noexcept;
    // The driver answers Dead by asking the server, which a desk far from it waits for.
    void SetAskingCosts(bool costs) noexcept { askingCosts_ = costs; }
    // The driver finds a result's rows as it hands them out (SQLite steps its statement in
    // SQLFetch), so that a fetch may be a long search that Stmt::Cancel should be able to stop.
    // Elsewhere the server's work is over when the statement has run, and the rows are read
    // from what it sent.
    void SetFindsRowsAsRead(bool finds) noexcept { findsRowsAsRead_ = finds; }
    bool FindsRowsAsRead() const noexcept { return findsRowsAsRead_; }

    std::string InfoString(SQLUSMALLINT infoType) const;
    // A numeric SQLGetInfo value; false when the driver does not say.
    bool InfoNumber(SQLUSMALLINT infoType, SQLUINTEGER& value) const noexcept;
    std::string CurrentCatalog() const;
    // Sets a connection attribute; the caller decides whether a refusal matters.
    SQLRETURN SetAttribute(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length) noexcept;

private:
    bool AskDriverDead() const noexcept;

    SQLHDBC h_ = SQL_NULL_HDBC;
    bool connected_ = false;
    bool askingCosts_ = false;
    bool knownDead_ = false;
    bool findsRowsAsRead_ = false;
};

// The one statement type: a statement sent as it stands, or one with its values bound as
// parameters (never spliced into the text), run, and its rows fetched. A statement given its
// text by Prepare is sent with its values when it runs, in one request: a driver that prepares
// on the server would otherwise wait for the server twice, once to prepare and once to run.
class Stmt {
public:
    explicit Stmt(const Dbc& dbc);
    // Prepare(sql).
    Stmt(const Dbc& dbc, const std::string& sql);
    ~Stmt();
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    SQLHSTMT get() const noexcept { return h_; }
    SQLRETURN Check(SQLRETURN rc, std::string_view what) const { return odbc::Check(rc, SQL_HANDLE_STMT, h_, what); }

    // Keeps `sql` for Execute, which sends it with the values bound by then.
    void Prepare(const std::string& sql);
    // The next parameter: a value (nothing for NULL) of the SQL type it is compared with or
    // written to, passed as text; the SQL type table decides the size a text is given. The
    // value is kept by the statement until it runs again.
    void Bind(std::optional<std::string> value, SQLSMALLINT sqlType = SQL_VARCHAR, SQLULEN columnSize = 0,
              SQLSMALLINT digits = 0);
    // Forgets the parameters bound so far, for a run with new ones.
    void ClearParameters() noexcept;
    // Runs the statement given to Prepare with the parameters bound (one prepared on the handle
    // by the caller when none was given).
    void Execute(std::string_view what);
    // The next row; false at the end of the result.
    bool Fetch(std::string_view what);
    // On to the next result of a request that held several statements (what is left of this
    // one is passed over); false when there is none.
    bool MoreResults(std::string_view what);
    // Rows the last statement changed, as the driver counts them.
    SQLLEN RowCount();
    // Columns of the result; 0 for a statement that returns none.
    SQLSMALLINT ResultColumns();
    // Binds a result column to a text buffer that each fetch fills; false when the driver
    // refuses (the value is then read with GetText).
    bool BindColumn(SQLUSMALLINT column, char* buffer, SQLLEN width, SQLLEN* indicator) noexcept;
    void UnbindColumns() noexcept;
    struct ColumnDescription {
        std::string name;  // UTF-8
        SQLSMALLINT sqlType = 0;
        SQLULEN size = 0;
        SQLSMALLINT digits = 0;
    };
    ColumnDescription DescribeColumn(SQLUSMALLINT column);
    // The catalogue's rows on a table's primary key (an empty catalog or schema: any).
    void PrimaryKeys(const std::string& catalog, const std::string& schema, const std::string& table);
    // The catalogue's rows on a table's unique indexes: index name in column 6, column name in 9.
    void UniqueIndexes(const std::string& catalog, const std::string& schema, const std::string& table);

    void CloseCursor() noexcept;
    // Stops the statement: the only call that may come from another thread than the one
    // running it. The driver is asked to stop only while one of the statement's calls is at
    // work on the server (or, where the driver finds rows as it reads them, in a fetch), and the
    // call's end waits for that request: drivers take a stop asked between two calls, or during
    // one that only reads what the server sent, as a close of the cursor, freeing what the
    // running thread is reading. From then on the statement's calls that could be stopped fail
    // at once; the one under way fails as the driver stops it (SQLSTATE HY008).
    void Cancel() noexcept;
    // Runs `sql` as it stands; the caller checks the result.
    SQLRETURN ExecDirect(const std::string& sql) noexcept;

    // Column attributes as text or number.
    std::string ColAttrString(SQLUSMALLINT column, SQLUSMALLINT field) const;
    SQLLEN ColAttrNumber(SQLUSMALLINT column, SQLUSMALLINT field) const;
    // The whole value of a column of the current row as the driver's text; false when NULL.
    bool GetText(SQLUSMALLINT column, std::string& out);

private:
    struct Parameter {
        std::optional<std::string> value;
        SQLSMALLINT sqlType;
        SQLULEN size;
        SQLSMALLINT digits;
        SQLLEN length;
    };
    // Runs `call`, a call of the driver that Cancel may stop, as Cancel says.
    template <class Call>
    SQLRETURN Stoppable(Call call, std::string_view what);

    SQLHSTMT h_ = SQL_NULL_HSTMT;
    bool fetchStoppable_ = false;  // the link's FindsRowsAsRead
    // Guards inStoppable_ and the setting of stopped_; held by Cancel while it asks the driver.
    std::mutex stopMutex_;
    bool inStoppable_ = false;
    std::atomic<bool> stopped_{false};
    std::string sql_;  // what Execute sends; empty when the caller prepared the handle
    std::vector<Parameter> parameters_;  // bound when the statement runs: none moves after that
};

// Runs one statement that returns no rows, sent as it stands.
void ExecDirect(const Dbc& dbc, const std::string& sql, std::string_view what);

// A setting of a data source as the driver manager's files give it to the driver (the user's
// and the system's odbc.ini, or the file ODBCINI names); empty when the data source has none.
std::string DataSourceSetting(const std::string& dataSourceUtf8, const std::string& key);

// One transaction on a link: begun by the constructor, committed by Commit, rolled back when
// it is left without a commit (a throw included). `Plain` turns the driver's autocommit off
// for the while. `WriteLockFirst` takes the database's write lock at the start (SQLite's
// BEGIN IMMEDIATE), for a server without row locks: a row read inside the transaction then
// cannot be changed by anyone else before it is written. `Stated` says START TRANSACTION and
// leaves autocommit alone, for a driver that sends each change of autocommit to the server in
// a round trip of its own (two per transaction where the statement takes one).
// `InFirstStatement` is Stated with the START TRANSACTION sent by the caller inside its first
// statement (a compound statement), in the same request.
class Transaction {
public:
    enum class Start { Plain, WriteLockFirst, Stated, InFirstStatement };
    Transaction(Dbc& dbc, Start start);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    // Throws when the database refuses the commit; the guard then still rolls back.
    void Commit();

private:
    void End(bool commit);
    Dbc& dbc_;
    Start start_;
    bool open_ = false;
};

}  // namespace db::odbc

// RAII owners of the ODBC handles and the translation of driver failures into exceptions.
#include "odbc.h"

#include <odbcinst.h>

#include <algorithm>
#include <vector>

#include "rtl/ansistring.h"
#include "sql_types.h"

namespace db::odbc {

namespace {
// Connecting to a server that does not answer must not freeze the program forever.
constexpr SQLULEN kLoginTimeoutSeconds = 20;

// Each statement outside a transaction stands on its own; read committed is the servers'
// default. Asked first, since some drivers send the setting to the server even when it is
// already in force, and a desk far from its server waits for that.
void AutocommitOn(SQLHDBC h) noexcept {
    // `now` starts as off, so a driver that reports success without filling it in is still told to
    // switch autocommit on.
    SQLULEN now = SQL_AUTOCOMMIT_OFF;
    if (SQL_SUCCEEDED(SQLGetConnectAttr(h, SQL_ATTR_AUTOCOMMIT, &now, 0, nullptr)) && now == SQL_AUTOCOMMIT_ON) return;
    SQLSetConnectAttr(h, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
}
}  // namespace

// Cuts bytes off the end until one is neither a blank, a control character nor a full stop: "Login
// failed. \r\n" becomes "Login failed". The bytes of a multi-byte UTF-8 character are all 0x80 or
// above, so the cut cannot split one.
rtl::AnsiString CleanMessage(std::string_view utf8) {
    std::size_t end = utf8.size();
    while (end > 0) {
        const unsigned char c = static_cast<unsigned char>(utf8[end - 1]);
        if (c <= 32 || c == '.') --end;
        else break;
    }
    return rtl::Utf8ToCp950Lossy(utf8.substr(0, end), nullptr);
}

void Throw(SQLSMALLINT handleType, SQLHANDLE handle, std::string_view fallback) {
    SQLCHAR state[6] = {0};
    SQLINTEGER native = 0;
    std::vector<SQLCHAR> text(1024);
    SQLSMALLINT length = 0;
    SQLRETURN rc = SQL_ERROR;
    if (handle != nullptr) {
        rc = SQLGetDiagRec(handleType, handle, 1, state, &native, text.data(), static_cast<SQLSMALLINT>(text.size()),
                           &length);
        // `length` leaves out the terminating zero, so 1023 bytes fit the first buffer and 1024 do
        // not. Reading a diagnostic record does not use it up, so record 1 can be read again into
        // a larger buffer.
        if (rc == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(text.size())) {
            text.resize(static_cast<std::size_t>(length) + 1);
            rc = SQLGetDiagRec(handleType, handle, 1, state, &native, text.data(),
                               static_cast<SQLSMALLINT>(text.size()), &length);
        }
    }
    if (!SQL_SUCCEEDED(rc)) throw EOdbcError(rtl::AnsiString(fallback), "HY000");
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(length), text.size() - 1);
    const std::string_view message(reinterpret_cast<const char*>(text.data()), n);
    throw EOdbcError(CleanMessage(message), std::string(reinterpret_cast<const char*>(state)), native);
}

Env::Env() {
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h_)))
        throw EOdbcError("The ODBC driver manager cannot be used", "HY001");
    // The driver manager wants the ODBC version declared before it allocates a connection, so this
    // has to be done before a Dbc is built on this Env.
    const SQLRETURN rc = SQLSetEnvAttr(h_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!SQL_SUCCEEDED(rc)) {
        // The destructor does not run for an object whose constructor throws, so the handle is
        // released here.
        SQLFreeHandle(SQL_HANDLE_ENV, h_);
        h_ = SQL_NULL_HENV;
        throw EOdbcError("The ODBC driver manager cannot be used", "HY001");
    }
}

Env::~Env() {
    if (h_ != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, h_);
}

Dbc::Dbc(const Env& env) {
    // On failure there is no connection handle to ask, so the record is read from the environment.
    // The Env has to outlive this object.
    Check(SQLAllocHandle(SQL_HANDLE_DBC, env.get(), &h_), SQL_HANDLE_ENV, env.get(), "Cannot allocate a connection");
}

Dbc::~Dbc() {
    // A connected handle cannot be freed, so this comes first. Disconnecting also frees the
    // statements still allocated on the link, so each Stmt has to be gone before its Dbc.
    Disconnect();
    if (h_ != SQL_NULL_HDBC) SQLFreeHandle(SQL_HANDLE_DBC, h_);
}

void Dbc::Connect(const std::string& dataSourceUtf8, const std::string& attributes) {
    if (connected_) return;
    // The limit has to be set before the attempt it applies to. The result is not looked at, so a
    // driver that refuses it can still connect.
    SQLSetConnectAttr(h_, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(kLoginTimeoutSeconds), 0);
    // Only a name that cannot end its own entry goes into a connection string (the drivers
    // do not all read braces): a name holding ";PWD=..." or "DRIVER=..." stays a name.
    const bool plainName = !dataSourceUtf8.empty() && dataSourceUtf8.find_first_of(";{}=") == std::string::npos &&
                           dataSourceUtf8.front() != ' ' && dataSourceUtf8.back() != ' ';
    // The name "ledger" with the attributes "Key=1" gives "DSN=ledger;Key=1". A name such as "a;b"
    // fails the plain test and goes to SQLConnect below as an argument of its own.
    if (!attributes.empty() && plainName) {
        std::string in = "DSN=" + dataSourceUtf8 + ";" + attributes;
        SQLCHAR out[1024];
        SQLSMALLINT outLength = 0;
        Check(SQLDriverConnect(h_, nullptr, reinterpret_cast<SQLCHAR*>(in.data()), static_cast<SQLSMALLINT>(in.size()),
                               out, sizeof out, &outLength, SQL_DRIVER_NOPROMPT),
              SQL_HANDLE_DBC, h_, "Cannot connect to the data source");
        connected_ = true;
        AutocommitOn(h_);
        return;
    }
    // Otherwise by name alone, never spliced into a connection string.
    std::string empty;
    Check(SQLConnect(h_, reinterpret_cast<SQLCHAR*>(const_cast<char*>(dataSourceUtf8.c_str())),
                     static_cast<SQLSMALLINT>(dataSourceUtf8.size()), reinterpret_cast<SQLCHAR*>(empty.data()), 0,
                     reinterpret_cast<SQLCHAR*>(empty.data()), 0),
          SQL_HANDLE_DBC, h_, "Cannot connect to the data source");
    connected_ = true;
    AutocommitOn(h_);
}

void Dbc::Disconnect() noexcept {
    if (!connected_) return;
    // ODBC refuses to disconnect while a transaction is open with autocommit off. The second
    // attempt is not checked: the destructor comes through here too, and the object counts as
    // disconnected either way.
    if (!SQL_SUCCEEDED(SQLDisconnect(h_))) {
        // A transaction left open by a failure: give it up and try again.
        SQLEndTran(SQL_HANDLE_DBC, h_, SQL_ROLLBACK);
        SQLDisconnect(h_);
    }
    connected_ = false;
}

bool Dbc::AskDriverDead() const noexcept {
    SQLUINTEGER dead = SQL_CD_FALSE;
    if (!SQL_SUCCEEDED(SQLGetConnectAttr(h_, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr))) return false;
    return dead == SQL_CD_TRUE;
}

bool Dbc::Dead() const noexcept {
    if (!connected_) return true;
    // With askingCosts_ set no call is made at all, so a loss since the last LearnDead does not
    // show here.
    if (askingCosts_) return knownDead_;
    return AskDriverDead();
}

bool Dbc::LearnDead() noexcept {
    if (!connected_) return true;
    knownDead_ = knownDead_ || AskDriverDead();
    return knownDead_;
}

std::string Dbc::InfoString(SQLUSMALLINT infoType) const {
    std::vector<char> buf(256);
    SQLSMALLINT length = 0;
    // Up to 255 characters fit at once; 256 or more take a second call with length + 1 bytes. A
    // failure gives an empty string, which the caller cannot tell from an empty value.
    SQLRETURN rc = SQLGetInfo(h_, infoType, buf.data(), static_cast<SQLSMALLINT>(buf.size()), &length);
    if (!SQL_SUCCEEDED(rc)) return {};
    if (length >= static_cast<SQLSMALLINT>(buf.size())) {
        buf.resize(static_cast<std::size_t>(length) + 1);
        rc = SQLGetInfo(h_, infoType, buf.data(), static_cast<SQLSMALLINT>(buf.size()), &length);
        if (!SQL_SUCCEEDED(rc)) return {};
    }
    return std::string(buf.data());
}

bool Dbc::InfoNumber(SQLUSMALLINT infoType, SQLUINTEGER& value) const noexcept {
    // Some information types are 16 bits wide and fill only part of `value`, so the caller should
    // set it to zero first.
    return SQL_SUCCEEDED(SQLGetInfo(h_, infoType, &value, sizeof value, nullptr));
}

SQLRETURN Dbc::SetAttribute(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length) noexcept {
    return SQLSetConnectAttr(h_, attribute, value, length);
}

std::string Dbc::CurrentCatalog() const {
    std::vector<char> buf(512, '\0');
    SQLINTEGER length = 0;
    if (!SQL_SUCCEEDED(SQLGetConnectAttr(h_, SQL_ATTR_CURRENT_CATALOG, buf.data(),
                                         static_cast<SQLINTEGER>(buf.size() - 1), &length)))
        return {};
    return std::string(buf.data());
}

Stmt::Stmt(const Dbc& dbc) : fetchStoppable_(dbc.FindsRowsAsRead()) {
    odbc::Check(SQLAllocHandle(SQL_HANDLE_STMT, dbc.get(), &h_), SQL_HANDLE_DBC, dbc.get(),
                "Cannot allocate a statement");
}

Stmt::Stmt(const Dbc& dbc, const std::string& sql) : Stmt(dbc) { Prepare(sql); }

Stmt::~Stmt() {
    if (h_ != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, h_);
}

namespace {
SQLCHAR* Text(const std::string& s) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s.c_str())); }
}  // namespace

template <class Call>
SQLRETURN Stmt::Stoppable(Call call, std::string_view what) {
    {
        const std::lock_guard lock(stopMutex_);
        if (stopped_) throw EOdbcError(rtl::AnsiString(what) + ": Operation canceled", "HY008");
        inStoppable_ = true;
    }
    const SQLRETURN rc = call();
    // A stop asked meanwhile is through with the driver before the statement is used again.
    const std::lock_guard lock(stopMutex_);
    inStoppable_ = false;
    return rc;
}

void Stmt::Prepare(const std::string& sql) {
    // The old statement's parameters go with its text, so Bind has to come after Prepare.
    parameters_.clear();
    sql_ = sql;
}

void Stmt::Bind(std::optional<std::string> value, SQLSMALLINT sqlType, SQLULEN columnSize, SQLSMALLINT digits) {
    const detail::ParameterShape shape =
        detail::ShapeParameter(sqlType, columnSize, digits, value ? value->size() : std::size_t{0});
    const SQLLEN length = value ? static_cast<SQLLEN>(value->size()) : SQL_NULL_DATA;
    parameters_.push_back({std::move(value), shape.sqlType, shape.size, shape.digits, length});
}

void Stmt::ClearParameters() noexcept { parameters_.clear(); }

void Stmt::Execute(std::string_view what) {
    SQLFreeStmt(h_, SQL_RESET_PARAMS);
    for (std::size_t i = 0; i < parameters_.size(); ++i) {
        Parameter& p = parameters_[i];
        char* data = p.value ? p.value->data() : nullptr;
        Check(SQLBindParameter(h_, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR, p.sqlType, p.size,
                               p.digits, data, p.value ? static_cast<SQLLEN>(p.value->size()) : 0, &p.length),
              "Cannot pass a value");
    }
    if (sql_.empty()) Check(Stoppable([&] { return SQLExecute(h_); }, what), what);
    else
        Check(Stoppable([&] { return SQLExecDirect(h_, Text(sql_), static_cast<SQLINTEGER>(sql_.size())); }, what),
              what);
}

bool Stmt::Fetch(std::string_view what) {
    if (!fetchStoppable_) {
        // Rows the server sent already: a stopped statement stops between them.
        if (stopped_.load(std::memory_order_relaxed))
            throw EOdbcError(rtl::AnsiString(what) + ": Operation canceled", "HY008");
        return Check(SQLFetch(h_), what) != SQL_NO_DATA;
    }
    return Check(Stoppable([&] { return SQLFetch(h_); }, what), what) != SQL_NO_DATA;
}

bool Stmt::MoreResults(std::string_view what) {
    // The next statement's result may still be on its way from the server.
    return Check(Stoppable([&] { return SQLMoreResults(h_); }, what), what) != SQL_NO_DATA;
}

SQLLEN Stmt::RowCount() {
    SQLLEN rows = -1;
    Check(SQLRowCount(h_, &rows), "Cannot count the rows changed");
    return rows;
}

SQLSMALLINT Stmt::ResultColumns() {
    SQLSMALLINT count = 0;
    Check(SQLNumResultCols(h_, &count), "Cannot describe the result");
    return count;
}

bool Stmt::BindColumn(SQLUSMALLINT column, char* buffer, SQLLEN width, SQLLEN* indicator) noexcept {
    // The driver keeps both addresses and writes to them at each fetch, so they must stay valid
    // until UnbindColumns or the end of the statement. `width` includes the terminating zero.
    return SQL_SUCCEEDED(SQLBindCol(h_, column, SQL_C_CHAR, buffer, width, indicator));
}

void Stmt::UnbindColumns() noexcept { SQLFreeStmt(h_, SQL_UNBIND); }

Stmt::ColumnDescription Stmt::DescribeColumn(SQLUSMALLINT column) {
    SQLCHAR name[512] = {0};
    SQLSMALLINT nameLength = 0, nullable = 0;
    ColumnDescription out;
    Check(SQLDescribeCol(h_, column, name, sizeof name, &nameLength, &out.sqlType, &out.size, &out.digits, &nullable),
          "Cannot describe the result");
    out.name = reinterpret_cast<const char*>(name);
    // A name of 512 bytes or more arrived cut, so it is read again through ColAttrString, which
    // enlarges its buffer.
    if (nameLength >= static_cast<SQLSMALLINT>(sizeof name)) out.name = ColAttrString(column, SQL_DESC_NAME);
    return out;
}

void Stmt::PrimaryKeys(const std::string& catalog, const std::string& schema, const std::string& table) {
    auto arg = [](const std::string& s) { return s.empty() ? nullptr : Text(s); };
    Check(SQLPrimaryKeys(h_, arg(catalog), static_cast<SQLSMALLINT>(catalog.size()), arg(schema),
                         static_cast<SQLSMALLINT>(schema.size()), Text(table), static_cast<SQLSMALLINT>(table.size())),
          "Cannot read the table's key");
}

void Stmt::UniqueIndexes(const std::string& catalog, const std::string& schema, const std::string& table) {
    auto arg = [](const std::string& s) { return s.empty() ? nullptr : Text(s); };
    // The result can also hold a row about the table itself, with NULL as the index name, which
    // the reader has to skip.
    Check(SQLStatistics(h_, arg(catalog), static_cast<SQLSMALLINT>(catalog.size()), arg(schema),
                        static_cast<SQLSMALLINT>(schema.size()), Text(table), static_cast<SQLSMALLINT>(table.size()),
                        SQL_INDEX_UNIQUE, SQL_QUICK),
          "Cannot read the table's indexes");
}

// SQL_CLOSE drops the unread rows but keeps the column bindings, and does nothing when no cursor
// is open.
void Stmt::CloseCursor() noexcept { SQLFreeStmt(h_, SQL_CLOSE); }

void Stmt::Cancel() noexcept {
    const std::lock_guard lock(stopMutex_);
    stopped_ = true;
    if (inStoppable_) SQLCancel(h_);
}

SQLRETURN Stmt::ExecDirect(const std::string& sql) noexcept {
    try {
        return Stoppable(
            [&] {
                return SQLExecDirect(h_, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())),
                                     static_cast<SQLINTEGER>(sql.size()));
            },
            "Cannot run the statement");
    } catch (const EOdbcError&) {
        return SQL_ERROR;  // stopped before it ran
    }
}

std::string Stmt::ColAttrString(SQLUSMALLINT column, SQLUSMALLINT field) const {
    std::vector<char> buf(256, '\0');
    SQLSMALLINT length = 0;
    SQLRETURN rc =
        SQLColAttribute(h_, column, field, buf.data(), static_cast<SQLSMALLINT>(buf.size()), &length, nullptr);
    if (!SQL_SUCCEEDED(rc)) return {};
    if (length >= static_cast<SQLSMALLINT>(buf.size())) {
        buf.assign(static_cast<std::size_t>(length) + 1, '\0');
        rc = SQLColAttribute(h_, column, field, buf.data(), static_cast<SQLSMALLINT>(buf.size()), &length, nullptr);
        if (!SQL_SUCCEEDED(rc)) return {};
    }
    return std::string(buf.data());
}

SQLLEN Stmt::ColAttrNumber(SQLUSMALLINT column, SQLUSMALLINT field) const {
    SQLLEN value = 0;
    if (!SQL_SUCCEEDED(SQLColAttribute(h_, column, field, nullptr, 0, nullptr, &value))) return 0;
    return value;
}

// Reads the value piece by piece, each call going on where the last one stopped. A value of 10000
// bytes reports 10000, 5905 and 1810 bytes left, and adds 4095, 4095 and 1810. NULL and an empty
// text both leave `out` empty; only the result tells them apart.
bool Stmt::GetText(SQLUSMALLINT column, std::string& out) {
    out.clear();
    char chunk[4096];
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN rc = SQLGetData(h_, column, SQL_C_CHAR, chunk, sizeof chunk, &indicator);
        if (rc == SQL_NO_DATA) return true;
        Check(rc, "Cannot read a column");
        if (indicator == SQL_NULL_DATA) return false;
        // Each piece ends with a terminating zero; a truncated piece fills the buffer.
        std::size_t got;
        // SQL_NO_TOTAL is negative and has to be caught before the cast to an unsigned size. A
        // length of 4096 also counts as cut, since the zero takes the last byte.
        if (indicator == SQL_NO_TOTAL || indicator >= static_cast<SQLLEN>(sizeof chunk)) got = sizeof chunk - 1;
        else got = static_cast<std::size_t>(indicator);
        out.append(chunk, got);
        if (rc == SQL_SUCCESS) return true;
    }
}

void ExecDirect(const Dbc& dbc, const std::string& sql, std::string_view what) {
    Stmt st(dbc);
    st.Check(st.ExecDirect(sql), what);
}

Transaction::Transaction(Dbc& dbc, Start start) : dbc_(dbc), start_(start) {
    if (start_ == Start::WriteLockFirst) {
        // The driver stays in autocommit, so that it sends no BEGIN of its own.
        ExecDirect(dbc_, "BEGIN IMMEDIATE", "Cannot start a transaction");
    } else if (start_ == Start::Stated) {
        ExecDirect(dbc_, "START TRANSACTION", "Cannot start a transaction");
    } else if (start_ == Start::InFirstStatement) {
        // Open from here on: a first statement that failed after its START TRANSACTION left
        // one open, and a ROLLBACK where none is open does nothing.
    } else {
        Check(SQLSetConnectAttr(dbc_.get(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
              SQL_HANDLE_DBC, dbc_.get(), "Cannot start a transaction");
    }
    open_ = true;
}

Transaction::~Transaction() {
    if (!open_) return;
    try {
        End(false);
    } catch (...) {
        // A link that died takes its transaction with it; there is nothing left to undo.
    }
}

void Transaction::Commit() { End(true); }

void Transaction::End(bool commit) {
    if (start_ != Start::Plain) {
        // A failed COMMIT leaves the transaction open: the destructor rolls it back.
        ExecDirect(dbc_, commit ? "COMMIT" : "ROLLBACK", "Cannot end the transaction");
        open_ = false;
        return;
    }
    const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, dbc_.get(), commit ? SQL_COMMIT : SQL_ROLLBACK);
    if (!SQL_SUCCEEDED(rc)) {
        // open_ is still true when this throws, so the destructor calls End(false), which rolls
        // back and restores autocommit.
        if (commit) Throw(SQL_HANDLE_DBC, dbc_.get(), "Cannot post the record");
        // A rollback that failed still ends the transaction: back to autocommit below.
    } else if (commit && dbc_.Dead()) {
        // The PostgreSQL driver forgets its transaction when the link dies under one of its
        // own housekeeping statements, and then answers the commit with success without
        // sending it: the server never saw it. A commit on a dead link is never taken as done.
        open_ = false;
        // Class 08 makes ConnectionFailure() true for the caller. open_ is already false, so the
        // destructor does not try a rollback on the dead link.
        throw EOdbcError("The connection to the server was lost before the record was committed", "08S01");
    }
    open_ = false;
    // This has to follow SQLEndTran: in ODBC, switching autocommit on commits a transaction that
    // is still open.
    SQLSetConnectAttr(dbc_.get(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
}

std::string DataSourceSetting(const std::string& dataSourceUtf8, const std::string& key) {
    if (dataSourceUtf8.empty()) return {};
    std::vector<char> value(1024, '\0');
    const int length = SQLGetPrivateProfileString(dataSourceUtf8.c_str(), key.c_str(), "", value.data(),
                                                  static_cast<int>(value.size()), "odbc.ini");
    if (length <= 0) return {};
    return std::string(value.data(), std::min(static_cast<std::size_t>(length), value.size() - 1));
}

}  // namespace db::odbc

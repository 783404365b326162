// Writing one record back to the table a result was read from, and reading it again by its
// key: each save is one transaction that locks the row, checks it, and writes it.
#pragma once

#include <cstddef>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "connection_impl.h"
#include "cursor.h"
#include "db/refusal.h"
#include "dialect.h"

namespace db::detail {

// Where a result column comes from, for writing it back.
struct SourceColumn {
    SQLSMALLINT sqlType = SQL_VARCHAR;
    SQLULEN columnSize = 0;
    SQLSMALLINT digits = 0;
    std::string baseColumn;  // UTF-8
    std::string table, schema, catalog;
};

class RecordWriter {
public:
    // `columns` and `sources` describe the result and outlive the writer; `table` is where it
    // writes (UTF-8).
    RecordWriter(TADOConnection::Impl& conn, const std::vector<ColumnDef>& columns,
                 const std::vector<SourceColumn>& sources, std::string table, std::string schema, std::string catalog);

    // An update of `original` when given, otherwise an insertion; only the columns marked in
    // `changed` are written. Returns the record as the database holds it afterwards. Every
    // refusal is a db::ERefused.
    Row Post(const Row* original, const Row& values, const std::vector<bool>& changed);
    // The record with the key of `current` as the database holds it now; nothing when it is
    // gone. Columns that are not the table's keep their values from `current`.
    std::optional<Row> Reread(const Row& current);
    // The columns that find a row again: the primary key when the result holds all of it,
    // otherwise every column of the table.
    const std::vector<std::size_t>& KeyColumns(odbc::Dbc& dbc);
    // KeyColumns from the primary key's column names (none: every column).
    const std::vector<std::size_t>& KeysFrom(const std::vector<std::string>& names);
    // The columns KeyColumns gave are the table's primary key (in the result's order).
    bool KeyIsPrimary(odbc::Dbc& dbc) {
        KeyColumns(dbc);
        return primaryKey_;
    }
    // The table's name as SQL names it, quoted.
    std::string QualifiedTable() const;

private:
    struct Parameters {
        std::vector<const std::optional<std::string>*> values;
        std::vector<std::size_t> columns;
    };

    // Nothing when the save's statements sent together were declined (oneByOne_): the save is
    // then made again from the start, its transaction rolled back.
    std::optional<Row> Update(odbc::Dbc& dbc, const Row& original, const Row& values, const std::vector<bool>& changed);
    std::optional<Row> Insert(odbc::Dbc& dbc, const Row& values, const std::vector<bool>& changed);
    // How this save's statements reach the server (Dialect::SaveRequests).
    Dialect::SaveRequests Requests() const noexcept {
        return oneByOne_ ? Dialect::SaveRequests::Apart : conn_.dialect.SaveRequestsKind();
    }
    // What the write's request did beside writing.
    struct Written {
        SQLLEN rows = 0;          // the rows the write counted
        bool read = false;        // it read the row back: `back`, or nothing where none was found
        std::optional<Row> back;  // the row as stored
        bool recorded = false;    // it wrote the save's history too
    };
    // The write alone, with its read back where the server hands back the row it wrote.
    Written WriteApart(odbc::Dbc& dbc, const std::string& write, const Parameters& params, const Row& values);
    // The write with its read back and the save's history, in one request (Requests() is not
    // Apart), the history's rows those of the `candidates` columns whose value changed;
    // `startsTransaction` where the transaction starts with it (Transaction::Start::
    // InFirstStatement). Nothing when the history as the server wrote it is not, byte for
    // byte, what WriteHistory would write, or when the server refuses a compound statement as
    // such (oneByOne_ is then set).
    std::optional<Written> WriteTogether(odbc::Dbc& dbc, const std::string& write, const Parameters& params,
                                         const Row* before, const Row& values,
                                         const std::vector<std::size_t>& candidates, bool startsTransaction);
    // WriteTogether but for a refused compound statement, which it throws.
    std::optional<Written> WriteTogetherOnce(odbc::Dbc& dbc, const std::string& write, const Parameters& params,
                                             const Row* before, const Row& values,
                                             const std::vector<std::size_t>& candidates, bool startsTransaction);
    // The statements declined as sent together: the save goes statement by statement.
    void Decline(const char* why, const std::exception* error = nullptr);
    // "SELECT c1, ... FROM table WHERE key" for the row whose key columns hold the values of
    // `keyOf`, with a row lock when asked; empty when the result has no column of the table.
    std::string SelectSql(odbc::Dbc& dbc, const Row& keyOf, bool lock, Parameters& params,
                          std::vector<std::size_t>& read);
    // "c1, c2, ...": the table's columns of the result, quoted; their places in `read`.
    std::string ReadColumns(std::vector<std::size_t>& read) const;
    // The current row of `st`, whose columns are those of `read`, into `row`.
    static void TakeRow(odbc::Stmt& st, const std::vector<std::size_t>& read, Row& row);
    // The row whose key columns hold the values of `keyOf`, read with a row lock when asked.
    // With `startsTransaction`, in a compound statement that starts the transaction first.
    std::optional<Row> Select(odbc::Dbc& dbc, const Row& keyOf, bool lock, bool startsTransaction = false);
    void Bind(odbc::Stmt& st, const Parameters& params) const;
    // Runs one statement and gives its row count.
    SQLLEN Run(odbc::Dbc& dbc, const std::string& sql, const Parameters& params);
    // " WHERE k1 = ? AND k2 IS NULL" for the key columns, at the values of `keyOf`.
    std::string KeyCondition(odbc::Dbc& dbc, const Row& keyOf, Parameters& params);
    ERefused Refusal(const odbc::EOdbcError& error, const Row& values) const;
    std::vector<std::size_t> UniqueColumnsNamed(std::string_view message) const;
    void PauseBeforeRetry(int attempt);

    // Tries of a save that the server gave up for another's sake; the last failure is the
    // clerk's (TRefusal::Busy).
    static constexpr int kSaveTries = 3;

    TADOConnection::Impl& conn_;
    const std::vector<ColumnDef>& columns_;
    const std::vector<SourceColumn>& sources_;
    std::string table_, schema_, catalog_;
    std::optional<std::vector<std::size_t>> keys_;
    bool primaryKey_ = false;
    bool committing_ = false;  // the save under way has sent its commit, or is sending it
    // A save's statements sent together were declined once (a server that has no compound
    // statement, a text of a value the driver reads otherwise than the server writes it):
    // this writer's saves go statement by statement from then on.
    bool oneByOne_ = false;
    std::minstd_rand random_{std::random_device{}()};
};

}  // namespace db::detail

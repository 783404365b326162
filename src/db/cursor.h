// What a data set needs from its source: the columns, rows on demand, and posting a record.
#pragma once

#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "connection_impl.h"
#include "db/dataset.h"
#include "db/field.h"
#include "rowstore.h"

namespace db::detail {

class RowStore;
class KeyPager;

// Where a page of a paged result starts, relative to the key of a row.
enum class PageFrom { First, After, Before, Last, AtOrAfter };

struct ColumnDef {
    rtl::AnsiString name;  // code page 950, as FieldName shows it
    TFieldType type = TFieldType::ftUnknown;
    int size = 0;
    bool readOnly = false;
};

// The table a result reads from, for statements of its own about that table's rows: the
// names quoted and ready for SQL text; a column of no such table has an empty name.
struct SourceTable {
    TADOConnection::Impl* connection = nullptr;
    Dialect dialect;  // of the server the table is on, for statements made without the connection
    std::string name;
    struct Column {
        std::string name;
        SQLSMALLINT sqlType = SQL_VARCHAR;
        SQLULEN size = 0;
        SQLSMALLINT digits = 0;
        bool text = false;
    };
    std::vector<Column> columns;      // one per result column
    std::vector<std::size_t> keys;    // the result columns that find a row again
};

class Cursor {
public:
    virtual ~Cursor() = default;
    virtual const std::vector<ColumnDef>& Columns() const = 0;
    // Appends up to `maxRows` further rows; false once the result has no more (from then on
    // the source holds nothing open).
    virtual bool Fetch(RowStore& into, std::size_t maxRows) = 0;
    // Rows left unread would block writers of the database: read them all at once.
    virtual bool ReadWhole() const = 0;
    // Writes one record: an update of `original` when given, otherwise an insertion. Only the
    // columns marked in `changed` are written. Gives the record as stored; a refusal throws
    // db::ERefused, any other failure its own error.
    virtual Row Post(const Row* original, const Row& values, const std::vector<bool>& changed) = 0;
    // The record with the key of `current` as the database holds it now; nothing when gone.
    virtual std::optional<Row> Reread(const Row& current) = 0;
    // The table the result comes from, with its quoted columns and key, for finding records in
    // it. Throws, as Post does, when the result has no table to write to.
    virtual SourceTable Source() = 0;

    // True when the result is the rows of one table in the order of its primary key: the data
    // set then reads any stretch of it by key, a page at a time, and never all of it. Only
    // then do the calls below work.
    virtual bool Paged() const { return false; }
    // Up to `rows` rows from where `from` says, relative to the key of `keyRow` (unused for
    // First and Last), in key order.
    virtual std::vector<Row> Page(PageFrom from, const Row* keyRow, std::size_t rows) = 0;
    // The rows of the table, or those before the row with the key of `keyRow`.
    virtual std::size_t Count(const Row* keyRow) = 0;
    virtual bool SameKey(const Row& a, const Row& b) const = 0;
    // The statements of a paged result, shared with the background jobs that count it (which
    // may outlive the cursor), and the settings that make such a job a link of its own.
    virtual std::shared_ptr<const KeyPager> SharedPager() const = 0;
    virtual LinkSettings Link() const = 0;
    // The command the result comes from (UTF-8), for a background count of its rows; empty
    // where there is none to run again.
    virtual std::string Command() const { return {}; }
    // Tells the connection's diagnostics hook of a failure that the data set got over.
    virtual void Report(std::string_view /*what*/, std::exception_ptr /*error*/) const noexcept {}
};

// Runs a query (UTF-8) on a reading link of `conn`.
std::unique_ptr<Cursor> OpenOdbcCursor(TADOConnection::Impl& conn, const std::string& sqlUtf8);

}  // namespace db::detail

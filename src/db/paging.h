// Reading a table in the order of its key a page at a time: whether a command is such a read,
// and the statements that read a page from a key, or count the rows before one.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "connection_impl.h"
#include "cursor.h"
#include "db/job.h"
#include "dialect.h"
#include "odbc.h"

namespace db::detail {

// The parts of a command "SELECT <columns> FROM <table> ORDER BY <columns>", each as written.
struct PlainTableRead {
    std::string selectFrom;            // "SELECT <columns> FROM <table>"
    std::string table;                 // "<table>"
    std::vector<std::string> orderBy;  // the ORDER BY columns, as written (quotes included)
};

// Nothing when the command is anything more than that: a condition, a join, an expression, a
// descending order, a second statement. Only then is every stretch of the result a range of
// the table's key, which the server can find by itself.
std::optional<PlainTableRead> ParsePlainTableRead(std::string_view sql);

// A name as written, without its quotes and without what qualifies it ("t"."Code" -> Code).
std::string BareName(std::string_view written);

// The statements of a plain table read whose ORDER BY is the table's primary key.
class KeyPager {
public:
    struct Key {
        std::string written;  // the column as the ORDER BY writes it
        std::size_t column;   // its place in the result
        SQLSMALLINT sqlType;
        SQLULEN size;
        SQLSMALLINT digits;
    };
    KeyPager(PlainTableRead read, std::vector<Key> keys, Dialect dialect);

    // Up to `rows` rows from where `from` says, relative to the key of `keyRow` (unused for
    // First and Last), always in key order. Each page is read whole and its statement closed,
    // so that nothing stays open on the database between pages.
    std::vector<Row> Page(odbc::Dbc& dbc, std::size_t columns, PageFrom from, const Row* keyRow,
                          std::size_t rows) const;
    // The rows of the table, or those before the row with the key of `keyRow`. Run as a
    // `job`, its statement can be cancelled while it runs.
    std::size_t Count(odbc::Dbc& dbc, const Row* keyRow, TJob* job = nullptr) const;
    // The key columns' values of two rows are the same, byte for byte.
    bool SameKey(const Row& a, const Row& b) const;

private:
    // "(k1 > ?) OR (k1 = ? AND k2 > ?)": rows beyond the key in the direction of `op`, with
    // `last` as the operator of the final column (">=" for a row at or after the key).
    std::string Condition(const char* op, const char* last, std::vector<std::size_t>& params) const;
    std::string OrderBy(bool descending) const;

    PlainTableRead read_;
    std::vector<Key> keys_;
    Dialect dialect_;
};

}  // namespace db::detail

// Finds on the data set's own table, run on the server as one parameterised SELECT, and the
// moves of the data set to a record found.
#include "db/finder.h"

#include <algorithm>

#include "cursor.h"
#include "paging.h"
#include "rowstore.h"

namespace db {

struct RecordFinder {
    static detail::SourceTable Source(TDataSet& set) {
        set.CheckActive();
        return set.cursor_->Source();
    }
};

namespace {

using Key = std::vector<std::optional<std::string>>;

// A find reads the page from the record found: it and the customers after it.
constexpr std::size_t kLocatePage = 100;

SQLCHAR* Sql(const std::string& s) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s.c_str())); }

// LIKE gives "%" and "_" a meaning of their own; the escape character takes it away again.
constexpr char kEscape = '!';

std::string LikeLiteral(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '%' || c == '_' || c == kEscape) out += kEscape;
        // The columns are compared in lower case; only ASCII letters are folded, so that a
        // multi-byte character is never split.
        out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    }
    return out;
}

// Runs one SELECT with text parameters; every value is passed by binding, never in the text.
class Query {
public:
    Query(detail::SourceTable& table, const std::string& sql) : table_(table) {
        try {
            stmt_ = std::make_unique<odbc::Stmt>(table.connection->Main());
            stmt_->Check(SQLPrepare(stmt_->get(), Sql(sql), static_cast<SQLINTEGER>(sql.size())),
                         "Cannot prepare the statement");
        } catch (const odbc::EOdbcError& e) {
            table.connection->NoteFailure(e);
            throw;
        }
    }

    // A value compared with `column` of the result (its type), or a LIKE pattern (column -1).
    void Bind(const std::string& value, std::ptrdiff_t column = -1) {
        values_.push_back(value);
        lengths_.push_back(static_cast<SQLLEN>(value.size()));
        columns_.push_back(column);
    }

    void Execute() {
        try {
            for (std::size_t i = 0; i < values_.size(); ++i) {
                SQLSMALLINT type = SQL_VARCHAR;
                SQLULEN size = std::max<SQLULEN>(1, values_[i].size());
                SQLSMALLINT digits = 0;
                if (columns_[i] >= 0) {
                    const auto& c = table_.columns[static_cast<std::size_t>(columns_[i])];
                    if (!c.text) {
                        type = c.sqlType;
                        size = c.size;
                        digits = c.digits;
                    }
                }
                stmt_->Check(SQLBindParameter(stmt_->get(), static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT,
                                              SQL_C_CHAR, type, size, digits, values_[i].data(),
                                              static_cast<SQLLEN>(values_[i].size()), &lengths_[i]),
                             "Cannot pass a value");
            }
            stmt_->Check(SQLExecute(stmt_->get()), "Cannot run the command");
        } catch (const odbc::EOdbcError& e) {
            table_.connection->NoteFailure(e);
            throw;
        }
    }

    bool Next() {
        try {
            return stmt_->Check(SQLFetch(stmt_->get()), "Cannot read the next row") != SQL_NO_DATA;
        } catch (const odbc::EOdbcError& e) {
            table_.connection->NoteFailure(e);
            throw;
        }
    }

    std::optional<std::string> Value(std::size_t column) {
        std::string out;
        if (!stmt_->GetText(static_cast<SQLUSMALLINT>(column + 1), out)) return std::nullopt;
        return out;
    }

private:
    detail::SourceTable& table_;
    std::unique_ptr<odbc::Stmt> stmt_;
    std::vector<std::string> values_;  // kept in place until the statement has run
    std::vector<SQLLEN> lengths_;
    std::vector<std::ptrdiff_t> columns_;
};

// "k1 = ? AND k2 IS NULL": the condition that finds a record by its key.
std::string KeyCondition(const detail::SourceTable& table, const Key& key, Query* bindInto) {
    std::string sql;
    for (std::size_t n = 0; n < table.keys.size(); ++n) {
        const std::size_t column = table.keys[n];
        if (n > 0) sql += " AND ";
        sql += table.columns[column].name;
        if (n < key.size() && key[n]) {
            sql += " = ?";
            if (bindInto) bindInto->Bind(*key[n], static_cast<std::ptrdiff_t>(column));
        } else {
            sql += " IS NULL";
        }
    }
    return sql;
}

}  // namespace

std::string TrimFindText(std::string_view text) {
    // The ideographic space (U+3000) a clerk types between Chinese words is a blank too.
    constexpr std::string_view kWide = "\xE3\x80\x80";
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    for (bool changed = true; changed;) {
        changed = false;
        if (!text.empty() && blank(text.front())) text.remove_prefix(1), changed = true;
        if (!text.empty() && blank(text.back())) text.remove_suffix(1), changed = true;
        if (text.starts_with(kWide)) text.remove_prefix(kWide.size()), changed = true;
        if (text.ends_with(kWide)) text.remove_suffix(kWide.size()), changed = true;
    }
    return std::string(text);
}

TFindResult FindRecords(TDataSet& set, std::string_view text, std::size_t limit, std::size_t shownColumns) {
    TFindResult result;
    const std::string wanted = TrimFindText(text);
    if (wanted.empty() || limit == 0) return result;
    detail::SourceTable table = RecordFinder::Source(set);
    if (table.keys.empty() || table.columns.empty()) return result;
    shownColumns = std::min(shownColumns, table.columns.size());

    std::string sql = "SELECT ";
    for (std::size_t n = 0; n < table.keys.size(); ++n) sql += table.columns[table.keys[n]].name + ", ";
    for (std::size_t i = 0; i < shownColumns; ++i) {
        if (i > 0) sql += ", ";
        sql += table.columns[i].name.empty() ? std::string("NULL") : table.columns[i].name;
    }
    sql += " FROM " + table.name + " WHERE ";
    const std::string pattern = LikeLiteral(wanted);
    std::vector<std::string> patterns;
    std::string where;
    auto condition = [&](const std::string& column, std::string like) {
        if (!where.empty()) where += " OR ";
        where += "LOWER(" + column + ") LIKE ? ESCAPE '!'";
        patterns.push_back(std::move(like));
    };
    const auto& code = table.columns.front();
    if (!code.name.empty() && code.text) condition(code.name, pattern + "%");
    for (std::size_t i = code.text ? 1 : 0; i < table.columns.size(); ++i)
        if (!table.columns[i].name.empty() && table.columns[i].text) condition(table.columns[i].name, "%" + pattern + "%");
    if (where.empty()) return result;
    sql += where + " ORDER BY ";
    if (!code.name.empty()) sql += code.name + ", ";
    for (std::size_t n = 0; n < table.keys.size(); ++n) {
        if (n > 0) sql += ", ";
        sql += table.columns[table.keys[n]].name;
    }
    // One more than asked for tells whether there are more.
    sql += " LIMIT " + std::to_string(limit + 1);

    Query query(table, sql);
    for (const std::string& p : patterns) query.Bind(p);
    query.Execute();
    while (query.Next()) {
        if (result.Records.size() == limit) {
            result.More = true;
            break;
        }
        TFoundRecord found;
        for (std::size_t n = 0; n < table.keys.size(); ++n) found.Key.push_back(query.Value(n));
        for (std::size_t i = 0; i < shownColumns; ++i) found.Shown.push_back(query.Value(table.keys.size() + i).value_or(""));
        result.Records.push_back(std::move(found));
    }
    return result;
}

bool RecordExists(TDataSet& set, const Key& key) {
    detail::SourceTable table = RecordFinder::Source(set);
    if (table.keys.empty()) return false;
    std::string sql = "SELECT 1 FROM " + table.name + " WHERE ";
    // The condition is written first to learn the parameters, then bound in the same order.
    const std::string where = KeyCondition(table, key, nullptr);
    Query query(table, sql + where);
    KeyCondition(table, key, &query);
    query.Execute();
    return query.Next();
}

Key TDataSet::CurrentKey() {
    CheckActive();
    const detail::SourceTable table = cursor_->Source();
    Key key;
    if (!HasCurrent()) return key;
    const detail::Row row = state_ == TDataSetState::dsBrowse ? CurrentRow() : buffer_;
    for (std::size_t column : table.keys) key.push_back(row.at(column));
    return key;
}

bool TDataSet::LocateKey(const Key& key, bool orFollowing) {
    CheckActive();
    CheckBrowseMode();
    justRead_ = false;
    const detail::SourceTable table = cursor_->Source();
    if (table.keys.empty() || key.size() != table.keys.size()) return false;
    if (paged_) {
        detail::Row probe(fields_.size());
        for (std::size_t n = 0; n < table.keys.size(); ++n) probe[table.keys[n]] = key[n];
        return PagedLocate(probe, orFollowing);
    }
    auto matches = [&](const detail::Row& row) {
        for (std::size_t n = 0; n < table.keys.size(); ++n)
            if (row.at(table.keys[n]) != key[n]) return false;
        return true;
    };
    FetchAll();
    auto moveTo = [&](Where where, std::size_t index) {
        where_ = where;
        index_ = index;
        eof_ = false;
        bof_ = false;
        browseValid_ = false;
    };
    for (std::size_t i = 0; i < fetched_->size(); ++i)
        if (matches(fetched_->Get(i))) {
            moveTo(Where::Fetched, i);
            return true;
        }
    for (std::size_t i = 0; i < added_->size(); ++i)
        if (matches(added_->Get(i))) {
            moveTo(Where::Added, i);
            return true;
        }
    return false;
}

bool TDataSet::PagedLocate(const detail::Row& probe, bool orFollowing) {
    auto stand = [&](std::size_t index) {
        where_ = Where::Fetched;
        index_ = index;
        eof_ = false;
        bof_ = false;
        browseValid_ = false;
    };
    // Inside the window the position stays known. A find (orFollowing) asks the server, which
    // knows whether another clerk deleted the record meanwhile.
    if (where_ == Where::Fetched && !orFollowing)
        for (std::size_t i = 0; i < fetched_->size(); ++i)
            if (cursor_->SameKey(fetched_->Get(i), probe)) {
                stand(i);
                return true;
            }
    std::vector<detail::Row> after = cursor_->Page(detail::PageFrom::AtOrAfter, &probe, kLocatePage);
    const bool found = !after.empty() && cursor_->SameKey(after.front(), probe);
    if (!found && !orFollowing) return false;
    if (after.empty()) {
        PagedLast();
        eof_ = where_ == Where::None;
        return false;
    }
    SeekWindow(std::move(after));
    eof_ = false;
    bof_ = false;
    // Read from the server just now, by the statement that also told it was not deleted: a
    // refresh right after this would read the same row again.
    justRead_ = found && orFollowing;
    return found;
}

}  // namespace db

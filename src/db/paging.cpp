// Reading a table in key order a page at a time, with the key always a bound parameter.
#include "paging.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "connection_impl.h"
#include "sql_types.h"

namespace db::detail {

namespace {

// ParsePlainTableRead trims the table name with the same six characters, so the two lists have to
// stay in step.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
// Bytes from 0x80 up count as letters, so a UTF-8 name is read whole. The argument is unsigned
// because std::isalpha is undefined for negative values.
bool IsNameStart(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
bool IsNamePart(unsigned char c) { return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80; }

// Just enough of SQL's words to tell a plain table read from anything else.
class Reader {
public:
    explicit Reader(std::string_view text) : s_(text) {}

    // Blanks are skipped at the start of a read, not after it, so once something has been read
    // this is the exact end of it.
    std::size_t Pos() const noexcept { return pos_; }

    bool AtEnd() {
        SkipBlanks();
        return pos_ == s_.size();
    }

    bool Char(char c) {
        SkipBlanks();
        if (pos_ < s_.size() && s_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    // A whole word, in any letter case.
    bool Keyword(std::string_view word) {
        SkipBlanks();
        if (s_.size() - pos_ < word.size()) return false;
        for (std::size_t i = 0; i < word.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(s_[pos_ + i])) != word[i]) return false;
        const std::size_t end = pos_ + word.size();
        // Without this test "orders" would pass for "order". The place moves only on a full match,
        // so a caller can try another word after a refusal. `word` has to be given in lower case.
        if (end < s_.size() && IsNamePart(static_cast<unsigned char>(s_[end]))) return false;
        pos_ = end;
        return true;
    }

    // One name, bare or in quotes ("..", `..`, [..]); empty when none stands here.
    std::string_view Name() {
        SkipBlanks();
        const std::size_t start = pos_;
        if (pos_ >= s_.size()) return {};
        const char c = s_[pos_];
        if (c == '"' || c == '`' || c == '[') {
            const char close = c == '[' ? ']' : c;
            for (++pos_; pos_ < s_.size(); ++pos_) {
                if (s_[pos_] != close) continue;
                if (close != ']' && pos_ + 1 < s_.size() && s_[pos_ + 1] == close) {
                    ++pos_;  // a doubled quote stands for itself
                    continue;
                }
                ++pos_;
                return s_.substr(start, pos_ - start);
            }
            // A quote that is not closed gives the place back and counts as no name.
            pos_ = start;
            return {};
        }
        if (!IsNameStart(static_cast<unsigned char>(c))) return {};
        while (pos_ < s_.size() && IsNamePart(static_cast<unsigned char>(s_[pos_]))) ++pos_;
        return s_.substr(start, pos_ - start);
    }

    // A name with what qualifies it ("schema.table"); a ".*" after it is left to the caller.
    std::string_view QualifiedName() {
        SkipBlanks();
        const std::size_t start = pos_;
        if (Name().empty()) return {};
        // For "t.*" this stops at the dot, so the caller can tell a star from a further name.
        while (pos_ + 1 < s_.size() && s_[pos_] == '.' && s_[pos_ + 1] != '*') {
            ++pos_;
            if (Name().empty()) {
                pos_ = start;
                return {};
            }
        }
        return s_.substr(start, pos_ - start);
    }

private:
    void SkipBlanks() {
        while (pos_ < s_.size() && IsBlank(s_[pos_])) ++pos_;
    }

    std::string_view s_;
    std::size_t pos_ = 0;
};

// Prepares `sql` and binds the key values of `row` named by `params`, in order.
class KeyStatement {
public:
    // `params` has to follow the order of the question marks in `sql`, one entry for each. `row`
    // may be null only when `params` is empty.
    KeyStatement(odbc::Dbc& dbc, const std::string& sql, const std::vector<KeyPager::Key>& keys,
                 const std::vector<std::size_t>& params, const Row* row, TJob* job = nullptr)
        : st_(dbc, sql), job_(job) {
        // As a save passes a key: the column's own type.
        for (std::size_t i = 0; i < params.size(); ++i) {
            const KeyPager::Key& key = keys[params[i]];
            st_.Bind(row->at(key.column), key.sqlType, key.size, key.digits);
        }
        // A job's statement is announced while it runs, so that cancelling the job stops it.
        if (job_ != nullptr) job_->SetCanceller([this] { st_.Cancel(); });
        st_.Execute("Cannot run the command");
    }
    ~KeyStatement() {
        if (job_ != nullptr) job_->ClearCanceller();
    }
    KeyStatement(const KeyStatement&) = delete;
    KeyStatement& operator=(const KeyStatement&) = delete;

    bool Next() { return st_.Fetch("Cannot read the next row"); }
    odbc::Stmt& Stmt() noexcept { return st_; }

private:
    odbc::Stmt st_;
    TJob* job_;
};

}  // namespace

// "SELECT a, t.* FROM s.t ORDER BY id;" gives selectFrom "SELECT a, t.* FROM s.t", table "s.t" and
// orderBy "id". Expressions, aliases and DISTINCT fail without tests of their own: after
// "distinct" is read as a name, the next word is not FROM.
std::optional<PlainTableRead> ParsePlainTableRead(std::string_view sql) {
    Reader r(sql);
    if (!r.Keyword("select")) return std::nullopt;
    do {
        // In a do-while, `continue` goes to the condition, so a comma after the star is still
        // seen.
        if (r.Char('*')) continue;
        const std::string_view name = r.QualifiedName();
        if (name.empty()) return std::nullopt;
        if (r.Char('.') && !r.Char('*')) return std::nullopt;
    } while (r.Char(','));
    if (!r.Keyword("from")) return std::nullopt;
    const std::size_t tableStart = r.Pos();
    const std::string_view table = r.QualifiedName();
    if (table.empty()) return std::nullopt;
    PlainTableRead read;
    read.selectFrom = std::string(sql.substr(0, r.Pos()));
    read.table = std::string(sql.substr(tableStart, r.Pos() - tableStart));
    read.table.erase(0, read.table.find_first_not_of(" \t\r\n\f\v"));
    // A WHERE, a join or a table alias stops here. Page relies on that when it adds its own WHERE
    // straight after selectFrom.
    if (!r.Keyword("order") || !r.Keyword("by")) return std::nullopt;
    do {
        const std::string_view name = r.QualifiedName();
        // Condition and OrderBy treat all key columns as ascending, so a descending one cannot be
        // paged.
        if (name.empty() || r.Keyword("desc")) return std::nullopt;
        r.Keyword("asc");
        read.orderBy.emplace_back(name);
    } while (r.Char(','));
    r.Char(';');
    if (!r.AtEnd()) return std::nullopt;
    return read;
}

std::string BareName(std::string_view written) {
    Reader r(written);
    std::string_view last;
    do {
        last = r.Name();
        if (last.empty()) return std::string(written);
    } while (r.Char('.'));
    if (last.size() >= 2 && (last.front() == '"' || last.front() == '`' || last.front() == '[')) {
        const char close = last.front() == '[' ? ']' : last.front();
        std::string out;
        // Runs between the outer quotes. For "a""b" it takes a, takes one quote and skips its
        // twin, then takes b.
        for (std::size_t i = 1; i + 1 < last.size(); ++i) {
            out += last[i];
            if (last[i] == close && close != ']') ++i;  // a doubled quote
        }
        return out;
    }
    return std::string(last);
}

// The keys stand in order of weight and together have to identify one row. If several rows shared
// a key, a page ending among them would lose the rest, as the next one starts beyond that key.
KeyPager::KeyPager(PlainTableRead read, std::vector<Key> keys, Dialect dialect)
    : read_(std::move(read)), keys_(std::move(keys)), dialect_(dialect) {}

// Spells out the comparison of a key of several columns. For keys a and b with " > " and " >= " it
// gives "(a > ?) OR (a = ? AND b >= ?)" and params 0, 0, 1. Only the final column takes `last`:
// with ">=" on a, rows of equal a and smaller b would slip in. At least one key is needed.
std::string KeyPager::Condition(const char* op, const char* last, std::vector<std::size_t>& params) const {
    std::string sql;
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        if (i > 0) sql += " OR ";
        sql += "(";
        for (std::size_t j = 0; j < i; ++j) {
            sql += keys_[j].written + " = ? AND ";
            params.push_back(j);
        }
        sql += keys_[i].written + (i + 1 == keys_.size() ? last : op) + "?)";
        params.push_back(i);
    }
    return sql;
}

std::string KeyPager::OrderBy(bool descending) const {
    std::string sql;
    for (const Key& key : keys_) {
        if (!sql.empty()) sql += ", ";
        sql += key.written;
        if (descending) sql += " DESC";
    }
    return sql;
}

std::vector<Row> KeyPager::Page(odbc::Dbc& dbc, std::size_t columns, PageFrom from, const Row* keyRow,
                                std::size_t rows) const {
    std::string sql = read_.selectFrom;
    std::vector<std::size_t> params;
    switch (from) {
        case PageFrom::First:
        case PageFrom::Last: break;
        case PageFrom::After: sql += " WHERE " + Condition(" > ", " > ", params); break;
        case PageFrom::Before: sql += " WHERE " + Condition(" < ", " < ", params); break;
        case PageFrom::AtOrAfter: sql += " WHERE " + Condition(" > ", " >= ", params); break;
    }
    // The limit keeps the first rows of the order, so rows before a key are read downwards. With
    // keys 1 to 10, three rows before 8 arrive as 7, 6, 5 and are turned round to 5, 6, 7 at the
    // end.
    const bool backwards = from == PageFrom::Before || from == PageFrom::Last;
    sql += " ORDER BY " + OrderBy(backwards) + dialect_.Limit(rows);
    KeyStatement st(dbc, sql, keys_, params, keyRow);
    std::vector<Row> out;
    std::string text;
    while (out.size() < rows && st.Next()) {
        Row row(columns);
        // Columns are read from left to right, since many drivers serve SQLGetData only in that
        // order.
        for (std::size_t c = 0; c < columns; ++c)
            if (st.Stmt().GetText(static_cast<SQLUSMALLINT>(c + 1), text)) row[c] = text;
        out.push_back(std::move(row));
    }
    if (backwards) std::reverse(out.begin(), out.end());
    return out;
}

// With a row given, counts the rows before it, which is its position from zero: for key 8 among 1
// to 10 the result is 7. Without one it counts the whole table.
std::size_t KeyPager::Count(odbc::Dbc& dbc, const Row* keyRow, TJob* job) const {
    std::string sql = "SELECT COUNT(*) FROM " + read_.table;
    std::vector<std::size_t> params;
    if (keyRow != nullptr) sql += " WHERE " + Condition(" < ", " < ", params);
    KeyStatement st(dbc, sql, keys_, params, keyRow, job);
    std::string text;
    if (!st.Next() || !st.Stmt().GetText(1, text)) return 0;
    try {
        // std::stoull throws for text that is no number or too large; the handler turns both into
        // the database error.
        return static_cast<std::size_t>(std::stoull(text));
    } catch (const std::exception&) {
        throw odbc::EOdbcError("Cannot count the records", "HY000");
    }
}

// Compares the texts as they were read, so "1" and "01" are different keys.
bool KeyPager::SameKey(const Row& a, const Row& b) const {
    return std::all_of(keys_.begin(), keys_.end(), [&](const Key& k) { return a.at(k.column) == b.at(k.column); });
}

}  // namespace db::detail

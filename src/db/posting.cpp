// Posting a record: the key that finds its row, the values passed as parameters, and the
// transaction in which a save reads the row under a lock, compares what it changed with what
// it read, and writes it.
#include "posting.h"

#include <algorithm>
#include <cctype>

#include "history.h"
#include "sql_types.h"
#include "values.h"

namespace db::detail {

namespace {

constexpr const char* kRowNotLocated =
    "Row cannot be located for updating. Some values may have been changed since it was last read.";

SQLCHAR* Sql(const std::string& s) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s.c_str())); }

bool IsNamePart(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// `name` as a whole word of `text`, without regard to ASCII letter case.
bool NamesColumn(std::string_view text, std::string_view name) {
    if (name.empty()) return false;
    for (std::size_t at = 0; at + name.size() <= text.size(); ++at) {
        if (!rtl::SameTextAscii(text.substr(at, name.size()), name)) continue;
        const bool startsWord = at == 0 || !IsNamePart(text[at - 1]);
        const bool endsWord = at + name.size() == text.size() || !IsNamePart(text[at + name.size()]);
        if (startsWord && endsWord) return true;
    }
    return false;
}

}  // namespace

RecordWriter::RecordWriter(TADOConnection::Impl& conn, const std::vector<ColumnDef>& columns,
                           const std::vector<SourceColumn>& sources, std::string table, std::string schema,
                           std::string catalog)
    : conn_(conn), columns_(columns), sources_(sources), table_(std::move(table)), schema_(std::move(schema)),
      catalog_(std::move(catalog)) {}

Row RecordWriter::Post(const Row* original, const Row& values, const std::vector<bool>& changed) {
    try {
        odbc::Dbc& dbc = conn_.TriedMain();
        LearnHistory(conn_, dbc);  // once per connection, before any transaction
        return original != nullptr ? Update(dbc, *original, values, changed) : Insert(dbc, values, changed);
    } catch (const odbc::EOdbcError& e) {
        conn_.NoteFailure(e);
        throw Refusal(e, values);
    }
}

std::optional<Row> RecordWriter::Reread(const Row& current) {
    // A read can be repeated on a fresh link, so the link is not tried first (a save tries it:
    // a post must not be what finds out); a link found lost here is made again once.
    for (int attempt = 0;; ++attempt) {
        try {
            return Select(conn_.Main(), current, false);
        } catch (const odbc::EOdbcError& e) {
            conn_.NoteFailure(e);
            if (attempt > 0 || !conn_.lost) throw;
        }
    }
}

// The fields a driver's message names; for a duplicate that names none (a constraint's name
// instead), the key.
ERefused RecordWriter::Refusal(const odbc::EOdbcError& error, const Row& values) const {
    const TRefusal kind = ClassifyDriverError(error.SqlState(), error.Message());
    std::vector<TRefusedField> fields;
    auto add = [&](std::size_t i) {
        TRefusedField f;
        f.Index = i;
        f.Mine = values.at(i);
        if (kind == TRefusal::TooLong && columns_[i].type == TFieldType::ftString) f.Limit = columns_[i].size;
        fields.push_back(std::move(f));
    };
    if (kind != TRefusal::Unreachable && kind != TRefusal::Other) {
        for (std::size_t i = 0; i < columns_.size(); ++i)
            if (!columns_[i].readOnly && NamesColumn(error.Message(), sources_[i].baseColumn)) add(i);
        if (fields.empty() && kind == TRefusal::Duplicate && keys_ && keys_->size() < columns_.size())
            for (std::size_t i : *keys_) add(i);
    }
    return ERefused(kind, error.Message(), std::move(fields));
}

bool RecordWriter::LocksWholeDatabase() const { return conn_.dbms == "SQLite"; }

std::string RecordWriter::QualifiedTable() const {
    std::string out;
    if (!schema_.empty()) out = conn_.QuoteIdentifier(schema_) + ".";
    return out + conn_.QuoteIdentifier(table_);
}

// The columns that find the row again: the primary key when the result holds all of it,
// otherwise every column of the table.
const std::vector<std::size_t>& RecordWriter::KeyColumns(odbc::Dbc& dbc) {
    if (keys_) return *keys_;
    std::vector<std::string> names;
    {
        odbc::Stmt st(dbc);
        auto arg = [](const std::string& s) { return s.empty() ? nullptr : Sql(s); };
        st.Check(SQLPrimaryKeys(st.get(), arg(catalog_), static_cast<SQLSMALLINT>(catalog_.size()), arg(schema_),
                                static_cast<SQLSMALLINT>(schema_.size()), Sql(table_),
                                static_cast<SQLSMALLINT>(table_.size())),
                 "Cannot read the table's key");
        std::string name;
        while (st.Check(SQLFetch(st.get()), "Cannot read the table's key") != SQL_NO_DATA) {
            if (st.GetText(4, name)) names.push_back(name);
        }
    }
    std::vector<std::size_t> keys;
    bool complete = !names.empty();
    for (const std::string& name : names) {
        std::optional<std::size_t> found;
        for (std::size_t i = 0; i < sources_.size() && !found; ++i)
            if (!columns_[i].readOnly && sources_[i].baseColumn == name) found = i;
        for (std::size_t i = 0; i < sources_.size() && !found; ++i)
            if (!columns_[i].readOnly && rtl::SameTextAscii(sources_[i].baseColumn, name)) found = i;
        if (found) keys.push_back(*found);
        else complete = false;
    }
    if (!complete) {
        keys.clear();
        for (std::size_t i = 0; i < columns_.size(); ++i)
            if (!columns_[i].readOnly) keys.push_back(i);
    }
    primaryKey_ = complete;
    std::sort(keys.begin(), keys.end());
    keys_ = std::move(keys);
    return *keys_;
}

void RecordWriter::Bind(odbc::Stmt& st, const Parameters& params, std::vector<SQLLEN>& lengths) const {
    lengths.assign(params.values.size(), 0);
    for (std::size_t i = 0; i < params.values.size(); ++i) {
        const SourceColumn& src = sources_[params.columns[i]];
        const std::optional<std::string>& v = *params.values[i];
        SQLULEN size = src.columnSize;
        SQLSMALLINT sqlType = src.sqlType;
        // MariaDB's zero date, as read back, is no valid date to its driver; passed as text the
        // server still compares it with the stored one.
        if (v && v->rfind("0000-00-00", 0) == 0) sqlType = SQL_VARCHAR;
        if (IsCharType(sqlType)) size = std::max<SQLULEN>(1, v ? v->size() : 1);
        lengths[i] = v ? static_cast<SQLLEN>(v->size()) : SQL_NULL_DATA;
        st.Check(SQLBindParameter(st.get(), static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR, sqlType,
                                  size, src.digits, v ? const_cast<char*>(v->data()) : nullptr,
                                  v ? static_cast<SQLLEN>(v->size()) : 0, &lengths[i]),
                 "Cannot pass a value");
    }
}

SQLLEN RecordWriter::Run(odbc::Dbc& dbc, const std::string& sql, const Parameters& params) {
    odbc::Stmt st(dbc);
    std::vector<SQLLEN> lengths;
    st.Check(SQLPrepare(st.get(), Sql(sql), static_cast<SQLINTEGER>(sql.size())), "Cannot prepare the statement");
    Bind(st, params, lengths);
    st.Check(SQLExecute(st.get()), "Cannot post the record");
    SQLLEN rows = -1;
    st.Check(SQLRowCount(st.get(), &rows), "Cannot post the record");
    return rows;
}

std::string RecordWriter::KeyCondition(odbc::Dbc& dbc, const Row& keyOf, Parameters& params) {
    std::string sql = " WHERE ";
    const std::vector<std::size_t>& keys = KeyColumns(dbc);
    for (std::size_t n = 0; n < keys.size(); ++n) {
        const std::size_t i = keys[n];
        if (n > 0) sql += " AND ";
        sql += conn_.QuoteIdentifier(sources_[i].baseColumn);
        if (keyOf[i]) {
            sql += " = ?";
            params.values.push_back(&keyOf[i]);
            params.columns.push_back(i);
        } else {
            sql += " IS NULL";
        }
    }
    return sql;
}

std::optional<Row> RecordWriter::Select(odbc::Dbc& dbc, const Row& keyOf, bool lock) {
    std::vector<std::size_t> read;
    std::string sql = "SELECT ";
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (columns_[i].readOnly) continue;
        if (!read.empty()) sql += ", ";
        sql += conn_.QuoteIdentifier(sources_[i].baseColumn);
        read.push_back(i);
    }
    Row row = keyOf;
    if (read.empty()) return row;
    Parameters params;
    sql += " FROM " + QualifiedTable() + KeyCondition(dbc, keyOf, params);
    if (lock) sql += " FOR UPDATE";
    odbc::Stmt st(dbc);
    std::vector<SQLLEN> lengths;
    st.Check(SQLPrepare(st.get(), Sql(sql), static_cast<SQLINTEGER>(sql.size())), "Cannot prepare the statement");
    Bind(st, params, lengths);
    st.Check(SQLExecute(st.get()), "Cannot read the record");
    if (st.Check(SQLFetch(st.get()), "Cannot read the record") == SQL_NO_DATA) return std::nullopt;
    // The same driver in the same text form as the result's rows, so that a value read here
    // is byte for byte the one the result read when nobody changed it.
    std::string text;
    for (std::size_t n = 0; n < read.size(); ++n) {
        if (st.GetText(static_cast<SQLUSMALLINT>(n + 1), text)) row[read[n]] = text;
        else row[read[n]] = std::nullopt;
    }
    st.CloseCursor();
    return row;
}

Row RecordWriter::Update(odbc::Dbc& dbc, const Row& original, const Row& values, const std::vector<bool>& changed) {
    Parameters params;
    std::string sql = "UPDATE " + QualifiedTable() + " SET ";
    std::vector<std::size_t> written;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (!changed[i] || columns_[i].readOnly) continue;
        if (!written.empty()) sql += ", ";
        sql += conn_.QuoteIdentifier(sources_[i].baseColumn) + " = ?";
        params.values.push_back(&values[i]);
        params.columns.push_back(i);
        written.push_back(i);
    }
    if (written.empty()) return values;  // nothing of this table changed
    sql += KeyCondition(dbc, original, params);

    // The row is locked before it is read, so that nobody changes it between the check and
    // the write. The check compares in the program, byte for byte: a server's "=" may ignore
    // letter case or trailing blanks, and would then let one user overwrite another's change.
    odbc::Transaction transaction(dbc, LocksWholeDatabase() ? odbc::Transaction::Start::WriteLockFirst
                                                            : odbc::Transaction::Start::Plain);
    const std::optional<Row> now = Select(dbc, original, !LocksWholeDatabase());
    if (!now) throw ERefused(TRefusal::Deleted, kRowNotLocated);
    std::vector<TRefusedField> conflicts;
    for (std::size_t i : written) {
        if ((*now)[i] == original[i]) continue;
        TRefusedField f;
        f.Index = i;
        f.Read = original[i];
        f.Now = (*now)[i];
        f.Mine = values[i];
        conflicts.push_back(std::move(f));
    }
    if (!conflicts.empty()) throw ERefused(TRefusal::Conflict, kRowNotLocated, std::move(conflicts));
    if (Run(dbc, sql, params) != 1) throw ERefused(TRefusal::Deleted, kRowNotLocated);
    Row stored = Select(dbc, values, false).value_or(values);
    // --- history: the save's rows, in its transaction (history.h) ---
    WriteHistory(conn_, dbc, {table_, columns_, sources_, KeyColumns(dbc), primaryKey_, &*now, stored});
    transaction.Commit();
    return stored;
}

Row RecordWriter::Insert(odbc::Dbc& dbc, const Row& values, const std::vector<bool>& changed) {
    Parameters params;
    std::string names, marks;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (!changed[i] || columns_[i].readOnly) continue;
        if (!names.empty()) {
            names += ", ";
            marks += ", ";
        }
        names += conn_.QuoteIdentifier(sources_[i].baseColumn);
        marks += "?";
        params.values.push_back(&values[i]);
        params.columns.push_back(i);
    }
    const std::string sql = names.empty()
                                ? "INSERT INTO " + QualifiedTable() + " DEFAULT VALUES"
                                : "INSERT INTO " + QualifiedTable() + " (" + names + ") VALUES (" + marks + ")";
    KeyColumns(dbc);  // before the transaction, so that a duplicate can name the key
    odbc::Transaction transaction(dbc, odbc::Transaction::Start::Plain);
    if (Run(dbc, sql, params) != 1) throw ERefused(TRefusal::Other, kRowNotLocated);
    // Read back as stored, so that a later edit of this record compares with the database's
    // own text of each value; a key the database made itself cannot be found this way.
    Row stored = Select(dbc, values, false).value_or(values);
    // --- history: the save's rows, in its transaction (history.h) ---
    WriteHistory(conn_, dbc, {table_, columns_, sources_, KeyColumns(dbc), primaryKey_, nullptr, stored});
    transaction.Commit();
    return stored;
}

}  // namespace db::detail

// Posting a record: the key that finds its row, the values passed as parameters, and the
// transaction in which a save reads the row under a lock, compares what it changed with what
// it read, and writes it.
#include "posting.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

#include "conflict_reason.h"
#include "history.h"
#include "sql_types.h"
#include "values.h"

namespace db::detail {

namespace {

constexpr const char* kRowNotLocated =
    "Row cannot be located for updating. Some values may have been changed since it was last read.";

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

// `name` in quotes in `text` ('name', "name", `name`, or 'table.name'), without regard to
// ASCII letter case: how servers name a constraint or an index in their messages.
bool NamesInQuotes(std::string_view text, std::string_view name) {
    if (name.empty()) return false;
    auto quote = [](char c) { return c == '\'' || c == '"' || c == '`'; };
    for (std::size_t at = 1; at + name.size() < text.size(); ++at) {
        if (!rtl::SameTextAscii(text.substr(at, name.size()), name)) continue;
        const char before = text[at - 1];
        if ((quote(before) || before == '.') && quote(text[at + name.size()])) return true;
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
    // A server that gives up one transaction so that another can go on (a serialization
    // failure, a deadlock, a cluster's certification of whole rows) asks its client to try
    // again. The save is rolled back and made again from the start: the row read anew under
    // its lock and checked as before, so that only a real conflict reaches the clerk.
    //
    // A link that the server ended while it lay idle (a restart, a fail-over) shows only when
    // the save's first statement is sent: no query goes ahead of a save to find out, since a
    // desk far from its server waits for each. Until the commit is sent the server holds
    // nothing of the save (a transaction ends with its link, uncommitted), so a link found
    // lost before then is made again and the save tried once more, from the start. A commit
    // sent on a link that then failed may have been stored: it is never sent twice.
    bool reopened = false;
    for (int attempt = 1;;) {
        bool linked = false;
        committing_ = false;
        try {
            odbc::Dbc& dbc = conn_.Main();
            linked = true;
            LearnHistory(conn_, dbc);  // once per connection, before any transaction
            std::optional<Row> saved =
                original != nullptr ? Update(dbc, *original, values, changed) : Insert(dbc, values, changed);
            if (saved) return std::move(*saved);
            // The statements sent together were declined and their transaction rolled back,
            // nothing of it stored: the save is made again, statement by statement.
            continue;
        } catch (const odbc::EOdbcError& e) {
            conn_.NoteFailure(e);
            if (conn_.lost && linked && !committing_ && !reopened) {
                reopened = true;
                conn_.Report("A save found its link to the database lost; it is tried once more on a new link", e);
                continue;
            }
            if (attempt < kSaveTries && !conn_.lost && conn_.dialect.AsksForRetry(e)) {
                conn_.Report("The database gave up a save for another's sake; it is made again", e);
                PauseBeforeRetry(attempt);
                ++attempt;
                continue;
            }
            throw Refusal(e, values);
        }
    }
}

void RecordWriter::PauseBeforeRetry(int attempt) {
    // A short pause of random length, longer after each try, so that two desks that gave way
    // to each other do not meet again at once.
    std::uniform_int_distribution<int> pause(5, 40 * attempt);
    std::this_thread::sleep_for(std::chrono::milliseconds(pause(random_)));
}

std::optional<Row> RecordWriter::Reread(const Row& current) {
    // A read can be repeated on a fresh link: one found lost here is made again once.
    for (int attempt = 0;; ++attempt) {
        try {
            return Select(conn_.Main(), current, false);
        } catch (const odbc::EOdbcError& e) {
            conn_.NoteFailure(e);
            if (attempt > 0 || !conn_.lost) throw;
        }
    }
}

// The columns of the table's unique index (or constraint) that `message` names in quotes;
// nothing when it names none or the catalogue cannot be read.
std::vector<std::size_t> RecordWriter::UniqueColumnsNamed(std::string_view message) const {
    std::vector<std::size_t> out;
    try {
        odbc::Stmt st(*conn_.main);
        st.UniqueIndexes(catalog_, schema_, table_);
        std::string index, column;
        while (st.Fetch("Cannot read the table's indexes")) {
            if (!st.GetText(6, index) || !st.GetText(9, column) || !NamesInQuotes(message, index)) continue;
            for (std::size_t i = 0; i < sources_.size(); ++i)
                if (!columns_[i].readOnly && rtl::SameTextAscii(sources_[i].baseColumn, column)) out.push_back(i);
        }
    } catch (const odbc::EOdbcError& e) {
        conn_.Report("The table's indexes could not be read to name a duplicate's field", e);
        out.clear();
    }
    return out;
}

// The fields a driver's message names: for a duplicate, the columns of the index or constraint
// it names, or the columns it names itself; where it names none, no field.
ERefused RecordWriter::Refusal(const odbc::EOdbcError& error, const Row& values) const {
    const TRefusal kind = conn_.dialect.Classify(error);
    std::vector<TRefusedField> fields;
    auto add = [&](std::size_t i) {
        TRefusedField f;
        f.Index = i;
        f.Mine = values.at(i);
        if (kind == TRefusal::TooLong && columns_[i].type == TFieldType::ftString) f.Limit = columns_[i].size;
        fields.push_back(std::move(f));
    };
    if (kind == TRefusal::Duplicate && conn_.main && !conn_.lost)
        for (std::size_t i : UniqueColumnsNamed(error.Message())) add(i);
    if (fields.empty() && kind != TRefusal::Unreachable && kind != TRefusal::Other && kind != TRefusal::Busy) {
        for (std::size_t i = 0; i < columns_.size(); ++i)
            if (!columns_[i].readOnly && NamesColumn(error.Message(), sources_[i].baseColumn)) add(i);
    }
    return ERefused(kind, error.Message(), std::move(fields));
}

std::string RecordWriter::QualifiedTable() const {
    std::string out;
    if (!schema_.empty()) out = conn_.QuoteIdentifier(schema_) + ".";
    return out + conn_.QuoteIdentifier(table_);
}

// The columns that find the row again: the primary key when the result holds all of it,
// otherwise every column of the table.
const std::vector<std::size_t>& RecordWriter::KeyColumns(odbc::Dbc& dbc) {
    if (keys_) return *keys_;
    const std::string tableKey =
        catalog_ + TADOConnection::Impl::kKeyOfTable + schema_ + TADOConnection::Impl::kKeyOfTable + table_;
    auto known = conn_.primaryKeys.find(tableKey);
    if (known == conn_.primaryKeys.end()) {
        std::vector<std::string> read;
        odbc::Stmt st(dbc);
        st.PrimaryKeys(catalog_, schema_, table_);
        std::string name;
        while (st.Fetch("Cannot read the table's key")) {
            if (st.GetText(4, name)) read.push_back(name);
        }
        // No key is not kept: a link that failed may have answered with nothing.
        if (read.empty()) return KeysFrom(read);
        known = conn_.primaryKeys.emplace(tableKey, std::move(read)).first;
    }
    return KeysFrom(known->second);
}

const std::vector<std::size_t>& RecordWriter::KeysFrom(const std::vector<std::string>& names) {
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

void RecordWriter::Bind(odbc::Stmt& st, const Parameters& params) const {
    for (std::size_t i = 0; i < params.values.size(); ++i) {
        const SourceColumn& src = sources_[params.columns[i]];
        const std::optional<std::string>& v = *params.values[i];
        SQLSMALLINT sqlType = src.sqlType;
        // A zero date, as read back, is no valid date to the driver of a server that keeps
        // them; passed as text the server still compares it with the stored one.
        if (v && conn_.dialect.KeepsZeroDates() && IsZeroDate(*v)) sqlType = SQL_VARCHAR;
        st.Bind(v, sqlType, src.columnSize, src.digits);
    }
}

SQLLEN RecordWriter::Run(odbc::Dbc& dbc, const std::string& sql, const Parameters& params) {
    odbc::Stmt st(dbc, sql);
    Bind(st, params);
    st.Execute("Cannot post the record");
    return st.RowCount();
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

std::string RecordWriter::ReadColumns(std::vector<std::size_t>& read) const {
    std::string list;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (columns_[i].readOnly) continue;
        if (!read.empty()) list += ", ";
        list += conn_.QuoteIdentifier(sources_[i].baseColumn);
        read.push_back(i);
    }
    return list;
}

void RecordWriter::TakeRow(odbc::Stmt& st, const std::vector<std::size_t>& read, Row& row) {
    // The same driver in the same text form as the result's rows, so that a value read here
    // is byte for byte the one the result read when nobody changed it.
    std::string text;
    for (std::size_t n = 0; n < read.size(); ++n) {
        if (st.GetText(static_cast<SQLUSMALLINT>(n + 1), text)) row[read[n]] = text;
        else row[read[n]] = std::nullopt;
    }
}

std::string RecordWriter::SelectSql(odbc::Dbc& dbc, const Row& keyOf, bool lock, Parameters& params,
                                    std::vector<std::size_t>& read) {
    std::string sql = "SELECT " + ReadColumns(read);
    if (read.empty()) return {};
    sql += " FROM " + QualifiedTable() + KeyCondition(dbc, keyOf, params);
    if (lock) sql += conn_.dialect.RowLock();
    return sql;
}

std::optional<Row> RecordWriter::Select(odbc::Dbc& dbc, const Row& keyOf, bool lock, bool startsTransaction) {
    std::vector<std::size_t> read;
    Parameters params;
    std::string sql = SelectSql(dbc, keyOf, lock, params, read);
    Row row = keyOf;
    if (sql.empty()) {
        if (startsTransaction) odbc::ExecDirect(dbc, Dialect::kStartTransaction, "Cannot start a transaction");
        return row;
    }
    // The transaction's start in the same request as the read.
    if (startsTransaction) sql = conn_.dialect.Compound({Dialect::kStartTransaction, sql});
    odbc::Stmt st(dbc, sql);
    Bind(st, params);
    st.Execute("Cannot read the record");
    const bool found = st.Fetch("Cannot read the record");
    if (found) TakeRow(st, read, row);
    // A compound statement ends with a result of its own; the link takes no other request
    // before every result was read.
    if (startsTransaction)
        while (st.MoreResults("Cannot read the record")) {
        }
    st.CloseCursor();
    if (!found) return std::nullopt;
    return row;
}

void RecordWriter::Decline(const char* why, const std::exception* error) {
    oneByOne_ = true;
    if (error != nullptr) conn_.Report(why, *error);
    else conn_.Report(why, std::runtime_error("the texts differ"));
}

RecordWriter::Written RecordWriter::WriteApart(odbc::Dbc& dbc, const std::string& write, const Parameters& params,
                                               const Row& values) {
    // Where the server hands back the row as the write left it, the write is its read back
    // too: one round trip instead of two.
    Written out;
    std::vector<std::size_t> read;
    if (const std::string list = ReadColumns(read); conn_.dialect.ReturnsWrittenRows() && !read.empty()) {
        odbc::Stmt st(dbc, write + " RETURNING " + list);
        Bind(st, params);
        st.Execute("Cannot post the record");
        out.rows = st.RowCount();
        out.read = true;
        if (st.Fetch("Cannot read the record")) {
            out.back = values;
            TakeRow(st, read, *out.back);
        }
        st.CloseCursor();
    } else {
        out.rows = Run(dbc, write, params);
    }
    return out;
}

namespace {

// A count read as text; -1 when it is none.
long long CountIn(odbc::Stmt& st, SQLUSMALLINT column) {
    std::string text;
    if (!st.GetText(column, text)) return -1;
    try {
        return std::stoll(text);
    } catch (const std::exception&) {
        return -1;
    }
}

}  // namespace

std::optional<RecordWriter::Written> RecordWriter::WriteTogether(odbc::Dbc& dbc, const std::string& write,
                                                                 const Parameters& params, const Row* before,
                                                                 const Row& values,
                                                                 const std::vector<std::size_t>& candidates,
                                                                 bool startsTransaction) {
    try {
        return WriteTogetherOnce(dbc, write, params, before, values, candidates, startsTransaction);
    } catch (const odbc::EOdbcError& e) {
        if (Requests() != Dialect::SaveRequests::Compound || !conn_.dialect.RefusedCompound(e)) throw;
        Decline("The server refused the save's compound statement; saves go statement by statement", &e);
        return std::nullopt;
    }
}

std::optional<RecordWriter::Written> RecordWriter::WriteTogetherOnce(odbc::Dbc& dbc, const std::string& write,
                                                                     const Parameters& params, const Row* before,
                                                                     const Row& values,
                                                                     const std::vector<std::size_t>& candidates,
                                                                     bool startsTransaction) {
    const bool compound = conn_.dialect.SaveRequestsKind() == Dialect::SaveRequests::Compound;
    std::vector<std::size_t> read;
    const std::string list = ReadColumns(read);
    // The server's text of each stored value that may have changed, for the history's rows
    // and for the check that the driver reads the same.
    std::vector<std::string> texts(columns_.size());
    std::string textList;
    for (std::size_t i : candidates) {
        texts[i] = conn_.dialect.StoredText(conn_.QuoteIdentifier(sources_[i].baseColumn), sources_[i].sqlType);
        textList += ", " + texts[i];
    }
    const SavedRecord planned{table_, columns_, sources_, KeyColumns(dbc), primaryKey_, before, values};
    const std::optional<std::string>& code = values[planned.keys.empty() ? 0 : planned.keys.front()];
    std::optional<HistoryFromStored> history;
    Parameters source;  // the history's row source: the table read by key, in a compound statement
    if (!read.empty())
        history = HistoryStatement(conn_, planned, candidates, texts,
                                   compound ? QualifiedTable() + KeyCondition(dbc, values, source) : "w");
    if (!history) source = {};
    if (!compound && !history) return WriteApart(dbc, write, params, values);

    Written out;
    std::string sql;
    Parameters back;  // the read back's
    if (compound) {
        // The write, its count, the row read back as stored, the history's rows and their
        // count, each statement's result read in turn.
        std::vector<std::string> statements;
        if (startsTransaction) statements.push_back(Dialect::kStartTransaction);
        statements.push_back(write);
        statements.push_back("SELECT ROW_COUNT()");
        if (!read.empty())
            statements.push_back("SELECT " + list + (history ? textList : "") + " FROM " + QualifiedTable() +
                                 KeyCondition(dbc, values, back));
        if (history) {
            statements.push_back(history->sql);
            statements.push_back("SELECT ROW_COUNT()");
        }
        sql = conn_.dialect.Compound(statements);
    } else {
        // The history's rows inserted from the rows the write returns, in the same statement.
        sql = "WITH w AS (" + write + " RETURNING " + list + "), h AS (" + history->sql + " RETURNING 1) SELECT " +
              list + textList + ", (SELECT count(*) FROM h) FROM w";
    }
    odbc::Stmt st(dbc, sql);
    Bind(st, params);
    Bind(st, back);
    if (history)
        for (const std::optional<std::string>* p : history->params) st.Bind(*p);
    Bind(st, source);
    st.Execute("Cannot post the record");

    std::vector<std::optional<std::string>> server(columns_.size());
    long long recorded = -1;
    auto takeRow = [&] {
        out.back = values;
        TakeRow(st, read, *out.back);
        std::string text;
        for (std::size_t n = 0; n < candidates.size() && history; ++n) {
            const auto column = static_cast<SQLUSMALLINT>(read.size() + n + 1);
            if (st.GetText(column, text)) server[candidates[n]] = text;
        }
    };
    if (compound) {
        if (st.Fetch("Cannot post the record")) out.rows = CountIn(st, 1);
        if (!read.empty() && st.MoreResults("Cannot read the record")) {
            out.read = true;
            if (st.Fetch("Cannot read the record")) takeRow();
        }
        if (history && st.MoreResults("Cannot write the history") && st.Fetch("Cannot write the history"))
            recorded = CountIn(st, 1);
        // Every result read, so that a failure of a later statement is not left unseen.
        while (st.MoreResults("Cannot post the record")) {
        }
    } else {
        out.read = true;
        while (st.Fetch("Cannot post the record")) {
            if (++out.rows > 1) continue;
            takeRow();
            recorded = CountIn(st, static_cast<SQLUSMALLINT>(read.size() + candidates.size() + 1));
        }
    }
    st.CloseCursor();
    if (history) {
        const SavedRecord stored{
            table_, columns_, sources_, planned.keys, primaryKey_, before, out.back ? *out.back : values};
        if (!out.back || !HistoryAsWritten(conn_, stored, candidates, code, server, recorded)) {
            Decline("The server's text of a stored value is not the driver's; saves go statement by statement");
            return std::nullopt;
        }
        out.recorded = true;
    }
    return out;
}

std::optional<Row> RecordWriter::Update(odbc::Dbc& dbc, const Row& original, const Row& values,
                                        const std::vector<bool>& changed) {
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
    const Dialect::SaveRequests requests = Requests();
    const bool compound = requests == Dialect::SaveRequests::Compound;
    odbc::Transaction transaction(dbc, compound ? odbc::Transaction::Start::InFirstStatement
                                                : conn_.dialect.SaveTransaction());
    std::optional<Row> now;
    try {
        now = Select(dbc, original, !conn_.dialect.LocksWholeDatabaseForWrite(), compound);
    } catch (const odbc::EOdbcError& e) {
        if (!compound || !conn_.dialect.RefusedCompound(e)) throw;
        Decline("The server has no compound statements; saves go statement by statement", &e);
        return std::nullopt;
    }
    // Who made the stored values, or what key the record has now (conflict_reason.h).
    const RefusedRecord refused{table_, QualifiedTable(), sources_, KeyColumns(dbc), primaryKey_, original};
    if (!now) throw GoneOrRenamed(conn_, dbc, refused, kRowNotLocated);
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
    if (!conflicts.empty()) {
        NameWhoChanged(conn_, dbc, refused, conflicts);
        throw ERefused(TRefusal::Conflict, kRowNotLocated, std::move(conflicts));
    }
    // Under the lock the row was just read, so it is there: a server that counts only the
    // rows whose stored value changed (MariaDB, for a text whose stored value stays the same)
    // says 0, which is no deletion. Where nothing locked the row, 0 still means it is gone.
    Written w;
    if (requests == Dialect::SaveRequests::Apart) {
        w = WriteApart(dbc, sql, params, values);
    } else {
        // The history's rows come from the columns written; any other that changed (a
        // server's trigger) has the save made statement by statement.
        std::optional<Written> together = WriteTogether(dbc, sql, params, &*now, values, written, false);
        if (!together) return std::nullopt;
        w = std::move(*together);
    }
    const bool locked = !conn_.dialect.RowLock().empty() || conn_.dialect.LocksWholeDatabaseForWrite();
    if (w.rows > 1 || (w.rows != 1 && !locked)) throw ERefused(TRefusal::Deleted, kRowNotLocated);
    Row stored = w.back ? std::move(*w.back) : w.read ? values : Select(dbc, values, false).value_or(values);
    // --- history: the save's rows, in its transaction (history.h) ---
    if (!w.recorded)
        WriteHistory(conn_, dbc, {table_, columns_, sources_, KeyColumns(dbc), primaryKey_, &*now, stored});
    committing_ = true;
    transaction.Commit();
    return stored;
}

std::optional<Row> RecordWriter::Insert(odbc::Dbc& dbc, const Row& values, const std::vector<bool>& changed) {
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
    const Dialect::SaveRequests requests = Requests();
    const bool compound = requests == Dialect::SaveRequests::Compound;
    odbc::Transaction transaction(dbc, compound ? odbc::Transaction::Start::InFirstStatement
                                                : conn_.dialect.InsertTransaction());
    Written w;
    if (requests == Dialect::SaveRequests::Apart) {
        w.rows = Run(dbc, sql, params);
    } else {
        std::vector<std::size_t> every;  // a default value stored is recorded too
        for (std::size_t i = 0; i < columns_.size(); ++i)
            if (!columns_[i].readOnly) every.push_back(i);
        std::optional<Written> together = WriteTogether(dbc, sql, params, nullptr, values, every, compound);
        if (!together) return std::nullopt;
        w = std::move(*together);
    }
    if (w.rows != 1) throw ERefused(TRefusal::Other, kRowNotLocated);
    // Read back as stored, so that a later edit of this record compares with the database's
    // own text of each value; a key the database made itself cannot be found this way, unless
    // the server handed the row back itself.
    Row stored = w.back ? std::move(*w.back) : w.read ? values : Select(dbc, values, false).value_or(values);
    // --- history: the save's rows, in its transaction (history.h) ---
    if (!w.recorded)
        WriteHistory(conn_, dbc, {table_, columns_, sources_, KeyColumns(dbc), primaryKey_, nullptr, stored});
    committing_ = true;
    transaction.Commit();
    return stored;
}

}  // namespace db::detail

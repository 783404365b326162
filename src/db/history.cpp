// The history of saves: learning once whether CustomerHistory is there and who writes, the
// rows of one save written in its transaction, and the entries read back for the window.
#include "history.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "db/history.h"
#include "db/refusal.h"
#include "posting.h"

namespace db {

namespace detail {

namespace {

constexpr const char* kColumns =
    "ChangedAt, SaveNo, CustCode, FieldName, OldValue, NewValue, SaveKind, Clerk, DbUser, Desk";

// One parameter: a text, or NULL; passed as a timestamp where it is compared with one.
struct Param {
    const std::optional<std::string>* value;
    SQLSMALLINT sqlType = SQL_VARCHAR;
};

// Prepares and runs `sql` with its parameters; the statement is left open for fetching.
void Execute(odbc::Stmt& st, const std::string& sql, const std::vector<Param>& params) {
    st.Prepare(sql);
    for (const Param& p : params)
        st.Bind(*p.value, p.sqlType, p.sqlType == SQL_TYPE_TIMESTAMP ? SQLULEN{19} : SQLULEN{0});
    st.Execute("Cannot write the history");
}

std::string AccountName() {
    std::array<char, 4096> buffer{};
    passwd entry{};
    passwd* found = nullptr;
    const uid_t uid = getuid();
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_name != nullptr)
        return found->pw_name;
    return "#" + std::to_string(uid);  // an account the user database does not name
}

std::string HostName() {
    std::array<char, 256> buffer{};
    if (gethostname(buffer.data(), buffer.size() - 1) != 0) return {};
    return buffer.data();
}

// A one-value query; nothing when it fails or gives NULL.
std::optional<std::string> QueryOne(odbc::Dbc& dbc, const std::string& sql) {
    odbc::Stmt st(dbc);
    if (!SQL_SUCCEEDED(st.ExecDirect(sql))) return std::nullopt;
    std::string text;
    try {
        if (!st.Fetch("Cannot read the value")) return std::nullopt;
    } catch (const odbc::EOdbcError&) {
        return std::nullopt;
    }
    if (!st.GetText(1, text)) return std::nullopt;
    return text;
}

}  // namespace

const char* SaveKindText(SaveKind kind) {
    switch (kind) {
        case SaveKind::Modify: return "修改";
        case SaveKind::Add: return "新增";
        case SaveKind::Restore: return "還原";
    }
    return "";
}

std::shared_ptr<HistorySetup> LearnHistoryOn(const Dialect& dialect, odbc::Dbc& dbc) {
    auto setup = std::make_shared<HistorySetup>();
    setup->clerk = AccountName();
    setup->desk = HostName();
    // The server's clock at the statement that writes the rows, which runs after the row
    // lock: saves of one customer then follow each other in time as in number.
    setup->clock = std::string(dialect.UtcNow());
    const std::string_view user = dialect.SessionUserQuery();
    // The user and the table in one query where the server has one for both: it fails only
    // where the table cannot be read, and the user is then asked alone.
    if (const std::string probe = dialect.HistoryProbe(); !probe.empty()) {
        odbc::Stmt st(dbc);
        if (SQL_SUCCEEDED(st.ExecDirect(probe))) {
            setup->present = true;
            if (user.empty()) return setup;
            std::string text;
            try {
                if (st.Fetch("Cannot read the value") && st.GetText(1, text)) setup->dbUser = text;
            } catch (const odbc::EOdbcError&) {
            }
            if (setup->dbUser) return setup;
        }
    } else {
        odbc::Stmt st(dbc);
        setup->present = SQL_SUCCEEDED(st.ExecDirect("SELECT SaveNo FROM CustomerHistory WHERE 1 = 0"));
    }
    if (!user.empty()) setup->dbUser = QueryOne(dbc, std::string(user));
    return setup;
}

HistorySetup& LearnHistory(TADOConnection::Impl& conn, odbc::Dbc& dbc) {
    if (conn.history) return *conn.history;
    if (conn.ahead) conn.history = conn.ahead->History();
    if (!conn.history) conn.history = LearnHistoryOn(conn.dialect, dbc);
    return *conn.history;
}

namespace {

// The connection's setup when `record` keeps a history: the customers' table, found by its
// one-column primary key, whose code after the save is known, with CustomerHistory there.
const HistorySetup* KeepsHistory(const TADOConnection::Impl& conn, const SavedRecord& record) {
    if (!conn.history || !conn.history->present) return nullptr;
    if (!rtl::SameTextAscii(record.table, "Customer") || !record.keyIsPrimary || record.keys.size() != 1)
        return nullptr;
    if (!record.after[record.keys.front()]) return nullptr;
    return conn.history.get();
}

const char* KindOf(const HistorySetup& setup, const SavedRecord& record) {
    return SaveKindText(setup.restoring ? SaveKind::Restore : record.before ? SaveKind::Modify : SaveKind::Add);
}

const std::optional<std::string> kNull;

const std::optional<std::string>& Before(const SavedRecord& record, std::size_t i) {
    return record.before ? (*record.before)[i] : kNull;
}

}  // namespace

void WriteHistory(TADOConnection::Impl& conn, odbc::Dbc& dbc, const SavedRecord& record) {
    const HistorySetup* kept = KeepsHistory(conn, record);
    if (kept == nullptr) return;
    const HistorySetup& setup = *kept;
    const std::optional<std::string>& code = record.after[record.keys.front()];
    struct Change {
        std::optional<std::string> field;
        const std::optional<std::string>* before;
        const std::optional<std::string>* after;
    };
    std::vector<Change> changes;
    for (std::size_t i = 0; i < record.columns.size(); ++i) {
        if (record.columns[i].readOnly) continue;
        const std::optional<std::string>& before = Before(record, i);
        if (before == record.after[i]) continue;
        changes.push_back({record.sources[i].baseColumn, &before, &record.after[i]});
    }
    if (changes.empty()) return;

    const std::optional<std::string> kind = KindOf(setup, record);
    const std::optional<std::string> clerk = setup.clerk, desk = setup.desk;
    constexpr const char* kNext = "SELECT COALESCE(MAX(SaveNo), 0) + 1 AS n FROM CustomerHistory WHERE CustCode = ?";
    std::vector<Param> params;
    // A change's values, in the order of the columns after the save's number.
    auto pushRow = [&](const Change& change) {
        for (const std::optional<std::string>* p :
             {&code, &change.field, change.before, change.after, &kind, &clerk, &setup.dbUser, &desk})
            params.push_back({p});
    };
    std::string sql;
    std::optional<std::string> next;
    if (conn.dialect.LocksWholeDatabaseForWrite()) {
        // Where the whole database is locked for the write (SQLite, in the desk's own process, no
        // round trip), the rows go in as plain values, the cheapest INSERT for SQLite to compile.
        // An INSERT ... SELECT that reads its own table has SQLite copy the rows into a temporary
        // table first, whose memory, taken and given back to the system at every save, cost
        // several times the rest of the save; so do several rows of values beside a read of the
        // table. One row reads the number itself; several read it first, by a statement of its own.
        constexpr const char* kNextInRow =
            "COALESCE((SELECT SaveNo FROM CustomerHistory WHERE CustCode = ? ORDER BY SaveNo DESC LIMIT 1), 0) + 1";
        if (changes.size() == 1) {
            params.push_back({&code});
        } else {
            odbc::Stmt number(dbc);
            Execute(number, kNext, {{&code}});
            std::string text;
            if (number.Fetch("Cannot write the history") && number.GetText(1, text)) next = text;
            number.CloseCursor();
        }
        sql = std::string("INSERT INTO CustomerHistory (") + kColumns + ") VALUES ";
        for (std::size_t n = 0; n < changes.size(); ++n) {
            sql += n == 0 ? "" : ", ";
            sql += "(" + setup.clock + ", " + (changes.size() == 1 ? kNextInRow : "?") + ", ?, ?, ?, ?, ?, ?, ?, ?)";
            if (changes.size() > 1) params.push_back({&next});
            pushRow(changes[n]);
        }
    } else {
        // One statement for the whole save: its number is the customer's next, read in the same
        // statement (the customer's row is locked, so no other save of it runs meanwhile).
        sql = std::string("INSERT INTO CustomerHistory (") + kColumns + ") SELECT " + setup.clock +
              ", s.n, v.c, v.f, v.o, v.nv, v.k, v.cl, v.u, v.d FROM (" + kNext + ") s CROSS JOIN (";
        params.push_back({&code});
        const std::string text(conn.dialect.TextParameter());  // a value's blanks at its end kept
        for (std::size_t n = 0; n < changes.size(); ++n) {
            sql += n == 0
                       ? "SELECT ? AS c, ? AS f, " + text + " AS o, " + text + " AS nv, ? AS k, ? AS cl, ? AS u, ? AS d"
                       : " UNION ALL SELECT ?, ?, " + text + ", " + text + ", ?, ?, ?, ?";
            pushRow(changes[n]);
        }
        sql += ") v";
    }
    odbc::Stmt st(dbc);
    Execute(st, sql, params);
}

std::optional<HistoryFromStored> HistoryStatement(TADOConnection::Impl& conn, const SavedRecord& record,
                                                  const std::vector<std::size_t>& candidates,
                                                  const std::vector<std::string>& texts, const std::string& source) {
    const HistorySetup* kept = KeepsHistory(conn, record);
    if (kept == nullptr || candidates.empty()) return std::nullopt;
    const HistorySetup& setup = *kept;
    HistoryFromStored out;
    auto text = [&out](std::optional<std::string> value) {
        out.texts.push_back(std::make_unique<const std::optional<std::string>>(std::move(value)));
        return out.texts.back().get();
    };
    const std::optional<std::string>* code = &record.after[record.keys.front()];
    // A row for each candidate with its name, its value before and its value as stored; of
    // those, the rows whose value before is not, byte for byte, the text of the value stored.
    // The save's number is the customer's highest so far plus one, read by the index on
    // (customer, number) in the form the servers plan fastest.
    const std::string old(conn.dialect.TextParameter());
    const bool one = candidates.size() == 1;  // as most saves are: the plainest statement to plan
    out.sql = std::string("INSERT INTO CustomerHistory (") + kColumns + ") SELECT " + setup.clock +
              ", COALESCE((SELECT SaveNo FROM CustomerHistory WHERE CustCode = ? ORDER BY SaveNo DESC" +
              conn.dialect.Limit(1) + "), 0) + 1, ?, " + (one ? "?" : "v.f") + ", v.o, v.nv, ?, ?, ?, ? FROM ";
    out.params = {code, code};
    if (one) out.params.push_back(text(record.sources[candidates.front()].baseColumn));
    out.params.insert(out.params.end(),
                      {text(KindOf(setup, record)), text(setup.clerk), &setup.dbUser, text(setup.desk)});
    if (one) {
        const std::size_t i = candidates.front();
        out.sql += "(SELECT " + old + " AS o, " + texts.at(i) + " AS nv FROM " + source + ") v";
        out.params.push_back(&Before(record, i));
    } else {
        std::string rows, stored;
        out.sql += "(SELECT v.f, v.o, CASE v.i";
        for (std::size_t n = 1; n <= candidates.size(); ++n) {
            const std::size_t i = candidates[n - 1];
            const std::string x = "x" + std::to_string(n);
            rows += n == 1 ? "SELECT 1 AS i, ? AS f, " + old + " AS o"
                           : " UNION ALL SELECT " + std::to_string(n) + ", ?, " + old;
            out.params.push_back(text(record.sources[i].baseColumn));
            out.params.push_back(&Before(record, i));
            out.sql += " WHEN " + std::to_string(n) + " THEN s." + x;
            stored += (n == 1 ? "" : ", ") + texts.at(i) + " AS " + x;
        }
        out.sql += " END AS nv FROM (" + rows + ") v CROSS JOIN (SELECT " + stored + " FROM " + source + ") s) v";
    }
    out.sql += " WHERE " + conn.dialect.TextsDiffer("v.o", "v.nv");
    return out;
}

bool HistoryAsWritten(const TADOConnection::Impl& conn, const SavedRecord& record,
                      const std::vector<std::size_t>& candidates, const std::optional<std::string>& code,
                      const std::vector<std::optional<std::string>>& serverTexts, long long written) {
    if (KeepsHistory(conn, record) == nullptr) return written == 0;
    if (record.after[record.keys.front()] != code) return false;
    long long changed = 0;
    for (std::size_t i = 0; i < record.columns.size(); ++i) {
        if (record.columns[i].readOnly || Before(record, i) == record.after[i]) continue;
        // A column the server changed by itself (a trigger) has no row in the statement.
        if (std::find(candidates.begin(), candidates.end(), i) == candidates.end()) return false;
        ++changed;
    }
    for (std::size_t i : candidates)
        if (serverTexts.at(i) != record.after[i]) return false;
    return changed == written;
}

}  // namespace detail

// --- THistory ------------------------------------------------------------------------------

namespace {

constexpr const char* kRowNotLocated =
    "Row cannot be located for updating. Some values may have been changed since it was last read.";

}  // namespace

bool THistory::Present() {
    TADOConnection* conn = customers_.Connection();
    if (conn == nullptr) return false;
    conn->Open();
    TADOConnection::Impl& impl = conn->impl();
    return detail::LearnHistory(impl, impl.Main()).present;
}

std::vector<THistoryEntry> THistory::Read(const THistoryQuery& query, std::size_t skip, std::size_t rows) {
    std::vector<THistoryEntry> out;
    if (!Present() || rows == 0) return out;
    TADOConnection::Impl& impl = customers_.Connection()->impl();
    std::string sql = std::string("SELECT ") + detail::kColumns + " FROM CustomerHistory WHERE 1 = 1";
    std::vector<detail::Param> params;
    const std::optional<std::string> code = query.CustCode, clerk = query.Clerk, from = query.From, to = query.To;
    if (code) {
        sql += " AND CustCode = ?";
        params.push_back({&code});
    }
    if (!query.Clerk.empty()) {
        sql += " AND Clerk = ?";
        params.push_back({&clerk});
    }
    if (!query.From.empty()) {
        sql += " AND ChangedAt >= ?";
        params.push_back({&from, SQL_TYPE_TIMESTAMP});
    }
    if (!query.To.empty()) {
        sql += " AND ChangedAt < ?";
        params.push_back({&to, SQL_TYPE_TIMESTAMP});
    }
    // One customer's entries come by its index (customer, time); the save number orders the
    // saves of one second.
    sql += code ? " ORDER BY ChangedAt DESC, SaveNo DESC, FieldName"
                : " ORDER BY ChangedAt DESC, CustCode, SaveNo DESC, FieldName";
    sql += impl.dialect.Limit(rows, skip);
    odbc::Stmt st(impl.Main());
    detail::Execute(st, sql, params);
    std::string text;
    while (st.Fetch("Cannot read the history")) {
        THistoryEntry e;
        auto column = [&](SQLUSMALLINT c) -> std::optional<std::string> {
            if (st.GetText(c, text)) return text;
            return std::nullopt;
        };
        e.ChangedAt = column(1).value_or("");
        e.SaveNo = std::stoll(column(2).value_or("0"));
        e.CustCode = column(3).value_or("");
        e.FieldName = column(4).value_or("");
        e.OldValue = column(5);
        e.NewValue = column(6);
        e.SaveKind = column(7).value_or("");
        e.Clerk = column(8).value_or("");
        e.DbUser = column(9);
        e.Desk = column(10).value_or("");
        out.push_back(std::move(e));
    }
    return out;
}

std::optional<THistoryEntry> THistory::LastChange(const std::string& code, const std::string& field) {
    // Few saves change one field of one customer: its entries are read by the index.
    THistoryQuery query;
    query.CustCode = code;
    for (std::size_t skip = 0;; skip += 200) {
        const std::vector<THistoryEntry> page = Read(query, skip, 200);
        for (const THistoryEntry& e : page)
            if (rtl::SameTextAscii(e.FieldName, field)) return e;
        if (page.size() < 200) return std::nullopt;
    }
}

std::optional<THistoryEntry> THistory::Renamed(const std::string& code, const std::string& keyField) {
    if (!Present()) return std::nullopt;
    TADOConnection::Impl& impl = customers_.Connection()->impl();
    const std::string sql = std::string("SELECT ") + detail::kColumns +
                            " FROM CustomerHistory WHERE FieldName = ? AND OldValue = ?"
                            " ORDER BY ChangedAt DESC, SaveNo DESC" +
                            impl.dialect.Limit(1);
    const std::optional<std::string> field = keyField, old = code;
    odbc::Stmt st(impl.Main());
    detail::Execute(st, sql, {{&field}, {&old}});
    if (!st.Fetch("Cannot read the history")) return std::nullopt;
    THistoryEntry e;
    std::string text;
    if (st.GetText(1, text)) e.ChangedAt = text;
    if (st.GetText(3, text)) e.CustCode = text;
    if (st.GetText(4, text)) e.FieldName = text;
    e.OldValue = code;
    if (st.GetText(6, text)) e.NewValue = text;
    if (st.GetText(8, text)) e.Clerk = text;
    return e;
}

void THistory::Restore(const std::vector<THistoryEntry>& entries) {
    if (entries.empty()) return;
    TADOConnection* conn = customers_.Connection();
    if (conn == nullptr || !Present()) return;
    const std::string& code = entries.front().CustCode;
    if (!customers_.LocateKey({code}, false) && !customers_.LocateKey({code}, true))
        throw ERefused(TRefusal::Deleted, kRowNotLocated);
    const std::vector<std::optional<std::string>> key = customers_.CurrentKey();
    if (key.size() != 1 || key.front() != code) throw ERefused(TRefusal::Deleted, kRowNotLocated);
    if (!customers_.RefreshRecord()) throw ERefused(TRefusal::Deleted, kRowNotLocated);
    // The check of any save, against the entry's "after": a field changed again since is
    // refused with the usual reason, and nothing is written.
    std::vector<std::pair<std::size_t, const THistoryEntry*>> fields;
    std::vector<TRefusedField> conflicts;
    for (const THistoryEntry& e : entries) {
        TField* field = customers_.FindField(e.FieldName);
        if (field == nullptr || field->ReadOnly()) continue;
        const std::optional<std::string>* now = customers_.Value(field->Index());
        const std::optional<std::string> stored = now != nullptr ? *now : std::nullopt;
        if (stored != e.NewValue) {
            TRefusedField f;
            f.Index = field->Index();
            f.Read = e.NewValue;
            f.Now = stored;
            f.Mine = e.OldValue;
            conflicts.push_back(std::move(f));
        }
        fields.emplace_back(field->Index(), &e);
    }
    if (!conflicts.empty()) {
        // Who stored each value since, and when, as any refused save names them.
        for (TRefusedField& f : conflicts) {
            try {
                const std::optional<THistoryEntry> last = LastChange(code, customers_.Fields(f.Index).FieldName());
                if (last && last->NewValue == f.Now) {
                    f.By = last->Clerk;
                    f.At = last->ChangedAt;
                }
            } catch (const rtl::Exception&) {
            }
        }
        throw ERefused(TRefusal::Conflict, kRowNotLocated, std::move(conflicts));
    }
    if (fields.empty()) return;
    customers_.Edit();
    try {
        for (const auto& [index, e] : fields) customers_.SetValue(index, e->OldValue);
        TADOConnection::Impl& impl = conn->impl();
        detail::RestoreScope scope(detail::LearnHistory(impl, impl.Main()));
        customers_.Post();
    } catch (...) {
        customers_.Cancel();
        throw;
    }
}

}  // namespace db

// The history's words in a refused save's reason: one indexed read per conflicting field, and
// for a customer that its code no longer finds, the renames that the history holds.
#include "conflict_reason.h"

#include <optional>

#include "history.h"

namespace db::detail {

namespace {

bool HasHistory(const TADOConnection::Impl& conn, const RefusedRecord& record) {
    return conn.history && conn.history->present && rtl::SameTextAscii(record.table, "Customer") &&
           record.keyIsPrimary && record.keys.size() == 1 && record.read[record.keys.front()].has_value();
}

struct Rename {
    std::string key, by, at;
};

// The newest save that changed the key `field` away from `code` at or after `since`.
std::optional<Rename> RenamedFrom(TADOConnection::Impl& conn, odbc::Dbc& dbc, const std::string& field,
                                  const std::string& code, const std::string& since) {
    std::string sql =
        "SELECT NewValue, Clerk, ChangedAt FROM CustomerHistory WHERE FieldName = ? AND OldValue = ?"
        " AND NewValue IS NOT NULL";
    if (!since.empty()) sql += " AND ChangedAt >= ?";
    sql += " ORDER BY ChangedAt DESC, SaveNo DESC" + conn.dialect.Limit(1);
    odbc::Stmt st(dbc, sql);
    st.Bind(field);
    st.Bind(code);
    if (!since.empty()) st.Bind(since.substr(0, 19), SQL_TYPE_TIMESTAMP, 19);  // whole seconds
    st.Execute("Cannot read the history");
    if (!st.Fetch("Cannot read the history")) return std::nullopt;
    Rename r;
    st.GetText(1, r.key);
    st.GetText(2, r.by);
    st.GetText(3, r.at);
    st.CloseCursor();
    return r;
}

}  // namespace

void NameWhoChanged(TADOConnection::Impl& conn, odbc::Dbc& dbc, const RefusedRecord& record,
                    std::vector<TRefusedField>& conflicts) {
    if (!HasHistory(conn, record)) return;
    const std::string& code = *record.read[record.keys.front()];
    try {
        // By the index (customer, time): the customer's newest entries of one field.
        odbc::Stmt st(dbc,
                      "SELECT NewValue, Clerk, ChangedAt FROM CustomerHistory WHERE CustCode = ? AND FieldName = ?"
                      " ORDER BY ChangedAt DESC, SaveNo DESC" +
                          conn.dialect.Limit(1));
        for (TRefusedField& f : conflicts) {
            if (f.Index >= record.sources.size()) continue;
            st.ClearParameters();
            st.Bind(code);
            st.Bind(record.sources[f.Index].baseColumn);
            st.Execute("Cannot read the history");
            if (st.Fetch("Cannot read the history")) {
                std::optional<std::string> stored;
                std::string text;
                if (st.GetText(1, text)) stored = text;
                // A value stored outside the program since is not that save's.
                if (stored == f.Now) {
                    st.GetText(2, f.By);
                    st.GetText(3, f.At);
                }
            }
            st.CloseCursor();
        }
    } catch (const odbc::EOdbcError& e) {
        conn.Report("The history could not name who changed a conflicting field", e);
    }
}

ERefused GoneOrRenamed(TADOConnection::Impl& conn, odbc::Dbc& dbc, const RefusedRecord& record, const char* message) {
    ERefused gone(TRefusal::Deleted, message);
    if (!HasHistory(conn, record)) return gone;
    const std::size_t key = record.keys.front();
    if (key >= record.sources.size()) return gone;
    try {
        // Followed through later renames, a few at most: each later than the one before.
        std::optional<Rename> last;
        std::string code = *record.read[key];
        for (int hop = 0; hop < 8; ++hop) {
            std::optional<Rename> next =
                RenamedFrom(conn, dbc, record.sources[key].baseColumn, code, last ? last->at : "");
            if (!next || next->key == code) break;
            code = next->key;
            last = std::move(next);
        }
        if (!last) return gone;
        odbc::Stmt st(dbc, "SELECT 1 FROM " + record.qualifiedTable + " WHERE " +
                               conn.QuoteIdentifier(record.sources[key].baseColumn) + " = ?");
        st.Bind(last->key);
        st.Execute("Cannot read the record");
        if (!st.Fetch("Cannot read the record")) return gone;
        st.CloseCursor();
        gone.SetNewKey({last->key, last->by, last->at});
    } catch (const odbc::EOdbcError& e) {
        conn.Report("The history could not tell whether a record's key was changed", e);
    }
    return gone;
}

}  // namespace db::detail

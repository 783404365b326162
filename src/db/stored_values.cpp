// The values stored in a column, grouped and counted on the server (one SELECT per column, the
// column and table quoted as the data set names them), read in the background for the panel.
#include "db/stored_values.h"

#include <optional>

#include "connection_impl.h"
#include "cursor.h"
#include "odbc.h"

namespace db {

struct StoredValuesSource {
    static detail::SourceTable Source(TDataSet& set) {
        set.CheckActive();
        return set.cursor_->Source();
    }
};

namespace {

// Reads one column's values on `link`; a statement under way is announced to `running`, so
// that another thread may cancel it (nullptr when it ends).
TStoredValues ReadColumn(const detail::SourceTable& table, odbc::Dbc& link, std::size_t field, std::size_t limit,
                         const std::function<void(odbc::Stmt*)>& running) {
    TStoredValues out{field, {}};
    if (field >= table.columns.size() || limit == 0) return out;
    const detail::SourceTable::Column& column = table.columns[field];
    if (column.name.empty()) return out;  // a computed column: nothing is stored in it
    // Empty texts are no value to offer; a column of another type cannot be compared with ''.
    std::string sql =
        "SELECT " + column.name + ", COUNT(*) FROM " + table.name + " WHERE " + column.name + " IS NOT NULL";
    if (column.text) sql += " AND " + column.name + " <> ''";
    sql += " GROUP BY " + column.name + " ORDER BY COUNT(*) DESC, " + column.name + table.dialect.Limit(limit);
    odbc::Stmt stmt(link, sql);
    if (running) running(&stmt);
    struct Done {
        const std::function<void(odbc::Stmt*)>& running;
        ~Done() {
            if (running) running(nullptr);
        }
    } done{running};
    stmt.Execute("Cannot read the stored values");
    std::string value;
    while (out.Values.size() < limit && stmt.Fetch("Cannot read the stored values"))
        if (stmt.GetText(1, value)) out.Values.push_back(value);
    return out;
}

}  // namespace

TStoredValues ReadStoredValues(TDataSet& set, std::size_t field, std::size_t limit) {
    const detail::SourceTable table = StoredValuesSource::Source(set);
    return ReadColumn(table, table.connection->Main(), field, limit, {});
}

// Threads: `link` is the worker's alone; `job` and everything else belong to the owning
// thread (the caller of Start, Cancel and Busy), where the values are delivered.
struct TStoredValuesReader::State {
    std::shared_ptr<TJob> job;  // the last read started
    // The delivery of the last read is still to run on the owning thread.
    std::shared_ptr<bool> delivering = std::make_shared<bool>(false);
    // The worker's own link, made again for another database or after a failure.
    std::shared_ptr<KeptLink> link = std::make_shared<KeptLink>();
    std::unique_ptr<TWorker> worker;  // last: its thread goes before anything it uses
};

TStoredValuesReader::TStoredValuesReader(TPost post) : state_(std::make_unique<State>()) {
    // The values are an offer nobody waits for: the panel being built beside them, on the
    // same processor maybe, comes first.
    state_->worker = std::make_unique<TWorker>(std::move(post), TWorkerShare::Lowest);
}

TStoredValuesReader::~TStoredValuesReader() {
    Cancel();
    state_->worker.reset();
}

void TStoredValuesReader::Start(TDataSet& set, std::vector<std::size_t> fields, std::size_t limit,
                                std::function<void(TStoredValues)> arrived) {
    Cancel();
    if (fields.empty() || limit == 0) return;
    detail::SourceTable table = StoredValuesSource::Source(set);
    LinkSettings settings = table.connection->Settings();
    table.connection = nullptr;  // the worker reaches nothing of the connection's
    State& s = *state_;
    s.delivering = std::make_shared<bool>(true);
    s.job = s.worker->Start([table = std::move(table), settings = std::move(settings), fields = std::move(fields),
                             limit, link = s.link, arrived = std::move(arrived),
                             delivering = s.delivering](TJob& job) -> std::function<void()> {
        std::vector<TStoredValues> read;
        for (std::size_t field : fields) {
            if (job.Cancelled()) return {};
            try {
                read.push_back(ReadColumn(table, link->For(settings), field, limit, [&job](odbc::Stmt* stmt) {
                    if (stmt != nullptr) job.SetCanceller([stmt] { stmt->Cancel(); });
                    else job.ClearCanceller();
                }));
            } catch (const std::exception& e) {
                if (job.Cancelled()) return {};
                // The combo box keeps what it has; the failure is told to the diagnostics only.
                settings.Report("reading the values stored in a field", e);
                link->Drop();
            }
        }
        // On the owning thread, and only while this read is still the one wanted.
        return [arrived, delivering, read = std::move(read)]() mutable {
            *delivering = false;
            for (TStoredValues& values : read) arrived(std::move(values));
        };
    });
}

void TStoredValuesReader::Cancel() {
    if (state_->job) state_->job->Cancel();
    *state_->delivering = false;
}

bool TStoredValuesReader::Busy() const {
    if (!state_->job) return false;
    const TJobStage stage = state_->job->Stage();
    if (stage == TJobStage::Waiting || stage == TJobStage::Running) return true;
    return stage == TJobStage::Finished && *state_->delivering;
}

}  // namespace db

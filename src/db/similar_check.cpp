// The duplicate check's SELECT and its background job. The server filters with LIKE patterns that
// every possible match passes (similar_customers.h says why they do); the rules decide here.
#include "db/similar_check.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "connection_impl.h"
#include "cursor.h"
#include "db/job.h"
#include "odbc.h"

namespace db {

struct SimilarCustomerSource {
    static detail::SourceTable Source(TDataSet& set) {
        set.CheckActive();
        return set.cursor_->Source();
    }
};

namespace {

// The SELECT of one check and the values it binds, in order.
struct CheckQuery {
    std::string sql;
    std::vector<std::string> params;
    std::vector<std::size_t> columns;  // the table's columns the SELECT reads, in its order
    std::size_t keys = 0;              // the first `keys` of them are the key
};

// Where the conditions go; none when nothing typed takes part.
std::optional<CheckQuery> BuildQuery(const detail::SourceTable& table, const TSimilarQuestion& question,
                                     const TCustomerTraits& typed) {
    CheckQuery q;
    std::string where;
    auto like = [&](const std::string& column, const std::string& pattern) {
        q.params.push_back(pattern);
        return column + " LIKE ?";
    };
    auto any = [&](const std::string& condition) {
        if (!where.empty()) where += " OR ";
        where += condition;
    };
    auto usable = [&](std::size_t i) {
        return i < table.columns.size() && !table.columns[i].name.empty() && table.columns[i].text;
    };
    for (std::size_t i = 0; i < question.Roles.size(); ++i) {
        if (!usable(i)) continue;
        const std::string& column = table.columns[i].name;
        switch (question.Roles[i]) {
            case TCheckRole::Phone:
                for (const std::string& phone : typed.Phones)
                    for (const std::string& p : PhoneLikePatterns(phone)) any(like(column, p));
                break;
            case TCheckRole::TaxId:
                for (const std::string& id : typed.TaxIds)
                    for (const std::string& p : TaxIdLikePatterns(id)) any(like(column, p));
                break;
            case TCheckRole::Name:
                for (const std::vector<std::string>& group : NameLikeGroups(typed.Name)) {
                    std::string all;
                    for (const std::string& p : group) all += (all.empty() ? "(" : " AND ") + like(column, p);
                    any(all + ")");
                }
                break;
            case TCheckRole::None: break;
        }
    }
    if (where.empty() || table.keys.empty()) return std::nullopt;
    q.columns = table.keys;
    q.keys = table.keys.size();
    for (std::size_t i = 0; i < question.Roles.size(); ++i)
        if (question.Roles[i] != TCheckRole::None && usable(i)) q.columns.push_back(i);
    if (!table.columns.empty() && !table.columns.front().name.empty()) q.columns.push_back(0);  // the code shown
    q.sql = "SELECT ";
    for (std::size_t n = 0; n < q.columns.size(); ++n) q.sql += (n ? ", " : "") + table.columns[q.columns[n]].name;
    q.sql += " FROM " + table.name + " WHERE " + where;
    return q;
}

// The key takes no part in any rule, whatever its name: the database refuses a code that
// exists with its own reason.
TSimilarQuestion WithoutKey(const detail::SourceTable& table, TSimilarQuestion question) {
    for (std::size_t k : table.keys)
        if (k < question.Roles.size()) question.Roles[k] = TCheckRole::None;
    return question;
}

// Runs the check on `link`; a job's statement is announced while it runs, so that cancelling
// the job stops it.
std::vector<TSimilarCustomer> Run(odbc::Dbc& link, const detail::SourceTable& table, const TSimilarQuestion& asked,
                                  std::size_t limit, TJob* job) {
    const TSimilarQuestion question = WithoutKey(table, asked);
    const TCustomerTraits typed = TraitsOf(question.Roles, question.Typed);
    const std::optional<CheckQuery> query = BuildQuery(table, question, typed);
    if (!query || limit == 0) return {};
    odbc::Stmt stmt(link, query->sql);
    for (const std::string& value : query->params) stmt.Bind(value);
    struct Running {
        TJob* job;
        ~Running() {
            if (job != nullptr) job->ClearCanceller();
        }
    } running{job};  // after the statement: cleared before the statement goes
    if (job != nullptr) job->SetCanceller([&stmt] { stmt.Cancel(); });
    stmt.Execute("Cannot run the command");

    // The typed key, to leave its own row out.
    RowValues typedKey;
    for (std::size_t k : table.keys) typedKey.push_back(k < question.Typed.size() ? question.Typed[k] : std::nullopt);

    std::vector<TCheckRole> roles;
    for (std::size_t n = query->keys; n + 1 < query->columns.size(); ++n)
        roles.push_back(question.Roles[query->columns[n]]);
    std::vector<TSimilarCustomer> found;
    while (stmt.Fetch("Cannot read the next row")) {
        RowValues row;
        for (std::size_t n = 0; n < query->columns.size(); ++n) {
            std::string value;
            row.push_back(stmt.GetText(static_cast<SQLUSMALLINT>(n + 1), value) ? std::optional(value) : std::nullopt);
        }
        TSimilarCustomer c;
        c.Key.assign(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(query->keys));
        if (c.Key == typedKey) continue;
        const RowValues values(row.begin() + static_cast<std::ptrdiff_t>(query->keys), row.end() - 1);
        c.Match = Compare(typed, TraitsOf(roles, values));
        if (c.Match.Rules == 0) continue;
        c.Code = row.back().value_or("");
        for (std::size_t n = 0; n < roles.size(); ++n) {
            if (roles[n] == TCheckRole::Name && c.Name.empty()) c.Name = values[n].value_or("");
            if (roles[n] == TCheckRole::Phone && c.Phone.empty()) c.Phone = values[n].value_or("");
        }
        found.push_back(std::move(c));
    }
    std::stable_sort(found.begin(), found.end(), [](const TSimilarCustomer& a, const TSimilarCustomer& b) {
        return a.Match.Score != b.Match.Score ? a.Match.Score > b.Match.Score : a.Code < b.Code;
    });
    if (found.size() > limit) found.resize(limit);
    return found;
}

}  // namespace

std::vector<TSimilarCustomer> FindSimilarCustomers(TDataSet& set, const TSimilarQuestion& question, std::size_t limit) {
    const detail::SourceTable table = SimilarCustomerSource::Source(set);
    return Run(table.connection->Main(), table, question, limit, nullptr);
}

// --- the check in the background --------------------------------------------------------------

// Threads: a check runs as a job of `worker`, on `link`, which is the worker's thread's alone.
// Everything else belongs to the owning thread (the caller of Start and Result), where the
// answers are delivered: they wait in `inbox` until Result takes them in.
struct TSimilarCheck::State {
    // What a request is known by: the same traits and key give the same answer.
    struct Identity {
        TCustomerTraits traits;
        RowValues key;
        std::size_t limit = 0;
        bool operator==(const Identity&) const = default;
    };
    static Identity IdentityOf(const detail::SourceTable& table, const TSimilarQuestion& q, std::size_t limit) {
        Identity id{TraitsOf(WithoutKey(table, q).Roles, q.Typed), {}, limit};
        for (std::size_t k : table.keys) id.key.push_back(k < q.Typed.size() ? q.Typed[k] : std::nullopt);
        return id;
    }

    // Wakes Result when the worker has posted to the inbox; guards nothing else.
    std::mutex postedMutex;
    std::condition_variable posted;
    TInbox inbox;
    std::optional<Identity> last;  // of the last check started
    std::size_t started = 0;
    std::shared_ptr<TJob> job;  // the last check started
    bool answered = false;      // the last check started has delivered
    std::optional<std::vector<TSimilarCustomer>> answer;  // its answer; nothing when it failed
    // The worker's own link, made again for another database or after a failure.
    std::shared_ptr<KeptLink> link = std::make_shared<KeptLink>();
    std::unique_ptr<TWorker> worker;  // last: its thread goes before anything it uses

    State() {
        worker = std::make_unique<TWorker>([this, post = inbox.Post()](std::function<void()> f) {
            post(std::move(f));
            std::lock_guard lock(postedMutex);
            posted.notify_all();
        });
    }

    // Waits until the worker posts something or `deadline` passes; false then.
    bool AwaitPost(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock lock(postedMutex);
        return posted.wait_until(lock, deadline, [this] { return !inbox.Empty(); });
    }
};

TSimilarCheck::TSimilarCheck() : state_(std::make_unique<State>()) {}

TSimilarCheck::~TSimilarCheck() {
    if (state_->job) state_->job->Cancel();
    state_->worker.reset();
}

void TSimilarCheck::Start(TDataSet& set, const TSimilarQuestion& question, std::size_t limit) {
    detail::SourceTable table = SimilarCustomerSource::Source(set);
    State& s = *state_;
    State::Identity id = State::IdentityOf(table, question, limit);
    // A check cancelled from outside (by a save, see TJobGroup) is run again.
    if (s.last == id && !(s.job && s.job->Cancelled())) return;
    LinkSettings settings = table.connection->Settings();
    const std::shared_ptr<TJobGroup> reads = settings.reads;
    table.connection = nullptr;  // the worker reaches nothing of the connection's
    // A new check replaces one waiting and cancels one running: only the last is wanted.
    if (s.job) s.job->Cancel();
    s.last = std::move(id);
    ++s.started;
    s.answered = false;
    s.answer.reset();
    s.job = s.worker->Start(
        [table = std::move(table), settings = std::move(settings), question, limit, link = s.link,
         state = state_.get()](TJob& job) -> std::function<void()> {
            std::vector<TSimilarCustomer> found;
            try {
                found = Run(link->For(settings), table, question, limit, &job);
            } catch (...) {
                // A check cancelled is no failure; the link of one that failed is made again.
                if (!job.Cancelled()) link->Drop();
                throw;
            }
            // On the owning thread, and only while this check is still the one wanted.
            return [state, found = std::move(found)]() mutable {
                state->answered = true;
                state->answer = std::move(found);
            };
        },
        [state = state_.get()](std::exception_ptr) {
            // A server gone or a statement refused answers nothing.
            state->answered = true;
            state->answer.reset();
        });
    if (reads) reads->Add(s.job);  // a save where reads hold writers up cancels it
}

std::optional<std::vector<TSimilarCustomer>> TSimilarCheck::Result(TDataSet& set, const TSimilarQuestion& question,
                                                                   std::chrono::milliseconds timeout,
                                                                   std::size_t limit) {
    Start(set, question, limit);
    State& s = *state_;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        s.inbox.RunPosted();
        if (s.answered) return s.answer;
        if (!s.AwaitPost(deadline)) break;
    }
    // Too late to wait for: cancelled, and asked again by the next Start or Result.
    if (s.job) s.job->Cancel();
    s.inbox.RunPosted();  // what was posted meanwhile is dropped, as its job is cancelled
    s.last.reset();
    return std::nullopt;
}

std::size_t TSimilarCheck::Started() const { return state_->started; }

}  // namespace db

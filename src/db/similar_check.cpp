// The duplicate check's SELECT and its thread. The server filters with LIKE patterns that
// every possible match passes (similar_customers.h says why they do); the rules decide here.
#include "db/similar_check.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "cursor.h"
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

SQLCHAR* Sql(const std::string& s) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s.c_str())); }

// Runs the check on `link`; `running` is told of the statement under way, for a cancel.
template <typename Running>
std::vector<TSimilarCustomer> Run(odbc::Dbc& link, const detail::SourceTable& table, const TSimilarQuestion& asked,
                                  std::size_t limit, Running running) {
    const TSimilarQuestion question = WithoutKey(table, asked);
    const TCustomerTraits typed = TraitsOf(question.Roles, question.Typed);
    const std::optional<CheckQuery> query = BuildQuery(table, question, typed);
    if (!query || limit == 0) return {};
    odbc::Stmt stmt(link);
    stmt.Check(SQLPrepare(stmt.get(), Sql(query->sql), static_cast<SQLINTEGER>(query->sql.size())),
               "Cannot prepare the statement");
    std::vector<SQLLEN> lengths(query->params.size());
    for (std::size_t i = 0; i < query->params.size(); ++i) {
        const std::string& value = query->params[i];
        lengths[i] = static_cast<SQLLEN>(value.size());
        stmt.Check(SQLBindParameter(stmt.get(), static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR,
                                    SQL_VARCHAR, std::max<SQLULEN>(1, value.size()), 0, const_cast<char*>(value.data()),
                                    lengths[i], &lengths[i]),
                   "Cannot pass a value");
    }
    running(&stmt);
    struct Done {
        Running& running;
        ~Done() { running(nullptr); }
    } done{running};
    stmt.Check(SQLExecute(stmt.get()), "Cannot run the command");

    // The typed key, to leave its own row out.
    RowValues typedKey;
    for (std::size_t k : table.keys) typedKey.push_back(k < question.Typed.size() ? question.Typed[k] : std::nullopt);

    std::vector<TCheckRole> roles;
    for (std::size_t n = query->keys; n + 1 < query->columns.size(); ++n)
        roles.push_back(question.Roles[query->columns[n]]);
    std::vector<TSimilarCustomer> found;
    while (stmt.Check(SQLFetch(stmt.get()), "Cannot read the next row") != SQL_NO_DATA) {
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
    return Run(table.connection->Main(), table, question, limit, [](odbc::Stmt*) {});
}

// --- the check in the background --------------------------------------------------------------

struct TSimilarCheck::State {
    struct Request {
        detail::SourceTable table;
        TSimilarQuestion question;
        std::size_t limit = 0;
        std::uint64_t number = 0;
    };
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

    // All below under `mutex`; `link` and `linkOf` belong to the checking thread alone.
    mutable std::mutex mutex;
    std::condition_variable wake;   // the thread: a request or the end
    std::condition_variable ready;  // Result: the last request is answered
    std::optional<Request> pending;
    std::optional<Identity> last;  // of the last request started
    std::uint64_t number = 0;      // of the last request started
    std::uint64_t answered = 0;    // the number of the last request answered
    std::optional<std::vector<TSimilarCustomer>> answer;  // its answer; nothing when it failed
    odbc::Stmt* running = nullptr;
    bool stopping = false;
    std::unique_ptr<odbc::Dbc> link;
    TADOConnection::Impl* linkOf = nullptr;
    std::thread thread;

    void Loop() {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return stopping || pending; });
            if (stopping) return;
            Request request = std::move(*pending);
            pending.reset();
            lock.unlock();
            std::optional<std::vector<TSimilarCustomer>> result;
            try {
                if (!link || linkOf != request.table.connection || link->Dead()) {
                    link.reset();
                    link = request.table.connection->Connect();
                    linkOf = request.table.connection;
                }
                result = Run(*link, request.table, request.question, request.limit, [&](odbc::Stmt* stmt) {
                    std::lock_guard guard(mutex);
                    running = stmt;
                });
            } catch (...) {
                // A server gone or a check cancelled answers nothing; the link is made again.
                link.reset();
            }
            lock.lock();
            if (request.number == number) {
                answered = request.number;
                answer = std::move(result);
                ready.notify_all();
            }
        }
    }

    // Under `mutex`: a new request replaces one waiting and cancels one running.
    void Post(Request request) {
        request.number = ++number;
        pending = std::move(request);
        if (running != nullptr) running->Cancel();
        wake.notify_all();
    }
};

TSimilarCheck::TSimilarCheck() : state_(std::make_unique<State>()) {
    state_->thread = std::thread([s = state_.get()] { s->Loop(); });
}

TSimilarCheck::~TSimilarCheck() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        if (state_->running != nullptr) state_->running->Cancel();
    }
    state_->wake.notify_all();
    state_->thread.join();
}

void TSimilarCheck::Start(TDataSet& set, const TSimilarQuestion& question, std::size_t limit) {
    detail::SourceTable table = SimilarCustomerSource::Source(set);
    State::Identity id = State::IdentityOf(table, question, limit);
    std::lock_guard lock(state_->mutex);
    if (state_->last == id) return;
    state_->last = std::move(id);
    state_->Post({std::move(table), question, limit, 0});
}

std::optional<std::vector<TSimilarCustomer>> TSimilarCheck::Result(TDataSet& set, const TSimilarQuestion& question,
                                                                   std::chrono::milliseconds timeout,
                                                                   std::size_t limit) {
    Start(set, question, limit);
    std::unique_lock lock(state_->mutex);
    State& s = *state_;
    if (!s.ready.wait_for(lock, timeout, [&] { return s.answered == s.number; })) {
        // Too late to wait for: cancelled, and asked again by the next Start or Result.
        if (s.running != nullptr) s.running->Cancel();
        s.pending.reset();
        s.last.reset();
        return std::nullopt;
    }
    return s.answer;
}

std::size_t TSimilarCheck::Started() const {
    std::lock_guard lock(state_->mutex);
    return static_cast<std::size_t>(state_->number);
}

}  // namespace db

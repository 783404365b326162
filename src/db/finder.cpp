// Finds on the data set's own table, run on the server as one parameterised SELECT, and the
// moves of the data set to a record found.
#include "db/finder.h"

#include <algorithm>
#include <cstdint>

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
// A failure on the connection's own link is noted there, so that a lost link reconnects.
class Query {
public:
    Query(const detail::SourceTable& table, odbc::Dbc& link, TADOConnection::Impl* noteTo, const std::string& sql)
        : table_(table), noteTo_(noteTo) {
        Guard([&] { stmt_ = std::make_unique<odbc::Stmt>(link, sql); });
    }
    // On the connection's main link.
    Query(const detail::SourceTable& table, const std::string& sql)
        : Query(table, table.connection->Main(), table.connection, sql) {}

    odbc::Stmt& Statement() { return *stmt_; }

    // A value compared with `column` of the result (its type), or a LIKE pattern (column -1).
    void Bind(const std::string& value, std::ptrdiff_t column = -1) {
        const detail::SourceTable::Column* c =
            column >= 0 ? &table_.columns[static_cast<std::size_t>(column)] : nullptr;
        if (c != nullptr && !c->text) stmt_->Bind(value, c->sqlType, c->size, c->digits);
        else stmt_->Bind(value);
    }

    void Execute() {
        Guard([&] { stmt_->Execute("Cannot run the command"); });
    }

    bool Next() {
        bool more = false;
        Guard([&] { more = stmt_->Fetch("Cannot read the next row"); });
        return more;
    }

    std::optional<std::string> Value(std::size_t column) {
        std::string out;
        if (!stmt_->GetText(static_cast<SQLUSMALLINT>(column + 1), out)) return std::nullopt;
        return out;
    }

private:
    template <typename Work>
    void Guard(Work work) {
        try {
            work();
        } catch (const odbc::EOdbcError& e) {
            if (noteTo_ != nullptr) noteTo_->NoteFailure(e);
            throw;
        }
    }

    const detail::SourceTable& table_;
    TADOConnection::Impl* noteTo_;
    std::unique_ptr<odbc::Stmt> stmt_;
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

namespace {

// Where a find runs; the statement under way is announced, so that another thread may cancel it.
struct FindLink {
    odbc::Dbc& link;
    TADOConnection::Impl* noteTo;  // the connection's own link: a failure is noted there
    std::function<void(odbc::Stmt*)> running;
};

class Running {
public:
    Running(FindLink& at, Query& query) : at_(at) {
        if (at_.running) at_.running(&query.Statement());
    }
    ~Running() {
        if (at_.running) at_.running(nullptr);
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

private:
    FindLink& at_;
};

// "SELECT <key columns>, <shown columns>, <also> FROM <table>"
std::string SelectFound(const detail::SourceTable& table, std::size_t shownColumns,
                        const std::vector<std::size_t>& also = {}) {
    std::string sql = "SELECT ";
    for (std::size_t n = 0; n < table.keys.size(); ++n) sql += table.columns[table.keys[n]].name + ", ";
    for (std::size_t i = 0; i < shownColumns; ++i) {
        if (i > 0) sql += ", ";
        sql += table.columns[i].name.empty() ? std::string("NULL") : table.columns[i].name;
    }
    for (std::size_t i : also) sql += ", " + table.columns[i].name;
    return sql + " FROM " + table.name;
}

// In the order of the first column, then of the key; one row more than asked for tells
// whether there are more.
std::string OrderAndLimit(const detail::SourceTable& table, std::size_t limit) {
    std::string sql = " ORDER BY ";
    const auto& code = table.columns.front();
    if (!code.name.empty()) sql += code.name + ", ";
    for (std::size_t n = 0; n < table.keys.size(); ++n) {
        if (n > 0) sql += ", ";
        sql += table.columns[table.keys[n]].name;
    }
    return sql + table.dialect.Limit(limit + 1);
}

std::string AsciiLower(std::string text);

// The searched columns that are not shown, read after the shown ones: which of them holds the
// text when no shown column does (the rule of FindAll, ASCII letters folded).
struct MatchWitness {
    std::string lower;  // the text in lower case
    std::vector<std::size_t> also;

    void Note(TFoundRecord& found, const detail::SourceTable& table, Query& query, std::size_t firstAlso) const {
        auto holds = [&](const std::string& value) { return AsciiLower(value).find(lower) != std::string::npos; };
        // The code matches by its start, every other column anywhere.
        if (!found.Shown.empty() && table.columns[0].text && AsciiLower(found.Shown[0]).starts_with(lower)) return;
        for (std::size_t i = 1; i < found.Shown.size(); ++i)
            if (table.columns[i].text && holds(found.Shown[i])) return;
        for (std::size_t n = 0; n < also.size(); ++n) {
            std::optional<std::string> value = query.Value(firstAlso + n);
            if (value && holds(*value)) {
                found.MatchedColumn = also[n];
                found.MatchedValue = std::move(*value);
                return;
            }
        }
    }
};

// Runs the query and reads what it found, at most `limit` records.
TFindResult ReadFound(FindLink& at, Query& query, const detail::SourceTable& table, std::size_t limit,
                      std::size_t shownColumns, const MatchWitness* witness = nullptr) {
    TFindResult result;
    Running running(at, query);
    query.Execute();
    while (query.Next()) {
        if (result.Records.size() == limit) {
            result.More = true;
            break;
        }
        TFoundRecord found;
        for (std::size_t n = 0; n < table.keys.size(); ++n) found.Key.push_back(query.Value(n));
        for (std::size_t i = 0; i < shownColumns; ++i)
            found.Shown.push_back(query.Value(table.keys.size() + i).value_or(""));
        if (witness != nullptr) witness->Note(found, table, query, table.keys.size() + shownColumns);
        result.Records.push_back(std::move(found));
    }
    return result;
}

// Whether no letter of `text` (UTF-8) has case: ASCII other than letters, and the scripts the
// clerks type that know no case (CJK ideographs, their punctuation and symbols, kana, bopomofo,
// hangul, the full-width forms other than letters). Any other character, and text that is no
// UTF-8, counts as having case: folding it is the LIKE's business.
bool WithoutCase(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return false;
            ++i;
            continue;
        }
        const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
        if (length == 0 || i + length > text.size()) return false;
        std::uint32_t cp = c & (0x7F >> length);
        for (std::size_t n = 1; n < length; ++n) {
            const auto more = static_cast<unsigned char>(text[i + n]);
            if ((more & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (more & 0x3F);
        }
        i += length;
        const bool caseless = (cp >= 0x3000 && cp <= 0x9FFF) ||    // CJK punctuation, kana, ideographs
                              (cp >= 0xAC00 && cp <= 0xD7AF) ||    // hangul
                              (cp >= 0xF900 && cp <= 0xFAFF) ||    // compatibility ideographs
                              (cp >= 0xFE30 && cp <= 0xFE4F) ||    // CJK compatibility forms
                              (cp >= 0xFF00 && cp <= 0xFFEF && !(cp >= 0xFF21 && cp <= 0xFF3A) &&
                               !(cp >= 0xFF41 && cp <= 0xFF5A)) ||  // full-width forms but letters
                              (cp >= 0x20000 && cp <= 0x3FFFF);     // ideographs beyond the first plane
        if (!caseless) return false;
    }
    return true;
}

TFindResult FindAll(const detail::SourceTable& table, FindLink& at, const std::string& wanted, std::size_t limit,
                    std::size_t shownColumns) {
    // Every row is tested, so the test's cost is the find's: a text that no case folding
    // changes is searched for as it stands, where the server has a function for it; a text
    // with letters keeps the LIKE of the rule for ASCII letters, on the lower-case column
    // unless the server's LIKE folds them itself.
    const detail::Dialect& dialect = table.dialect;
    const bool plain = WithoutCase(wanted) && !dialect.HoldsText("c", false).empty();
    const std::string pattern = LikeLiteral(wanted);
    std::vector<std::string> values;
    std::string where;
    auto condition = [&](const std::string& column, bool atStart) {
        if (!where.empty()) where += " OR ";
        if (plain) {
            where += dialect.HoldsText(column, atStart);
            values.push_back(wanted);
            return;
        }
        where += (dialect.LikeIgnoresAsciiCase() ? column : "LOWER(" + column + ")") + " LIKE ? ESCAPE '!'";
        values.push_back(atStart ? pattern + "%" : "%" + pattern + "%");
    };
    MatchWitness witness{AsciiLower(wanted), {}};
    const auto& code = table.columns.front();
    if (!code.name.empty() && code.text) condition(code.name, true);
    for (std::size_t i = code.text ? 1 : 0; i < table.columns.size(); ++i)
        if (!table.columns[i].name.empty() && table.columns[i].text) {
            condition(table.columns[i].name, false);
            if (i >= shownColumns) witness.also.push_back(i);
        }
    if (where.empty()) return {};
    Query query(table, at.link, at.noteTo,
                SelectFound(table, shownColumns, witness.also) + " WHERE " + where + OrderAndLimit(table, limit));
    for (const std::string& v : values) query.Bind(v);
    return ReadFound(at, query, table, limit, shownColumns, &witness);
}

std::string AsciiLower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return text;
}

// The texts whose key range a prefix is looked up in: the text in lower and in upper case
// (codes are written in one case or the other). None when the key's index cannot serve it:
// the first column is not the key's first, or not text, or the text is not plain ASCII (the
// end of the range is the text with its last character raised by one).
std::vector<std::string> PrefixRanges(const detail::SourceTable& table, const std::string& wanted) {
    const auto& code = table.columns.front();
    if (table.keys.empty() || table.keys.front() != 0 || code.name.empty() || !code.text) return {};
    for (unsigned char c : wanted)
        if (c < 0x20 || c >= 0x7F) return {};
    std::string upper = wanted;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    std::vector<std::string> out{AsciiLower(wanted)};
    if (upper != out.front()) out.push_back(upper);
    return out;
}

TFindResult FindPrefix(const detail::SourceTable& table, FindLink& at, const std::string& wanted, std::size_t limit,
                       std::size_t shownColumns) {
    TFindResult result;
    const std::string lower = AsciiLower(wanted);
    const std::string code = table.columns.front().name;
    // Rows in the database's own order; a second range that adds rows of its own (a database
    // that tells the cases apart) is merged in the order of the bytes, which is its order then.
    bool merge = false;
    for (const std::string& from : PrefixRanges(table, wanted)) {
        std::string to = from;
        to.back() = static_cast<char>(to.back() + 1);
        Query query(table, at.link, at.noteTo,
                    SelectFound(table, shownColumns) + " WHERE " + code + " >= ? AND " + code + " < ?" +
                        OrderAndLimit(table, limit));
        query.Bind(from, 0);
        query.Bind(to, 0);
        TFindResult part = ReadFound(at, query, table, limit, shownColumns);
        result.More = result.More || part.More;
        const bool first = result.Records.empty();
        for (TFoundRecord& found : part.Records) {
            // A database comparing in a collation of its own may give a row that the rule
            // does not match, or miss one; the whole find that follows misses nothing.
            const std::string& value = found.Key.front() ? *found.Key.front() : std::string();
            if (!AsciiLower(value).starts_with(lower)) continue;
            const bool seen = std::any_of(result.Records.begin(), result.Records.end(),
                                          [&](const TFoundRecord& r) { return r.Key == found.Key; });
            if (seen) continue;
            merge = merge || !first;
            result.Records.push_back(std::move(found));
        }
    }
    if (merge)
        std::stable_sort(result.Records.begin(), result.Records.end(),
                         [](const TFoundRecord& a, const TFoundRecord& b) { return a.Key.front() < b.Key.front(); });
    if (result.Records.size() > limit) {
        result.Records.resize(limit);
        result.More = true;
    }
    return result;
}

using FindStep = TFindResult (*)(const detail::SourceTable&, FindLink&, const std::string&, std::size_t, std::size_t);

// `wanted`: the search text, already trimmed.
TFindResult Find(const detail::SourceTable& table, FindLink& at, const std::string& wanted, std::size_t limit,
                 std::size_t shownColumns, FindStep step) {
    if (wanted.empty() || limit == 0 || table.keys.empty() || table.columns.empty()) return {};
    return step(table, at, wanted, limit, std::min(shownColumns, table.columns.size()));
}

TFindResult FindOnMain(TDataSet& set, std::string_view text, std::size_t limit, std::size_t shownColumns,
                       FindStep step) {
    // A blank text finds nothing, not even the complaint about a closed data set.
    const std::string wanted = TrimFindText(text);
    if (wanted.empty() || limit == 0) return {};
    const detail::SourceTable table = RecordFinder::Source(set);
    FindLink at{table.connection->Main(), table.connection, {}};
    return Find(table, at, wanted, limit, shownColumns, step);
}

}  // namespace

TFindResult FindRecords(TDataSet& set, std::string_view text, std::size_t limit, std::size_t shownColumns) {
    return FindOnMain(set, text, limit, shownColumns, FindAll);
}

TFindResult FindByKeyPrefix(TDataSet& set, std::string_view text, std::size_t limit, std::size_t shownColumns) {
    return FindOnMain(set, text, limit, shownColumns, FindPrefix);
}

bool HasKeyPrefixStep(TDataSet& set, std::string_view text) {
    const std::string wanted = TrimFindText(text);
    if (wanted.empty()) return false;
    return !PrefixRanges(RecordFinder::Source(set), wanted).empty();
}

// --- the find in the background --------------------------------------------------------------

// Threads: `link` is the worker's alone; the rest belongs to the owning thread (the caller of
// Start, Cancel, Take and Busy), since the finder's results are delivered there.
struct TBackgroundFind::State {
    std::function<void(Progress)> found;  // a post of the owner's: results go here
    std::function<void()> arrived;        // otherwise: results wait in the inbox for Take
    TInbox inbox;
    std::optional<Progress> done;
    std::shared_ptr<TJob> job;  // the last find started
    // The worker's own link, made again for another database or after a failure.
    std::shared_ptr<KeptLink> link = std::make_shared<KeptLink>();
    std::unique_ptr<TWorker> worker;  // last: its thread goes before anything it uses
};

TBackgroundFind::TBackgroundFind(std::function<void()> arrived) : state_(std::make_unique<State>()) {
    state_->arrived = std::move(arrived);
    state_->worker = std::make_unique<TWorker>(
        [post = state_->inbox.Post(), arrived = state_->arrived](auto f) {
            post(std::move(f));
            if (arrived) arrived();
        },
        TWorkerShare::Batch);
}

TBackgroundFind::TBackgroundFind(TPost post, std::function<void(Progress)> found) : state_(std::make_unique<State>()) {
    state_->found = std::move(found);
    state_->worker = std::make_unique<TWorker>(std::move(post), TWorkerShare::Batch);
}

TBackgroundFind::~TBackgroundFind() {
    if (state_->job) state_->job->Cancel();
    state_->worker.reset();
}

void TBackgroundFind::Start(TDataSet& set, std::string_view text, std::size_t limit, std::size_t shownColumns) {
    detail::SourceTable table = RecordFinder::Source(set);
    LinkSettings settings = table.connection->Settings();
    const std::shared_ptr<TJobGroup> reads = settings.reads;
    table.connection = nullptr;  // the worker reaches nothing of the connection's
    Cancel();
    State& s = *state_;
    std::string wanted = TrimFindText(text);
    s.job = s.worker->Start([table = std::move(table), settings = std::move(settings), wanted, limit, shownColumns,
                             link = s.link, state = state_.get()](TJob& job) -> std::function<void()> {
        Progress progress{wanted, {}, nullptr};
        try {
            // A link of this thread's own: a long search leaves the program's links free.
            FindLink at{link->For(settings), nullptr, [&job](odbc::Stmt* stmt) {
                            if (stmt != nullptr) job.SetCanceller([stmt] { stmt->Cancel(); });
                            else job.ClearCanceller();
                        }};
            progress.Result = Find(table, at, wanted, limit, shownColumns, FindAll);
        } catch (...) {
            // A find cancelled is no failure; the link of one that failed is made again.
            if (job.Cancelled()) return {};
            link->Drop();
            progress.Failure = std::current_exception();
        }
        // On the owning thread, and only while this find is still the one wanted.
        return [state, progress = std::move(progress)]() mutable {
            if (state->found) state->found(std::move(progress));
            else state->done = std::move(progress);
        };
    });
    if (s.job && reads) reads->Add(s.job);  // a save where reads hold writers up cancels it
}

void TBackgroundFind::Cancel() {
    if (state_->job) state_->job->Cancel();
    state_->inbox.RunPosted();  // what was posted before is dropped, as its job is cancelled
    state_->done.reset();
}

std::optional<TBackgroundFind::Progress> TBackgroundFind::Take() {
    state_->inbox.RunPosted();
    std::optional<Progress> out = std::move(state_->done);
    state_->done.reset();
    return out;
}

bool TBackgroundFind::Busy() {
    if (state_->done || !state_->inbox.Empty()) return true;
    if (!state_->job) return false;
    const TJobStage stage = state_->job->Stage();
    return stage == TJobStage::Waiting || stage == TJobStage::Running || stage == TJobStage::Finished;
}

std::shared_ptr<const TJob> TBackgroundFind::Job() const { return state_->job; }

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

}  // namespace db

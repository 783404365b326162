// The ODBC side of a connection, shared by its data sets.
#pragma once

#include <condition_variable>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <string_view>
#include <vector>

#include "db/connection.h"
#include "db/job.h"
#include "dialect.h"
#include "odbc.h"

namespace db {

namespace detail {
struct HistorySetup;
class LinkAhead;
}  // namespace detail

// What it takes to make another link to the same database, as a value: a background job
// carries its own copy and never reaches into the connection, which may close meanwhile. The
// environment is shared, so that it outlives every link made from it.
struct LinkSettings {
    std::shared_ptr<odbc::Env> env;
    std::string dataSource;  // UTF-8 data source name
    std::string catalog;     // UTF-8, empty when none was asked for
    detail::Dialect dialect;  // the server's, once the connection has opened
    TDiagnostics diagnostics;  // may be empty; safe to call from any thread
    // The program's background reads of this database, for a save to cancel (TJobGroup).
    std::shared_ptr<TJobGroup> reads;
    // The link made while the connection opened, for the first background reader (KeptLink);
    // empty when none was asked for.
    std::shared_ptr<detail::LinkAhead> ahead;

    // A link for `role`, with the settings the dialect gives such a link (a reading link
    // asks the drivers to hand rows out as they are fetched).
    std::unique_ptr<odbc::Dbc> Connect(detail::LinkRole role = detail::LinkRole::Main) const;
    // Tells the diagnostics hook that `what` failed with `error` and was got over.
    void Report(std::string_view what, const std::exception& error) const noexcept;
    void Report(std::string_view what, std::exception_ptr error) const noexcept;
};

// A link of a background worker's own, made on first use and again after it failed. Used by
// the worker's thread alone.
class OwnLink {
public:
    explicit OwnLink(LinkSettings settings) : settings_(std::move(settings)) {}
    odbc::Dbc& Get();
    void Drop() noexcept { dbc_.reset(); }

private:
    LinkSettings settings_;
    std::unique_ptr<odbc::Dbc> dbc_;
};

namespace detail {

// A link made on a thread of its own while the connection opens, beside the main link: a desk
// far from its server logs in on both at once. What the history of saves needs is learned on
// it, and it then serves the first background reader that asks for a link (KeptLink: the
// stored values of a combo box, a find, the duplicate check), which would otherwise log in
// while the clerk works. Made before the server is known, it is settled as its own answer says.
class LinkAhead {
public:
    explicit LinkAhead(LinkSettings settings);
    // Waits for the thread: a log-in under way is not cut short.
    ~LinkAhead();
    LinkAhead(const LinkAhead&) = delete;
    LinkAhead& operator=(const LinkAhead&) = delete;

    // The link for a background worker's thread, once made (waiting for a log-in under way,
    // which comes sooner than a new one); nothing when it failed or was taken already.
    std::unique_ptr<odbc::Dbc> Take();
    // What the history needs, when learned by now; nothing while the thread is at work or when
    // that failed. Never waits.
    std::shared_ptr<HistorySetup> History();

private:
    void Make(const LinkSettings& settings) noexcept;

    std::mutex mutex_;  // guards the fields below; done_ is signalled on made_
    std::condition_variable made_;
    bool done_ = false;
    std::unique_ptr<odbc::Dbc> link_;
    std::shared_ptr<HistorySetup> history_;
    std::thread thread_;  // last: starts once everything above is in place
};

}  // namespace detail

// A background worker's link kept from one job to the next: made again for another database,
// or once it is lost or a job failed on it (Drop). Used by the worker's thread alone.
struct KeptLink {
    LinkSettings of;
    std::unique_ptr<odbc::Dbc> dbc;

    odbc::Dbc& For(const LinkSettings& settings);
    void Drop() noexcept { dbc.reset(); }
};

struct TADOConnection::Impl {
    std::string dataSource;  // UTF-8 data source name
    std::string catalog;     // UTF-8, empty when none was asked for
    std::shared_ptr<odbc::Env> env;
    // Writes and catalogue look-ups go through `main`; each open result reads through a
    // connection of its own, so that a result still being read never holds up a post.
    std::unique_ptr<odbc::Dbc> main;
    std::unique_ptr<odbc::Dbc> spareReader;
    std::string dbms;
    // What differs on this server; chosen at Open, unchanged until the next Open. Threads of
    // the data sets read it while the connection is open.
    detail::Dialect dialect;
    std::string quote;  // the identifier quote the driver names; empty when it has none
    bool lost = false;  // the link failed: reconnect before the next statement
    bool readsBlockWrites = false;  // a pending read would hold up writers: read results whole
    // The primary key's column names of each table written to, by catalog, schema and table
    // (joined by kKeyOfTable's separator), read from the driver's catalogue once per Open:
    // each result opened on the table (the main form's, a reopened one, a find's) asks again.
    std::map<std::string, std::vector<std::string>> primaryKeys;
    static constexpr char kKeyOfTable = '\x1f';
    // What the history of saves needs, learned once (history.h); empty until then.
    std::shared_ptr<detail::HistorySetup> history;
    // Made at Open when the connection was asked to (TADOConnection::SetLinkAhead).
    std::shared_ptr<detail::LinkAhead> ahead;
    // Where failures that the database layer gets over by itself are told; may be empty.
    // Called from the threads of counts and finds too (they carry a copy in LinkSettings).
    TDiagnostics diagnostics;

    // The counts and finds reading this database in the background.
    std::shared_ptr<TJobGroup> backgroundReads = std::make_shared<TJobGroup>();

    LinkSettings Settings() const { return {env, dataSource, catalog, dialect, diagnostics, backgroundReads, ahead}; }
    // A link for `role`, with the settings the dialect gives such a link.
    std::unique_ptr<odbc::Dbc> Connect(detail::LinkRole role = detail::LinkRole::Main) const {
        return Settings().Connect(role);
    }
    // Tells the diagnostics hook that `what` failed with `error` and was got over.
    void Report(std::string_view what, const std::exception& error) const noexcept { Settings().Report(what, error); }
    void Report(std::string_view what, std::exception_ptr error) const noexcept { Settings().Report(what, error); }
    std::unique_ptr<odbc::Dbc> TakeReader();
    void GiveBackReader(std::unique_ptr<odbc::Dbc> reader) noexcept;
    // Before a statement on `main`: reconnects a connection that was lost. A link that the
    // server ended (a restart) shows only when something is sent: a save finds out by its
    // own first statement and is then made again on a new link (posting.cpp).
    odbc::Dbc& Main();
    // After a failure on `main`: remembers a lost link for the next statement.
    void NoteFailure(const odbc::EOdbcError& error) noexcept;
    std::string QuoteIdentifier(const std::string& name) const;
};

}  // namespace db

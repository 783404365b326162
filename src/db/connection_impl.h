// The ODBC side of a connection, shared by its data sets.
#pragma once

#include <memory>
#include <string>

#include "db/connection.h"
#include "odbc.h"

namespace db {

namespace detail {
struct HistorySetup;
}

// What it takes to make another link to the same database, as a value: a background job
// carries its own copy and never reaches into the connection, which may close meanwhile. The
// environment is shared, so that it outlives every link made from it.
struct LinkSettings {
    std::shared_ptr<odbc::Env> env;
    std::string dataSource;  // UTF-8 data source name
    std::string catalog;     // UTF-8, empty when none was asked for

    // A reading link asks the drivers to hand rows out as they are fetched, instead of
    // gathering the whole result first.
    std::unique_ptr<odbc::Dbc> Connect(bool forReading = false) const;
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

struct TADOConnection::Impl {
    std::string dataSource;  // UTF-8 data source name
    std::string catalog;     // UTF-8, empty when none was asked for
    std::shared_ptr<odbc::Env> env;
    // Writes and catalogue look-ups go through `main`; each open result reads through a
    // connection of its own, so that a result still being read never holds up a post.
    std::unique_ptr<odbc::Dbc> main;
    std::unique_ptr<odbc::Dbc> spareReader;
    std::string dbms;
    std::string quote;  // the identifier quote the driver names; empty when it has none
    bool lost = false;  // the link failed: reconnect before the next statement
    bool readsBlockWrites = false;  // a pending read would hold up writers: read results whole
    // What the history of saves needs, learned once (history.h); empty until then.
    std::shared_ptr<detail::HistorySetup> history;

    LinkSettings Settings() const { return {env, dataSource, catalog}; }
    std::unique_ptr<odbc::Dbc> Connect(bool forReading = false) const { return Settings().Connect(forReading); }
    std::unique_ptr<odbc::Dbc> TakeReader();
    void GiveBackReader(std::unique_ptr<odbc::Dbc> reader) noexcept;
    // Before a statement on `main`: reconnects a connection that was lost.
    odbc::Dbc& Main();
    // The same, but a link that looks alive is first tried with a harmless query, since a
    // server restart only shows when something is sent: a post must not be what finds out.
    odbc::Dbc& TriedMain();
    // After a failure on `main`: remembers a lost link for the next statement.
    void NoteFailure(const odbc::EOdbcError& error) noexcept;
    std::string QuoteIdentifier(const std::string& name) const;
};

}  // namespace db

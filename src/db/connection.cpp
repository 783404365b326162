// The connection: reads the connection string, connects through unixODBC, keeps the link.
#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

#include "connection_impl.h"
#include "db/dataset.h"
#include "history.h"
#include "rtl/ansistring.h"
#include "values.h"

namespace db {

namespace {

// Holds the values as they stand in the connection string, still in code page 950; Open converts
// the data source and the catalog to UTF-8.
struct ConnectionSettings {
    std::string provider;
    std::string dataSource;
    std::string catalog;
};

// Strips blanks and control characters. The cast matters: where char is signed, the bytes of a
// Chinese character are negative and would pass the test for 32 or less, so a Chinese name would
// be eaten away.
std::string_view TrimView(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32) s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.remove_suffix(1);
    return s;
}

// "Key=Value;Key=\"Value; with a semicolon\";...": keys without regard to case, values
// optionally in double or single quotes (a doubled quote inside stands for one).
ConnectionSettings ParseConnectionString(std::string_view text) {
    // Each round reads one key up to '=' and one value, and leaves `at` behind the next semicolon.
    // Text with no further '=' ends the reading, and a key given twice keeps its last value.
    // Searching byte by byte suits code page 950, whose second bytes start at 0x40, above the
    // codes of the quotes, ';' and '='.
    ConnectionSettings out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t eq = text.find('=', at);
        if (eq == std::string_view::npos) break;
        const std::string_view key = TrimView(text.substr(at, eq - at));
        at = eq + 1;
        while (at < text.size() && text[at] == ' ') ++at;
        std::string value;
        if (at < text.size() && (text[at] == '"' || text[at] == '\'')) {
            const char q = text[at++];
            while (at < text.size()) {
                // For "a""b;c"; the doubled quote adds one quote and skips two characters, the
                // semicolon is taken as text, and the last quote ends the value: a"b;c.
                if (text[at] == q) {
                    if (at + 1 < text.size() && text[at + 1] == q) {
                        value += q;
                        at += 2;
                        continue;
                    }
                    ++at;
                    break;
                }
                value += text[at++];
            }
            // Whatever stands between the closing quote and the next semicolon is skipped.
            const std::size_t semi = text.find(';', at);
            at = semi == std::string_view::npos ? text.size() : semi + 1;
        } else {
            const std::size_t semi = text.find(';', at);
            const std::size_t end = semi == std::string_view::npos ? text.size() : semi;
            value = std::string(TrimView(text.substr(at, end - at)));
            at = semi == std::string_view::npos ? text.size() : semi + 1;
        }
        if (rtl::SameTextAscii(key, "Provider")) out.provider = value;
        else if (rtl::SameTextAscii(key, "Data Source") || rtl::SameTextAscii(key, "DSN")) out.dataSource = value;
        else if (rtl::SameTextAscii(key, "Initial Catalog") || rtl::SameTextAscii(key, "Database")) out.catalog = value;
        // Credentials and the other keys are passed over: the data source supplies its own.
    }
    return out;
}

bool IsOdbcProvider(std::string_view provider) {
    if (provider.empty()) return true;
    // Cuts off a version suffix, so MSDASQL.1 is compared as MSDASQL; without a dot, find gives
    // npos and the whole name is compared.
    const std::string_view base = provider.substr(0, provider.find('.'));
    return rtl::SameTextAscii(base, "MSDASQL");
}

}  // namespace

std::unique_ptr<odbc::Dbc> LinkSettings::Connect(detail::LinkRole role) const {
    auto dbc = std::make_unique<odbc::Dbc>(*env);
    // The result of this early request is not checked: a driver may refuse it, and the comparison
    // after connecting settles which catalog is really open.
    if (!catalog.empty()) {
        // Asked before connecting, a driver with catalogs starts in this one. Given as a
        // terminated string: the driver manager keeps the value until the driver is loaded,
        // and MariaDB's driver then copies it up to its terminator.
        dbc->SetAttribute(SQL_ATTR_CURRENT_CATALOG, const_cast<char*>(catalog.c_str()), SQL_NTS);
    }
    const std::string option =
        dialect.KeepsDataSourceOption() ? odbc::DataSourceSetting(dataSource, "OPTION") : std::string();
    dbc->Connect(dataSource, dialect.LinkAttributes(role, option));
    if (!catalog.empty() && dbc->InfoString(SQL_CATALOG_NAME) == "Y") {
        if (!rtl::SameTextAscii(dbc->CurrentCatalog(), catalog)) {
            odbc::Check(dbc->SetAttribute(SQL_ATTR_CURRENT_CATALOG, const_cast<char*>(catalog.c_str()),
                                          static_cast<SQLINTEGER>(catalog.size())),
                        SQL_HANDLE_DBC, dbc->get(), "Cannot change the catalog");
            const std::string now = dbc->CurrentCatalog();
            // Some drivers accept the request and stay where they are; working on another
            // database than the one asked for would be worse than not working.
            if (!rtl::SameTextAscii(now, catalog))
                throw odbc::EOdbcError(rtl::Format("Cannot open catalog \"%s\": the data source opens \"%s\"",
                                                   {rtl::Utf8ToCp950Lossy(catalog, nullptr),
                                                    rtl::Utf8ToCp950Lossy(now, nullptr)}),
                                       "3D000");
        }
    }
    dialect.SettleLink(*dbc, role);
    return dbc;
}

// A new link is made only when there is none or the old one is gone. If connecting throws, dbc_ is
// unchanged and the next call tries again. The reference holds only until a later call replaces
// the link.
odbc::Dbc& OwnLink::Get() {
    if (!dbc_ || !dbc_->Connected() || dbc_->Dead()) dbc_ = settings_.Connect(detail::LinkRole::Background);
    return *dbc_;
}

odbc::Dbc& KeptLink::For(const LinkSettings& settings) {
    if (!dbc || of.env != settings.env || of.dataSource != settings.dataSource || of.catalog != settings.catalog ||
        !dbc->Connected() || dbc->Dead()) {
        dbc.reset();
        // Take may wait for the log-in running in the background, which is still no longer than
        // starting another. It yields its link once; after that, or when that log-in failed, the
        // link is made here.
        if (settings.ahead) dbc = settings.ahead->Take();
        if (!dbc || !dbc->Connected() || dbc->Dead()) dbc = settings.Connect(detail::LinkRole::Background);
        // Noted only after a link exists: if Connect throws, dbc stays empty and the next call
        // starts over.
        of = settings;
    }
    return *dbc;
}

namespace detail {

LinkAhead::LinkAhead(LinkSettings settings) {
    // The thread's copy must not hold a LinkAhead: it could keep its own maker alive, and the
    // destructor would then run on the very thread it has to join.
    settings.ahead.reset();
    thread_ = std::thread([this, settings = std::move(settings)] { Make(settings); });
}

LinkAhead::~LinkAhead() {
    // The thread writes to this object's members, so destruction waits until its log-in has
    // succeeded or failed.
    if (thread_.joinable()) thread_.join();
}

void LinkAhead::Make(const LinkSettings& settings) noexcept {
    std::unique_ptr<odbc::Dbc> link;
    std::shared_ptr<HistorySetup> history;
    try {
        link = settings.Connect(LinkRole::Background);
        // Open starts this thread before the server is known, with a default dialect in the
        // settings. The dialect is therefore chosen here from the link itself, and the link
        // settled a second time with it.
        const Dialect dialect = Dialect::ForDbmsName(link->InfoString(SQL_DBMS_NAME));
        dialect.SettleLink(*link, LinkRole::Background);
        history = LearnHistoryOn(dialect, *link);
    } catch (const std::exception&) {
        // Whoever needs the link or the history makes or learns them itself, and a database
        // that cannot be reached is told by the main link; nothing is said here.
    }
    // The slow work above runs without the lock. done_ is set after a failure too, or Take would
    // wait forever; if only learning the history failed, the link is still handed over.
    const std::lock_guard lock(mutex_);
    link_ = std::move(link);
    history_ = std::move(history);
    done_ = true;
    made_.notify_all();
}

// Blocks until Make has finished. The link is moved out, so a second call gets null, as does a
// call after a failed log-in.
std::unique_ptr<odbc::Dbc> LinkAhead::Take() {
    std::unique_lock lock(mutex_);
    made_.wait(lock, [this] { return done_; });
    return std::move(link_);
}

// Unlike Take, this never waits for the log-in: null means not finished yet or not learned, and
// the caller can't tell which.
std::shared_ptr<HistorySetup> LinkAhead::History() {
    const std::lock_guard lock(mutex_);
    return done_ ? history_ : nullptr;
}

}  // namespace detail

std::unique_ptr<odbc::Dbc> TADOConnection::Impl::TakeReader() {
    if (spareReader && spareReader->Connected() && !spareReader->Dead()) return std::move(spareReader);
    spareReader.reset();
    return Connect(detail::LinkRole::Reading);
}

// At most one spare is kept. A dead reader, or one given back while a spare is there, is closed as
// the parameter goes out of scope.
void TADOConnection::Impl::GiveBackReader(std::unique_ptr<odbc::Dbc> reader) noexcept {
    if (reader && reader->Connected() && !reader->Dead() && !spareReader) spareReader = std::move(reader);
}

odbc::Dbc& TADOConnection::Impl::Main() {
    if (!main) throw rtl::EDatabaseError("Connection is not open");
    if (lost || !main->Connected() || main->Dead()) {
        // If connecting throws, `lost` and the old link stay as they were, so the next call tries
        // again. On success the spare reader goes too, since it dates from before the loss.
        // References handed out earlier are no longer valid.
        main = Connect();
        spareReader.reset();
        lost = false;
    }
    return *main;
}

void TADOConnection::Impl::NoteFailure(const odbc::EOdbcError& error) noexcept {
    // After a failure the driver is asked even where that costs a round trip.
    if (error.ConnectionFailure() || (main && main->LearnDead())) lost = true;
}

void LinkSettings::Report(std::string_view what, const std::exception& error) const noexcept {
    if (!diagnostics) return;
    try {
        diagnostics(what, error.what());
    } catch (...) {
        // Telling must never be what fails.
    }
}

void LinkSettings::Report(std::string_view what, std::exception_ptr error) const noexcept {
    // Rethrowing is the way to get at the type of a stored exception; a null pointer reports
    // nothing.
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        Report(what, e);
    } catch (...) {
        Report(what, std::runtime_error("an error of unknown kind"));
    }
}

std::string TADOConnection::Impl::QuoteIdentifier(const std::string& name) const {
    // ODBC drivers answer with a blank when they have no quoting of identifiers; the name then
    // goes into the SQL as it is.
    if (quote.empty() || quote == " ") return name;
    std::string out = quote;
    for (char c : name) {
        out += c;
        if (quote.size() == 1 && c == quote[0]) out += c;  // an embedded quote is doubled
    }
    out += quote;
    return out;
}

TADOConnection::TADOConnection() : impl_(std::make_unique<Impl>()) {}

TADOConnection::~TADOConnection() {
    Close();
    // Data sets are not owned and may outlive the connection, so their pointers back to it are
    // cleared.
    for (TDataSet* ds : dataSets_) {
        if (auto* ado = dynamic_cast<TADODataSet*>(ds)) ado->connection_ = nullptr;
    }
}

void TADOConnection::SetConnectionString(std::string value) {
    if (Connected()) Close();
    connectionString_ = std::move(value);
}

// Does not look at `lost`: a link marked so can still count as connected. Open then returns at
// once, and Main does the reconnecting.
bool TADOConnection::Connected() const noexcept { return impl_->main != nullptr && impl_->main->Connected(); }

void TADOConnection::SetConnected(bool value) {
    if (value) Open();
    else Close();
}

void TADOConnection::Open() {
    if (Connected()) return;
    const ConnectionSettings settings = ParseConnectionString(connectionString_);
    if (!IsOdbcProvider(settings.provider))
        throw rtl::EDatabaseError("Provider cannot be found. It may not be properly installed");
    Impl& d = *impl_;
    d.dataSource = rtl::Cp950ToUtf8(settings.dataSource);
    d.catalog = rtl::Cp950ToUtf8(settings.catalog);
    if (!d.env) d.env = std::make_shared<odbc::Env>();
    // The server is known only once connected: the first link is made as for any server,
    // and given this server's settings as soon as its dialect is chosen.
    d.dialect = detail::Dialect();
    d.ahead.reset();
    // Started before the main link connects, so that the two log-ins run side by side. It works on
    // its own copy of the settings, taken while the dialect is still the default.
    if (linkAhead_) d.ahead = std::make_shared<detail::LinkAhead>(d.Settings());
    d.main = d.Connect();
    d.dbms = d.main->InfoString(SQL_DBMS_NAME);
    d.dialect = detail::Dialect::ForDbmsName(d.dbms);
    d.dialect.SettleLink(*d.main, detail::LinkRole::Main);
    d.quote = d.main->InfoString(SQL_IDENTIFIER_QUOTE_CHAR);
    d.lost = false;
    // Keys remembered from an earlier connection may belong to another database.
    d.primaryKeys.clear();
    d.readsBlockWrites = d.dialect.PendingReadsBlockWrites(*d.main);
}

void TADOConnection::Close() noexcept {
    // Data sets close first, while the links they may be reading on still exist. None may attach
    // or detach itself during this loop, as that would upset the walk through the vector.
    for (TDataSet* ds : dataSets_) ds->Close();
    impl_->spareReader.reset();
    impl_->ahead.reset();
    impl_->main.reset();
    impl_->lost = false;
}

long long TADOConnection::Execute(std::u16string_view sql) {
    Open();
    Impl& d = *impl_;
    const std::string text = rtl::Utf16ToUtf8(sql);
    try {
        // Main replaces a link lost earlier, but a statement that fails here is not run again: the
        // failure is noted and passed on, and the next call gets the new link.
        odbc::Stmt st(d.Main());
        st.Check(st.ExecDirect(text), "Cannot run the statement");
        return st.RowCount();
    } catch (const odbc::EOdbcError& e) {
        d.NoteFailure(e);
        throw;
    }
}

std::string TADOConnection::DbmsName() const { return Connected() ? impl_->dbms : std::string(); }

void TADOConnection::SetDiagnostics(TDiagnostics hook) { impl_->diagnostics = std::move(hook); }

void TADOConnection::Attach(TDataSet* dataSet) {
    // Attaching twice leaves one entry, so Close reaches each data set once; Detach of one not
    // listed does nothing.
    if (std::find(dataSets_.begin(), dataSets_.end(), dataSet) == dataSets_.end()) dataSets_.push_back(dataSet);
}

void TADOConnection::Detach(TDataSet* dataSet) noexcept { std::erase(dataSets_, dataSet); }

}  // namespace db

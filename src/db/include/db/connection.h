// The connection to the customer database: an ODBC data source named by a connection string.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/ansistring.h"

namespace db {

class TDataSet;
class TADODataSet;
class THistory;

// Told of a failure the database layer gets over by itself (a table's key that could not be
// read at opening, a position that could not be counted, a link found lost): `what` names the
// step, `detail` is the error's text (code page 950). Called from the threads that count and
// find as well as from the caller's, so it must be safe to call from any thread.
using TDiagnostics = std::function<void(std::string_view what, std::string_view detail)>;

// "Provider=MSDASQL.1;Data Source=Account;Initial Catalog=projectmanage": the provider selects
// ODBC, the data source is a unixODBC data source name (found through ODBCINI or ~/.odbc.ini),
// and the catalog becomes the current one where the driver has catalogs. No credentials are
// sent: whatever the data source needs to let the connection in comes from its own settings.
class TADOConnection {
public:
    TADOConnection();
    ~TADOConnection();
    TADOConnection(const TADOConnection&) = delete;
    TADOConnection& operator=(const TADOConnection&) = delete;

    const std::string& ConnectionString() const noexcept { return connectionString_; }
    // Closes the connection first when it is open: the new string names another database.
    void SetConnectionString(std::string value);

    // Kept for the form's settings; there is no login dialog, so neither changes anything.
    bool LoginPrompt() const noexcept { return loginPrompt_; }
    void SetLoginPrompt(bool value) noexcept { loginPrompt_ = value; }
    bool KeepConnection() const noexcept { return keepConnection_; }
    void SetKeepConnection(bool value) noexcept { keepConnection_ = value; }

    // A refusal raises rtl::EDatabaseError with the driver's text (trailing blanks and full
    // stops removed); the connection string itself never appears in a message.
    void Open();
    // Closes every data set that uses this connection, then disconnects.
    void Close() noexcept;
    bool Connected() const noexcept;
    void SetConnected(bool value);

    // Runs one statement that returns no rows (schema set-up, maintenance); the text is sent
    // as it stands, so it must never be assembled from outside values. Returns the row count
    // the driver reports, or -1. Opens the connection when needed.
    long long Execute(std::u16string_view sql);

    // The driver's name for the database system ("SQLite", "PostgreSQL"); empty when closed.
    std::string DbmsName() const;

    // Where this connection and its data sets tell what they got over (nothing by default).
    // Set it while the connection is closed.
    void SetDiagnostics(TDiagnostics hook);

    // Open also makes a second link, on a thread of its own and without waiting for it: what
    // the history of saves needs is learned there (THistory::Present and the first save then
    // ask nothing, unless they come first), and the link then serves the first background
    // read that needs one. Off by default; set it while the connection is closed.
    void SetLinkAhead(bool value) noexcept { linkAhead_ = value; }

    struct Impl;  // the ODBC handles; shared with the data sets of this connection

private:
    Impl& impl() noexcept { return *impl_; }
    friend class TDataSet;
    friend class TADODataSet;
    friend class THistory;  // history.h: its statements run on this connection
    void Attach(TDataSet* dataSet);
    void Detach(TDataSet* dataSet) noexcept;

    std::string connectionString_;
    bool loginPrompt_ = true;
    bool keepConnection_ = true;
    bool linkAhead_ = false;
    std::vector<TDataSet*> dataSets_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace db

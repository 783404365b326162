// Opening the connection: the form's connection string, and refusals with the driver's text.
#include <fstream>
#include <sstream>

#include "db_fixture.h"

namespace dbtest {
namespace {

// The password a backend's test data sources carry (PostgreSQL's for a file database), to
// prove that no message shows it.
std::string TestPassword(const char* ini) {
    // Looks in the backend's own file first, then in odbc-pg.ini, and the first match wins. A file
    // that cannot be opened yields no lines, so the search just moves on.
    for (const char* file : {ini, "odbc-pg.ini"}) {
        std::ifstream in(DbTest::TestDirForHelpers() + "/" + std::string(file));
        std::string line;
        // A match must begin the line, and "Password = " is 11 characters long, so substr(11)
        // keeps exactly what follows: "Password = abc" gives "abc".
        while (std::getline(in, line))
            if (line.rfind("Password = ", 0) == 0) return line.substr(11);
    }
    return {};
}

class ConnectionTest : public DbTest {};

// The ASSERTs here return from this helper alone. The calling test goes on to its own checks even
// after one of them has failed.
void ExpectDriverText(const rtl::AnsiString& message, const char* ini) {
    ASSERT_FALSE(message.empty());
    EXPECT_NE(message.back(), '.');
    // The cast matters where char is signed: a byte of a Chinese character would otherwise count
    // as negative and fail. Above 32 rules out a trailing space, line break or NUL.
    EXPECT_GT(static_cast<unsigned char>(message.back()), 32);
    EXPECT_EQ(message.find("MSDASQL"), std::string::npos) << "the connection string leaked: " << message;
    const std::string password = TestPassword(ini);
    // An empty string is found at position 0 of every text, so without this stop a missing
    // password would be reported as a leak.
    ASSERT_FALSE(password.empty());
    EXPECT_EQ(message.find(password), std::string::npos) << "the password leaked";
}

// Gives the message of an open that has to fail. If the open succeeds, the test is marked failed
// and the empty result fails the caller's comparison too.
rtl::AnsiString OpenFailure(const std::string& connectionString) {
    db::TADOConnection c;
    c.SetConnectionString(connectionString);
    try {
        c.Open();
    } catch (const rtl::EDatabaseError& e) {
        EXPECT_FALSE(c.Connected());
        return e.Message();
    }
    ADD_FAILURE() << "the connection opened";
    return {};
}

// The fixture hands over conn already open, so this goes through a close and a second open with
// the same connection string.
TEST_P(ConnectionTest, OpensTheFormsConnectionString) {
    EXPECT_TRUE(conn.Connected());
    EXPECT_TRUE(conn.LoginPrompt());  // kept, shows nothing
    conn.Close();
    EXPECT_FALSE(conn.Connected());
    conn.SetConnected(true);
    EXPECT_TRUE(conn.Connected());
}

// The connection is closed first, so only opening the data set can have connected it again.
TEST_P(ConnectionTest, DataSetOpensItsConnection) {
    conn.Close();
    OpenQuery(ds);
    EXPECT_TRUE(conn.Connected());
    // Closing the connection closes its data sets.
    conn.Close();
    EXPECT_FALSE(ds.Active());
    EXPECT_TRUE(ds.Eof());
}

TEST_P(ConnectionTest, MissingDataSourceGivesTheDriverManagersText) {
    const rtl::AnsiString message = OpenFailure(
        "Provider=MSDASQL.1;Persist Security Info=False;Data Source=NoSuchSource;Initial Catalog=projectmanage");
    ExpectDriverText(message, GetParam().ini);
    EXPECT_NE(message.find("Data source name not found"), std::string::npos) << message;
}

TEST_P(ConnectionTest, StoppedServerGivesTheDriversText) {
    const rtl::AnsiString message = OpenFailure(
        "Provider=MSDASQL.1;Persist Security Info=False;Data Source=AccountDown;Initial Catalog=projectmanage");
    ExpectDriverText(message, GetParam().ini);
    const std::string backend = GetParam().name;
    // Each driver words a refused connection differently; any backend other than pg and mariadb
    // falls to the last text.
    const char* expected = backend == "pg"        ? "Connection refused"
                           : backend == "mariadb" ? "Can't connect"
                                                  : "connect failed";
    EXPECT_NE(message.find(expected), std::string::npos) << message;
}

TEST_P(ConnectionTest, RefusedLoginNamesNoSecret) {
    const rtl::AnsiString message = OpenFailure(
        "Provider=MSDASQL.1;Persist Security Info=False;Data Source=AccountBadLogin;Initial Catalog=projectmanage");
    ExpectDriverText(message, GetParam().ini);
    // A backend matching neither branch still had the general checks of ExpectDriverText above.
    if (GetParam().foldsNames) {
        EXPECT_NE(message.find("password authentication failed"), std::string::npos) << message;
    } else if (std::string(GetParam().name) == "mariadb") {
        EXPECT_NE(message.find("Access denied"), std::string::npos) << message;
    }
}

TEST_P(ConnectionTest, FailedOpenLeavesTheDataSetClosed) {
    db::TADOConnection bad;
    bad.SetConnectionString("Provider=MSDASQL.1;Data Source=NoSuchSource");
    db::TADODataSet set;
    set.SetName("ADODataSet1");
    set.SetConnection(&bad);
    set.SetCommandText(kQuery);
    // The error raised while opening the connection has to come out through the data set, which
    // must then look as if never opened: inactive, at its end and without fields.
    EXPECT_THROW(set.SetActive(true), rtl::EDatabaseError);
    EXPECT_FALSE(set.Active());
    EXPECT_TRUE(set.Eof());
    EXPECT_EQ(set.FieldList(), "");
}

TEST_P(ConnectionTest, OtherProviderIsRefused) {
    // Account is a data source that other tests open, so the provider alone causes this refusal.
    EXPECT_EQ(OpenFailure("Provider=SQLOLEDB.1;Data Source=Account"),
              "Provider cannot be found. It may not be properly installed");
}

TEST_P(ConnectionTest, InitialCatalogWhereTheDriverHasCatalogs) {
    db::TADOConnection c;
    c.SetConnectionString("Provider=MSDASQL.1;Data Source=Account;Initial Catalog=elsewhere");
    if (GetParam().foldsNames) {
        // The server's catalogs are databases it cannot switch between: working on another
        // database than the one asked for is refused.
        ExpectThrowMessage<rtl::EDatabaseError>(
            [&] { c.Open(); }, "Cannot open catalog \"elsewhere\": the data source opens \"projectmanage\"");
    } else if (std::string(GetParam().name) == "mariadb") {
        // The server's catalogs are databases it can switch to: this one it refuses in its own words.
        try {
            c.Open();
            ADD_FAILURE() << "a database the user may not enter was opened";
        } catch (const rtl::EDatabaseError& e) {
            EXPECT_NE(e.Message().find("'elsewhere'"), std::string::npos) << e.Message();
        }
    } else {
        c.Open();  // a file database has no catalogs: passed over
        EXPECT_TRUE(c.Connected());
    }
}

TEST_P(ConnectionTest, CommandWithoutResultIsRefused) {
    // Setting Phone to itself leaves the rows' values as they were, even if the statement runs
    // before it is refused.
    ds.SetCommandText(u"UPDATE Customer SET Phone = Phone");
    EXPECT_THROW(ds.SetActive(true), rtl::EDatabaseError);
    EXPECT_FALSE(ds.Active());
}

INSTANTIATE_TEST_SUITE_P(Backends, ConnectionTest, testing::ValuesIn(kBackends), BackendName);

}  // namespace
}  // namespace dbtest

// The database servers that the ctest fixture db_servers starts (scripts/pg-test-server.sh and
// mariadb-test-server.sh): their folder, and what the PostgreSQL script wrote into pg.env.
#pragma once

#include <map>
#include <string>

namespace testsupport {

// CUSTMAINT_DB_TEST_DIR, which ctest sets for every database test; "" outside ctest.
std::string DbTestDir();

// Points unixODBC at the data sources the servers' scripts wrote into `ini`, a file of
// DbTestDir(). unixODBC reads the file once per process, so this comes before the process's
// first connection. Gives the file's path; "" outside ctest, where the caller fails with
// kRunThroughCtest.
std::string UseDataSources(const std::string& ini);
inline constexpr const char* kRunThroughCtest = "CUSTMAINT_DB_TEST_DIR is not set: run the tests through ctest";

// The NAME=value lines of a file the server scripts write (no quoting is left in the values
// that they write: paths, a port, a password of letters and digits).
std::map<std::string, std::string> ReadEnvFile(const std::string& path);

// The tests' PostgreSQL server: its folder, port, socket folder and password, and the folder
// of the PostgreSQL programs that started it (PG_BIN when the fixture ran).
class PgEnv {
public:
    PgEnv();
    bool Known() const;
    std::string Root() const { return Get("PGROOT"); }
    std::string Port() const { return Get("PGPORT"); }
    std::string Socket() const { return Get("PGSOCK"); }
    std::string Password() const { return Get("PGPASS"); }
    // A program of the server's own version: "pg_ctl", "psql".
    std::string Program(const std::string& name) const { return Get("PGBIN") + "/" + name; }

private:
    std::string Get(const std::string& key) const;
    std::map<std::string, std::string> vars_;
};

}  // namespace testsupport

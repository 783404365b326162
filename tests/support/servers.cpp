// The test servers' folder, their data sources and pg.env.
#include "support/servers.h"

#include <cstdlib>
#include <fstream>

namespace testsupport {

// The test servers are found through one environment variable, and an unset one counts as an empty
// folder name. UseDataSources then returns an empty path and leaves ODBCINI alone; otherwise it
// sets ODBCINI for this whole process.
std::string DbTestDir() {
    const char* dir = std::getenv("CUSTMAINT_DB_TEST_DIR");
    return dir != nullptr ? dir : "";
}

std::string UseDataSources(const std::string& ini) {
    const std::string dir = DbTestDir();
    if (dir.empty()) return {};
    const std::string path = dir + "/" + ini;
    ::setenv("ODBCINI", path.c_str(), 1);
    return path;
}

std::map<std::string, std::string> ReadEnvFile(const std::string& path) {
    std::map<std::string, std::string> vars;
    // A file that cannot be opened gives an empty map, which makes Known() false.
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (const auto eq = line.find('='); eq != std::string::npos) vars[line.substr(0, eq)] = line.substr(eq + 1);
    return vars;
}

PgEnv::PgEnv() : vars_(ReadEnvFile(DbTestDir() + "/pg.env")) {}

bool PgEnv::Known() const {
    for (const char* key : {"PGROOT", "PGPORT", "PGSOCK", "PGPASS", "PGBIN"})
        if (!vars_.count(key)) return false;
    return true;
}

// A missing key and an empty value look alike here; Known() tells them apart for its keys.
std::string PgEnv::Get(const std::string& key) const {
    const auto it = vars_.find(key);
    return it == vars_.end() ? "" : it->second;
}

}  // namespace testsupport

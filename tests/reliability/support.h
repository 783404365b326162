// What the reliability tests share: running a program with a deadline and its peak memory,
// and stopping, killing and restarting the tests' PostgreSQL server.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace reltest {

// The sanitizer build runs the same tests on smaller inputs: its memory figures say nothing
// about the program's, and its speed is a tenth.
#ifdef CUSTMAINT_SANITIZED
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

struct Outcome {
    bool timedOut = false;
    int exitCode = -1;  // -1 when it ended by a signal
    int signal = 0;
    long peakKb = 0;    // the child's own peak resident memory
    std::string out, err;
};

// Runs `argv` with stdout and stderr caught; a run past the deadline is killed and reported.
inline Outcome Run(const std::vector<std::string>& argv, std::chrono::seconds deadline,
                   const std::filesystem::path& scratch) {
    const auto outPath = scratch / "run.out";
    const auto errPath = scratch / "run.err";
    Outcome o;
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        if (!std::freopen(outPath.c_str(), "w", stdout) || !std::freopen(errPath.c_str(), "w", stderr)) ::_exit(126);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    const auto end = std::chrono::steady_clock::now() + deadline;
    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t got = ::wait4(pid, &status, WNOHANG, &usage);
        if (got == pid) break;
        if (std::chrono::steady_clock::now() > end) {
            o.timedOut = true;
            ::kill(pid, SIGKILL);
            ::wait4(pid, &status, 0, &usage);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (WIFEXITED(status)) o.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) o.signal = WTERMSIG(status);
    o.peakKb = usage.ru_maxrss;
    o.out = ReadFile(outPath);
    o.err = ReadFile(errPath);
    return o;
}

inline std::string TestDir() {
    const char* dir = std::getenv("CUSTMAINT_DB_TEST_DIR");
    return dir ? dir : "";
}

// The server that the db_servers fixture started. A test that stops or kills it starts it
// again before it ends, so the tests after it find it running, as they expect.
class PgServer {
public:
    PgServer() {
        std::ifstream env(TestDir() + "/pg.env");
        std::string line;
        while (std::getline(env, line)) {
            const auto eq = line.find('=');
            if (eq != std::string::npos) vars_[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    ~PgServer() {
        if (!Running()) Start();
    }
    PgServer(const PgServer&) = delete;
    PgServer& operator=(const PgServer&) = delete;

    bool Known() const { return vars_.count("PGROOT") && vars_.count("PGPORT") && vars_.count("PGSOCK"); }
    std::string Data() const { return vars_.at("PGROOT") + "/data"; }

    bool Running() const { return Ctl("status") == 0; }
    // A clean stop: sessions are ended, the server goes down with everything it wrote.
    void Stop() { ASSERT_EQ(Ctl("-m fast -w -t 60 stop"), 0) << "the server did not stop"; }
    // A crash: every server process quits at once, without a checkpoint or a goodbye to
    // anyone; the next start recovers from the log.
    void Kill() { ASSERT_EQ(Ctl("-m immediate -w -t 60 stop"), 0) << "the server was not killed"; }
    void Start() {
        const std::string opts = "-p " + vars_.at("PGPORT") + " -k " + vars_.at("PGSOCK") +
                                 " -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off"
                                 " -c full_page_writes=off";
        ASSERT_EQ(Ctl("-l " + vars_.at("PGROOT") + "/server.log -w -t 60 -o '" + opts + "' start"), 0)
            << "the server did not start again";
    }

private:
    int Ctl(const std::string& args) const {
        if (!Known()) return -1;
        const std::string pgCtl = "/usr/lib/postgresql/15/bin/pg_ctl";
        const std::string as = ::geteuid() == 0 ? "runuser -u postgres -- " : "";
        const std::string cmd = as + pgCtl + " -D " + Data() + " " + args + " >/dev/null 2>&1";
        const int rc = std::system(cmd.c_str());
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }

    std::map<std::string, std::string> vars_;
};

}  // namespace reltest

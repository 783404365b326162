// What the reliability tests share: the sanitizer build's smaller sizes, and stopping, killing
// and restarting the tests' PostgreSQL server.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/servers.h"

namespace reltest {

// The sanitizer build runs the same tests on smaller inputs: its memory figures say nothing
// about the program's, and its speed is a tenth.
#ifdef CUSTMAINT_SANITIZED
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif

// The server that the db_servers fixture started. A test that stops or kills it starts it
// again before it ends, so the tests after it find it running, as they expect.
class PgServer {
public:
    PgServer() = default;
    ~PgServer() {
        if (!Running()) Start();
    }
    PgServer(const PgServer&) = delete;
    PgServer& operator=(const PgServer&) = delete;

    bool Known() const { return env_.Known(); }
    const testsupport::PgEnv& Env() const { return env_; }
    std::string Data() const { return env_.Root() + "/data"; }

    bool Running() const { return Ctl("status") == 0; }
    // A clean stop: sessions are ended, the server goes down with everything it wrote.
    void Stop() { ASSERT_EQ(Ctl("-m fast -w -t 60 stop"), 0) << "the server did not stop"; }
    // A crash: every server process quits at once, without a checkpoint or a goodbye to
    // anyone; the next start recovers from the log.
    void Kill() { ASSERT_EQ(Ctl("-m immediate -w -t 60 stop"), 0) << "the server was not killed"; }
    void Start() {
        const std::string opts = "-p " + env_.Port() + " -k " + env_.Socket() +
                                 " -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off"
                                 " -c full_page_writes=off";
        ASSERT_EQ(Ctl("-l " + env_.Root() + "/server.log -w -t 60 -o '" + opts + "' start"), 0)
            << "the server did not start again";
    }

private:
    int Ctl(const std::string& args) const {
        if (!Known()) return -1;
        const std::string pgCtl = env_.Program("pg_ctl");
        const std::string as = ::geteuid() == 0 ? "runuser -u postgres -- " : "";
        const std::string cmd = as + pgCtl + " -D " + Data() + " " + args + " >/dev/null 2>&1";
        const int rc = std::system(cmd.c_str());
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }

    testsupport::PgEnv env_;
};

}  // namespace reltest

// A PostgreSQL primary with a streaming standby (scripts/pg-standby-test-pair.sh, the ctest
// fixture pg_standby) behind one data source that names both hosts and asks for a read-write
// session: the primary goes down under an open panel, the standby is promoted, and the clerk's
// next Confirm is stored on the new primary.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "support/servers.h"

namespace {

using apptest::AppTest;

const testsupport::Backend kPair{"pg_standby", "odbc-pg-standby.ini", "PostgreSQL", true};

class Standby : public AppTest {
protected:
    void SetUp() override {
        env_ = testsupport::ReadEnvFile(testsupport::DbTestDir() + "/pg-standby.env");
        if (env_["SBROOT"].empty()) GTEST_FAIL() << "no pg-standby.env: the pg_standby fixture did not run";
        AppTest::SetUp();
    }

    // pg_ctl on one server of the pair, as the user that runs it.
    int Ctl(const std::string& node, const std::string& args) const {
        const std::string as = ::geteuid() == 0 ? "runuser -u postgres -- " : "";
        const std::string cmd =
            as + env_.at("SBBIN") + "/pg_ctl -D " + env_.at("SBROOT") + "/" + node + " " + args + " >/dev/null 2>&1";
        const int rc = std::system(cmd.c_str());
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    // One value that psql reads on a host as the administrator.
    std::string Ask(const std::string& host, const std::string& sql) const {
        const std::string cmd = "PGCLIENTENCODING=UTF8 PGPASSWORD=" + env_.at("SBPASS") + " " + env_.at("SBBIN") +
                                "/psql -X -q -A -t -h " + host + " -p " + env_.at("SBPORT") +
                                " -U postgres -d projectmanage -c \"" + sql + "\"";
        std::string out;
        if (FILE* p = ::popen(cmd.c_str(), "r")) {
            char buffer[256];
            while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
            ::pclose(p);
        }
        while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
        return out;
    }

    std::map<std::string, std::string> env_;
};

TEST_P(Standby, AfterAFailOverUnderAnOpenPanelTheNextConfirmLandsOnTheNewPrimary) {
    Seed();
    StartForm();
    Modify();
    ASSERT_TRUE(shown_.empty()) << shown_[0].text;
    ASSERT_EQ(Edit("CustCode")->Text(), "C0001");
    Edit("CustName")->SetText(apptest::Big5("林新名"));

    // The primary goes down with everything it wrote sent to the standby (a fast stop waits
    // for that), and the standby takes its place.
    ASSERT_EQ(Ctl("primary", "-m fast -w -t 60 stop"), 0);
    ASSERT_EQ(Ctl("standby", "-w -t 60 promote"), 0);
    ASSERT_EQ(Ask("127.0.0.2", "SELECT pg_is_in_recovery()"), "f");

    Confirm();
    EXPECT_EQ(TakeShown(), std::vector<std::string>{"維護完成"});
    EXPECT_EQ(Ask("127.0.0.2", "SELECT CustName FROM Customer WHERE CustCode = 'C0001'"), "林新名");
    // The other record came across untouched.
    EXPECT_EQ(Ask("127.0.0.2", "SELECT CustName FROM Customer WHERE CustCode = 'C0002'"), "陳大文");
}

INSTANTIATE_TEST_SUITE_P(Pair, Standby, testing::Values(kPair), testsupport::BackendName);

}  // namespace

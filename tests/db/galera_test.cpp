// Saves on a MariaDB Galera cluster of three nodes (scripts/galera-test-cluster.sh, the ctest
// fixture galera_cluster), a clerk on each node: what one node stored is what Modify on another
// reads, the same field changed on two nodes is refused with the field named, and two saves of
// different fields whose transactions overlap on two nodes both end stored.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "db/refusal.h"
#include "db_fixture.h"

namespace dbtest {
namespace {

using db::ERefused;
using db::TRefusal;

std::string Source(const std::string& name) {
    return "Provider=MSDASQL.1;Persist Security Info=False;Data Source=" + name + ";Initial Catalog=projectmanage";
}

// A relay on loopback between the program and one node that holds back the program's COMMIT
// until it is let go, so that another node's save can commit in between. Every socket is
// polled with a short timeout, so that the relay ends when it is destroyed.
class CommitGate {
public:
    explicit CommitGate(int nodePort) : nodePort_(nodePort) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof at;
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&at), size) != 0 ||
            listen(listener_, 8) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &size) != 0)
            throw std::runtime_error("cannot listen on loopback");
        port_ = ntohs(at.sin_port);
        acceptor_ = std::thread([this] { Accept(); });
    }
    ~CommitGate() {
        stop_ = true;
        Release();
        acceptor_.join();
        for (std::thread& t : links_) t.join();
        close(listener_);
    }
    int Port() const { return port_; }

    // From now on the next COMMIT from the program waits.
    void Arm() { armed_ = true; }
    // Waits until a COMMIT is held; false after 60 seconds without one.
    bool WaitHeld() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(60), [this] { return held_; });
    }
    void Release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    void Accept() {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            const int client = accept(listener_, nullptr, nullptr);
            if (client < 0) continue;
            const int node = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            to.sin_port = htons(static_cast<uint16_t>(nodePort_));
            if (node < 0 || connect(node, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
                close(client);
                if (node >= 0) close(node);
                continue;
            }
            links_.emplace_back([this, client, node] { Pump(client, node); });
        }
    }

    // Both directions of one link; a chunk from the program holding COMMIT waits while armed.
    void Pump(int client, int node) {
        char buffer[65536];
        while (!stop_) {
            pollfd p[2] = {{client, POLLIN, 0}, {node, POLLIN, 0}};
            if (poll(p, 2, 100) <= 0) continue;
            bool closed = false;
            for (int side = 0; side < 2 && !closed; ++side) {
                if ((p[side].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
                const ssize_t n = read(p[side].fd, buffer, sizeof buffer);
                if (n <= 0) {
                    closed = true;
                    break;
                }
                if (side == 0 && armed_ &&
                    std::string_view(buffer, static_cast<std::size_t>(n)).find("COMMIT") != std::string_view::npos) {
                    armed_ = false;
                    std::unique_lock lock(mutex_);
                    held_ = true;
                    changed_.notify_all();
                    changed_.wait(lock, [this] { return released_; });
                }
                const int to = side == 0 ? node : client;
                for (ssize_t sent = 0; sent < n;) {
                    const ssize_t m = write(to, buffer + sent, static_cast<std::size_t>(n - sent));
                    if (m <= 0) {
                        closed = true;
                        break;
                    }
                    sent += m;
                }
            }
            if (closed) break;
        }
        close(client);
        close(node);
    }

    int nodePort_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false}, armed_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false, released_ = false;
    std::thread acceptor_;
    std::vector<std::thread> links_;  // added by the acceptor alone, joined after it
};

class GaleraTest : public testing::Test {
protected:
    // A clerk at a desk on one node: a connection and the customer query of their own.
    struct Clerk : testsupport::OtherClerk {
        explicit Clerk(const std::string& source) : OtherClerk(Source(source)) {}
    };

    void SetUp() override {
        ini_ = testsupport::UseDataSources("odbc-galera.ini");
        if (ini_.empty()) GTEST_FAIL() << testsupport::kRunThroughCtest;
        if (!std::filesystem::exists(ini_)) GTEST_FAIL() << "no " << ini_ << ": the galera_cluster fixture did not run";
        savedSettings_ = rtl::SystemFormatSettings();
        rtl::SetSystemFormatSettings(rtl::FormatSettings::Default());
        admin_.SetConnectionString(Source("Galera1"));
        admin_.Open();
        admin_.Execute(u"DROP TABLE IF EXISTS Customer");
        admin_.Execute(
            u"CREATE TABLE Customer (CustCode VARCHAR(10) NOT NULL PRIMARY KEY, CustName VARCHAR(10),"
            u" Phone VARCHAR(20), Visits INTEGER)");
        admin_.Execute(u"INSERT INTO Customer VALUES ('C0001', 'Wang', '02-1234', 3), ('C0002', 'Chen', '07-5678', 0)");
    }
    void TearDown() override { rtl::SetSystemFormatSettings(savedSettings_); }

    // A data source "GaleraGate" like Galera1's, through a relay on `port`; the process reads
    // the data sources once, so this comes before the first connection of the test.
    void AddGateSource(int port) {
        std::ifstream in(ini_);
        std::stringstream text;
        text << in.rdbuf();
        const std::string all = text.str();
        const std::size_t from = all.find("[Galera1]");
        ASSERT_NE(from, std::string::npos);
        std::string section = all.substr(from, all.find("\n\n", from) - from);
        section.replace(0, 9, "[GaleraGate]");
        const std::size_t portAt = section.find("Port = ");
        ASSERT_NE(portAt, std::string::npos);
        section.replace(portAt, section.find('\n', portAt) - portAt, "Port = " + std::to_string(port));
        const std::string copy = ::testing::TempDir() + "/odbc-galera-gate.ini";
        std::ofstream(copy) << all << "\n" << section << "\n";
        std::filesystem::permissions(copy, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        setenv("ODBCINI", copy.c_str(), 1);
    }

    int NodePort(const std::string& name) {
        std::ifstream in(ini_);
        std::string line;
        bool inSection = false;
        while (std::getline(in, line)) {
            if (!line.empty() && line[0] == '[') inSection = line == "[" + name + "]";
            else if (inSection && line.rfind("Port = ", 0) == 0) return std::stoi(line.substr(7));
        }
        ADD_FAILURE() << "no port for " << name;
        return 0;
    }

    std::string ini_;
    db::TADOConnection admin_;
    rtl::FormatSettings savedSettings_;
};

TEST_F(GaleraTest, EachLinkAsksForCausalReadsAndModifyOnAnotherNodeReadsWhatWasJustStored) {
    Clerk second("Galera2"), third("Galera3");
    db::TADODataSet setting;
    setting.SetConnection(&third.conn);
    setting.SetCommandText(u"SELECT @@session.wsrep_sync_wait AS w");
    setting.Open();
    EXPECT_EQ(setting.FieldByName("w").AsString(), "1");
    setting.Close();

    for (const char* phone : {"02-9999", "02-8888", "02-7777"}) {
        SCOPED_TRACE(phone);
        second.Save("Phone", phone);
        ASSERT_TRUE(third.ds.RefreshRecord());
        EXPECT_EQ(third.ds.FieldByName("Phone").AsString(), phone);
    }
}

TEST_F(GaleraTest, TheSameFieldChangedOnTwoNodesIsRefusedWithTheFieldNamed) {
    Clerk first("Galera1"), second("Galera2");
    second.Save("Phone", "02-9999");
    first.ds.Edit();
    first.ds.FieldByName("Phone").SetAsString("02-5555");
    try {
        first.ds.Post();
        ADD_FAILURE() << "the save went through";
    } catch (const ERefused& e) {
        EXPECT_EQ(e.Kind(), TRefusal::Conflict);
        ASSERT_EQ(e.Fields().size(), 1u);
        EXPECT_EQ(e.Fields()[0].Index, first.ds.FieldByName("Phone").Index());
        EXPECT_EQ(e.Fields()[0].Read, "02-1234");
        EXPECT_EQ(e.Fields()[0].Now, "02-9999");
        EXPECT_EQ(e.Fields()[0].Mine, "02-5555");
        const rtl::AnsiString reason = e.Reason([](std::size_t) { return B5("電話"); });
        EXPECT_NE(reason.find(B5("「電話」")), std::string::npos);
    }
    Clerk third("Galera3");
    EXPECT_EQ(third.ds.FieldByName("Phone").AsString(), "02-9999");
}

// The cluster certifies whole rows: when another node commits a change of the same row while
// this save waits for its commit, the engine aborts this one (deadlock, 40001/1213) although
// the two changed different fields. The save is the engine's to try again, not the clerk's.
TEST_F(GaleraTest, TwoSavesOfDifferentFieldsInterleavedOnTwoNodesBothEndStored) {
    CommitGate gate(NodePort("Galera1"));
    AddGateSource(gate.Port());
    Clerk first("GaleraGate"), second("Galera2");
    first.ds.Edit();
    first.ds.FieldByName("CustName").SetAsString("Lin");
    gate.Arm();
    std::string failure;
    std::thread save([&] {
        try {
            first.ds.Post();
        } catch (const rtl::Exception& e) {
            failure = e.Message();
        }
    });
    // The first save has locked, read and written its row on node 1 and waits for its commit;
    // node 2 knows nothing of that lock and saves the phone of the same row.
    const bool held = gate.WaitHeld();
    if (held) second.Save("Phone", "02-9999");
    gate.Release();
    save.join();
    ASSERT_TRUE(held) << "the first save never reached its commit";
    EXPECT_EQ(failure, "");
    Clerk third("Galera3");
    EXPECT_EQ(third.ds.FieldByName("CustName").AsString(), "Lin");
    EXPECT_EQ(third.ds.FieldByName("Phone").AsString(), "02-9999");
}

}  // namespace
}  // namespace dbtest

// Two clerks, each the real program in a process of its own, on one PostgreSQL server and one
// customer. The second to confirm a change of the same field is refused and the first value
// stays; changes of different fields both stay; a clerk who starts again sees the other's.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "app_fixture.h"

extern char** environ;

namespace {

using apptest::AppTest;

// A clerk process and the two pipes to it.
class Clerk {
public:
    explicit Clerk(const std::string& layoutFolder) {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string exe = CLERK_EXE, folder = layoutFolder;
        char* argv[] = {exe.data(), folder.data(), nullptr};
        if (posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv, environ) != 0) throw std::runtime_error("spawn");
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        to_ = ::fdopen(in[1], "w");
        from_ = ::fdopen(out[0], "r");
    }
    ~Clerk() {
        if (to_) {
            std::fputs("quit\n", to_);
            std::fclose(to_);
        }
        if (from_) std::fclose(from_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    Clerk(const Clerk&) = delete;
    Clerk& operator=(const Clerk&) = delete;

    // Sends one command and gives back its one-line answer.
    std::string operator()(const std::string& command) {
        std::fputs((command + "\n").c_str(), to_);
        std::fflush(to_);
        std::string reply;
        for (int c; (c = std::fgetc(from_)) != EOF && c != '\n';) reply += static_cast<char>(c);
        return reply;
    }

private:
    pid_t pid_ = -1;
    FILE* to_ = nullptr;
    FILE* from_ = nullptr;
};

class TwoClerks : public AppTest {};

TEST_P(TwoClerks, OnOneCustomer) {
    Seed();
    const std::string folder = layouts_.string() + "/";
    const std::string name = N("CustName"), category = N("Category"), visits = N("Visits");
    {
        Clerk a(folder), b(folder);
        ASSERT_EQ(a("start"), "ok");
        ASSERT_EQ(b("start"), "ok");

        // The same field: the first confirm wins, the second is refused and keeps its panel.
        ASSERT_EQ(a("modify"), "ok");
        ASSERT_EQ(b("modify"), "ok");
        ASSERT_EQ(a("set " + name + " 甲的名字"), "ok");
        ASSERT_EQ(b("set " + name + " 乙的名字"), "ok");
        EXPECT_EQ(a("confirm"), "ok | 維護完成");
        EXPECT_EQ(b("confirm"), "ok | 維護失敗");
        EXPECT_EQ(b("get " + name), "value 乙的名字");
        EXPECT_EQ(Stored("C0001", "CustName"), "甲的名字");
        // Confirming again changes nothing: the record was changed since it was read.
        EXPECT_EQ(b("confirm"), "ok | 維護失敗");
        EXPECT_EQ(b("cancel"), "ok");
        EXPECT_EQ(Stored("C0001", "CustName"), "甲的名字");
    }
    {
        // Different fields: both stay.
        Clerk a(folder), b(folder);
        ASSERT_EQ(a("start"), "ok");
        ASSERT_EQ(b("start"), "ok");
        ASSERT_EQ(a("modify"), "ok");
        ASSERT_EQ(b("modify"), "ok");
        ASSERT_EQ(a("set " + category + " 批發"), "ok");
        ASSERT_EQ(b("set " + visits + " 12"), "ok");
        EXPECT_EQ(a("confirm"), "ok | 維護完成");
        EXPECT_EQ(b("confirm"), "ok | 維護完成");
        EXPECT_EQ(Stored("C0001", "Category"), "批發");
        EXPECT_EQ(Stored("C0001", "Visits"), "12");
        EXPECT_EQ(Stored("C0001", "CustName"), "甲的名字");
    }
    {
        // The second clerk starts again: Modify shows what the first one stored.
        Clerk b(folder);
        ASSERT_EQ(b("start"), "ok");
        ASSERT_EQ(b("modify"), "ok");
        EXPECT_EQ(b("get " + name), "value 甲的名字");
        EXPECT_EQ(b("get " + category), "value 批發");
        EXPECT_EQ(b("get " + visits), "value 12");
    }
}

INSTANTIATE_TEST_SUITE_P(Reliability, TwoClerks, testing::Values(apptest::kBackends[1]), apptest::BackendName);

}  // namespace

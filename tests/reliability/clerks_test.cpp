// Two clerks, each the real program in a process of its own, on one PostgreSQL server and one
// customer. The second to confirm a change of the same field is refused and the first value
// stays; changes of different fields both stay; a clerk who starts again sees the other's.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app_fixture.h"
#include "support/processes.h"

namespace {

using apptest::AppTest;

// A clerk process and the two pipes to it.
class Clerk {
public:
    explicit Clerk(const std::string& layoutFolder)
        : child_({CLERK_EXE, layoutFolder},
                 {.environment = std::nullopt, .pipeIn = true, .pipeOut = true, .errFile = {}}) {}
    ~Clerk() {
        if (child_.In()) std::fputs("quit\n", child_.In());
        child_.CloseIn();
        child_.Wait();
    }
    Clerk(const Clerk&) = delete;
    Clerk& operator=(const Clerk&) = delete;

    // Sends one command and gives back its one-line answer.
    std::string operator()(const std::string& command) {
        std::fputs((command + "\n").c_str(), child_.In());
        std::fflush(child_.In());
        std::string reply;
        for (int c; (c = std::fgetc(child_.Out())) != EOF && c != '\n';) reply += static_cast<char>(c);
        return reply;
    }

private:
    testsupport::Child child_;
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

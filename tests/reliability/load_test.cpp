// Many clients posting at once through the data layer, each on a connection of its own, to
// random customers of one table on PostgreSQL, with conflicts expected. Afterwards every
// stored value is one that some client posted successfully, no successful post is missing,
// and nothing but a conflict failed. Prints the posts per second (a figure, not a test).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "customer_source.h"
#include "db/connection.h"
#include "db/dataset.h"
#include "rtl/exceptions.h"
#include "support.h"
#include "support/servers.h"

namespace {

constexpr const char* kConnectionString = app::kCustomerConnectionString;
constexpr const char* kConflict =
    "Row cannot be located for updating. Some values may have been changed since it was last read.";

constexpr int kClients = 8;
constexpr int kRows = reltest::kSanitized ? 1'000 : 10'000;
constexpr int kEdits = reltest::kSanitized ? 60 : 500;
// The rows the clients edit: few enough that they meet on the same rows.
constexpr int kHotRows = 200;
const char* const kColumns[] = {"name", "phone", "note"};

// One successful post: the column of a row went from `before` to `after`.
struct Post {
    int row;
    int column;
    std::string before, after;
};

struct ClientLog {
    std::vector<Post> posts;
    int conflicts = 0;
    std::vector<std::string> errors;
};

void Client(int id, ClientLog& log) {
    try {
        db::TADOConnection conn;
        conn.SetConnectionString(kConnectionString);
        db::TADODataSet set;
        set.SetConnection(&conn);
        set.SetCommandText(u"Select * From LoadCustomer Order By Id ");
        set.Open();
        std::mt19937 random(static_cast<unsigned>(1000 + id));
        for (int n = 0; n < kEdits; ++n) {
            const int row = static_cast<int>(random() % kHotRows);
            const int column = static_cast<int>(random() % 3);
            // Found by its key, as a clerk finds a customer: from the rows the data set holds
            // when it holds it (as read some time ago), otherwise from the server.
            if (!set.LocateKey({std::to_string(row + 1)})) {
                log.errors.push_back("row " + std::to_string(row + 1) + " not found");
                continue;
            }
            db::TField& field = set.FieldByName(kColumns[column]);
            const std::string before = field.AsString();
            const std::string after = "c" + std::to_string(id) + "-" + std::to_string(n);
            try {
                set.Edit();
                field.SetAsString(after);
                set.Post();
                log.posts.push_back({row + 1, column, before, after});
            } catch (const rtl::Exception& e) {
                set.Cancel();
                if (e.Message() != kConflict) {
                    log.errors.push_back(e.Message());
                    continue;
                }
                // Somebody changed the row since it was read: read the table again, as a
                // clerk who starts over would.
                ++log.conflicts;
                set.Close();
                set.Open();
            }
        }
    } catch (const rtl::Exception& e) {
        log.errors.push_back(e.Message());
    }
}

TEST(LoadTest, EightClientsPostingToRandomCustomers) {
    if (testsupport::UseDataSources("odbc-pg.ini").empty()) GTEST_FAIL() << testsupport::kRunThroughCtest;
    db::TADOConnection admin;
    admin.SetConnectionString(kConnectionString);
    admin.Execute(u"DROP TABLE IF EXISTS LoadCustomer");
    admin.Execute(
        u"CREATE TABLE LoadCustomer (Id INTEGER PRIMARY KEY, Name VARCHAR(20), Phone VARCHAR(20),"
        u" Note VARCHAR(20))");
    const std::string count = std::to_string(kRows);
    admin.Execute(u"INSERT INTO LoadCustomer SELECT g, 'n' || g, 'p' || g, 'x' || g FROM generate_series(1, " +
                  std::u16string(count.begin(), count.end()) + u") g");

    std::vector<ClientLog> logs(kClients);
    const auto start = std::chrono::steady_clock::now();
    {
        std::vector<std::thread> clients;
        for (int i = 0; i < kClients; ++i) clients.emplace_back(Client, i, std::ref(logs[i]));
        for (auto& t : clients) t.join();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // The successful posts of each cell form one chain from its first value to what is stored:
    // each post starts from the value the one before it left. A post that starts where another
    // already started is a lost update; a post off the chain was lost altogether.
    std::map<std::pair<int, int>, std::map<std::string, const Post*>> byBefore;
    int posts = 0, conflicts = 0;
    for (const ClientLog& log : logs) {
        for (const std::string& e : log.errors) ADD_FAILURE() << "a post failed other than by a conflict: " << e;
        conflicts += log.conflicts;
        for (const Post& p : log.posts) {
            ++posts;
            auto [it, fresh] = byBefore[{p.row, p.column}].emplace(p.before, &p);
            EXPECT_TRUE(fresh) << "two successful posts changed row " << p.row << " " << kColumns[p.column] << " from "
                               << p.before << ": one of them was lost";
        }
    }
    db::TADODataSet set;
    set.SetConnection(&admin);
    set.SetCommandText(u"Select * From LoadCustomer Order By Id ");
    set.Open();
    int rows = 0, chained = 0;
    for (; !set.Eof(); set.Next()) {
        const int id = std::stoi(set.FieldByName("id").AsString());
        ++rows;
        for (int c = 0; c < 3; ++c) {
            std::string value = std::string(1, "npx"[c]) + std::to_string(id);
            auto& chain = byBefore[{id, c}];
            std::size_t steps = 0;
            for (auto it = chain.find(value); it != chain.end() && steps <= chain.size(); it = chain.find(value)) {
                value = it->second->after;
                ++steps;
            }
            chained += static_cast<int>(steps);
            EXPECT_EQ(steps, chain.size()) << "row " << id << " " << kColumns[c] << ": a successful post is missing";
            EXPECT_EQ(set.FieldByName(kColumns[c]).AsString(), value)
                << "row " << id << " " << kColumns[c] << " holds what no successful post left there";
        }
    }
    EXPECT_EQ(rows, kRows);
    EXPECT_EQ(chained, posts);
    EXPECT_GT(conflicts, 0) << "the clients never met: the test proves less than it says";
    const double rate = posts / seconds;
    std::printf("%d clients: %d posts and %d conflicts in %.1f s: %.0f posts per second\n", kClients, posts, conflicts,
                seconds, rate);
    RecordProperty("posts", posts);
    RecordProperty("conflicts", conflicts);
    RecordProperty("posts_per_second", static_cast<int>(rate));
    admin.Execute(u"DROP TABLE LoadCustomer");
}

}  // namespace

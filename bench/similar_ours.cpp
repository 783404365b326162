// The duplicate check of an Add on the program's customer query: the extra time of 確認 when
// the check started while the clerk typed (it has finished: 確認 only takes its answer), and
// when it did not (確認 runs the whole check), each the median of a few runs, for a name and
// phone that match a customer and for ones that match none. One background check serves all
// rounds, as in the program, and each of its checks follows one for other values.
// With --sql it runs nothing and prints the check's two SELECTs (the match's, then the
// miss's), their patterns written as literals, for the database's own client to run.
// Usage: bench_similar_ours [--sql] NAME PHONE   (UTF-8; ODBCINI names "Account")
#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "customer_source.h"
#include "db/connection.h"
#include "db/dataset.h"
#include "db/similar_check.h"
#include "measure.h"
#include "rtl/exceptions.h"

namespace {

constexpr int kRuns = 5;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Figures {
    double cold = 0, warm = 0;
    std::size_t found = 0;
};

Figures Measure(db::TADODataSet& set, const db::TSimilarQuestion& question, const db::TSimilarQuestion& before) {
    std::vector<double> cold, warm;
    Figures f;
    // One check for all rounds, as the form keeps one: its link is made once.
    db::TSimilarCheck check;
    for (int i = 0; i < kRuns; ++i) {
        auto start = bench::Clock::now();
        f.found = db::FindSimilarCustomers(set, question).size();
        cold.push_back(bench::MsSince(start));

        // The clerk typed other values first (their check has ended), then these: their check
        // starts as the clerk leaves the field, and 確認 comes when it has had the time the
        // clerk takes for the next fields.
        check.Start(set, before);
        (void)check.Result(set, before, std::chrono::seconds(60));
        check.Start(set, question);
        std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(cold.back() * 2) + 50));
        start = bench::Clock::now();
        (void)check.Result(set, question, std::chrono::seconds(60));
        warm.push_back(bench::MsSince(start));
    }
    f.cold = Median(cold);
    f.warm = Median(warm);
    return f;
}

std::string Literal(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// The check's SELECT as src/db/similar_check.cpp writes it for this question (the key takes
// no part; the key, the columns with a role and the code read), with its patterns as literals.
std::string CheckSql(db::TADODataSet& set, const db::TSimilarQuestion& question) {
    auto name = [&](std::size_t i) { return rtl::Cp950ToUtf8(set.Fields(i).FieldName()); };
    std::vector<db::TCheckRole> roles = question.Roles;
    roles.front() = db::TCheckRole::None;  // the key, CustCode
    const db::TCustomerTraits typed = db::TraitsOf(roles, question.Typed);
    std::string where, columns = name(0);
    auto any = [&](const std::string& condition) { where += (where.empty() ? "" : " OR ") + condition; };
    for (std::size_t i = 0; i < roles.size(); ++i) {
        if (roles[i] == db::TCheckRole::None) continue;
        columns += ", " + name(i);
        if (roles[i] == db::TCheckRole::Phone)
            for (const std::string& phone : typed.Phones)
                for (const std::string& p : db::PhoneLikePatterns(phone)) any(name(i) + " LIKE " + Literal(p));
        if (roles[i] == db::TCheckRole::Name)
            for (const auto& group : db::NameLikeGroups(typed.Name)) {
                std::string all;
                for (const std::string& p : group)
                    all += (all.empty() ? "(" : " AND ") + name(i) + " LIKE " + Literal(p);
                any(all + ")");
            }
    }
    return "SELECT " + columns + ", " + name(0) + " FROM Customer WHERE " + where;
}

}  // namespace

int main(int argc, char** argv) {
    const bool printSql = argc == 4 && std::string(argv[1]) == "--sql";
    if (printSql) ++argv, --argc;
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_similar_ours [--sql] NAME PHONE\n");
        return 2;
    }
    try {
        db::TADOConnection conn;
        conn.SetConnectionString(app::kCustomerConnectionString);
        db::TADODataSet set;
        set.SetName("ADODataSet1");
        set.SetConnection(&conn);
        set.SetCommandText(app::kCustomerQuery);
        set.Open();
        db::TSimilarQuestion hit, miss;
        for (std::size_t i = 0; i < set.FieldCount(); ++i) {
            const std::string name = rtl::Cp950ToUtf8(set.Fields(i).FieldName());
            hit.Roles.push_back(db::CheckRoleOf(name, "", false, i == 1));
            hit.Typed.push_back(std::nullopt);
        }
        miss = hit;
        for (std::size_t i = 0; i < hit.Roles.size(); ++i) {
            if (hit.Roles[i] == db::TCheckRole::Name) hit.Typed[i] = argv[1], miss.Typed[i] = "無此名稱的新客戶";
            if (hit.Roles[i] == db::TCheckRole::Phone && !hit.Typed[i])
                hit.Typed[i] = argv[2], miss.Typed[i] = "(09)8765-4321";
        }
        if (printSql) {
            std::printf("%s\n%s\n", CheckSql(set, hit).c_str(), CheckSql(set, miss).c_str());
            return 0;
        }
        // Each measured check comes after one for other values, so that none is answered
        // from the last one's result.
        db::TSimilarQuestion other = miss;
        for (std::size_t i = 0; i < other.Roles.size(); ++i)
            if (other.Roles[i] == db::TCheckRole::Name) other.Typed[i] = "另一位新客戶";
            else if (other.Roles[i] == db::TCheckRole::Phone) other.Typed[i] = "(08)1234-5678";
        const Figures h = Measure(set, hit, other), m = Measure(set, miss, other);
        char extra[512];
        std::snprintf(extra, sizeof extra,
                      ", \"match_cold_ms\": %.3f, \"match_warm_ms\": %.3f, \"match_found\": %zu,"
                      " \"none_cold_ms\": %.3f, \"none_warm_ms\": %.3f, \"none_found\": %zu",
                      h.cold, h.warm, h.found, m.cold, m.warm, m.found);
        bench::Report(std::max(h.warm, m.warm), extra);
    } catch (const rtl::Exception& e) {
        std::fprintf(stderr, "bench_similar_ours: %s\n", rtl::Cp950ToUtf8(e.Message()).c_str());
        return 1;
    }
    return 0;
}

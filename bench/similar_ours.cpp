// The duplicate check of an Add on the program's customer query: the extra time of 確認 when
// the check started while the clerk typed (it has finished: 確認 only takes its answer), and
// when it did not (確認 runs the whole check), each the median of a few runs, for a name and
// phone that match a customer and for ones that match none.
// Usage: bench_similar_ours NAME PHONE   (UTF-8; ODBCINI names "Account")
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

Figures Measure(db::TADODataSet& set, const db::TSimilarQuestion& question) {
    std::vector<double> cold, warm;
    Figures f;
    for (int i = 0; i < kRuns; ++i) {
        auto start = bench::Clock::now();
        f.found = db::FindSimilarCustomers(set, question).size();
        cold.push_back(bench::MsSince(start));

        // A check of its own each time, started as the clerk leaves the field; 確認 comes
        // when it has had the time the clerk takes for the next fields.
        db::TSimilarCheck check;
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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_similar_ours NAME PHONE\n");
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
        const Figures h = Measure(set, hit), m = Measure(set, miss);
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

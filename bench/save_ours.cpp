// Saving as a clerk does: the customer query open as the program opens it, then Edit, one
// field changed, Post, repeated. Reports the median time of one edit-and-post, and the first one.
// Usage: bench_save [POSTS [SKIP]] (ODBCINI names the data source "Account"). SKIP moves on
// that many customers first; POSTS 0 posts until the process is ended (another clerk).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "customer_source.h"
#include "db/connection.h"
#include "db/dataset.h"
#include "measure.h"
#include "rtl/ansistring.h"
#include "rtl/exceptions.h"

int main(int argc, char** argv) {
    const int posts = argc > 1 ? std::atoi(argv[1]) : 40;
    const int skip = argc > 2 ? std::atoi(argv[2]) : 0;
    try {
        db::TADOConnection conn;
        conn.SetConnectionString(
            "Provider=MSDASQL.1;Persist Security Info=False;Data Source=Account;Initial Catalog=projectmanage");
        db::TADODataSet ds;
        ds.SetConnection(&conn);
        ds.SetCommandText(app::kCustomerQuery);
        ds.Open();
        for (int i = 0; i < skip; ++i) ds.Next();
        const rtl::AnsiString base = rtl::Utf8ToCp950("已核對 ");
        std::vector<double> times;
        for (int i = 0; posts == 0 || i < posts; ++i) {
            const auto start = bench::Clock::now();
            ds.Edit();
            ds.FieldByName("Remark").SetAsString(base + std::to_string(i) + " " + std::to_string(std::rand()));
            ds.Post();
            times.push_back(bench::MsSince(start));
        }
        // The first post also looks up the table's key.
        const double first = times.front();
        std::sort(times.begin(), times.end());
        bench::Report(times[times.size() / 2],
                      ",\"posts\": " + std::to_string(posts) + ",\"first_ms\": " + std::to_string(first));
        return 0;
    } catch (const rtl::Exception& e) {
        std::fprintf(stderr, "bench_save: %s\n", e.Message().c_str());
        return 1;
    }
}

// Reads rows through the data set, one way per process:
//   bench_fetch_ours walk    the customer query (read by key a page at a time), every row
//                            passed by Next from the first to the end;
//   bench_fetch_ours whole   the customer table without an order, a result read as it stands:
//                            RecordCount reads every row into the data set;
//   bench_fetch_ours count   the customer query opened and counted (the server counts it).
// ODBCINI names the data source "Account".
#include <cstdio>
#include <string>

#include "customer_source.h"
#include "db/connection.h"
#include "db/dataset.h"
#include "measure.h"
#include "rtl/exceptions.h"

namespace {

// The same rows as the customer query, in the table's own order: no key names the order, so
// the data set holds the result as the server hands it out.
constexpr const char16_t* kUnorderedQuery = u"Select * From Customer";

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "count";
    if (mode != "walk" && mode != "whole" && mode != "count") {
        std::fprintf(stderr, "usage: bench_fetch_ours [walk|whole|count]\n");
        return 2;
    }
    try {
        db::TADOConnection conn;
        conn.SetConnectionString(
            "Provider=MSDASQL.1;Persist Security Info=False;Data Source=Account;Initial Catalog=projectmanage");
        conn.Open();
        const long before = bench::StatusKb("VmRSS");
        db::TADODataSet ds;
        ds.SetConnection(&conn);
        ds.SetCommandText(mode == "whole" ? kUnorderedQuery : app::kCustomerQuery);
        const double cpu = bench::CpuMs();
        const auto start = bench::Clock::now();
        ds.Open();
        std::size_t rows = 0;
        if (mode == "walk") {
            for (ds.First(); !ds.Eof(); ds.Next()) ++rows;
        } else {
            rows = ds.RecordCount();
        }
        const double ms = bench::MsSince(start);
        const double cpuMs = bench::CpuMs() - cpu;
        bench::Report(ms, ",\"rows\": " + std::to_string(rows) + ",\"base_kb\": " + std::to_string(before) +
                              ",\"by_key\": " + (ds.ReadsByKey() ? "true" : "false") +
                              ",\"cpu_ms\": " + std::to_string(cpuMs));
        return 0;
    } catch (const rtl::Exception& e) {
        std::fprintf(stderr, "bench_fetch_ours: %s\n", e.Message().c_str());
        return 1;
    }
}

// Reads every row of the customer query into the data set, as RecordCount does; run once per
// process. Usage: bench_fetch_ours (ODBCINI names the data source "Account").
#include <cstdio>

#include "customer_source.h"
#include "db/connection.h"
#include "db/dataset.h"
#include "measure.h"
#include "rtl/exceptions.h"

int main() {
    try {
        db::TADOConnection conn;
        conn.SetConnectionString(
            "Provider=MSDASQL.1;Persist Security Info=False;Data Source=Account;Initial Catalog=projectmanage");
        conn.Open();
        const long before = bench::StatusKb("VmRSS");
        db::TADODataSet ds;
        ds.SetConnection(&conn);
        ds.SetCommandText(app::kCustomerQuery);
        const double cpu = bench::CpuMs();
        const auto start = bench::Clock::now();
        ds.Open();
        const std::size_t rows = ds.RecordCount();
        const double ms = bench::MsSince(start);
        bench::Report(ms, ",\"rows\": " + std::to_string(rows) + ",\"base_kb\": " + std::to_string(before) +
                              ",\"cpu_ms\": " + std::to_string(bench::CpuMs() - cpu));
        return 0;
    } catch (const rtl::Exception& e) {
        std::fprintf(stderr, "bench_fetch_ours: %s\n", e.Message().c_str());
        return 1;
    }
}

// The history's figures. `save`: saving as a clerk does (the customer query open, Edit, one
// field changed, Post, repeated), the median time of one save, and each save's start and end on
// the monotonic clock, which the latency proxy's notes of round trips are matched to; with or
// without the history table, whichever the database has. `open`: the real main form on screen,
// standing on a customer, then the history window opened as Ctrl+H opens it, timed until its
// first page is shown, with the memory it took; then closed and opened again, timed the same.
// Usage: bench_history save POSTS
//        bench_history open CODE       (QT_QPA_PLATFORM, e.g. offscreen)
//        (ODBCINI names the data source "Account")
#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "customer_source.h"
#include "db/connection.h"
#include "db/dataset.h"
#include "db/history.h"
#include "history_window.h"
#include "measure.h"
#include "rtl/ansistring.h"
#include "rtl/exceptions.h"
#include "ui/application.h"
#include "unit1.h"

namespace {

long long Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int Save(int posts) {
    db::TADOConnection conn;
    conn.SetConnectionString(app::kCustomerConnectionString);
    db::TADODataSet ds;
    ds.SetConnection(&conn);
    ds.SetCommandText(app::kCustomerQuery);
    ds.Open();
    const bool history = db::THistory(ds).Present();  // learned once, as the program does at start
    const rtl::AnsiString base = rtl::Utf8ToCp950("已核對 ");
    std::vector<double> times;
    for (int i = 0; i < posts; ++i) {
        const long long start = Now();
        ds.Edit();
        ds.FieldByName("Remark").SetAsString(base + std::to_string(i) + " " + std::to_string(std::rand()));
        ds.Post();
        const long long end = Now();
        times.push_back(static_cast<double>(end - start) / 1e6);
        std::printf("{\"action\": \"save\", \"start_ns\": %lld, \"end_ns\": %lld}\n", start, end);
    }
    // The first save also looks up the table's key.
    const double first = times.front();
    std::sort(times.begin(), times.end());
    bench::Report(times[times.size() / 2], ",\"posts\": " + std::to_string(posts) + ",\"first_ms\": " +
                                               std::to_string(first) + ",\"history\": " + (history ? "true" : "false"));
    return 0;
}

int Open(const std::string& code) {
    ui::TApplication application;
    ui::Application->Initialize();
    ui::Application->CreateForm(Form1);
    if (!Form1->ADODataSet1->Active()) {
        std::fprintf(stderr, "bench_history: the customer query did not open\n");
        return 1;
    }
    if (!Form1->ADODataSet1->LocateKey({code})) {
        std::fprintf(stderr, "bench_history: no customer %s\n", code.c_str());
        return 1;
    }
    Form1->Show();
    ui::Application->ProcessMessages();
    // The memory the window takes: what the process holds before it opens and after.
    const long before = bench::StatusKb("VmRSS");
    const auto start = bench::Clock::now();
    Form1->ShowHistory();
    ui::Application->ProcessMessages();
    const double ms = bench::MsSince(start);
    const long after = bench::StatusKb("VmRSS");
    app::HistoryWindow* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* h = dynamic_cast<app::HistoryWindow*>(w); h != nullptr && h->isVisible()) window = h;
    if (window == nullptr || window->RowsRead() == 0) {
        std::fprintf(stderr, "bench_history: the history window showed no entries of %s\n", code.c_str());
        return 1;
    }
    // The first page alone, as the window's model reads it (the link warm): what the window
    // adds to the read is its widgets.
    db::THistoryQuery query;
    query.CustCode = code;
    const auto read = bench::Clock::now();
    const std::size_t rows = db::THistory(*Form1->ADODataSet1).Read(query, 0, app::HistoryWindow::kPage).size();
    const double readMs = bench::MsSince(read);
    const int shown = window->RowsRead();
    // Closed and opened again, as a clerk does for the next customer: the window kept, its
    // captions learned.
    window->close();
    ui::Application->ProcessMessages();
    const auto again = bench::Clock::now();
    Form1->ShowHistory();
    ui::Application->ProcessMessages();
    const double againMs = bench::MsSince(again);
    if (!window->isVisible() || window->RowsRead() == 0) {
        std::fprintf(stderr, "bench_history: the history window opened again showed no entries of %s\n", code.c_str());
        return 1;
    }
    bench::Report(ms, ",\"rows\": " + std::to_string(shown) + ",\"window_kb\": " + std::to_string(after - before) +
                          ",\"read_ms\": " + std::to_string(readMs) + ",\"read_rows\": " + std::to_string(rows) +
                          ",\"again_ms\": " + std::to_string(againMs));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (argc != 3 || (mode != "save" && mode != "open")) {
        std::fprintf(stderr, "usage: bench_history save POSTS | open CODE\n");
        return 2;
    }
    try {
        return mode == "save" ? Save(std::max(1, std::atoi(argv[2]))) : Open(argv[2]);
    } catch (const rtl::Exception& e) {
        std::fprintf(stderr, "bench_history: %s\n", e.Message().c_str());
        return 1;
    }
}

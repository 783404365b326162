// Find and move with the record bar on the real main form: start-up as the program does it,
// the form on screen, then, each timed until what the clerk waits for is on screen:
//   - a find by a code prefix and one by a name fragment (text in the find field, FindNow,
//     the pick list showing its first customers, and the time until the find is complete);
//   - the code prefix again, typed while the name fragment's find still runs: at once, and
//     once its search has read the table for kIntoTheSearchMs;
//   - Next and Prior, ~200 single moves each (the median);
//   - after 20 finds and moves, choosing the last line of the pick list until Modify's panel
//     is filled with that customer;
//   - each further TEXT once: the time until its first lines show, and until its list is
//     complete (the find over every text column has ended).
// The peak memory is read at the end, after all of it.
// Usage: bench_find_ours LAYOUT_FOLDER CODE_PREFIX NAME_FRAGMENT [TEXT...]
//        (ODBCINI names "Account"; QT_QPA_PLATFORM the screen)
#include <QCoreApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QListWidget>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "measure.h"
#include "record_bar.h"
#include "rtl/exceptions.h"
#include "ui/application.h"
#include "unit1.h"

namespace {

constexpr int kMoves = 200;
// How long the name's search runs before the code prefix is typed over it, the second time.
constexpr int kIntoTheSearchMs = 50;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// Lines of the pick list that stand for a customer (the notes below them take no selection).
int CustomerLines(QListWidget* list) {
    int lines = 0;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->flags() != Qt::NoItemFlags) ++lines;
    return lines;
}

// Types `text` into the find field and runs the find without the pause; the time until the
// pick list shows its first customers, and how many customers it shows once the find is over
// (`wholeMs`: the time until then). The first lines are the customers whose code starts with
// the text, read by the key; the rest of the find completes the list after them.
double Find(app::RecordBar& bar, const std::string& text, int& lines, double* wholeMs = nullptr) {
    bar.PickList()->hide();  // the last find's list is not this one's
    const auto start = bench::Clock::now();
    bar.FindField()->setText(QString::fromStdString(text));
    bar.FindNow();
    double firstMs = -1;
    for (;;) {
        ui::Application->ProcessMessages();
        if (firstMs < 0 && bar.PickList()->isVisible() && CustomerLines(bar.PickList()) > 0)
            firstMs = bench::MsSince(start);
        if (!bar.Searching()) break;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    const double whole = bench::MsSince(start);
    if (wholeMs != nullptr) *wholeMs = whole;
    lines = bar.PickList()->isVisible() ? CustomerLines(bar.PickList()) : -1;
    return firstMs < 0 ? whole : firstMs;
}

// A move or a choice runs in a job of the bar's own; the clerk sees it once the job is over.
// Meanwhile the window sleeps, as the program's own event loop does: a wait that spun would
// take the processor from the job, and from a server on the same one.
void WaitForTheBar(app::RecordBar& bar) {
    ui::Application->ProcessMessages();
    while (bar.Busy()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        ui::Application->ProcessMessages();
    }
}

std::string PanelCode() {
    if (EditGroupBox == nullptr) return {};
    for (ui::TEdit* edit : EditGroupBox->Edits())
        if (edit != nullptr && rtl::SameTextAscii(edit->Name(), "CustCode")) return edit->Text();
    return {};
}

std::string Json(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_find_ours LAYOUT_FOLDER CODE_PREFIX NAME_FRAGMENT [TEXT...]\n");
        return 2;
    }
    const std::string prefix = argv[2];
    const std::string fragment = argv[3];
    ui::TApplication application;
    ui::Application->Initialize();
    ui::Application->CreateForm(Form1);
    Form1->PanelSource.Folder = std::string(argv[1]) + "/";
    if (!Form1->ADODataSet1->Active() || Form1->Bar() == nullptr) {
        std::fprintf(stderr, "bench_find_ours: the customer query did not open\n");
        return 1;
    }
    Form1->Show();
    ui::Application->ProcessMessages();
    app::RecordBar& bar = *Form1->Bar();
    try {
        int codeLines = 0;
        int nameLines = 0;
        double codeWholeMs = 0;
        double nameWholeMs = 0;
        const double codeMs = Find(bar, prefix, codeLines, &codeWholeMs);
        const double nameMs = Find(bar, fragment, nameLines, &nameWholeMs);
        if (codeLines <= 0 || nameLines <= 0) {
            std::fprintf(stderr, "bench_find_ours: a find showed nothing (%d, %d lines)\n", codeLines, nameLines);
            return 1;
        }

        // The clerk types on while a search through the whole table runs: the new find does
        // not wait for the old one, which is cancelled.
        bar.FindField()->setText(QString::fromStdString(fragment));
        bar.FindNow();
        int retypeLines = 0;
        double retypeWholeMs = 0;
        const double retypeMs = Find(bar, prefix, retypeLines, &retypeWholeMs);
        // The same while the name's search is well under way (on 1,000 customers it is over by
        // then: the code prefix is then a find as any other).
        bar.FindField()->setText(QString::fromStdString(fragment));
        bar.FindNow();
        QEventLoop typing;
        QTimer::singleShot(kIntoTheSearchMs, &typing, &QEventLoop::quit);
        typing.exec();
        const double retypeLateMs = Find(bar, prefix, retypeLines);

        // Each further text once, before the choice below opens a panel. A list may be empty
        // (a text that matches nothing shows "找不到符合的客戶"): its first lines are then its
        // complete list.
        std::string texts;
        for (int i = 4; i < argc; ++i) {
            int found = 0;
            double whole = 0;
            const double first = Find(bar, argv[i], found, &whole);
            char one[160];
            std::snprintf(one, sizeof one, ",\"t%d_first_ms\": %.3f, \"t%d_whole_ms\": %.3f, \"t%d_lines\": %d", i - 4,
                          first, i - 4, whole, i - 4, std::max(found, 0));
            texts += one;
        }
        std::vector<double> next;
        std::vector<double> prior;
        for (int i = 0; i < kMoves; ++i) {
            const auto start = bench::Clock::now();
            bar.Next();
            WaitForTheBar(bar);
            next.push_back(bench::MsSince(start));
        }
        for (int i = 0; i < kMoves; ++i) {
            const auto start = bench::Clock::now();
            bar.Prior();
            WaitForTheBar(bar);
            prior.push_back(bench::MsSince(start));
        }
        // More finds, alternating, so that 20 finds have run before the choice below; the
        // last one leaves the name fragment's list on screen.
        int lines = 0;
        for (int i = 0; i < 17; ++i) Find(bar, i % 2 == 0 ? prefix : fragment, lines);
        Find(bar, fragment, lines);

        WaitForTheBar(bar);
        int last = bar.PickList()->count() - 1;
        while (last >= 0 && bar.PickList()->item(last)->flags() == Qt::NoItemFlags) --last;
        const std::string chosen = bar.PickList()->item(last)->text().section(QChar(0x3000), 0, 0).toStdString();
        const auto start = bench::Clock::now();
        bar.Choose(last);
        WaitForTheBar(bar);
        const std::string filled = PanelCode();
        const double chooseMs = bench::MsSince(start);
        if (filled.empty() || filled != chosen) {
            std::fprintf(stderr, "bench_find_ours: the panel shows \"%s\", not the chosen \"%s\"\n", filled.c_str(),
                         chosen.c_str());
            return 1;
        }
        char extra[512];
        std::snprintf(extra, sizeof extra,
                      ",\"code_ms\": %.3f, \"code_whole_ms\": %.3f, \"code_lines\": %d, \"name_ms\": %.3f, "
                      "\"name_whole_ms\": %.3f, \"name_lines\": %d, \"retype_ms\": %.3f, \"retype_whole_ms\": %.3f, "
                      "\"retype_late_ms\": %.3f, \"next_ms\": %.4f, \"prior_ms\": %.4f, \"choose_ms\": %.3f, "
                      "\"chosen\": \"%s\"",
                      codeMs, codeWholeMs, codeLines, nameMs, nameWholeMs, nameLines, retypeMs, retypeWholeMs,
                      retypeLateMs, Median(next), Median(prior), chooseMs, Json(chosen).c_str());
        bench::Report(chooseMs, extra + texts);
    } catch (const rtl::Exception& e) {
        std::fprintf(stderr, "bench_find_ours: %s\n", e.Message().c_str());
        return 1;
    }
    return 0;
}

// The peer of a find: the customer table in a QSqlTableModel over Qt's SQLite driver, its
// first columns in a table view on screen; a find sets the finder's condition as the model's
// filter, sorts by CustCode and selects, timed until the view is painted with the result.
// A code prefix first, then a name fragment, each once, as bench_find_ours does them.
// Usage: bench_find_peer DBFILE CODE_FILTER NAME_FILTER
//        (the filters are SQL text: the condition of the finder's SELECT with its two
//        patterns written as literals; QT_QPA_PLATFORM the screen)
#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlTableModel>
#include <QTableView>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <string>

#include "measure.h"

namespace {

// The columns the view shows, as the pick list does: the code, the name, the short name.
constexpr int kShownColumns = 3;

// Counts the paint events of the view's viewport: a find is over when one has come after it.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// Runs one find; the time from setting the filter until the view has painted it, or a
// negative time when the query failed or nothing was painted.
double Find(QSqlTableModel& model, PaintCounter& counter, const QString& filter) {
    const auto start = bench::Clock::now();
    const int before = counter.paints;
    // setFilter selects again by itself when the model holds a result, as it does here from
    // start-up on: a select() after it would run the query a second time. The sort is set
    // first for that reason.
    const bool holdsResult = model.query().isActive();
    model.setSort(0, Qt::AscendingOrder);
    model.setFilter(filter);
    if (!holdsResult && !model.select()) return -1.0;
    if (model.lastError().isValid()) return -1.0;
    while (counter.paints == before) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (bench::MsSince(start) > 60000.0) return -1.0;
    }
    return bench::MsSince(start);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_find_peer DBFILE CODE_FILTER NAME_FILTER\n");
        return 2;
    }
    QApplication app(argc, argv);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    db.setDatabaseName(QString::fromLocal8Bit(argv[1]));
    if (!db.open()) {
        std::fprintf(stderr, "bench_find_peer: cannot open the file\n");
        return 1;
    }
    const QString codeFilter = QString::fromUtf8(argv[2]);
    const QString nameFilter = QString::fromUtf8(argv[3]);

    // The window as at start-up: the whole table in code order, its first rows on screen.
    QWidget window;
    window.setGeometry(202, 137, 696, 578);
    QSqlTableModel model(nullptr, db);
    model.setTable(QStringLiteral("Customer"));
    model.setSort(0, Qt::AscendingOrder);
    if (!model.select()) {
        std::fprintf(stderr, "bench_find_peer: %s\n", model.lastError().text().toUtf8().constData());
        return 1;
    }
    auto* view = new QTableView(&window);
    view->setModel(&model);
    for (int c = kShownColumns; c < model.columnCount(); ++c) view->hideColumn(c);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(view);
    PaintCounter counter;
    view->viewport()->installEventFilter(&counter);
    window.show();
    while (counter.paints == 0) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QApplication::processEvents();

    const double codeMs = Find(model, counter, codeFilter);
    const int codeLines = model.rowCount();
    const double nameMs = Find(model, counter, nameFilter);
    const int nameLines = model.rowCount();
    if (codeMs < 0 || nameMs < 0 || codeLines <= 0 || nameLines <= 0) {
        std::fprintf(stderr, "bench_find_peer: a find failed or showed nothing (%d, %d lines): %s\n", codeLines,
                     nameLines, model.lastError().text().toUtf8().constData());
        return 1;
    }
    char extra[256];
    std::snprintf(extra, sizeof extra, ",\"code_ms\": %.3f, \"code_lines\": %d, \"name_ms\": %.3f, \"name_lines\": %d",
                  codeMs, codeLines, nameMs, nameLines);
    bench::Report(nameMs, extra);
    return 0;
}

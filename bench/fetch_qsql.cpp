// The peer of fetching: QSqlQuery over Qt's own SQLite driver, forward only, reading every
// value of every row; with "unordered", the customer table in its own order instead of the
// customer query. Usage: bench_fetch_qsql DBFILE [unordered]
#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <cstdio>

#include "customer_source.h"
#include "measure.h"

int main(int argc, char** argv) {
    const bool unordered = argc == 3 && QByteArray(argv[2]) == "unordered";
    if (argc != 2 && !unordered) {
        std::fprintf(stderr, "usage: bench_fetch_qsql DBFILE [unordered]\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    db.setDatabaseName(QString::fromLocal8Bit(argv[1]));
    if (!db.open()) {
        std::fprintf(stderr, "bench_fetch_qsql: cannot open the file\n");
        return 1;
    }
    const long before = bench::StatusKb("VmRSS");
    const double cpu = bench::CpuMs();
    const auto start = bench::Clock::now();
    std::size_t rows = 0, touched = 0;
    {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        const QString sql =
            unordered ? QStringLiteral("Select * From Customer") : QString::fromUtf16(app::kCustomerQuery);
        if (!query.exec(sql)) {
            std::fprintf(stderr, "bench_fetch_qsql: the query failed\n");
            return 1;
        }
        const int columns = query.record().count();
        while (query.next()) {
            ++rows;
            for (int c = 0; c < columns; ++c)
                if (!query.value(c).isNull()) ++touched;
        }
    }
    const double ms = bench::MsSince(start);
    bench::Report(ms, ",\"rows\": " + std::to_string(rows) + ",\"values\": " + std::to_string(touched) +
                          ",\"base_kb\": " + std::to_string(before) +
                          ",\"cpu_ms\": " + std::to_string(bench::CpuMs() - cpu));
    return 0;
}

// The peer of start-up: a Qt program that opens the customer table in a QSqlTableModel over
// Qt's SQLite driver, sorted by CustCode, and shows it in a table view in its window.
// Usage: bench_startup_peer DBFILE
#include <QApplication>
#include <QSqlDatabase>
#include <QSqlTableModel>
#include <QTableView>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_startup_peer DBFILE\n");
        return 2;
    }
    QApplication app(argc, argv);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    db.setDatabaseName(QString::fromLocal8Bit(argv[1]));
    if (!db.open()) return 1;
    QWidget window;
    window.setWindowTitle(QStringLiteral("PeerForm"));
    window.setGeometry(202, 137, 696, 578);
    QSqlTableModel model(nullptr, db);
    model.setTable(QStringLiteral("Customer"));
    model.setSort(0, Qt::AscendingOrder);
    if (!model.select()) return 1;
    auto* view = new QTableView(&window);
    view->setModel(&model);
    view->setCurrentIndex(model.index(0, 0));
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(view);
    window.show();
    return app.exec();
}

// The peer of bench_wan_ours: the same clerk's actions with a QSqlTableModel and a
// QDataWidgetMapper over Qt's ODBC driver on the same data source. Start-up opens the link and
// the sorted table; Modify reads the first row again by its key (so that the panel starts from
// what is stored, as ours does) and fills a panel made in code; Confirm submits one changed
// field; Next moves the mapper; the find filters the model by a code prefix. Each action prints
// one line of JSON with its start and end on the monotonic clock.
// Usage: bench_wan_peer TABLE FIND_TEXT   (ODBCINI names "Account")
#include <QApplication>
#include <QDataWidgetMapper>
#include <QGroupBox>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlRecord>
#include <QSqlTableModel>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

long long Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Action(const char* name, long long start) {
    std::printf("{\"action\": \"%s\", \"start_ns\": %lld, \"end_ns\": %lld}\n", name, start, Now());
    std::fflush(stdout);
}

int Fail(const char* what, const QSqlError& error) {
    std::fprintf(stderr, "bench_wan_peer: %s: %s\n", what, error.text().toStdString().c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_wan_peer TABLE FIND_TEXT\n");
        return 2;
    }
    long long start = Now();
    QApplication app(argc, argv);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"));
    db.setDatabaseName(QStringLiteral("Account"));  // the driver writes "DSN=" before it
    if (!db.open()) return Fail("open", db.lastError());
    QWidget window;
    window.setGeometry(202, 137, 696, 578);
    QSqlTableModel model(nullptr, db);
    model.setTable(QString::fromUtf8(argv[1]));
    model.setSort(0, Qt::AscendingOrder);
    model.setEditStrategy(QSqlTableModel::OnManualSubmit);
    if (!model.select()) return Fail("select", model.lastError());
    window.show();
    QApplication::processEvents();
    Action("startup", start);

    start = Now();
    if (!model.selectRow(0)) return Fail("selectRow", model.lastError());
    auto* box = new QGroupBox(QString::fromUtf8("客戶資料維護"), &window);
    box->setGeometry(24, 64, 640, 456);
    auto* mapper = new QDataWidgetMapper(box);
    mapper->setModel(&model);
    mapper->setSubmitPolicy(QDataWidgetMapper::ManualSubmit);
    std::vector<QLineEdit*> edits;
    for (int i = 0; i < model.record().count(); ++i) {
        auto* edit = new QLineEdit(box);
        edit->setGeometry(124, 20 + 34 * i, 300, 26);
        mapper->addMapping(edit, i);
        edits.push_back(edit);
    }
    mapper->toFirst();
    box->show();
    QApplication::processEvents();
    Action("modify", start);
    const int phone = model.record().indexOf(QStringLiteral("Phone"));
    if (phone < 0 || edits[0]->text().isEmpty()) {
        std::fprintf(stderr, "bench_wan_peer: the panel was not filled\n");
        return 1;
    }
    QLineEdit* phoneEdit = edits[static_cast<std::size_t>(phone)];
    phoneEdit->setText(phoneEdit->text() == QStringLiteral("02-0000000") ? QStringLiteral("02-0000001")
                                                                         : QStringLiteral("02-0000000"));

    start = Now();
    if (!mapper->submit() || !model.submitAll()) return Fail("submit", model.lastError());
    QApplication::processEvents();
    Action("confirm", start);

    start = Now();
    mapper->toNext();
    QApplication::processEvents();
    Action("next", start);

    start = Now();
    model.setFilter(model.record().fieldName(0) + QStringLiteral(" LIKE '") + QString::fromUtf8(argv[2]) +
                    QStringLiteral("%'"));
    if (!model.select()) return Fail("find", model.lastError());
    QApplication::processEvents();
    Action("find", start);
    return 0;
}

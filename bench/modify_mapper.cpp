// The peer of Modify: the customer table open in a QSqlTableModel over Qt's SQLite driver
// (sorted by CustCode, as at start-up), then, timed from the click, the customer panel's
// widgets made in code and filled from the first row through a QDataWidgetMapper, shown and
// painted. Usage: bench_modify_mapper DBFILE LAYOUT_FOLDER
#include <QApplication>
#include <QComboBox>
#include <QDataWidgetMapper>
#include <QDateEdit>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <cstdio>
#include <string>

#include "measure.h"

namespace {

// One row of the panel. `field` is looked up by name in the model, `top` and `width` are pixels
// inside the group box; the left edge and height are the same for every row and set in main. Any
// `kind` other than 'e' or 'c' gets a date editor.
struct Line {
    const char* field;
    const char* caption;
    int top, width;
    char kind;  // e: edit, c: combo box, d: date
};

// The customer panel's rows, as its layout file places them.
const Line kLines[] = {
    {"CustCode", "客戶代號：", 36, 120, 'e'},   {"CustName", "客戶名稱：", 70, 340, 'e'},
    {"ShortName", "客戶簡稱：", 104, 150, 'e'}, {"Contact", "聯絡人：", 138, 170, 'e'},
    {"Phone", "電話號碼：", 172, 170, 'e'},     {"Fax", "傳真號碼：", 206, 170, 'e'},
    {"Address", "公司地址：", 240, 480, 'e'},   {"Category", "客戶類別：", 274, 150, 'c'},
    {"StartDate", "開戶日期：", 308, 150, 'd'}, {"Remark", "備註：", 342, 480, 'e'},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_modify_mapper DBFILE LAYOUT_FOLDER\n");
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Windows"));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    db.setDatabaseName(QString::fromLocal8Bit(argv[1]));
    if (!db.open()) return 1;
    const QString folder = QString::fromLocal8Bit(argv[2]) + QLatin1Char('/');
    QWidget window;
    window.setGeometry(202, 137, 696, 578);
    QSqlTableModel model(nullptr, db);
    model.setTable(QStringLiteral("Customer"));
    model.setSort(0, Qt::AscendingOrder);
    // Edits passed on by the mapper stay in the model until submitAll, which is not called here,
    // so the database file is left unchanged.
    model.setEditStrategy(QSqlTableModel::OnManualSubmit);
    if (!model.select()) return 1;
    // The empty window is shown and its events handled before the clock starts, so the time holds
    // only the panel's own work.
    window.show();
    QApplication::processEvents();

    const auto start = bench::Clock::now();
    auto* box = new QGroupBox(QString::fromUtf8("客戶資料維護"), &window);
    box->setGeometry(24, 64, 640, 456);
    QFont font(QStringLiteral("AR PL UKai TW"));
    font.setPixelSize(16);
    box->setFont(font);
    auto* mapper = new QDataWidgetMapper(box);
    mapper->setModel(&model);
    QLineEdit* code = nullptr;
    for (const Line& line : kLines) {
        auto* label = new QLabel(QString::fromUtf8(line.caption), box);
        // Labels sit 4 pixels below their editor's top: for CustCode, top 36 puts the label at 40
        // to 60 beside an editor at 36 to 62.
        label->setGeometry(36, line.top + 4, 84, 20);
        QWidget* editor = nullptr;
        if (line.kind == 'e') {
            auto* edit = new QLineEdit(box);
            // Keeps the first edit made, the CustCode row since it leads the table, for the check
            // at the end.
            if (code == nullptr) code = edit;
            editor = edit;
        } else if (line.kind == 'c') {
            auto* combo = new QComboBox(box);
            // The list has no items, so only an editable box can show the stored category as text.
            combo->setEditable(true);
            editor = combo;
        } else {
            auto* date = new QDateEdit(box);
            date->setCalendarPopup(true);
            editor = date;
        }
        editor->setGeometry(124, line.top, line.width, 26);
        mapper->addMapping(editor, model.record().indexOf(QString::fromLatin1(line.field)));
    }
    auto* logo = new QLabel(box);
    logo->setGeometry(560, 30, 48, 48);
    // The bitmaps are read inside the timed span; one that cannot be loaded gives an empty picture
    // and does not stop the run.
    logo->setPixmap(QPixmap(folder + QStringLiteral("logo.bmp")));
    auto* confirm = new QPushButton(QIcon(folder + QStringLiteral("confirm.bmp")), QString::fromUtf8("確認"), box);
    confirm->setGeometry(200, 398, 100, 34);
    auto* cancel = new QPushButton(QIcon(folder + QStringLiteral("cancel.bmp")), QString::fromUtf8("取消"), box);
    cancel->setGeometry(340, 398, 100, 34);
    // Mapping alone fills nothing: this move to row 0 writes the values into the editors, so it
    // follows the loop. With an empty table it does nothing.
    mapper->toFirst();
    // A child added to a window already on screen stays hidden until shown; the widgets inside the
    // box appear with it.
    box->show();
    QApplication::processEvents();
    const double ms = bench::MsSince(start);
    // An empty code means no row reached the editors, so no time is reported.
    if (code == nullptr || code->text().isEmpty()) {
        std::fprintf(stderr, "bench_modify_mapper: the panel was not filled\n");
        return 1;
    }
    bench::Report(ms, ",\"first\": \"" + code->text().toStdString() + "\"");
    return 0;
}

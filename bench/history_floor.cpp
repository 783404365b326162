// The floor of the history window (figure 10): what a plain Qt dialog with a table costs. A
// Widgets process in the program's style shows a main window with a Chinese caption, as the
// program's does, then times a QDialog of the history window's size holding a QTableView over
// a model of 100 rows of the history's eight columns (texts like the window's), its first row
// chosen, from its making until it is shown and painted; then hidden, and shown again.
// Usage: bench_history_floor   (QT_QPA_PLATFORM, e.g. offscreen)
#include <QAbstractTableModel>
#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <cstdio>
#include <string>

#include "measure.h"

namespace {

class Entries : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 100; }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 8; }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        static const char* const kHeads[] = {"時間", "客戶代號", "經手人", "電腦", "欄位", "修改前", "修改後", "種類"};
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= 8) return {};
        return QString::fromUtf8(kHeads[section]);
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || role != Qt::DisplayRole) return {};
        const int n = 10000 - index.row();
        switch (index.column()) {
            case 0:
                return QStringLiteral("2020/01/%1 %2:%3:00")
                    .arg(1 + n % 28, 2, 10, QLatin1Char('0'))
                    .arg(n % 24, 2, 10, QLatin1Char('0'))
                    .arg(n % 60, 2, 10, QLatin1Char('0'));
            case 1: return QStringLiteral("C0000001");
            case 2: return QStringLiteral("clerk%1").arg(n % 7);
            case 3: return QStringLiteral("desk");
            case 4: return n % 2 == 0 ? QStringLiteral("電話") : QStringLiteral("備註");
            case 5: return QStringLiteral("old %1").arg(n);
            case 6: return QStringLiteral("new %1").arg(n);
            case 7: return QStringLiteral("修改");
        }
        return {};
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setStyle(QStringLiteral("Windows"));
    QWidget main;
    main.setWindowTitle(QStringLiteral("Form1"));
    main.resize(640, 480);
    auto* modify = new QPushButton(QStringLiteral("修改"), &main);
    modify->move(20, 20);
    main.show();
    QApplication::processEvents();

    const auto start = bench::Clock::now();
    auto* dialog = new QDialog(&main);
    dialog->resize(860, 420);
    auto* column = new QVBoxLayout(dialog);
    auto* table = new QTableView(dialog);
    auto* model = new Entries(dialog);
    table->setModel(model);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    column->addWidget(table);
    table->selectRow(0);
    dialog->show();
    QApplication::processEvents();
    const double ms = bench::MsSince(start);
    // Hidden and shown again, as the history window is when it is opened again.
    dialog->hide();
    QApplication::processEvents();
    const auto again = bench::Clock::now();
    dialog->show();
    QApplication::processEvents();
    const double againMs = bench::MsSince(again);
    bench::Report(ms, ",\"again_ms\": " + std::to_string(againMs));
    delete dialog;
    return 0;
}

// The history window: one customer's saves (or every customer's), newest first, read a page
// at a time as the clerk scrolls, and the buttons that put a value or a save back.
#pragma once

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

#include "db/dataset.h"
#include "db/history.h"

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace app {

class HistoryModel;

class HistoryWindow : public QDialog {
public:
    struct Hooks {
        // The caption the clerk knows a field by (the field's name where no label names it).
        std::function<std::string(const std::string& field)> caption;
        // Moves the record bar to the customer (a double-click on another customer's entry).
        std::function<void(const std::string& code)> go;
        // A restore changed the customer: the main window shows it again.
        std::function<void()> restored;
    };

    static constexpr int kPage = 100;

    // The window, not yet opened on a customer.
    HistoryWindow(QWidget* parent, db::TADODataSet& customers, Hooks hooks);
    ~HistoryWindow() override;

    // Shows the entries of the data set's current customer, the window as a new one is: its
    // filters and size as they start, the first page read, the newest entry chosen. A window
    // that was closed is opened again this way, its widgets as they were made.
    void Open();
    // Lets go of the entries read (a closed window kept for its next opening holds none).
    void Clear();

    QTableView* Table() const noexcept { return table_; }
    // The entry of a row of the table (read so far).
    const db::THistoryEntry& Entry(int row) const;
    int RowsRead() const;

    // Reads again from the first page with the switch and filters as they are.
    void Reload();
    // 還原這個值 and 還原這次儲存, on the chosen entry.
    void RestoreValue();
    void RestoreSave();

private:
    void Restore(const std::vector<db::THistoryEntry>& entries);
    void ChoiceChanged();

    db::TADODataSet& customers_;
    db::THistory history_;
    Hooks hooks_;
    std::string code_;  // the customer the window was opened for
    HistoryModel* model_ = nullptr;
    QTableView* table_ = nullptr;
    QLabel* missing_ = nullptr;
    QCheckBox* all_ = nullptr;
    QLineEdit* clerk_ = nullptr;
    QDateEdit* from_ = nullptr;
    QDateEdit* to_ = nullptr;
    QPushButton* restoreValue_ = nullptr;
    QPushButton* restoreSave_ = nullptr;
};

}  // namespace app

// The history window: the entries as a table model that reads a page as the view asks for
// more, the switch and filters of every customer's entries, and the two restore buttons.
#include "history_window.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableView>
#include <QTimeZone>
#include <QVBoxLayout>

#include "db/refusal.h"
#include "rtl/ansistring.h"
#include "rtl/exceptions.h"
#include "ui/dialogs.h"

namespace app {

namespace {

// The length is passed along, so a view cut from a longer text, which has no terminating zero,
// converts correctly.
QString Q(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }
rtl::AnsiString Big5(std::string_view utf8) { return rtl::Utf8ToCp950Lossy(utf8, nullptr); }

constexpr const char* kMissing =
    "這個資料庫尚未設定修改紀錄（沒有 CustomerHistory 資料表）。"
    "設定方法請見說明文件 README 的〈Who changed what: the history of saves〉一節。";
constexpr const char* kNull = "（無值）";

// The server's UTC time in the desk's local time.
QString LocalTime(const std::string& utc) {
    // The first 19 characters are the date and time to the second; a fraction after them is
    // dropped, so "2024-05-01 03:04:05.127" is read as 03:04:05. A shorter text is taken whole and
    // fails the test below.
    QDateTime t = QDateTime::fromString(Q(utc.substr(0, 19)), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // A text that is not a time in this form is shown as it came, so the entry still says
    // something.
    if (!t.isValid()) return Q(utc);
    // fromString takes the reading as local time. setTimeZone relabels it as UTC without moving
    // the clock, and must come before toLocalTime, which then does the shift: at UTC+8, 03:04:05
    // becomes 11:04:05.
    t.setTimeZone(QTimeZone::utc());
    return t.toLocalTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

// A local day's start as the server's UTC text.
std::string UtcStart(const QDate& day) {
    // At UTC+8, the day 2024-05-02 starts at "2024-05-01 16:00:00".
    return QDateTime(day, QTime(0, 0)).toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
}

}  // namespace

// The entries read so far; the view asks for more as the clerk scrolls to the end.
class HistoryModel : public QAbstractTableModel {
public:
    // The history is held by reference and must live as long as the model reads. The caption
    // function must be set: data calls it without a test, unlike the window's other two hooks.
    HistoryModel(QObject* parent, db::THistory& history, std::function<std::string(const std::string&)> caption)
        : QAbstractTableModel(parent), history_(history), caption_(std::move(caption)) {}

    void Start(db::THistoryQuery query) {
        beginResetModel();
        query_ = std::move(query);
        entries_.clear();
        more_ = true;
        endResetModel();
        // The first page is read after the reset has ended, because Fetch announces its rows with
        // beginInsertRows, which must not fall inside a reset.
        Fetch();
    }

    // Nothing read, and nothing more to read until Start.
    void Clear() {
        beginResetModel();
        entries_.clear();
        // clear alone keeps the vector's capacity; this asks for the memory back too, as a closed
        // window may be kept for long.
        entries_.shrink_to_fit();
        groups_.clear();
        groups_.shrink_to_fit();
        // Without this the view could ask for more and fill the emptied list again from the old
        // query.
        more_ = false;
        endResetModel();
    }

    // A row outside those read throws std::out_of_range; a negative one does too, as it becomes a
    // huge index.
    const db::THistoryEntry& At(int row) const { return entries_.at(static_cast<std::size_t>(row)); }

    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(entries_.size());
    }
    // The count goes with kHeads, the bound in headerData and the cases in data; a new column
    // changes them together.
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 8; }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        static const char* const kHeads[] = {"時間", "客戶代號", "經手人", "電腦", "欄位", "修改前", "修改後", "種類"};
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= 8) return {};
        return Q(kHeads[section]);
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return {};
        const db::THistoryEntry& e = At(index.row());
        if (role == Qt::BackgroundRole) {
            // The rows of one save share a shade; the next save has the other.
            return Group(index.row()) % 2 == 0 ? QVariant() : QVariant(QColor(232, 238, 247));
        }
        if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
        // A missing value shows as kNull and an empty text as an empty cell, so the clerk can tell
        // the two apart.
        auto value = [](const std::optional<std::string>& v) { return v ? Q(*v) : Q(kNull); };
        switch (index.column()) {
            case 0: return LocalTime(e.ChangedAt);
            case 1: return Q(e.CustCode);
            case 2: {
                // The database's user beside the account, where it names someone else.
                QString who = Q(e.Clerk);
                // The part before "@" is compared with the clerk; without an "@" the whole name
                // is. With clerk "lin", the user "app@pc1" gives "lin（app@pc1）", while "lin@pc1"
                // gives just "lin".
                if (e.DbUser) {
                    const std::string user = e.DbUser->substr(0, e.DbUser->find('@'));
                    if (user != e.Clerk) who += QStringLiteral("（") + Q(*e.DbUser) + QStringLiteral("）");
                }
                return who;
            }
            case 3: return Q(e.Desk);
            case 4: return Q(caption_(e.FieldName));
            case 5: return value(e.OldValue);
            case 6: return value(e.NewValue);
            case 7: return Q(e.SaveKind);
        }
        return {};
    }

    bool canFetchMore(const QModelIndex& parent) const override { return !parent.isValid() && more_; }
    void fetchMore(const QModelIndex& parent) override {
        if (!parent.isValid()) Fetch();
    }

private:
    // Reads the next page, starting after the entries already held. Start calls it for the first
    // page, the view through fetchMore for later ones, and RestoreSave when a save may run past
    // the rows read.
    void Fetch() {
        if (!more_) return;
        std::vector<db::THistoryEntry> page;
        try {
            page = history_.Read(query_, entries_.size(), HistoryWindow::kPage);
        } catch (const rtl::Exception&) {
            more_ = false;  // the link failed: what was read stays
            return;
        }
        // A full page means there may be more. With 250 entries the third page brings 50 and ends
        // the reading; with 200 the third comes back empty, which ends it as well.
        more_ = page.size() == static_cast<std::size_t>(HistoryWindow::kPage);
        if (page.empty()) return;
        const int first = static_cast<int>(entries_.size());
        // The last row is inclusive: 50 entries after the first 100 are rows 100 to 149. An empty
        // page has to return before this, as its last row would lie before its first.
        beginInsertRows({}, first, first + static_cast<int>(page.size()) - 1);
        for (db::THistoryEntry& e : page) {
            // A save is known by its number and customer together. Comparing with the last entry
            // held, not with the page's own, keeps one shade for a save that is split between two
            // pages.
            const bool newSave =
                entries_.empty() || entries_.back().SaveNo != e.SaveNo || entries_.back().CustCode != e.CustCode;
            // The resize also cuts off groups left from the former query, which Start does not
            // clear: for the first entry it leaves one element, set to 0. Rows of saves A, A, B
            // then get 0, 0, 1.
            groups_.resize(entries_.size() + 1);
            groups_.back() = entries_.empty() ? 0 : groups_[entries_.size() - 1] + (newSave ? 1 : 0);
            entries_.push_back(std::move(e));
        }
        endInsertRows();
    }
    int Group(int row) const { return groups_.at(static_cast<std::size_t>(row)); }

    db::THistory& history_;
    std::function<std::string(const std::string&)> caption_;
    db::THistoryQuery query_;
    std::vector<db::THistoryEntry> entries_;
    // Runs beside entries_: the running number of the save a row belongs to, whose parity picks
    // the shade.
    std::vector<int> groups_;
    // Whether another read may bring entries; false until Start, after a short page or a failed
    // read, and after Clear.
    bool more_ = false;
};

HistoryWindow::HistoryWindow(QWidget* parent, db::TADODataSet& customers, Hooks hooks)
    : QDialog(parent), customers_(customers), history_(customers), hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("HistoryWindow"));
    setAccessibleName(QStringLiteral("修改紀錄"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    auto* filters = new QHBoxLayout;
    all_ = new QCheckBox(QStringLiteral("所有客戶"), this);
    all_->setAccessibleName(QStringLiteral("所有客戶"));
    filters->addWidget(all_);
    auto* clerkLabel = new QLabel(QStringLiteral("經手人"), this);
    filters->addWidget(clerkLabel);
    clerk_ = new QLineEdit(this);
    clerk_->setAccessibleName(QStringLiteral("經手人"));
    clerkLabel->setBuddy(clerk_);
    filters->addWidget(clerk_);
    filters->addWidget(new QLabel(QStringLiteral("日期"), this));
    from_ = new QDateEdit(QDate::currentDate().addMonths(-1), this);
    from_->setAccessibleName(QStringLiteral("起日"));
    from_->setCalendarPopup(true);
    from_->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    filters->addWidget(from_);
    filters->addWidget(new QLabel(QStringLiteral("至"), this));
    to_ = new QDateEdit(QDate::currentDate(), this);
    to_->setAccessibleName(QStringLiteral("迄日"));
    to_->setCalendarPopup(true);
    to_->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    filters->addWidget(to_);
    filters->addStretch(1);
    column->addLayout(filters);

    // Stands in the table's place; Reload shows one of the two and hides the other.
    missing_ = new QLabel(Q(kMissing), this);
    missing_->setWordWrap(true);
    missing_->setAccessibleName(QStringLiteral("修改紀錄未設定"));
    column->addWidget(missing_);

    // The caption comes from hooks_, since the parameter was already moved from in the initializer
    // list.
    model_ = new HistoryModel(this, history_, hooks_.caption);
    table_ = new QTableView(this);
    table_->setAccessibleName(QStringLiteral("修改紀錄清單"));
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    column->addWidget(table_, 1);
    // Ctrl+C copies the chosen entry's line, for a help desk or a note.
    auto* copy = new QAction(table_);
    copy->setShortcut(QKeySequence::Copy);
    // The shortcut works while the table has the focus, so Ctrl+C in 經手人 still copies the text
    // marked there.
    copy->setShortcutContext(Qt::WidgetShortcut);
    table_->addAction(copy);
    connect(copy, &QAction::triggered, this, [this] {
        const QModelIndex current = table_->currentIndex();
        if (!current.isValid()) return;
        QStringList cells;
        // The cells go through data, so the copy reads as the table does, with local time and
        // captions, parted by tabs.
        for (int c = 0; c < model_->columnCount({}); ++c)
            cells << model_->data(model_->index(current.row(), c), Qt::DisplayRole).toString();
        QGuiApplication::clipboard()->setText(cells.join(QLatin1Char('\t')));
    });

    auto* buttons = new QHBoxLayout;
    restoreValue_ = new QPushButton(QStringLiteral("還原這個值"), this);
    restoreValue_->setAccessibleName(QStringLiteral("還原這個值"));
    restoreSave_ = new QPushButton(QStringLiteral("還原這次儲存"), this);
    restoreSave_->setAccessibleName(QStringLiteral("還原這次儲存"));
    auto* close = new QPushButton(QStringLiteral("關閉"), this);
    close->setAccessibleName(QStringLiteral("關閉"));
    buttons->setSpacing(10);
    // No button is the dialog's default: Enter in 經手人 applies the filter and never restores.
    for (QPushButton* b : {restoreValue_, restoreSave_, close}) {
        b->setFixedSize(120, 30);
        b->setAutoDefault(false);
    }
    buttons->addWidget(restoreValue_);
    buttons->addWidget(restoreSave_);
    buttons->addStretch(1);
    buttons->addWidget(close);
    column->addLayout(buttons);

    connect(close, &QPushButton::clicked, this, &QDialog::close);
    connect(restoreValue_, &QPushButton::clicked, this, [this] { RestoreValue(); });
    connect(restoreSave_, &QPushButton::clicked, this, [this] { RestoreSave(); });
    connect(all_, &QCheckBox::toggled, this, [this] { Reload(); });
    // Reads on Enter or when the focus leaves the edit, not at each letter typed.
    connect(clerk_, &QLineEdit::editingFinished, this, [this] { Reload(); });
    connect(from_, &QDateEdit::dateChanged, this, [this] { Reload(); });
    connect(to_, &QDateEdit::dateChanged, this, [this] { Reload(); });
    // Once: the model is reset, never replaced, so its selection model stays (a lambda cannot
    // be connected as unique, which left the buttons deaf to the choice).
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { ChoiceChanged(); });
    // With the switch off, the rows belong to the customer the window was opened for, so there is
    // nowhere to go.
    connect(table_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid() && all_->isChecked() && hooks_.go) hooks_.go(Entry(index.row()).CustCode);
    });
}

HistoryWindow::~HistoryWindow() = default;

void HistoryWindow::Open() {
    code_.clear();
    if (customers_.Active() && !customers_.Eof()) {
        // The code stays empty when the set has no current record, or its key has several parts or
        // no value.
        const auto key = customers_.CurrentKey();
        if (key.size() == 1 && key.front()) code_ = *key.front();
    }
    setWindowTitle(QStringLiteral("修改紀錄 — ") + Q(code_));
    {
        // The filters as they start, each change without its own reading: one Reload below.
        const QSignalBlocker quietAll(all_), quietClerk(clerk_), quietFrom(from_), quietTo(to_);
        all_->setChecked(false);
        clerk_->clear();
        from_->setDate(QDate::currentDate().addMonths(-1));
        to_->setDate(QDate::currentDate());
    }
    if (!isVisible()) {
        // Where and how large a new window comes up: centred on the main window by the dialog
        // as it shows, and the keyboard on the first control that takes it.
        setWindowState(Qt::WindowNoState);
        resize(860, 420);
        // QDialog centres itself as it shows while this attribute is off; a window the clerk moved
        // before has it on.
        setAttribute(Qt::WA_Moved, false);
        if (QWidget* focused = focusWidget()) focused->clearFocus();
    }
    Reload();
    show();
}

void HistoryWindow::Clear() { model_->Clear(); }

// The reference points into the model's vector: reading another page, Reload or Clear may leave it
// dangling, so a caller that goes on to read takes a copy.
const db::THistoryEntry& HistoryWindow::Entry(int row) const { return model_->At(row); }

int HistoryWindow::RowsRead() const { return model_->rowCount({}); }

void HistoryWindow::Reload() {
    bool present = false;
    try {
        present = history_.Present();
    } catch (const rtl::Exception&) {
    }
    const bool all = all_->isChecked();
    // The clerk and dates count just for the entries of all customers; for one customer the query
    // holds the code alone.
    clerk_->setEnabled(all);
    from_->setEnabled(all);
    to_->setEnabled(all);
    missing_->setVisible(!present);
    table_->setVisible(present);
    db::THistoryQuery query;
    if (all) {
        query.Clerk = clerk_->text().trimmed().toStdString();
        query.From = UtcStart(from_->date());
        // The end is the start of the day after 迄日, so that the whole last day lies before it: at
        // UTC+8, 2024-05-31 gives "2024-05-31 16:00:00".
        query.To = UtcStart(to_->date().addDays(1));
    } else {
        query.CustCode = code_;
    }
    // This runs even when the table is not present; a read that throws rtl::Exception is caught in
    // Fetch and leaves the list empty.
    model_->Start(std::move(query));
    // The newest entry is the chosen one.
    if (model_->rowCount({}) > 0) table_->selectRow(0);
    // Called outright because resetting the model clears the choice without a signal: with no
    // entries found, the buttons would otherwise keep their former state.
    ChoiceChanged();
}

void HistoryWindow::ChoiceChanged() {
    const QModelIndex current = table_->currentIndex();
    // An Add is not undone: the program deletes no customer.
    const bool offered = current.isValid() && Entry(current.row()).SaveKind != "新增";
    restoreValue_->setEnabled(offered);
    restoreSave_->setEnabled(offered);
}

void HistoryWindow::RestoreValue() {
    const QModelIndex current = table_->currentIndex();
    if (!current.isValid()) return;
    Restore({Entry(current.row())});
}

void HistoryWindow::RestoreSave() {
    const QModelIndex current = table_->currentIndex();
    if (!current.isValid()) return;
    // A copy, not a reference, as fetchMore below can move the entries. If the save fills rows 95
    // to 104, row 99 still belongs to it after the first page, so a second is read; the loop stops
    // once the last row is of another save.
    const db::THistoryEntry chosen = Entry(current.row());
    // The save's rows follow each other; the last one may be on the next page.
    while (model_->canFetchMore({}) && Entry(RowsRead() - 1).SaveNo == chosen.SaveNo &&
           Entry(RowsRead() - 1).CustCode == chosen.CustCode)
        model_->fetchMore({});
    std::vector<db::THistoryEntry> save;
    // The search starts at the first row, since the clerk may have chosen a row in the middle of
    // the save.
    for (int row = 0; row < RowsRead(); ++row) {
        const db::THistoryEntry& e = Entry(row);
        if (e.SaveNo == chosen.SaveNo && e.CustCode == chosen.CustCode) save.push_back(e);
    }
    Restore(save);
}

void HistoryWindow::Restore(const std::vector<db::THistoryEntry>& entries) {
    if (entries.empty()) return;
    // While an edit or Add is open on the data set, the clerk is told to finish it first, and
    // nothing is restored or read again.
    if (customers_.State() != db::TDataSetState::dsBrowse) {
        ui::ShowMessage(Big5("請先確定或取消畫面上的修改，再還原"));
        return;
    }
    try {
        // Both callers pass copies of the entries, so the hook and the Reload below can replace
        // the model's rows without touching them.
        history_.Restore(entries);
        if (hooks_.restored) hooks_.restored();
        ui::ShowMessage(Big5("維護完成"));
    } catch (const db::ERefused& refused) {
        // The main window is refreshed after a refusal too, before the message explains it.
        if (hooks_.restored) hooks_.restored();
        // The reason names who stored each value since, and when.
        auto fieldName = [&](std::size_t index) { return Big5(hooks_.caption(customers_.Fields(index).FieldName())); };
        ui::ShowMessage(Big5("維護失敗"), refused.Reason(fieldName), refused.Message());
    } catch (const rtl::Exception& e) {
        ui::ShowMessage(Big5("維護失敗"), e.Message(), {});
    }
    // Reached after success and after either failure: the list starts again at its first page with
    // the newest entry chosen, not the one just restored.
    Reload();
}

}  // namespace app

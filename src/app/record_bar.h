// The record bar below the main form's own area: the current customer and its place among
// all, buttons that move the data set, and a find with a pick list. The keys that move and
// find are the main form's commands (commands.h); the bar keeps the pick list's own keys.
#pragma once

#include <QObject>
#include <QPointer>

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/dataset.h"
#include "db/finder.h"
#include "db/job.h"
#include "elided_label.h"
#include "reconnect.h"
#include "ui/controls.h"

class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QTimer;
class QToolButton;
class QWidget;

namespace app {

// Where the current record stands among all. A large table is counted in the background:
// the position and the total stay empty until the count is in, and `atLeast` holds what is
// known of the total meanwhile (the bar then says so).
struct RecordPosition {
    bool any = false;  // there is a current record
    std::optional<std::size_t> number;  // 1-based
    std::optional<std::size_t> total;
    std::size_t atLeast = 0;
};

// What the bar shows of the data set, without waiting; the one place that asks it for a
// position and a count.
RecordPosition PositionOf(db::TDataSet& set);
// "第 n 筆／共 m 筆"; "共 m 筆以上" while only a lower bound of the total is known, and "…" for
// what is still being counted (UTF-8).
std::string PositionText(const RecordPosition& position);

class RecordBar : public QObject {
public:
    // What the bar needs of the main form.
    struct Hooks {
        std::function<bool()> panelOpen;
        std::function<void()> modify;   // as a click on 修改
        std::function<void()> changed;  // the bar was enabled or disabled, or moved
        // The key belongs to one of the window's commands: the find field leaves it to them.
        std::function<bool(const QKeyEvent&)> commandKey;
        std::function<void()> history;  // opens the history of the current customer
    };

    static constexpr int kHeight = 34;
    static constexpr std::size_t kPickLimit = 50;
    static constexpr int kFindPauseMs = 150;
    // A move or a choice that takes longer than this shows the busy cursor.
    static constexpr int kBusyCursorMs = 300;

    // Puts the bar at the bottom of `form`'s client area and grows the form by its height. The
    // bar keeps to the window's bottom edge at its full width as the window is resized, and
    // the window keeps at least the form's area above the bar.
    RecordBar(ui::TForm& form, db::TDataSet& set, ui::TWinControl& panelHost, Hooks hooks);
    ~RecordBar() override;

    // Shows the current record and enables or disables the bar as a panel is open or not.
    void Update() noexcept;

    void First();
    void Prior();
    void Next();
    void Last();
    // Starts the find for the field's text now, without waiting for the pause. It runs in the
    // background: the customers whose code starts with the text come first, the list is
    // complete when Searching() is over.
    void FindNow();
    // The keyboard focus to the find field, its text chosen to be typed over (Ctrl+F).
    void FocusFind();
    bool Searching() const noexcept { return searching_; }
    // The search through the table for the last text (its stage, whether its statement runs).
    std::shared_ptr<const db::TJob> SearchJob() const { return finder_->Job(); }
    // A move, a choice or the find's first step runs as a job: the data set is the job's until
    // its result arrives.
    bool Busy() const noexcept { return job_ != nullptr; }
    // Moves to the record of the pick list's line and runs Modify.
    void Choose(int line);

    // A command of the form (修改, 新增) needs the data set: opened here when it never was, or
    // again where the bar stood when the database was away. On the window's thread, as the
    // command runs; what fails is thrown for the command to show.
    void OpenForCommand();
    // A failure of the form's (its opening at start): when the database cannot be reached,
    // the bar says so and tries again.
    void NoteFailure(std::exception_ptr failure);
    // Starts an attempt to reach the database again (重新連線, and the timer).
    void TryAgain();
    Reconnect& Reconnection() const noexcept { return *reconnect_; }

    QWidget* Widget() const noexcept { return bar_; }
    QLineEdit* FindField() const noexcept { return find_; }
    QListWidget* PickList() const noexcept { return list_; }
    QLabel* PositionLabel() const noexcept { return position_; }
    ElidedLabel* CurrentLabel() const noexcept { return current_; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Runs `work` on the data set as a job while the window goes on painting; `then` runs with
    // its result on the window's thread, and what `work` throws is shown as any failure is.
    // Meanwhile the bar's moves and the form's commands are disabled (and the find field, with
    // `lockFind`), so that nothing else enters the data set; input to them is not kept for
    // later. A wait longer than kBusyCursorMs shows the busy cursor.
    void Run(std::function<void()> work, std::function<void()> then, bool lockFind);
    void SetBusy(bool on, bool lockFind);
    // What the data set's own jobs deliver while one of the bar's holds it waits for it.
    void Deliver(std::function<void()> result);
    enum class Step { First, Prior, Next, Last };
    void Move(Step step);
    // A move past either end leaves the data set on a record but at its end, where Modify
    // would offer to add one; the bar stands on that record instead.
    void Settle();
    // Starts the search of every text column for `text` in the background.
    void Search(const std::string& text);
    // A find's result has come in: the pick list shows it.
    void TakeFound(db::TBackgroundFind::Progress progress);
    // `current`: the line to stand on (the first when none).
    void FillPickList(bool complete, std::optional<std::size_t> current);
    void StopFinding();
    void ShowPickList();
    void HidePickList();
    // The list for the field's text on screen again, found anew when it is for another text.
    bool ReopenPickList();
    void Place();
    void StepPick(int delta);
    // For a job's work: the data set opened again where the bar stood, while the database is
    // away; nothing otherwise.
    std::function<void()> Reach();
    // The database is away: the bar says so instead of a box at each move or find.
    void GoDown();
    void ShowDown();

    ui::TForm& form_;
    db::TDataSet& set_;
    QWidget* window_ = nullptr;
    Hooks hooks_;
    QWidget* bar_ = nullptr;
    ElidedLabel* current_ = nullptr;  // the customer, cut with "…" where it does not fit
    QLabel* position_ = nullptr;
    QToolButton* first_ = nullptr;
    QToolButton* prior_ = nullptr;
    QToolButton* next_ = nullptr;
    QToolButton* last_ = nullptr;
    QToolButton* history_ = nullptr;
    QLineEdit* find_ = nullptr;
    QListWidget* list_ = nullptr;
    QTimer* pause_ = nullptr;
    // Everything below is the window thread's; the jobs reach it only through what they
    // deliver, which runs there.
    std::unique_ptr<db::TWorker> jobs_;  // moves, choices and the find's first step
    std::shared_ptr<db::TJob> job_;      // the one under way; the data set is its own till then
    std::vector<std::function<void()>> held_;  // deliveries waiting for job_ to end
    std::vector<QPointer<QWidget>> disabled_;  // what SetBusy disabled, to enable again
    QPointer<QWidget> refocus_;                // where the focus was before
    QTimer* busyCursor_ = nullptr;
    bool busyShown_ = false;
    QTimer* slowFind_ = nullptr;   // a find that shows nothing yet says that it is searching
    std::unique_ptr<db::TBackgroundFind> finder_;
    bool searching_ = false;       // the list is not complete for the text being found
    bool findAfterJob_ = false;    // FindNow came while job_ held the data set: it runs after
    std::optional<std::string> pendingSearch_;  // to start once the window has painted
    std::string listText_;         // the text the pick list's lines were found for
    db::TFindResult found_;
    bool backToFind_ = false;  // the open panel was reached from the find
    bool dismissed_ = false;   // Esc put the list away: what arrives fills it unseen
    std::unique_ptr<Reconnect> reconnect_;
    std::optional<RecordKey> showing_;  // the key of the customer the bar shows
};

}  // namespace app

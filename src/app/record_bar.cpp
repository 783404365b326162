// The record bar: what it shows of the current customer, its moves and keys, and the find.
#include "record_bar.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <exception>
#include <utility>

#include "rtl/ansistring.h"
#include "ui/application.h"
#include "ui/dialogs.h"

namespace app {

namespace {

QString Q(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

constexpr const char* kGone = "這筆資料已不存在，可能已被其他使用者刪除";
constexpr const char* kNothingFound = "找不到符合的客戶";
constexpr const char* kMore = "還有更多符合的客戶，請輸入更多字";
constexpr const char* kSearching = "搜尋中…";
// A find that has shown nothing after this long says that it is searching.
constexpr int kSlowFindMs = 300;
constexpr std::size_t kShownColumns = 3;
constexpr int kFoundRole = Qt::UserRole + 1;
// Posted to the bar itself, behind what the window has to paint: the search may start.
const QEvent::Type kStartSearch = static_cast<QEvent::Type>(QEvent::registerEventType());

// The desktop's palette with every role set, so that none is taken from the form's own
// (whose text is white).
QPalette DesktopPalette() {
    QPalette palette = QApplication::palette();
    for (int group = 0; group < QPalette::NColorGroups; ++group)
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto g = static_cast<QPalette::ColorGroup>(group);
            const auto r = static_cast<QPalette::ColorRole>(role);
            if (r == QPalette::NoRole) continue;
            palette.setBrush(g, r, palette.brush(g, r));
        }
    return palette;
}

}  // namespace

RecordPosition PositionOf(db::TDataSet& set) {
    RecordPosition p;
    if (!set.Active()) return p;
    p.number = set.KnownRecNo();
    p.total = set.KnownRecordCount();
    p.any = !p.number || *p.number > 0;
    if (p.number && *p.number == 0) p.number.reset();
    if (!p.any) p.total = p.total.value_or(0);
    // What is read so far, or the place itself when that is further.
    p.atLeast = std::max(p.number.value_or(p.any ? 1 : 0), set.RecordsKnown());
    return p;
}

std::string PositionText(const RecordPosition& position) {
    if (!position.any) return "第 0 筆／共 " + std::to_string(position.total.value_or(0)) + " 筆";
    std::string text = "第 " + (position.number ? std::to_string(*position.number) : std::string("…")) + " 筆／共 ";
    if (position.total) return text + std::to_string(*position.total) + " 筆";
    if (position.atLeast > 0) return text + std::to_string(position.atLeast) + " 筆以上";
    return text + "… 筆";
}

RecordBar::RecordBar(ui::TForm& form, db::TDataSet& set, ui::TWinControl& /*panelHost*/, Hooks hooks)
    : form_(form), set_(set), hooks_(std::move(hooks)) {
    QWidget* window = form.Widget();
    window_ = window;
    bar_ = new QWidget(window);
    bar_->setObjectName(QStringLiteral("RecordBar"));
    // The form's own font and colours (white text) belong to the main form; the bar speaks
    // in the desktop's.
    bar_->setPalette(DesktopPalette());
    bar_->setFont(QApplication::font());
    bar_->setAutoFillBackground(true);
    bar_->setGeometry(0, form.ClientHeight(), form.ClientWidth(), kHeight);

    auto* row = new QHBoxLayout(bar_);
    row->setContentsMargins(6, 3, 6, 3);
    row->setSpacing(4);
    auto button = [&](QStyle::StandardPixmap icon, const char* name, const char* keys, void (RecordBar::*move)()) {
        auto* b = new QToolButton(bar_);
        b->setIcon(bar_->style()->standardIcon(icon));
        b->setToolTip(Q(name) + QStringLiteral(" (") + QLatin1String(keys) + QStringLiteral(")"));
        b->setAccessibleName(Q(name));
        b->setFocusPolicy(Qt::NoFocus);  // the form's tab order stays as designed
        b->setAutoRaise(true);
        connect(b, &QToolButton::clicked, this, [this, move] { (this->*move)(); });
        row->addWidget(b);
        return b;
    };
    first_ = button(QStyle::SP_MediaSkipBackward, "第一筆", "Ctrl+Home", &RecordBar::First);
    prior_ = button(QStyle::SP_MediaSeekBackward, "上一筆", "Ctrl+PgUp", &RecordBar::Prior);
    position_ = new QLabel(bar_);
    position_->setMinimumWidth(140);
    position_->setAlignment(Qt::AlignCenter);
    row->addWidget(position_);
    reconnect_ = std::make_unique<Reconnect>(bar_, [this] { TryAgain(); });
    row->addWidget(reconnect_->Button());
    next_ = button(QStyle::SP_MediaSeekForward, "下一筆", "Ctrl+PgDn", &RecordBar::Next);
    last_ = button(QStyle::SP_MediaSkipForward, "最後一筆", "Ctrl+End", &RecordBar::Last);
    current_ = new ElidedLabel(bar_);
    current_->setAccessibleName(QStringLiteral("目前客戶"));
    row->addWidget(current_, 1);
    // The history of the current customer (history_window.h); the form's Ctrl+H does the same.
    // Before the find, which keeps its place at the bar's end.
    history_ = new QToolButton(bar_);
    history_->setText(QStringLiteral("修改紀錄"));
    history_->setToolTip(QStringLiteral("修改紀錄 (Ctrl+H)"));
    history_->setAccessibleName(QStringLiteral("修改紀錄"));
    history_->setFocusPolicy(Qt::NoFocus);
    history_->setAutoRaise(true);
    connect(history_, &QToolButton::clicked, this, [this] {
        if (hooks_.history) hooks_.history();
    });
    row->addWidget(history_);
    find_ = new QLineEdit(bar_);
    find_->setAccessibleName(QStringLiteral("尋找客戶"));
    find_->setPlaceholderText(QStringLiteral("尋找客戶 (Ctrl+F)"));
    find_->setToolTip(QStringLiteral("客戶代號的開頭，或名稱、電話等資料的一部分"));
    find_->setClearButtonEnabled(true);
    find_->setMinimumWidth(200);
    row->addWidget(find_);

    // The pick list is a window of its own under the field, so that it may reach below the
    // form; it never takes the focus, so typing goes on in the field.
    list_ = new QListWidget(window);
    list_->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    list_->setAttribute(Qt::WA_ShowWithoutActivating);
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setAccessibleName(QStringLiteral("符合的客戶"));
    list_->setPalette(DesktopPalette());
    list_->setFont(QApplication::font());
    connect(list_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) { Choose(list_->row(item)); });

    pause_ = new QTimer(this);
    pause_->setSingleShot(true);
    pause_->setInterval(kFindPauseMs);
    connect(pause_, &QTimer::timeout, this, [this] { FindNow(); });
    connect(find_, &QLineEdit::textChanged, this, [this] {
        dismissed_ = false;
        if (db::TrimFindText(find_->text().toStdString()).empty()) {
            pause_->stop();
            HidePickList();
        } else {
            pause_->start();
        }
    });

    slowFind_ = new QTimer(this);
    slowFind_->setSingleShot(true);
    slowFind_->setInterval(kSlowFindMs);
    connect(slowFind_, &QTimer::timeout, this, [this] {
        if (!searching_ || hooks_.panelOpen()) return;
        found_ = {};
        listText_.clear();
        FillPickList(false, std::nullopt);
    });
    // Jobs hand their results over to the window's own thread with a queued call; one that
    // arrives after the bar is gone is dropped with it.
    const db::TPost post = [this](std::function<void()> result) {
        QMetaObject::invokeMethod(this, std::move(result), Qt::QueuedConnection);
    };
    finder_ = std::make_unique<db::TBackgroundFind>(post, [this](db::TBackgroundFind::Progress progress) {
        TakeFound(std::move(progress));
    });
    jobs_ = std::make_unique<db::TWorker>(post);
    // A large table's count comes in while the clerk works on.
    set_.SetBackgroundDelivery(
        [this](std::function<void()> result) {
            QMetaObject::invokeMethod(
                this, [this, result = std::move(result)] { Deliver(result); }, Qt::QueuedConnection);
        },
        [this] { Update(); });

    busyCursor_ = new QTimer(this);
    busyCursor_->setSingleShot(true);
    busyCursor_->setInterval(kBusyCursorMs);
    connect(busyCursor_, &QTimer::timeout, this, [this] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        busyShown_ = true;
    });

    // The form's own area stays as designed above the bar, whatever size the window is given.
    window->setMinimumSize(form.ClientWidth(), form.ClientHeight() + kHeight);
    form.SetHeight(form.Height() + kHeight);
    window->installEventFilter(this);
    find_->installEventFilter(this);
    list_->installEventFilter(this);
    Update();
}

RecordBar::~RecordBar() {
    // The find field tells of its focus going as it is deleted: nothing is left to tell.
    window_->removeEventFilter(this);
    find_->removeEventFilter(this);
    if (job_) job_->Cancel();
    jobs_.reset();
    set_.SetBackgroundDelivery({}, {});
    if (busyShown_) QApplication::restoreOverrideCursor();
    finder_.reset();
    delete list_;
    delete bar_;
}

void RecordBar::Run(std::function<void()> work, std::function<void()> then, bool lockFind) {
    if (job_) return;
    SetBusy(true, lockFind);
    // With the database away, the job opens the data set again first (Reach).
    const bool reaching = reconnect_->Down();
    auto finish = [this, then = std::move(then), lockFind, reaching](std::exception_ptr failure) {
        job_.reset();
        SetBusy(false, lockFind);
        // What the data set's own jobs delivered meanwhile.
        std::vector<std::function<void()>> held = std::move(held_);
        held_.clear();
        for (auto& result : held) result();
        if (db::IsUnreachable(failure)) {
            GoDown();  // said in the bar, not in a box each time
        } else {
            if (reaching) reconnect_->SetUp();
            if (failure) ui::Dispatch([&] { std::rethrow_exception(failure); });
            else if (then) ui::Dispatch(then);
        }
        Update();
        // A find asked for while the job held the data set.
        if (findAfterJob_) FindNow();
    };
    job_ = jobs_->Start(
        [work = std::move(work), finish](db::TJob&) -> std::function<void()> {
            work();
            return [finish] { finish(nullptr); };
        },
        [finish](std::exception_ptr failure) { finish(failure); });
}

void RecordBar::SetBusy(bool on, bool lockFind) {
    if (on) {
        refocus_ = QApplication::focusWidget();
        std::vector<QWidget*> lock{first_, prior_, next_, last_};
        if (lockFind) lock.push_back(find_);
        // The form's commands (Modify, Add) and whatever else of it would reach the data set.
        for (QWidget* w : form_.Widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w != bar_ && !w->isWindow()) lock.push_back(w);
        for (QWidget* w : lock)
            if (w->isEnabled()) {
                w->setEnabled(false);
                disabled_.emplace_back(w);
            }
        busyCursor_->start();
        if (hooks_.changed) hooks_.changed();
        return;
    }
    for (const QPointer<QWidget>& w : disabled_)
        if (w) w->setEnabled(true);
    disabled_.clear();
    busyCursor_->stop();
    if (busyShown_) QApplication::restoreOverrideCursor();
    busyShown_ = false;
    if (refocus_ && !refocus_->hasFocus() && QApplication::focusWidget() == nullptr)
        refocus_->setFocus(Qt::OtherFocusReason);
    refocus_ = nullptr;
    if (hooks_.changed) hooks_.changed();
}

void RecordBar::Deliver(std::function<void()> result) {
    if (job_) held_.push_back(std::move(result));
    else result();
}

void RecordBar::Update() noexcept {
    if (job_) return;
    const bool open = hooks_.panelOpen();
    QWidget* focus = QApplication::focusWidget();
    const bool focusInBar = focus != nullptr && bar_->isAncestorOf(focus);
    bar_->setEnabled(!open);
    if (open) {
        StopFinding();
        HidePickList();
        // A panel opened from the find (the form puts the focus into it): back to the find after.
        if (focusInBar) backToFind_ = true;
    } else if (backToFind_) {
        backToFind_ = false;
        find_->setFocus(Qt::OtherFocusReason);
        find_->selectAll();
    }
    if (reconnect_->Down()) return ShowDown();
    RecordPosition position;
    QString current;
    try {
        position = PositionOf(set_);
        if (position.any && set_.FieldCount() > 0) {
            current = Q(rtl::Cp950ToUtf8(set_.Fields(0).AsString()));
            if (set_.FieldCount() > 1) current += QStringLiteral("　") + Q(rtl::Cp950ToUtf8(set_.Fields(1).AsString()));
        }
        if (position.any && (!position.number || !position.total)) set_.CountInBackground();
        showing_.reset();
        if (position.any) {
            try {
                if (RecordKey key = set_.CurrentKey(); !key.empty()) showing_ = std::move(key);
            } catch (const std::exception&) {
                // A result of no table: the first record, once the database is back.
            }
        }
    } catch (...) {
        // A link lost while reading: the bar shows nothing until the next move.
        position = {};
    }
    const QString text = Q(PositionText(position));
    position_->setText(text);
    position_->setAccessibleName(text);
    current_->setText(current);
    const bool atFirst = position.number && *position.number <= 1;
    const bool atLast = position.number && position.total && *position.number >= *position.total;
    first_->setEnabled(position.any && !atFirst);
    prior_->setEnabled(position.any && !atFirst);
    next_->setEnabled(position.any && !atLast);
    last_->setEnabled(position.any && !atLast);
    if (hooks_.changed) hooks_.changed();
}

void RecordBar::Move(Step step) {
    const bool down = reconnect_->Down();
    if (hooks_.panelOpen() || job_ || (!set_.Active() && !down)) return;
    // With the database away, a move tries again: back where the bar stood, and on from there;
    // from nowhere, Prior and Next stop at the first.
    const bool relative = step == Step::Prior || step == Step::Next;
    const bool skip = down && relative && !reconnect_->Stood();
    Run(
        [this, step, reach = Reach(), skip] {
            reach();
            if (!skip) {
                switch (step) {
                    case Step::First: set_.First(); break;
                    case Step::Prior: set_.Prior(); break;
                    case Step::Next: set_.Next(); break;
                    case Step::Last: set_.Last(); break;
                }
            }
            Settle();
        },
        nullptr, true);
}

void RecordBar::Settle() {
    // Whether there is a record is known without counting: the current record has a key.
    if (!set_.Active() || !set_.Eof()) return;
    std::vector<std::optional<std::string>> key;
    try {
        key = set_.CurrentKey();
    } catch (const rtl::Exception&) {
        return;  // a result of no table: nothing to stand on again by key
    }
    if (!key.empty()) set_.LocateKey(key);
}

void RecordBar::First() { Move(Step::First); }
void RecordBar::Prior() { Move(Step::Prior); }
void RecordBar::Next() { Move(Step::Next); }
void RecordBar::Last() { Move(Step::Last); }

void RecordBar::FindNow() {
    pause_->stop();
    const std::string text = db::TrimFindText(find_->text().toStdString());
    if (text.empty() || hooks_.panelOpen()) {
        StopFinding();
        HidePickList();
        return;
    }
    searching_ = true;
    pendingSearch_.reset();  // an earlier text's
    // The search of the text typed over stops first (SQLCancel), so that it takes nothing from
    // this one's first step.
    finder_->Cancel();
    // While the data set is a job's (a move, the first step of the text typed over), this find
    // starts as soon as it is over.
    findAfterJob_ = job_ != nullptr;
    if (findAfterJob_) return;
    // A text whose code step would read nothing (Chinese, a phone number) goes straight to the
    // search, without a job of the bar's first.
    bool firstStep = true;
    if (set_.Active() && !reconnect_->Down()) ui::Dispatch([&] { firstStep = db::HasKeyPrefixStep(set_, text); });
    if (!firstStep) {
        Search(text);
        return;
    }
    // The customers whose code starts with the text come first, read by the key's index; the
    // rest of the find runs in the background beside it and completes the list. The clerk
    // goes on typing meanwhile.
    struct FirstStep {
        db::TFindResult found;
        std::exception_ptr failure;
    };
    auto prefix = std::make_shared<FirstStep>();
    Run(
        [this, text, prefix, reach = Reach()] {
            try {
                reach();
                if (!set_.Active()) set_.Open();
                prefix->found = db::FindByKeyPrefix(set_, text, kPickLimit, kShownColumns);
            } catch (...) {
                // The database away is the bar's to say (Run), not the find's.
                if (db::IsUnreachable(std::current_exception())) throw;
                prefix->failure = std::current_exception();
            }
        },
        [this, text, prefix] {
            if (prefix->failure) {
                StopFinding();
                HidePickList();
                std::rethrow_exception(prefix->failure);
            }
            // Typed over meanwhile: the newer text's find follows this job.
            if (findAfterJob_ || !searching_ || hooks_.panelOpen()) return;
            if (!prefix->found.Records.empty()) {
                found_ = std::move(prefix->found);
                listText_ = text;
                FillPickList(false, std::nullopt);
                // On screen before the search through the table starts beside it.
                list_->repaint();
            }
            // The search waits for what the window still has to paint (the form enabled
            // again): on a busy processor it would take turns with it.
            pendingSearch_ = text;
            QCoreApplication::postEvent(this, new QEvent(kStartSearch), Qt::LowEventPriority);
        },
        false);
}

bool RecordBar::event(QEvent* event) {
    if (event->type() != kStartSearch) return QObject::event(event);
    // Only the last text's search, and only while it is still wanted.
    if (std::optional<std::string> text = std::exchange(pendingSearch_, std::nullopt); text && searching_)
        Search(*text);
    return true;
}

void RecordBar::Search(const std::string& text) {
    pendingSearch_.reset();
    bool started = false;
    ui::Dispatch([&] {
        finder_->Start(set_, text, kPickLimit, kShownColumns);
        started = true;
    });
    if (!started) {
        StopFinding();
        HidePickList();
        return;
    }
    if (listText_ != text) slowFind_->start();
}

void RecordBar::TakeFound(db::TBackgroundFind::Progress progress) {
    if (!searching_) return;
    searching_ = false;
    slowFind_->stop();
    if (progress.Failure) {
        HidePickList();
        if (db::IsUnreachable(progress.Failure)) {
            GoDown();
            Update();
        } else {
            ui::Dispatch([&] { std::rethrow_exception(progress.Failure); });
        }
        return;
    }
    if (hooks_.panelOpen()) return;
    // The line the clerk stands on stays chosen when the list is completed.
    std::optional<std::size_t> chosen;
    QListWidgetItem* item = listText_ == progress.Text ? list_->currentItem() : nullptr;
    if (item != nullptr && item->data(kFoundRole).isValid()) {
        const auto index = static_cast<std::size_t>(item->data(kFoundRole).toInt());
        for (std::size_t i = 0; index < found_.Records.size() && i < progress.Result.Records.size(); ++i)
            if (progress.Result.Records[i].Key == found_.Records[index].Key) chosen = i;
    }
    found_ = std::move(progress.Result);
    listText_ = progress.Text;
    FillPickList(true, chosen);
}

void RecordBar::FillPickList(bool complete, std::optional<std::size_t> current) {
    list_->clear();
    for (std::size_t i = 0; i < found_.Records.size(); ++i) {
        QString line;
        for (const std::string& value : found_.Records[i].Shown) {
            if (!line.isEmpty()) line += QStringLiteral("　");
            line += Q(value);
        }
        // Found by another column than those shown (a phone number): its value, apart.
        if (found_.Records[i].MatchedColumn) line += QStringLiteral("　") + Q(found_.Records[i].MatchedValue);
        auto* item = new QListWidgetItem(line, list_);
        item->setData(kFoundRole, static_cast<int>(i));
    }
    auto note = [&](const char* text) {
        auto* item = new QListWidgetItem(Q(text), list_);
        item->setFlags(Qt::NoItemFlags);
    };
    if (!complete) note(kSearching);
    else if (found_.Records.empty()) note(kNothingFound);
    if (complete && found_.More) note(kMore);
    if (found_.Records.empty()) list_->setCurrentRow(-1);
    else list_->setCurrentRow(static_cast<int>(current.value_or(0)));
    if (!dismissed_) ShowPickList();
}

void RecordBar::StopFinding() {
    if (finder_) finder_->Cancel();
    searching_ = false;
    findAfterJob_ = false;
    pendingSearch_.reset();
    if (slowFind_ != nullptr) slowFind_->stop();
}

void RecordBar::Choose(int line) {
    QListWidgetItem* item = list_->item(line);
    if (item == nullptr || !item->data(kFoundRole).isValid() || hooks_.panelOpen()) return;
    // Lines found for an earlier text than the field's are not what the clerk asks for.
    if (listText_ != db::TrimFindText(find_->text().toStdString())) return;
    const db::TFoundRecord found = found_.Records.at(static_cast<std::size_t>(item->data(kFoundRole).toInt()));
    StopFinding();
    HidePickList();
    if (job_) return;
    struct Outcome {
        bool gone = false;
        bool there = false;
    };
    auto outcome = std::make_shared<Outcome>();
    Run(
        [this, found, outcome, reach = Reach()] {
            reach();
            if (!set_.Active()) set_.Open();
            // The record is read on the server by its key, also one that another clerk added
            // since the query was opened; a data set read by key stands on the one that follows
            // a record gone, any other stays where it was.
            outcome->there = set_.LocateKey(found.Key, true);
            if (outcome->there) return;
            outcome->gone = true;
            Settle();
        },
        [this, outcome] {
            Update();
            if (outcome->gone) {
                ui::ShowMessage(rtl::Utf8ToCp950(kGone));
                return;
            }
            if (outcome->there) hooks_.modify();
        },
        true);
}

std::function<void()> RecordBar::Reach() {
    if (!reconnect_->Down()) return [] {};
    return [this, stood = reconnect_->Stood()] { OpenAgain(set_, stood); };
}

void RecordBar::GoDown() {
    StopFinding();
    HidePickList();
    if (reconnect_->Down()) return;
    // Where the bar stood (the customer it showed last), to stand there again.
    reconnect_->SetDown(showing_);
}

void RecordBar::ShowDown() {
    const QString text = Q(Reconnect::kText);
    position_->setText(text);
    position_->setAccessibleName(text);
    current_->setText(QString());
    // A move tries again, as the button does.
    for (QToolButton* move : {first_, prior_, next_, last_}) move->setEnabled(true);
    if (hooks_.changed) hooks_.changed();
}

void RecordBar::TryAgain() {
    if (!reconnect_->Down() || job_ || hooks_.panelOpen()) return;
    Run(
        [this, reach = Reach()] {
            reach();
            Settle();
        },
        nullptr, false);
}

void RecordBar::NoteFailure(std::exception_ptr failure) {
    if (db::IsUnreachable(failure)) GoDown();
    Update();
}

void RecordBar::OpenForCommand() {
    if (job_ || (set_.Active() && !reconnect_->Down())) return;
    try {
        if (reconnect_->Down()) {
            OpenAgain(set_, reconnect_->Stood());
            Settle();
            reconnect_->SetUp();
        } else {
            set_.Open();
        }
    } catch (...) {
        NoteFailure(std::current_exception());
        throw;
    }
    Update();
}

void RecordBar::FocusFind() {
    HidePickList();
    find_->setFocus(Qt::ShortcutFocusReason);
    find_->selectAll();
}

void RecordBar::Place() { bar_->setGeometry(0, window_->height() - kHeight, window_->width(), kHeight); }

void RecordBar::ShowPickList() {
    const QPoint under = find_->mapToGlobal(QPoint(0, find_->height()));
    const int rows = std::min(list_->count(), 12);
    const int rowHeight = list_->sizeHintForRow(0) > 0 ? list_->sizeHintForRow(0) : list_->fontMetrics().height() + 2;
    const int width = std::max(find_->width(), 420);
    list_->setGeometry(under.x() + find_->width() - width, under.y(), width,
                       rows * rowHeight + 2 * list_->frameWidth() + 2);
    list_->show();
    list_->raise();
}

bool RecordBar::ReopenPickList() {
    const std::string text = db::TrimFindText(find_->text().toStdString());
    if (text.empty() || hooks_.panelOpen()) return false;
    dismissed_ = false;
    if (listText_ == text && list_->count() > 0) ShowPickList();
    else if (!searching_) FindNow();
    return true;
}

void RecordBar::HidePickList() {
    if (list_ != nullptr) list_->hide();
}

void RecordBar::StepPick(int delta) {
    int row = list_->currentRow();
    for (int next = row + delta; next >= 0 && next < list_->count(); next += delta) {
        if (list_->item(next)->data(kFoundRole).isValid()) {
            row = next;
            break;
        }
    }
    if (row >= 0) list_->setCurrentRow(row);
}

bool RecordBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_) {
        if (event->type() == QEvent::Resize) Place();
        return false;
    }
    if (watched == find_ && event->type() == QEvent::FocusOut) {
        // The clerk went elsewhere in the form; another window coming up leaves the list.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) HidePickList();
        return false;
    }
    if (watched != find_ && watched != list_) return false;
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (event->type() == QEvent::ShortcutOverride) {
        // The field would take Ctrl+Home and the like for its own cursor: the window's
        // commands have them. Ignored here, the key goes on as a shortcut.
        if (hooks_.commandKey && hooks_.commandKey(*key)) {
            event->ignore();
            return true;
        }
        return false;
    }
    if (event->type() != QEvent::KeyPress) return false;
    if (!list_->isVisible()) {
        // Down brings back the list put away (Esc, the focus gone elsewhere) for the same text.
        if (watched != find_ || key->key() != Qt::Key_Down || (key->modifiers() & ~Qt::KeypadModifier) != 0)
            return false;
        return ReopenPickList();
    }
    switch (key->key()) {
        case Qt::Key_Down: StepPick(1); return true;
        case Qt::Key_Up: StepPick(-1); return true;
        case Qt::Key_Escape:
            HidePickList();
            dismissed_ = true;  // a find still under way completes the list unseen
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter: Choose(list_->currentRow()); return true;
        default: return false;
    }
}

}  // namespace app

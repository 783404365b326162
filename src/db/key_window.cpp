// A table read in the order of its key, a window at a time.
//
// The window is a run of consecutive rows of the table in key order; `index_` stands in it.
// A move inside the window reads nothing. A move past its end reads the next page after the
// current row's key, and the window becomes the current row and that page (so that a step back
// reads nothing either); before its start the same backwards. First and Last read the page at
// either end; a find reads the page from the key found. The position of the window's first
// row is known after First, after moves from a known place, and once a count has come in;
// the total once a count, or a move to the end from a known place, has told it.
#include <cassert>

#include "paging.h"
#include "rtl/exceptions.h"
#include "strategy.h"

namespace db::detail {

namespace {

// The rows read at a time when a move leaves the window, and from a record found.
constexpr std::size_t kPage = 100;

// What a count found: the total when it was asked for, and the rows before `row`.
struct Counted {
    std::optional<std::size_t> total;
    std::size_t before = 0;
    Row row;
};

class KeyWindow final : public Strategy {
public:
    KeyWindow(Cursor& cursor, std::size_t columns, Background& background)
        : Strategy(cursor, columns), background_(background) {}
    // A count still under way is no longer wanted; nothing waits for it.
    ~KeyWindow() override {
        if (count_) count_->Cancel();
    }

    void First() override {
        std::vector<Row> rows = cursor_.Page(PageFrom::First, nullptr, kPage);
        const bool all = rows.size() < kPage;
        const bool empty = rows.empty();
        ShowWindow(std::move(rows), 0, true, all, 1);
        eof_ = empty;
        bof_ = true;
    }

    void Next() override {
        if (where_ != Where::Fetched) {
            eof_ = true;
            return;
        }
        if (index_ + 1 < fetched_->size()) {
            ++index_;
            bof_ = false;
            return;
        }
        if (!atEnd_) {
            Row current = fetched_->Get(index_);
            std::vector<Row> rows = cursor_.Page(PageFrom::After, &current, kPage);
            if (!rows.empty()) {
                const bool atEnd = rows.size() < kPage;
                const bool atStart = atStart_ && index_ == 0;
                std::optional<std::size_t> firstNo;
                if (firstNo_) firstNo = *firstNo_ + index_;
                rows.insert(rows.begin(), std::move(current));
                ShowWindow(std::move(rows), 1, atStart, atEnd, firstNo);
                bof_ = false;
                return;
            }
            atEnd_ = true;
            if (firstNo_) total_ = *firstNo_ + index_;
        }
        eof_ = true;  // stays on the last record
    }

    void Prior() override {
        if (where_ != Where::Fetched) {
            bof_ = true;
            return;
        }
        if (index_ > 0) {
            --index_;
            eof_ = false;
            return;
        }
        if (!atStart_) {
            Row current = fetched_->Get(index_);
            std::vector<Row> rows = cursor_.Page(PageFrom::Before, &current, kPage);
            if (!rows.empty()) {
                const std::size_t n = rows.size();
                const bool atStart = n < kPage;
                const bool atEnd = atEnd_ && fetched_->size() == 1;
                std::optional<std::size_t> firstNo;
                if (atStart) firstNo = 1;
                else if (firstNo_ && *firstNo_ > n) firstNo = *firstNo_ - n;
                rows.push_back(std::move(current));
                ShowWindow(std::move(rows), n - 1, atStart, atEnd, firstNo);
                eof_ = false;
                return;
            }
            atStart_ = true;
            firstNo_ = 1;
        }
        bof_ = true;
    }

    void Last() override {
        std::vector<Row> rows = cursor_.Page(PageFrom::Last, nullptr, kPage);
        eof_ = true;
        if (rows.empty()) {
            ShowWindow({}, 0, true, true, 1);
            bof_ = true;
            return;
        }
        const std::size_t n = rows.size();
        const bool atStart = n < kPage;
        std::optional<std::size_t> firstNo;
        if (atStart) firstNo = 1;
        else if (total_ && *total_ >= n) firstNo = *total_ - n + 1;
        ShowWindow(std::move(rows), n - 1, atStart, true, firstNo);
        bof_ = false;
    }

    void RemoveCurrent() override {
        const Row gone = fetched_->Get(index_);
        fetched_->Remove(index_);
        if (total_ && *total_ > 0) --*total_;
        if (index_ < fetched_->size()) return;  // the next record takes its place
        if (!atEnd_) {
            std::vector<Row> rows = cursor_.Page(PageFrom::After, &gone, kPage);
            if (!rows.empty()) {
                std::optional<std::size_t> firstNo;
                if (firstNo_) firstNo = *firstNo_ + index_;
                const bool atEnd = rows.size() < kPage;
                ShowWindow(std::move(rows), 0, false, atEnd, firstNo);
                return;
            }
        }
        // It was the last record: the one before it, if any.
        Last();
        eof_ = where_ == Where::None;
    }

    std::size_t RecordCount() override {
        background_.TakeIn();
        if (!total_) total_ = cursor_.Count(nullptr);
        return *total_;
    }

    std::size_t RecNo() override {
        if (where_ == Where::None) return 0;
        background_.TakeIn();
        if (!firstNo_) {
            const Row current = fetched_->Get(index_);
            firstNo_ = cursor_.Count(&current) + 1 - index_;
        }
        return *firstNo_ + index_;
    }

    std::optional<std::size_t> KnownRecNo() override {
        background_.TakeIn();
        if (where_ == Where::None) return 0;
        if (firstNo_) return *firstNo_ + index_;
        return std::nullopt;
    }

    std::optional<std::size_t> KnownRecordCount() override {
        background_.TakeIn();
        return total_;
    }

    // The window's rows, and those before it once its place is known.
    std::size_t RecordsKnown() override {
        background_.TakeIn();
        if (total_) return *total_;
        return firstNo_ ? *firstNo_ - 1 + fetched_->size() : fetched_->size();
    }

    // The total is counted once per change of the table this program knows of (the count, a
    // save and an Add keep it up to date); the position whenever it is unknown. A count still
    // running for another row goes on: its answer places the window all the same while that
    // row is in it, and a new count is asked for when it is not.
    bool CountInBackground() override {
        background_.TakeIn();
        if (where_ == Where::None) return false;
        if (total_ && firstNo_) return false;
        if (count_ && !count_->Cancelled() &&
            (count_->Stage() == TJobStage::Waiting || count_->Stage() == TJobStage::Running ||
             count_->Stage() == TJobStage::Finished)) {
            if (InWindow(countRow_)) return true;
            count_->Cancel();  // for a row the window has left: no longer wanted
        }
        const bool wantTotal = !total_;
        Row row = fetched_->Get(index_);
        countRow_ = row;
        std::shared_ptr<const KeyPager> pager = cursor_.SharedPager();
        if (!link_) link_ = std::make_shared<OwnLink>(cursor_.Link());
        count_ = background_.Worker().Start(
            [this, wantTotal, row = std::move(row), pager, link = link_](TJob& job) -> std::function<void()> {
                if (!job.Pause(kCountDelay)) return {};
                Counted counted;
                try {
                    if (wantTotal) counted.total = pager->Count(link->Get(), nullptr, &job);
                    counted.before = pager->Count(link->Get(), &row, &job);
                } catch (...) {
                    // The count stays unknown; the next look asks again, on a fresh link.
                    link->Drop();
                    throw;
                }
                counted.row = row;
                // Runs on the owning thread, and only while the job is not cancelled: this
                // strategy cancels it before it goes.
                return [this, counted = std::move(counted)] {
                    TakeCount(counted);
                    background_.Arrived();
                };
            },
            [](std::exception_ptr) {});
        // A save where a read holds writers up cancels it first.
        if (const std::shared_ptr<TJobGroup> reads = cursor_.Link().reads) reads->Add(count_);
        return true;
    }

    std::shared_ptr<const TJob> CountJob() const override { return count_; }

    bool ReadsByKey() const noexcept override { return true; }

    Located Locate(const Row& probe, const std::vector<std::size_t>&, bool orFollowing) override {
        // Inside the window the position stays known. A find (orFollowing) asks the server,
        // which knows whether another clerk deleted the record meanwhile.
        if (where_ == Where::Fetched && !orFollowing)
            for (std::size_t i = 0; i < fetched_->size(); ++i)
                if (cursor_.SameKey(fetched_->Get(i), probe)) {
                    Stand(Where::Fetched, i);
                    return {true, false};
                }
        std::vector<Row> after = cursor_.Page(PageFrom::AtOrAfter, &probe, kPage);
        const bool found = !after.empty() && cursor_.SameKey(after.front(), probe);
        if (!found && !orFollowing) return {};
        if (after.empty()) {
            Last();
            eof_ = where_ == Where::None;
            return {};
        }
        SeekWindow(std::move(after));
        eof_ = false;
        bof_ = false;
        // Read from the server just now, by the statement that also told it was not deleted: a
        // refresh right after this would read the same row again.
        return {found, found && orFollowing};
    }

    void Post(const Row* original, const Row& values, const std::vector<bool>& changed) override {
        // The record keeps its place in the window unless its key changed; an edited key or a
        // new record stands alone in a window of its own, read on from its key at the next move.
        const bool modified = std::find(changed.begin(), changed.end(), true) != changed.end();
        if (original != nullptr && !modified) {
            StoreCurrent(values);  // an edit that changed nothing sends nothing
        } else {
            Row stored = cursor_.Post(original, values, changed);
            if (original != nullptr && cursor_.SameKey(stored, *original)) {
                StoreCurrent(stored);
            } else {
                if (original == nullptr && total_) ++*total_;
                const std::optional<std::size_t> total = total_;
                // The record stands alone until its neighbours are read; it is saved whether
                // they can be read now or not.
                ShowWindow({stored}, 0, false, false, std::nullopt);
                total_ = total;
                try {
                    std::vector<Row> after = cursor_.Page(PageFrom::AtOrAfter, &stored, kPage);
                    if (!after.empty() && cursor_.SameKey(after.front(), stored)) SeekWindow(std::move(after));
                } catch (const rtl::Exception&) {
                    cursor_.Report("The records beside one just saved could not be read", std::current_exception());
                }
            }
        }
        eof_ = false;
        bof_ = false;
    }

    void CheckStates() const noexcept override {
        Strategy::CheckStates();
        assert(where_ != Where::Added && where_ != Where::Found);
        assert(!(atStart_ && firstNo_) || *firstNo_ == 1);
        assert(!(atStart_ && atEnd_ && where_ == Where::Fetched) || (total_ && *total_ == fetched_->size()));
    }

private:
    void ShowWindow(std::vector<Row> rows, std::size_t index, bool atStart, bool atEnd,
                    std::optional<std::size_t> firstNo) {
        auto window = std::make_unique<RowStore>(columns_);
        for (const Row& row : rows) window->Append(row);
        fetched_ = std::move(window);
        where_ = rows.empty() ? Where::None : Where::Fetched;
        index_ = index;
        atStart_ = atStart;
        atEnd_ = atEnd;
        firstNo_ = firstNo;
        if (atStart && atEnd) total_ = rows.size();
        else if (atEnd && firstNo) total_ = *firstNo + rows.size() - 1;
    }

    // The window around the first row of `after` (rows from a key on), which becomes current.
    void SeekWindow(std::vector<Row> after) {
        // The page before it too: in a table of a few hundred rows that shows where it stands,
        // with no count; in a larger one the position waits for one.
        std::vector<Row> rows = cursor_.Page(PageFrom::Before, &after.front(), kPage);
        const std::size_t before = rows.size();
        const bool atStart = before < kPage;
        const bool atEnd = after.size() < kPage;
        rows.insert(rows.end(), std::make_move_iterator(after.begin()), std::make_move_iterator(after.end()));
        const std::optional<std::size_t> total = total_;
        ShowWindow(std::move(rows), before, atStart, atEnd, atStart ? std::optional<std::size_t>(1) : std::nullopt);
        if (!total_) total_ = total;
    }

    bool InWindow(const Row& row) const {
        for (std::size_t i = 0; i < fetched_->size(); ++i)
            if (cursor_.SameKey(fetched_->Get(i), row)) return true;
        return false;
    }

    // Takes in a finished background count.
    void TakeCount(const Counted& done) {
        if (done.total) total_ = done.total;
        // The counted row may be another than the current one by now, but still in the window.
        if (where_ != Where::Fetched) return;
        for (std::size_t i = 0; i < fetched_->size(); ++i) {
            if (!cursor_.SameKey(fetched_->Get(i), done.row)) continue;
            if (done.before + 1 >= i) firstNo_ = done.before + 1 - i;
            if (!total_ && atEnd_ && firstNo_) total_ = *firstNo_ + fetched_->size() - 1;
            return;
        }
    }

    bool atStart_ = false;                // the window's first row is the table's first
    bool atEnd_ = false;                  // the window's last row is the table's last
    std::optional<std::size_t> firstNo_;  // the position of the window's first row
    std::optional<std::size_t> total_;    // the table's rows, once counted
    Background& background_;
    std::shared_ptr<TJob> count_;  // the count under way or last run
    Row countRow_;                 // the row it counts the position of
    std::shared_ptr<OwnLink> link_;  // the counts' link, used by the worker's thread alone
};

}  // namespace

std::unique_ptr<Strategy> MakeKeyWindow(Cursor& cursor, std::size_t columns, Background& background) {
    return std::make_unique<KeyWindow>(cursor, columns, background);
}

}  // namespace db::detail

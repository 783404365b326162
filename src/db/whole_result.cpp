// A result read as it stands: its rows kept in order as they are read, and the records this
// data set appended after them.
//
// Nothing reads the rest of the result to tell where the data set stands: the rows read so far
// give the place, and what is not read yet is counted as a background job, on a link of its
// own (the total, and the place of a row that a find read by its key). Only a move to the end,
// RecordCount and RecNo, which promise an answer, read the result to its end.
#include <algorithm>
#include <cassert>
#include <string>

#include "rtl/exceptions.h"
#include "strategy.h"

namespace db::detail {

namespace {

// Rows are read from the source in blocks as the cursor first reaches them.
constexpr std::size_t kFetchBlock = 256;

// What a background count of the result found.
struct Counted {
    std::optional<std::size_t> total;  // the result's rows when counted
    std::size_t addedThen = 0;         // the rows this data set had appended by then
    Row probe;                         // the key of the found row whose place was asked
    std::optional<std::size_t> place;  // its index in the result, when it is there
    bool placeAsked = false;
};

// The command without what ends it, to be read inside another.
std::string Inner(std::string sql) {
    while (!sql.empty() &&
           (sql.back() == ';' || sql.back() == ' ' || sql.back() == '\t' || sql.back() == '\r' || sql.back() == '\n'))
        sql.pop_back();
    return sql;
}

// Reads the result of `sql` on `link` row by row, as the background job `job`; `row` sees each
// row's values in `columns`, and stops the read by returning false.
template <class Each>
void Scan(odbc::Dbc& link, const std::string& sql, const std::vector<std::size_t>& columns, TJob& job, Each each) {
    odbc::Stmt st(link);
    job.SetCanceller([&st] { st.Cancel(); });
    struct Clear {
        TJob& job;
        ~Clear() { job.ClearCanceller(); }
    } clear{job};
    st.Check(st.ExecDirect(sql), "Cannot run the command");
    Row values(columns.empty() ? 0 : *std::max_element(columns.begin(), columns.end()) + 1);
    std::string text;
    while (st.Fetch("Cannot read the next row")) {
        for (std::size_t column : columns) {
            if (st.GetText(static_cast<SQLUSMALLINT>(column + 1), text)) values[column] = text;
            else values[column].reset();
        }
        if (!each(values)) return;
    }
}

// The rows of `sql`: counted by the server where it counts a command inside another, else read
// through.
std::size_t CountRows(odbc::Dbc& link, const std::string& sql, TJob& job) {
    try {
        std::size_t total = 0;
        Scan(link, "SELECT COUNT(*) FROM (" + sql + ") counted_rows", {0}, job, [&](const Row& row) {
            total = row[0] ? static_cast<std::size_t>(std::stoull(*row[0])) : 0;
            return false;
        });
        return total;
    } catch (const odbc::EOdbcError&) {
        if (job.Cancelled()) throw;
    } catch (const std::exception&) {
    }
    std::size_t total = 0;
    Scan(link, sql, {}, job, [&](const Row&) {
        ++total;
        return true;
    });
    return total;
}

class WholeResult final : public Strategy {
public:
    WholeResult(Cursor& cursor, std::size_t columns, bool readWhole, Background& background)
        : Strategy(cursor, columns), added_(std::make_unique<RowStore>(columns)), background_(background) {
        if (readWhole) FetchAll();
    }
    // A count still under way is no longer wanted; nothing waits for it.
    ~WholeResult() override {
        if (count_) count_->Cancel();
    }

    Row CurrentRow() const override {
        if (where_ == Where::Added) return added_->Get(index_);
        if (where_ == Where::Found) return found_;
        return Strategy::CurrentRow();
    }

    void StoreCurrent(const Row& row) override {
        if (where_ == Where::Added) added_->Replace(index_, row);
        else if (where_ == Where::Found) found_ = row;
        else Strategy::StoreCurrent(row);
    }

    void First() override {
        bof_ = true;
        if (EnsureFetched(1)) {
            where_ = Where::Fetched;
            index_ = 0;
            eof_ = false;
        } else if (added_->size() > 0) {
            where_ = Where::Added;
            index_ = 0;
            eof_ = false;
        } else {
            where_ = Where::None;
            eof_ = true;
        }
    }

    void Next() override {
        PlaceFound();
        if (where_ == Where::Fetched) {
            if (EnsureFetched(index_ + 2)) {
                ++index_;
                bof_ = false;
                return;
            }
            if (added_->size() > 0) {
                where_ = Where::Added;
                index_ = 0;
                bof_ = false;
                return;
            }
        } else if (where_ == Where::Added && index_ + 1 < added_->size()) {
            ++index_;
            bof_ = false;
            return;
        }
        eof_ = true;  // stays on the last record
    }

    void Prior() override {
        PlaceFound();
        if ((where_ == Where::Fetched || where_ == Where::Added) && index_ > 0) {
            --index_;
        } else if (where_ == Where::Added) {
            FetchAll();
            if (fetched_->size() == 0) {
                bof_ = true;
                return;
            }
            where_ = Where::Fetched;
            index_ = fetched_->size() - 1;
        } else {
            bof_ = true;
            return;
        }
        eof_ = false;
    }

    void Last() override {
        FetchAll();
        eof_ = true;
        if (added_->size() > 0) {
            where_ = Where::Added;
            index_ = added_->size() - 1;
        } else if (fetched_->size() > 0) {
            where_ = Where::Fetched;
            index_ = fetched_->size() - 1;
        } else {
            where_ = Where::None;
            bof_ = true;
            return;
        }
        bof_ = false;
    }

    void RemoveCurrent() override {
        PlaceFound();
        if (where_ == Where::Fetched) {
            fetched_->Remove(index_);
            if (EnsureFetched(index_ + 1)) return;  // the next record takes its place
            if (added_->size() > 0) {
                where_ = Where::Added;
                index_ = 0;
                return;
            }
        } else if (where_ == Where::Added) {
            added_->Remove(index_);
            if (index_ < added_->size()) return;
        }
        // It was the last record: the one before it, if any.
        Last();
        eof_ = where_ == Where::None;
    }

    std::size_t RecordCount() override {
        PlaceFound();
        FetchAll();
        return fetched_->size() + added_->size();
    }

    std::size_t RecNo() override {
        PlaceFound();
        if (where_ == Where::None) return 0;
        if (where_ == Where::Fetched) return index_ + 1;
        // Appended records follow every fetched one, including those not read yet.
        FetchAll();
        return fetched_->size() + index_ + 1;
    }

    std::optional<std::size_t> KnownRecNo() override {
        background_.TakeIn();
        switch (where_) {
            case Where::None: return 0;
            case Where::Fetched: return index_ + 1;
            case Where::Added:
                if (const std::optional<std::size_t> rows = ResultRows()) return *rows + index_ + 1;
                return std::nullopt;
            case Where::Found:
                if (foundPlace_) return *foundPlace_ + 1;
                return std::nullopt;
        }
        return std::nullopt;
    }

    std::optional<std::size_t> KnownRecordCount() override {
        background_.TakeIn();
        if (const std::optional<std::size_t> rows = ResultRows()) return *rows + added_->size();
        return std::nullopt;
    }

    std::size_t RecordsKnown() override {
        background_.TakeIn();
        if (const std::optional<std::size_t> rows = ResultRows()) return *rows + added_->size();
        return fetched_->size() + added_->size() + (where_ == Where::Found ? 1 : 0);
    }

    // The total once; the place of a found row once per row found.
    bool CountInBackground() override {
        background_.TakeIn();
        if (where_ == Where::None) return false;
        const bool wantTotal = !exhausted_ && !counted_;
        const bool wantPlace = where_ == Where::Found && !foundPlace_ && !foundScanned_;
        if (!wantTotal && !wantPlace) return false;
        if (count_ && !count_->Cancelled() &&
            (count_->Stage() == TJobStage::Waiting || count_->Stage() == TJobStage::Running ||
             count_->Stage() == TJobStage::Finished)) {
            if (!wantPlace || countProbe_ == foundProbe_) return true;
            count_->Cancel();  // for a row no longer wanted
        }
        const std::string sql = Inner(cursor_.Command());
        if (sql.empty()) return false;
        Counted counted;
        counted.addedThen = added_->size();
        counted.placeAsked = wantPlace;
        if (wantPlace) counted.probe = foundProbe_;
        countProbe_ = counted.probe;
        if (!link_) link_ = std::make_shared<OwnLink>(cursor_.Link());
        count_ = background_.Worker().Start(
            [this, sql, wantTotal, keys = foundKeys_, counted = std::move(counted),
             link = link_](TJob& job) mutable -> std::function<void()> {
                if (!job.Pause(kCountDelay)) return {};
                try {
                    if (counted.placeAsked) {
                        // Read through to the row: its place, and the total when the read
                        // reaches the end on the way.
                        std::size_t n = 0;
                        bool whole = true;
                        Scan(link->Get(), sql, keys, job, [&](const Row& row) {
                            if (!counted.place) {
                                bool same = true;
                                for (std::size_t k : keys) same = same && row[k] == counted.probe[k];
                                if (same) counted.place = n;
                            }
                            ++n;
                            if (counted.place && !wantTotal) {
                                whole = false;
                                return false;
                            }
                            return true;
                        });
                        if (whole) counted.total = n;
                    } else {
                        counted.total = CountRows(link->Get(), sql, job);
                    }
                } catch (...) {
                    // The count stays unknown; the next look asks again, on a fresh link.
                    link->Drop();
                    throw;
                }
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

    bool ReadsByKey() const noexcept override { return false; }

    // Among the rows read so far first. A find (orFollowing) then reads the record by its key
    // rather than the result up to it: the record stands found, its place read when the clerk
    // moves on from it (or counted in the background meanwhile). A record the result does not
    // hold (another clerk added it) is found the same way, and goes after the result's rows.
    Located Locate(const Row& probe, const std::vector<std::size_t>& keys, bool orFollowing) override {
        auto matches = [&](const Row& row) {
            for (std::size_t column : keys)
                if (row.at(column) != probe.at(column)) return false;
            return true;
        };
        for (std::size_t i = 0; i < fetched_->size(); ++i)
            if (matches(fetched_->Get(i))) {
                Stand(Where::Fetched, i);
                return {true, false};
            }
        for (std::size_t i = 0; i < added_->size(); ++i)
            if (matches(added_->Get(i))) {
                Stand(Where::Added, i);
                return {true, false};
            }
        if (!orFollowing) {
            PlaceFound();  // the same record, in its place
            const std::size_t from = fetched_->size();
            FetchAll();
            for (std::size_t i = from; i < fetched_->size(); ++i)
                if (matches(fetched_->Get(i))) {
                    Stand(Where::Fetched, i);
                    return {true, false};
                }
            return {};
        }
        std::optional<Row> row = cursor_.Reread(probe);
        if (!row) return {};
        // A column of no table (an expression) is not read by key: it stays empty until the
        // record's place in the result is read.
        if (exhausted_) {
            added_->Append(*row);
            Stand(Where::Added, added_->size() - 1);
        } else {
            found_ = std::move(*row);
            foundProbe_ = probe;
            foundKeys_ = keys;
            foundPlace_.reset();
            foundScanned_ = false;
            Stand(Where::Found, 0);
        }
        return {true, true};
    }

    void Post(const Row* original, const Row& values, const std::vector<bool>& changed) override {
        const bool modified = std::find(changed.begin(), changed.end(), true) != changed.end();
        if (original != nullptr) {
            // An edit that changed nothing sends nothing.
            StoreCurrent(modified ? cursor_.Post(original, values, changed) : values);
            return;
        }
        added_->Append(cursor_.Post(nullptr, values, changed));
        Stand(Where::Added, added_->size() - 1);
    }

    void CheckStates() const noexcept override {
        Strategy::CheckStates();
        assert(where_ != Where::Added || index_ < added_->size());
        assert(where_ != Where::Found || (index_ == 0 && found_.size() == columns_ && !exhausted_));
    }

private:
    bool EnsureFetched(std::size_t count) {
        while (fetched_->size() < count && !exhausted_) {
            const std::size_t want = std::max(kFetchBlock, count - fetched_->size());
            if (!cursor_.Fetch(*fetched_, want)) exhausted_ = true;
        }
        return fetched_->size() >= count;
    }

    void FetchAll() {
        while (!exhausted_)
            if (!cursor_.Fetch(*fetched_, kFetchBlock * 16)) exhausted_ = true;
    }

    // The rows of the result as read or counted; nothing while neither has told.
    std::optional<std::size_t> ResultRows() const {
        if (exhausted_) return fetched_->size();
        if (counted_) return std::max(*counted_, fetched_->size());
        return std::nullopt;
    }

    // A found record gets its place among the rows of the result: read up to it (from where the
    // count found it, when it did), or after them all when the result does not hold it. Its
    // values as found (and saved since) replace those the result read.
    void PlaceFound() {
        if (where_ != Where::Found) return;
        auto matches = [&](std::size_t i) {
            const Row row = fetched_->Get(i);
            for (std::size_t column : foundKeys_)
                if (row.at(column) != foundProbe_.at(column)) return false;
            return true;
        };
        const bool eof = eof_, bof = bof_;
        std::optional<std::size_t> at;
        if (foundPlace_ && EnsureFetched(*foundPlace_ + 1) && matches(*foundPlace_)) at = foundPlace_;
        for (std::size_t i = 0; !at; ++i) {
            if (!EnsureFetched(i + 1)) break;
            if (matches(i)) at = i;
        }
        if (at) {
            fetched_->Replace(*at, found_);
            Stand(Where::Fetched, *at);
        } else {
            added_->Append(found_);
            Stand(Where::Added, added_->size() - 1);
        }
        eof_ = eof;
        bof_ = bof;
    }

    // Takes in a finished background count.
    void TakeCount(const Counted& done) {
        if (done.total) {
            // Rows this data set appended before the count are in it (where the command reads
            // them), and stay counted among the appended ones.
            counted_ = *done.total >= done.addedThen ? *done.total - done.addedThen : 0;
        }
        if (done.placeAsked && where_ == Where::Found && done.probe == foundProbe_) {
            foundPlace_ = done.place;
            foundScanned_ = true;
        }
    }

    std::unique_ptr<RowStore> added_;
    bool exhausted_ = false;  // the cursor has no more rows
    Background& background_;
    // The record a find read by its key (Where::Found), the key it was found by and in which
    // columns, and its index in the result once a count has read that far.
    Row found_;
    Row foundProbe_;
    std::vector<std::size_t> foundKeys_;
    std::optional<std::size_t> foundPlace_;
    bool foundScanned_ = false;  // a count looked for it: not asked for again
    std::optional<std::size_t> counted_;  // the result's rows, once counted
    std::shared_ptr<TJob> count_;         // the count under way or last run
    Row countProbe_;                      // the found row it looks for (empty: none)
    std::shared_ptr<OwnLink> link_;       // the counts' link, used by the worker's thread alone
};

}  // namespace

std::unique_ptr<Strategy> MakeWholeResult(Cursor& cursor, std::size_t columns, bool readWhole, Background& background) {
    return std::make_unique<WholeResult>(cursor, columns, readWhole, background);
}

}  // namespace db::detail

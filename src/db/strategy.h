// How a data set moves over its result: the place it stands on, and the two ways of holding
// rows behind one interface (the result as it stands, and a window of a table read by key).
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "cursor.h"
#include "db/job.h"
#include "rowstore.h"

namespace db::detail {

// Where a data set's background jobs run and where their results go. Owned by the data set and
// used on its owning thread alone; the worker's thread sees only what each job carries.
class Background {
public:
    // `post` empty: results wait in the inbox until the owner next asks what is known.
    void SetDelivery(TPost post, std::function<void()> arrived);
    TWorker& Worker();
    // Runs the results waiting in the inbox (without a post of the owner's).
    void TakeIn();
    // After a result was taken in: tells the owner.
    void Arrived() const {
        if (arrived_) arrived_();
    }

private:
    TPost post_;
    std::function<void()> arrived_;
    TInbox inbox_;
    std::unique_ptr<TWorker> worker_;  // made on first use; its destructor waits for its thread
};

// How long a background count waits before it asks the database: a move is mostly followed at
// once by what the clerk moved for (such as opening the record's panel), which goes first.
inline constexpr std::chrono::milliseconds kCountDelay{250};

// The place and the moves between places. Every call comes from the thread that owns the data
// set (TDataSet checks that); nothing here is shared with another thread.
//
//   None     no current record: the result is empty (or every row was removed). Eof and Bof
//            are true. First, Last and a find read again; Next and Prior stay.
//   Fetched  the row `index_` of fetched_ (what fetched_ holds is the strategy's own: every
//            row read so far, or a window of consecutive rows read by key).
//   Added    the row `index_` of the rows this data set appended after every row of the
//            result. Only a result read as it stands has them: a table read by key finds a new
//            record by its key.
//   Found    a row that a find read by its key (index_ 0), whose place in a result read as it
//            stands has not been read yet: the next move reads on to it, or puts it after
//            every row of the result when the result does not hold it. Only such a result has it.
//
// eof_ is set by a Next (or Last) that found no row after the current one, and cleared by any
// move that reaches a row; bof_ likewise for Prior and First. Both stay true with None.
class Strategy {
public:
    enum class Where { None, Fetched, Added, Found };

    Strategy(Cursor& cursor, std::size_t columns);
    virtual ~Strategy();
    Strategy(const Strategy&) = delete;
    Strategy& operator=(const Strategy&) = delete;

    bool Eof() const noexcept { return eof_; }
    bool Bof() const noexcept { return bof_; }
    bool HasCurrent() const noexcept { return where_ != Where::None; }
    // The current row; a row of NULLs when there is none.
    virtual Row CurrentRow() const;
    // A row re-read or an unchanged edit replaces the current one in place.
    virtual void StoreCurrent(const Row& row);

    virtual void First() = 0;
    virtual void Next() = 0;
    virtual void Prior() = 0;
    virtual void Last() = 0;
    // The current record is gone from the table: the next takes its place (the one before, when
    // it was the last).
    virtual void RemoveCurrent() = 0;

    // See TDataSet for what each of these promises; RecNo may throw.
    virtual std::size_t RecordCount() = 0;
    virtual std::size_t RecNo() = 0;
    virtual std::optional<std::size_t> KnownRecNo() = 0;
    virtual std::optional<std::size_t> KnownRecordCount() = 0;
    // The records known to be there without counting (a lower bound of RecordCount).
    virtual std::size_t RecordsKnown() = 0;
    virtual bool CountInBackground() = 0;
    // The count under way or last run; nothing before the first.
    virtual std::shared_ptr<const TJob> CountJob() const { return nullptr; }
    virtual bool ReadsByKey() const noexcept = 0;

    struct Located {
        bool found = false;
        bool fresh = false;  // the record was read from the server by this very call
    };
    // Moves to the row whose columns `keys` hold the values `probe` has there.
    virtual Located Locate(const Row& probe, const std::vector<std::size_t>& keys, bool orFollowing) = 0;
    // Writes `values` (an update of `original` when given, otherwise an insertion) and stands
    // on the record as stored. On a failure nothing moved.
    virtual void Post(const Row* original, const Row& values, const std::vector<bool>& changed) = 0;

    // Before an insertion: where the data set stood, to go back to when it is cancelled.
    void SavePlace() noexcept;
    void RestorePlace() noexcept;

    // The states written above, asserted in the builds that check (no NDEBUG).
    virtual void CheckStates() const noexcept;

protected:
    void Stand(Where where, std::size_t index) noexcept;

    Cursor& cursor_;
    std::size_t columns_;
    std::unique_ptr<RowStore> fetched_;
    Where where_ = Where::None;
    std::size_t index_ = 0;
    bool eof_ = true;
    bool bof_ = true;

private:
    Where savedWhere_ = Where::None;
    std::size_t savedIndex_ = 0;
    bool savedEof_ = true;
};

// The result as it stands: every row read so far kept in order, read on as the moves reach the
// end of them; appended records follow. `readWhole`: read it to its end at once (a pending read
// would block the database's writers). Otherwise what is not read yet is counted as a job of
// `background`, which outlives the strategy.
std::unique_ptr<Strategy> MakeWholeResult(Cursor& cursor, std::size_t columns, bool readWhole, Background& background);
// A table in the order of its primary key, read a window at a time by key (cursor.Paged()).
// Its count runs as a job of `background`, which outlives the strategy.
std::unique_ptr<Strategy> MakeKeyWindow(Cursor& cursor, std::size_t columns, Background& background);

}  // namespace db::detail

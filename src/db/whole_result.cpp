// A result read as it stands: its rows kept in order as they are read, and the records this
// data set appended after them.
#include <algorithm>
#include <cassert>

#include "strategy.h"

namespace db::detail {

namespace {

// Rows are read from the source in blocks as the cursor first reaches them.
constexpr std::size_t kFetchBlock = 256;

class WholeResult final : public Strategy {
public:
    WholeResult(Cursor& cursor, std::size_t columns, bool readWhole)
        : Strategy(cursor, columns), added_(std::make_unique<RowStore>(columns)) {
        if (readWhole) FetchAll();
    }

    Row CurrentRow() const override {
        if (where_ == Where::Added) return added_->Get(index_);
        return Strategy::CurrentRow();
    }

    void StoreCurrent(const Row& row) override {
        if (where_ == Where::Added) added_->Replace(index_, row);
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
        FetchAll();
        return fetched_->size() + added_->size();
    }

    std::size_t RecNo() override {
        if (where_ == Where::None) return 0;
        if (where_ == Where::Fetched) return index_ + 1;
        // Appended records follow every fetched one, including those not read yet.
        FetchAll();
        return fetched_->size() + index_ + 1;
    }

    std::optional<std::size_t> KnownRecNo() override { return RecNo(); }
    std::optional<std::size_t> KnownRecordCount() override { return RecordCount(); }
    std::size_t RecordsKnown() override { return fetched_->size() + added_->size(); }
    bool CountInBackground() override { return false; }
    bool ReadsByKey() const noexcept override { return false; }

    Located Locate(const Row& probe, const std::vector<std::size_t>& keys, bool) override {
        auto matches = [&](const Row& row) {
            for (std::size_t column : keys)
                if (row.at(column) != probe.at(column)) return false;
            return true;
        };
        FetchAll();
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
        return {};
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

    std::unique_ptr<RowStore> added_;
    bool exhausted_ = false;  // the cursor has no more rows
};

}  // namespace

std::unique_ptr<Strategy> MakeWholeResult(Cursor& cursor, std::size_t columns, bool readWhole) {
    return std::make_unique<WholeResult>(cursor, columns, readWhole);
}

}  // namespace db::detail

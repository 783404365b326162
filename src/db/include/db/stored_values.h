// The values already stored in a column of a data set's table, most used first: what a combo
// box bound to that field offers the clerk. Read as a background job on a link of its own, so
// that whoever asks never waits for a large table to be grouped.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/dataset.h"
#include "db/job.h"

namespace db {

// What one column holds, most used first, at most `limit` values; NULL and empty values are
// not among them. UTF-8, as the driver gives them.
struct TStoredValues {
    std::size_t Field = 0;  // the data set's field (its index in Fields)
    std::vector<std::string> Values;
};

// The read on the calling thread, on the connection's own link (for tests and tools).
TStoredValues ReadStoredValues(TDataSet& set, std::size_t field, std::size_t limit);

// The read in the background, one job for the fields of one panel. Every call comes from the
// thread that the results are posted to; a cancelled read delivers nothing.
class TStoredValuesReader {
public:
    // Results reach the owning thread through `post`.
    explicit TStoredValuesReader(TPost post);
    // Cancels a read under way and waits for its thread to give up.
    ~TStoredValuesReader();
    TStoredValuesReader(const TStoredValuesReader&) = delete;
    TStoredValuesReader& operator=(const TStoredValuesReader&) = delete;

    // Reads the values of each of `fields` of the open data set's table, one after another,
    // and hands each column's values to `arrived` once all are read. A read under way is
    // cancelled first. A column that cannot be read is passed over (its combo box stays as
    // it is): the values are an offer to the clerk, never a reason to stop one.
    void Start(TDataSet& set, std::vector<std::size_t> fields, std::size_t limit,
               std::function<void(TStoredValues)> arrived);
    // Nothing more arrives from the read under way; never waits.
    void Cancel();
    // A read is under way or its last values are on their way to the owning thread.
    bool Busy() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace db

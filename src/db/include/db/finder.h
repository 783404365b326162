// Finding the records of a data set's table on the server: a clerk's search text in, a short
// list of matching records out, each with the key that moves the data set to it.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/dataset.h"
#include "db/job.h"

namespace db {

// One record found: its key columns' values, for TDataSet::LocateKey and RecordExists, and
// the values of the query's first columns to show. All UTF-8; NULL shows as empty text.
struct TFoundRecord {
    std::vector<std::optional<std::string>> Key;
    std::vector<std::string> Shown;
    // When none of the shown columns holds the text (a phone number found): the first column
    // that does (its index among the query's columns) and its value, which tell why the
    // record is in the list. Only a whole find (FindRecords) tells this.
    std::optional<std::size_t> MatchedColumn;
    std::string MatchedValue;
};

struct TFindResult {
    std::vector<TFoundRecord> Records;  // in the order of the first column
    bool More = false;                  // more records match than were asked for
};

// The records of the open data set's table whose first column starts with `text`, or any of
// whose text columns holds it; ASCII letters match regardless of case, blanks around the text
// are ignored, and "%", "_" and "'" stand for themselves. At most `limit` records, each with
// `shownColumns` of the query's first columns. The text (UTF-8) is sent only as a parameter;
// an empty text finds nothing.
TFindResult FindRecords(TDataSet& set, std::string_view text, std::size_t limit, std::size_t shownColumns);

// The first step of a find, which an index serves: the records whose first column starts with
// `text` (ASCII letters regardless of case), read as ranges of the table's key. Only when the
// first column is the key's first and the text is plain ASCII; otherwise nothing. What it
// gives is part of what FindRecords gives for the same text, in the same order, but not all.
TFindResult FindByKeyPrefix(TDataSet& set, std::string_view text, std::size_t limit, std::size_t shownColumns);
// Whether FindByKeyPrefix reads anything for `text` on the open data set's table; when not,
// it finds nothing without asking the server.
bool HasKeyPrefixStep(TDataSet& set, std::string_view text);

// FindRecords run as a background job on a link of its own, so that the clerk goes on typing,
// and choosing among what FindByKeyPrefix has shown, while a search through a large table
// runs. A new Start cancels the find under way (its statement too); only the last one's result
// arrives. Every call comes from the thread the results are delivered to. Its thread is batch
// work (TWorkerShare::Batch): a search under way never holds up the window or a first step.
class TBackgroundFind {
public:
    struct Progress {
        std::string Text;  // the search text, trimmed
        TFindResult Result;
        std::exception_ptr Failure;  // the find failed: what it threw
    };

    // `arrived` is called in the finding thread when a result is ready for Take.
    explicit TBackgroundFind(std::function<void()> arrived);
    // Each result is handed to `found` on the owning thread, through `post`.
    TBackgroundFind(TPost post, std::function<void(Progress)> found);
    // Cancels a find under way and waits for its thread to give up.
    ~TBackgroundFind();
    TBackgroundFind(const TBackgroundFind&) = delete;
    TBackgroundFind& operator=(const TBackgroundFind&) = delete;

    // Starts finding `text` in the open data set's table; a find under way is cancelled.
    void Start(TDataSet& set, std::string_view text, std::size_t limit, std::size_t shownColumns);
    // Cancels the find under way: nothing more arrives.
    void Cancel();
    // The result of the last Start, once; nothing before it is ready (without a post).
    std::optional<Progress> Take();
    // A find is under way or its result is not taken yet.
    bool Busy();
    // The job of the last Start (its stage, whether its statement runs); none before.
    std::shared_ptr<const TJob> Job() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Whether the table still holds the record with this key (another clerk may have deleted it).
bool RecordExists(TDataSet& set, const std::vector<std::optional<std::string>>& key);

// The search text as it is matched: blanks around it removed.
std::string TrimFindText(std::string_view text);

}  // namespace db

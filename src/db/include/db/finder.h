// Finding the records of a data set's table on the server: a clerk's search text in, a short
// list of matching records out, each with the key that moves the data set to it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/dataset.h"

namespace db {

// One record found: its key columns' values, for TDataSet::LocateKey and RecordExists, and
// the values of the query's first columns to show. All UTF-8; NULL shows as empty text.
struct TFoundRecord {
    std::vector<std::optional<std::string>> Key;
    std::vector<std::string> Shown;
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

// Whether the table still holds the record with this key (another clerk may have deleted it).
bool RecordExists(TDataSet& set, const std::vector<std::optional<std::string>>& key);

// The search text as it is matched: blanks around it removed.
std::string TrimFindText(std::string_view text);

}  // namespace db

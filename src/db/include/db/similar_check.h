// The duplicate check on the server: the customers of a data set's table that the values
// typed for a new one probably repeat, found by one parameterised SELECT whose LIKE patterns
// leave out what cannot match, and judged by the rules of similar_customers.h on the client.
// It runs while the clerk still types, as a background job (db/job.h) on a link of its own.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/dataset.h"
#include "db/similar_customers.h"

namespace db {

// A customer taken for the one typed, with what the clerk is shown of it (UTF-8).
struct TSimilarCustomer {
    RowValues Key;      // for TDataSet::LocateKey
    std::string Code;   // the query's first column
    std::string Name;   // the name column
    std::string Phone;  // the first phone-like column that holds anything
    TMatch Match;
};

// What to check: the role of each of the data set's fields (its Fields order) and the values
// typed for the new record in the same order (UTF-8; NULL or empty for none).
struct TSimilarQuestion {
    std::vector<TCheckRole> Roles;
    RowValues Typed;
};

// The customers found, best first, at most `limit`; none when nothing typed takes part. A row
// with the typed key is left out: the database refuses that code on its own.
inline constexpr std::size_t kSimilarShown = 5;
std::vector<TSimilarCustomer> FindSimilarCustomers(TDataSet& set, const TSimilarQuestion& question,
                                                   std::size_t limit = kSimilarShown);

// The check in the background. Start as often as the values change: a check for the same
// values as the last one is not run again. Result waits for the check of these values (started
// now when the last one was for other values), and gives nothing when it failed or was not done
// within `timeout` (it is then cancelled): a check that cannot answer never holds up a save.
class TSimilarCheck {
public:
    TSimilarCheck();
    // Cancels a check under way and waits for its worker's thread.
    ~TSimilarCheck();
    TSimilarCheck(const TSimilarCheck&) = delete;
    TSimilarCheck& operator=(const TSimilarCheck&) = delete;

    void Start(TDataSet& set, const TSimilarQuestion& question, std::size_t limit = kSimilarShown);
    std::optional<std::vector<TSimilarCustomer>> Result(TDataSet& set, const TSimilarQuestion& question,
                                                        std::chrono::milliseconds timeout,
                                                        std::size_t limit = kSimilarShown);
    // Checks started so far (a repeated Start for the same values counts once), for tests.
    std::size_t Started() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace db

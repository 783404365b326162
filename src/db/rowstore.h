// Rows of a result held compactly: every row one run of bytes in a shared arena, each value
// a length (a variable-length number, 0 for NULL) followed by its UTF-8 text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/dataset.h"

namespace db::detail {

class RowStore {
public:
    explicit RowStore(std::size_t columns = 0) : columns_(columns) {}

    std::size_t size() const noexcept { return offsets_.size(); }
    std::size_t columns() const noexcept { return columns_; }
    void clear() noexcept;

    void Append(const Row& row);
    // A row replaced after a post; its old bytes stay unused in the arena.
    void Replace(std::size_t index, const Row& row);
    Row Get(std::size_t index) const;
    // Bytes held, for measuring.
    std::size_t ArenaBytes() const noexcept { return arena_.size(); }

    // Appends the row that is being assembled value by value, without a Row in between.
    void BeginRow();
    void AddValue(const std::optional<std::string_view>& value);
    void EndRow();

private:
    void Encode(const Row& row);

    std::size_t columns_;
    std::string arena_;
    std::vector<std::uint64_t> offsets_;
    std::size_t pending_ = 0;
};

}  // namespace db::detail

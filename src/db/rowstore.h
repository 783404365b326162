// Rows of a result held compactly: every row one run of bytes in a chunked arena, each value
// a length (a variable-length number, 0 for NULL) followed by its UTF-8 text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/dataset.h"

namespace db::detail {

// Inside the database layer a row's values are simply a row.
using Row = RowValues;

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
    // The rows after it move up by one; its bytes stay in the arena, unused.
    void Remove(std::size_t index);
    // Bytes held, for measuring.
    std::size_t ArenaBytes() const noexcept;

    // Appends the row that is being assembled value by value, without a Row in between.
    void BeginRow();
    void AddValue(const std::optional<std::string_view>& value);
    void EndRow();

private:
    // The arena grows by chunks that never move: a single growing buffer would copy all rows
    // at every growth and, while it does, hold them twice (three times the rows at the peak).
    class Chunk {
    public:
        explicit Chunk(std::size_t size);
        ~Chunk();
        Chunk(Chunk&& other) noexcept;
        Chunk& operator=(Chunk&&) = delete;
        char* bytes = nullptr;
        std::size_t used = 0;
        std::size_t size = 0;
    };
    // Where `need` more bytes of the row being assembled go: the row is written straight
    // into the arena after its last complete row, and moves to a new chunk when it outgrows
    // the room left.
    char* Room(std::size_t need);
    // Makes the assembled row part of the arena; returns where it starts.
    std::uint64_t Commit();
    void Encode(const Row& row);
    const char* At(std::uint64_t offset) const noexcept;

    std::size_t columns_;
    std::vector<Chunk> chunks_;
    std::vector<std::uint64_t> offsets_;  // chunk number in the high half, position in the low
    std::size_t pending_ = 0;             // values of the row being assembled
    std::size_t rowBytes_ = 0;            // its bytes so far, after the last chunk's used part
};

}  // namespace db::detail

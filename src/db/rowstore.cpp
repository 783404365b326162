// The compact row arena of a data set.
#include "rowstore.h"

#include <stdexcept>

namespace db::detail {

namespace {

void PutLength(std::string& out, std::uint64_t n) {
    while (n >= 0x80) {
        out.push_back(static_cast<char>((n & 0x7F) | 0x80));
        n >>= 7;
    }
    out.push_back(static_cast<char>(n));
}

std::uint64_t GetLength(const std::string& in, std::size_t& at) {
    std::uint64_t n = 0;
    int shift = 0;
    for (;;) {
        const auto byte = static_cast<unsigned char>(in[at++]);
        n |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) return n;
        shift += 7;
    }
}

}  // namespace

void RowStore::clear() noexcept {
    arena_.clear();
    arena_.shrink_to_fit();
    offsets_.clear();
    offsets_.shrink_to_fit();
}

void RowStore::BeginRow() {
    offsets_.push_back(arena_.size());
    pending_ = 0;
}

void RowStore::AddValue(const std::optional<std::string_view>& value) {
    if (value) {
        PutLength(arena_, value->size() + 1);
        arena_.append(*value);
    } else {
        PutLength(arena_, 0);
    }
    ++pending_;
}

void RowStore::EndRow() {
    while (pending_ < columns_) AddValue(std::nullopt);
}

void RowStore::Encode(const Row& row) {
    pending_ = 0;
    for (const auto& v : row) {
        if (v) AddValue(std::string_view(*v));
        else AddValue(std::nullopt);
    }
    EndRow();
}

void RowStore::Append(const Row& row) {
    offsets_.push_back(arena_.size());
    Encode(row);
}

void RowStore::Replace(std::size_t index, const Row& row) {
    offsets_.at(index) = arena_.size();
    Encode(row);
}

Row RowStore::Get(std::size_t index) const {
    std::size_t at = offsets_.at(index);
    Row row(columns_);
    for (std::size_t c = 0; c < columns_; ++c) {
        const std::uint64_t n = GetLength(arena_, at);
        if (n == 0) continue;
        row[c].emplace(arena_, at, n - 1);
        at += n - 1;
    }
    return row;
}

}  // namespace db::detail

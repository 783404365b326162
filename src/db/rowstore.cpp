// The compact row arena of a data set.
#include "rowstore.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

namespace db::detail {

namespace {

// One huge page: reading a large result spent a tenth of its time taking the page faults of
// the arena 4 KiB at a time, where the system can give it 2 MiB at once. Mapped apart from
// the heap, where the drivers' own short-lived buffers come and go, so that freeing a result
// gives its memory back at once.
constexpr std::size_t kChunkBytes = std::size_t{2} << 20;

void PutLength(std::string& out, std::uint64_t n) {
    while (n >= 0x80) {
        out.push_back(static_cast<char>((n & 0x7F) | 0x80));
        n >>= 7;
    }
    out.push_back(static_cast<char>(n));
}

std::uint64_t GetLength(const char*& at) {
    std::uint64_t n = 0;
    int shift = 0;
    for (;;) {
        const auto byte = static_cast<unsigned char>(*at++);
        n |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) return n;
        shift += 7;
    }
}

}  // namespace

RowStore::Chunk::Chunk(std::size_t bytesWanted) {
    void* mapped = mmap(nullptr, bytesWanted, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    madvise(mapped, bytesWanted, MADV_HUGEPAGE);  // a hint; without huge pages nothing changes
    bytes = static_cast<char*>(mapped);
    size = bytesWanted;
}

RowStore::Chunk::~Chunk() {
    if (bytes != nullptr) munmap(bytes, size);
}

RowStore::Chunk::Chunk(Chunk&& other) noexcept
    : bytes(std::exchange(other.bytes, nullptr)), used(other.used), size(other.size) {}

void RowStore::clear() noexcept {
    chunks_.clear();
    chunks_.shrink_to_fit();
    offsets_.clear();
    offsets_.shrink_to_fit();
    row_.clear();
    row_.shrink_to_fit();
}

std::size_t RowStore::ArenaBytes() const noexcept {
    std::size_t total = 0;
    for (const Chunk& chunk : chunks_) total += chunk.used;
    return total;
}

std::uint64_t RowStore::Store() {
    const std::size_t need = row_.size();
    // A place within a chunk is 32 bits wide.
    if (need > 0xFFFFFFFFu) throw std::length_error("A row is too long to hold");
    if (chunks_.empty() || chunks_.back().size - chunks_.back().used < need) {
        // A row longer than a chunk gets one of its own size.
        const std::size_t size = std::max(kChunkBytes, need);
        chunks_.emplace_back(size);
    }
    Chunk& chunk = chunks_.back();
    std::memcpy(chunk.bytes + chunk.used, row_.data(), need);
    const std::uint64_t offset = (static_cast<std::uint64_t>(chunks_.size() - 1) << 32) | chunk.used;
    chunk.used += need;
    return offset;
}

const char* RowStore::At(std::uint64_t offset) const noexcept {
    return chunks_[static_cast<std::size_t>(offset >> 32)].bytes + (offset & 0xFFFFFFFFu);
}

void RowStore::BeginRow() {
    row_.clear();
    pending_ = 0;
}

void RowStore::AddValue(const std::optional<std::string_view>& value) {
    if (value) {
        PutLength(row_, value->size() + 1);
        row_.append(*value);
    } else {
        PutLength(row_, 0);
    }
    ++pending_;
}

void RowStore::EndRow() {
    while (pending_ < columns_) AddValue(std::nullopt);
    offsets_.push_back(Store());
}

void RowStore::Encode(const Row& row) {
    BeginRow();
    for (const auto& v : row) {
        if (v) AddValue(std::string_view(*v));
        else AddValue(std::nullopt);
    }
    while (pending_ < columns_) AddValue(std::nullopt);
}

void RowStore::Append(const Row& row) {
    Encode(row);
    offsets_.push_back(Store());
}

void RowStore::Replace(std::size_t index, const Row& row) {
    std::uint64_t& slot = offsets_.at(index);
    Encode(row);
    slot = Store();
}

Row RowStore::Get(std::size_t index) const {
    const char* at = At(offsets_.at(index));
    Row row(columns_);
    for (std::size_t c = 0; c < columns_; ++c) {
        const std::uint64_t n = GetLength(at);
        if (n == 0) continue;
        row[c].emplace(at, n - 1);
        at += n - 1;
    }
    return row;
}

}  // namespace db::detail

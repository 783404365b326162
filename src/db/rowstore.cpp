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

// A variable-length number: seven bits a byte, the lowest first; at most ten bytes.
constexpr std::size_t kLongestLength = 10;

std::size_t PutLength(char* out, std::uint64_t n) {
    std::size_t i = 0;
    while (n >= 0x80) {
        out[i++] = static_cast<char>((n & 0x7F) | 0x80);
        n >>= 7;
    }
    out[i++] = static_cast<char>(n);
    return i;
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
    pending_ = 0;
    rowBytes_ = 0;
}

std::size_t RowStore::ArenaBytes() const noexcept {
    std::size_t total = 0;
    for (const Chunk& chunk : chunks_) total += chunk.used;
    return total;
}

char* RowStore::Room(std::size_t need) {
    if (chunks_.empty() || chunks_.back().size - chunks_.back().used - rowBytes_ < need) {
        // A place within a chunk is 32 bits wide.
        if (need > 0xFFFFFFFFu - rowBytes_) throw std::length_error("A row is too long to hold");
        // A row longer than a chunk gets one of its own, with room to grow further.
        const std::size_t wanted = rowBytes_ + need;
        Chunk fresh(wanted <= kChunkBytes ? kChunkBytes : std::min<std::size_t>(wanted * 2, 0xFFFFFFFFu));
        if (rowBytes_ > 0) std::memcpy(fresh.bytes, chunks_.back().bytes + chunks_.back().used, rowBytes_);
        // A chunk that held nothing but the row that leaves it is not kept.
        if (!chunks_.empty() && chunks_.back().used == 0) chunks_.pop_back();
        chunks_.push_back(std::move(fresh));
    }
    Chunk& chunk = chunks_.back();
    return chunk.bytes + chunk.used + rowBytes_;
}

std::uint64_t RowStore::Commit() {
    Room(0);  // an empty row still needs a chunk to stand in
    Chunk& chunk = chunks_.back();
    const std::uint64_t offset = (static_cast<std::uint64_t>(chunks_.size() - 1) << 32) | chunk.used;
    chunk.used += rowBytes_;
    rowBytes_ = 0;
    return offset;
}

const char* RowStore::At(std::uint64_t offset) const noexcept {
    return chunks_[static_cast<std::size_t>(offset >> 32)].bytes + (offset & 0xFFFFFFFFu);
}

void RowStore::BeginRow() {
    // Whatever a row that failed half-way wrote is not part of the arena: it is overwritten.
    rowBytes_ = 0;
    pending_ = 0;
}

void RowStore::AddValue(const std::optional<std::string_view>& value) {
    if (value) {
        char* at = Room(kLongestLength + value->size());
        const std::size_t n = PutLength(at, value->size() + 1);
        std::memcpy(at + n, value->data(), value->size());
        rowBytes_ += n + value->size();
    } else {
        *Room(1) = 0;
        rowBytes_ += 1;
    }
    ++pending_;
}

void RowStore::EndRow() {
    while (pending_ < columns_) AddValue(std::nullopt);
    offsets_.push_back(Commit());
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
    offsets_.push_back(Commit());
}

void RowStore::Replace(std::size_t index, const Row& row) {
    std::uint64_t& slot = offsets_.at(index);
    Encode(row);
    slot = Commit();
}

void RowStore::Remove(std::size_t index) { offsets_.erase(offsets_.begin() + static_cast<std::ptrdiff_t>(index)); }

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

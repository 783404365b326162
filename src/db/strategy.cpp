// The place a data set stands on, shared by both ways of holding its rows.
#include "strategy.h"

#include <cassert>

namespace db::detail {

void Background::SetDelivery(TPost post, std::function<void()> arrived) {
    worker_.reset();
    post_ = std::move(post);
    arrived_ = std::move(arrived);
}

TWorker& Background::Worker() {
    // The worker's thread counts and nothing else: the lowest priority, from its start.
    if (!worker_) worker_ = std::make_unique<TWorker>(post_ ? post_ : inbox_.Post(), TWorkerShare::Lowest);
    return *worker_;
}

void Background::TakeIn() {
    if (!post_) inbox_.RunPosted();
}

Strategy::Strategy(Cursor& cursor, std::size_t columns)
    : cursor_(cursor), columns_(columns), fetched_(std::make_unique<RowStore>(columns)) {}

Strategy::~Strategy() = default;

Row Strategy::CurrentRow() const {
    if (where_ == Where::Fetched) return fetched_->Get(index_);
    return Row(columns_);
}

void Strategy::StoreCurrent(const Row& row) {
    if (where_ == Where::Fetched) fetched_->Replace(index_, row);
}

void Strategy::SavePlace() noexcept {
    savedWhere_ = where_;
    savedIndex_ = index_;
    savedEof_ = eof_;
}

void Strategy::RestorePlace() noexcept {
    where_ = savedWhere_;
    index_ = savedIndex_;
    eof_ = savedEof_;
}

void Strategy::Stand(Where where, std::size_t index) noexcept {
    where_ = where;
    index_ = index;
    eof_ = false;
    bof_ = false;
}

void Strategy::CheckStates() const noexcept {
    assert(where_ != Where::None || (eof_ && bof_));
    assert(where_ != Where::Fetched || index_ < fetched_->size());
    assert(fetched_->columns() == columns_);
}

}  // namespace db::detail

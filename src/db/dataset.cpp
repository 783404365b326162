// The data set: position over fetched and appended rows, and the edit/insert/post cycle.
#include "db/dataset.h"

#include <algorithm>
#include <string>

#include "cursor.h"
#include "paging.h"
#include "rowstore.h"
#include "rtl/ansistring.h"
#include "values.h"

namespace db {

namespace {
// Rows are read from the source in blocks as the cursor first reaches them.
constexpr std::size_t kFetchBlock = 256;
// A result read by key: the rows read at a time when a move leaves the window.
constexpr std::size_t kPage = 100;
}  // namespace

TDataSet::TDataSet() = default;

TDataSet::~TDataSet() = default;

const rtl::FormatSettings& TDataSet::FormatSettings() const {
    return formatSettings_ ? *formatSettings_ : rtl::SystemFormatSettings();
}

void TDataSet::DatabaseError(std::string_view message) const {
    if (name_.empty()) throw rtl::EDatabaseError(rtl::AnsiString(message));
    throw rtl::EDatabaseError(name_ + ": " + rtl::AnsiString(message));
}

void TDataSet::CheckActive() const {
    if (state_ == TDataSetState::dsInactive) DatabaseError("Cannot perform this operation on a closed dataset");
}

void TDataSet::SetActive(bool value) {
    if (value == Active()) return;
    if (!value) {
        Close();
        return;
    }
    std::unique_ptr<detail::Cursor> cursor = OpenCursor();
    const auto& columns = cursor->Columns();
    std::vector<std::unique_ptr<TField>> fields;
    fields.reserve(columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i)
        fields.push_back(std::make_unique<TField>(*this, i, columns[i].name, columns[i].type, columns[i].size,
                                                  columns[i].readOnly));
    cursor_ = std::move(cursor);
    fields_ = std::move(fields);
    fetched_ = std::make_unique<detail::RowStore>(columns.size());
    added_ = std::make_unique<detail::RowStore>(columns.size());
    exhausted_ = false;
    paged_ = cursor_->Paged();
    windowAtStart_ = windowAtEnd_ = false;
    windowFirstNo_.reset();
    total_.reset();
    buffer_.clear();
    original_.clear();
    changed_.assign(columns.size(), false);
    browseValid_ = false;
    state_ = TDataSetState::dsBrowse;
    try {
        if (cursor_->ReadWhole() && !paged_) FetchAll();
        First();
    } catch (...) {
        Close();
        throw;
    }
}

void TDataSet::Close() noexcept {
    if (state_ == TDataSetState::dsInactive && !cursor_) return;
    justRead_ = false;
    cursor_.reset();
    fields_.clear();
    fetched_.reset();
    added_.reset();
    buffer_.clear();
    original_.clear();
    changed_.clear();
    browse_.clear();
    browseValid_ = false;
    where_ = Where::None;
    eof_ = bof_ = true;
    paged_ = false;
    windowFirstNo_.reset();
    total_.reset();
    state_ = TDataSetState::dsInactive;
}

bool TDataSet::EnsureFetched(std::size_t count) {
    while (fetched_->size() < count && !exhausted_) {
        const std::size_t want = std::max(kFetchBlock, count - fetched_->size());
        if (!cursor_->Fetch(*fetched_, want)) exhausted_ = true;
    }
    return fetched_->size() >= count;
}

void TDataSet::FetchAll() {
    while (!exhausted_ && !paged_) {
        if (!cursor_->Fetch(*fetched_, kFetchBlock * 16)) exhausted_ = true;
    }
}

void TDataSet::CheckBrowseMode() {
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) {
        if (Modified()) Post();
        else Cancel();
    }
}

bool TDataSet::Eof() const noexcept { return state_ == TDataSetState::dsInactive || eof_; }

bool TDataSet::Bof() const noexcept { return state_ == TDataSetState::dsInactive || bof_; }

void TDataSet::First() {
    CheckActive();
    justRead_ = false;
    CheckBrowseMode();
    browseValid_ = false;
    bof_ = true;
    if (paged_) return PagedFirst();
    if (EnsureFetched(1)) {
        where_ = Where::Fetched;
        index_ = 0;
        eof_ = false;
    } else if (added_->size() > 0) {
        where_ = Where::Added;
        index_ = 0;
        eof_ = false;
    } else {
        where_ = Where::None;
        eof_ = true;
    }
}

void TDataSet::Next() {
    CheckActive();
    justRead_ = false;
    CheckBrowseMode();
    browseValid_ = false;
    if (paged_) return PagedNext();
    if (where_ == Where::Fetched) {
        if (EnsureFetched(index_ + 2)) {
            ++index_;
            bof_ = false;
            return;
        }
        if (added_->size() > 0) {
            where_ = Where::Added;
            index_ = 0;
            bof_ = false;
            return;
        }
    } else if (where_ == Where::Added && index_ + 1 < added_->size()) {
        ++index_;
        bof_ = false;
        return;
    }
    eof_ = true;  // stays on the last record
}

void TDataSet::Prior() {
    CheckActive();
    justRead_ = false;
    CheckBrowseMode();
    browseValid_ = false;
    if (paged_) return PagedPrior();
    if (where_ == Where::Fetched && index_ > 0) {
        --index_;
    } else if (where_ == Where::Added && index_ > 0) {
        --index_;
    } else if (where_ == Where::Added) {
        FetchAll();
        if (fetched_->size() > 0) {
            where_ = Where::Fetched;
            index_ = fetched_->size() - 1;
        } else {
            bof_ = true;
            return;
        }
    } else {
        bof_ = true;
        return;
    }
    eof_ = false;
}

void TDataSet::Last() {
    CheckActive();
    justRead_ = false;
    CheckBrowseMode();
    browseValid_ = false;
    if (paged_) return PagedLast();
    FetchAll();
    eof_ = true;
    if (added_->size() > 0) {
        where_ = Where::Added;
        index_ = added_->size() - 1;
    } else if (fetched_->size() > 0) {
        where_ = Where::Fetched;
        index_ = fetched_->size() - 1;
    } else {
        where_ = Where::None;
        bof_ = true;
        return;
    }
    bof_ = false;
}

std::size_t TDataSet::RecordCount() {
    CheckActive();
    if (paged_) {
        TakeCount();
        if (!total_) total_ = cursor_->Count(nullptr);
        return *total_;
    }
    FetchAll();
    return fetched_->size() + added_->size();
}

std::size_t TDataSet::RecNo() noexcept {
    if (state_ == TDataSetState::dsInactive || where_ == Where::None) return 0;
    try {
        if (paged_) {
            TakeCount();
            if (!windowFirstNo_) {
                const detail::Row current = fetched_->Get(index_);
                windowFirstNo_ = cursor_->Count(&current) + 1 - index_;
            }
            return *windowFirstNo_ + index_;
        }
        if (where_ == Where::Fetched) return index_ + 1;
        // Appended records follow every fetched one, including those not read yet.
        FetchAll();
    } catch (...) {
        cursor_->Report("The record's number could not be counted", std::current_exception());
        return 0;
    }
    return fetched_->size() + index_ + 1;
}

std::optional<std::size_t> TDataSet::KnownRecNo() {
    if (!paged_) return RecNo();
    TakeCount();
    if (where_ == Where::None) return 0;
    if (windowFirstNo_) return *windowFirstNo_ + index_;
    return std::nullopt;
}

std::optional<std::size_t> TDataSet::KnownRecordCount() {
    if (!paged_) return Active() ? std::optional<std::size_t>(RecordCount()) : std::nullopt;
    TakeCount();
    return total_;
}

bool TDataSet::CountInBackground() {
    if (!paged_) return false;
    TakeCount();
    if (total_ && (where_ == Where::None || windowFirstNo_)) return false;
    if (where_ == Where::None) return false;
    detail::BackgroundCount& counter = cursor_->Counter();
    counter.Start(fetched_->Get(index_));
    return true;
}

void TDataSet::TakeCount() {
    if (!paged_ || !cursor_) return;
    std::optional<detail::BackgroundCount::Result> done = cursor_->Counter().Take();
    if (!done) return;
    total_ = done->total;
    // The counted row may be another than the current one by now, but still in the window.
    if (where_ != Where::Fetched) return;
    for (std::size_t i = 0; i < fetched_->size(); ++i) {
        if (!cursor_->SameKey(fetched_->Get(i), done->row)) continue;
        if (done->before + 1 >= i) windowFirstNo_ = done->before + 1 - i;
        return;
    }
}

// --- a result read by key, a window at a time ----------------------------------------------
//
// The window is a run of consecutive rows of the table in key order; `index_` stands in it.
// A move inside the window reads nothing. A move past its end reads the next page after the
// current row's key, and the window becomes the current row and that page (so that a step back
// reads nothing either); before its start the same backwards. First and Last read the page at
// either end; a find reads the page from the key found. The position of the window's first
// row is known after First, after moves from a known place, and once a count has come in;
// the total once a count, or a move to the end from a known place, has told it.

void TDataSet::ShowWindow(std::vector<detail::Row> rows, std::size_t index, bool atStart, bool atEnd,
                          std::optional<std::size_t> firstNo) {
    auto window = std::make_unique<detail::RowStore>(fields_.size());
    for (const detail::Row& row : rows) window->Append(row);
    fetched_ = std::move(window);
    where_ = rows.empty() ? Where::None : Where::Fetched;
    index_ = index;
    windowAtStart_ = atStart;
    windowAtEnd_ = atEnd;
    windowFirstNo_ = firstNo;
    browseValid_ = false;
    if (atStart && atEnd) total_ = rows.size();
    else if (atEnd && firstNo) total_ = *firstNo + rows.size() - 1;
}

void TDataSet::SeekWindow(std::vector<detail::Row> after) {
    // The page before it too: in a table of a few hundred rows that shows where it stands, with
    // no count; in a larger one the position waits for one.
    std::vector<detail::Row> rows = cursor_->Page(detail::PageFrom::Before, &after.front(), kPage);
    const std::size_t before = rows.size();
    const bool atStart = before < kPage;
    const bool atEnd = after.size() < kPage;
    rows.insert(rows.end(), std::make_move_iterator(after.begin()), std::make_move_iterator(after.end()));
    const std::optional<std::size_t> total = total_;
    ShowWindow(std::move(rows), before, atStart, atEnd, atStart ? std::optional<std::size_t>(1) : std::nullopt);
    if (!total_) total_ = total;
}

void TDataSet::PagedFirst() {
    std::vector<detail::Row> rows = cursor_->Page(detail::PageFrom::First, nullptr, kPage);
    const bool all = rows.size() < kPage;
    const bool empty = rows.empty();
    ShowWindow(std::move(rows), 0, true, all, 1);
    eof_ = empty;
}

void TDataSet::PagedNext() {
    if (where_ != Where::Fetched) {
        eof_ = true;
        return;
    }
    if (index_ + 1 < fetched_->size()) {
        ++index_;
        bof_ = false;
        return;
    }
    if (!windowAtEnd_) {
        detail::Row current = fetched_->Get(index_);
        std::vector<detail::Row> rows = cursor_->Page(detail::PageFrom::After, &current, kPage);
        if (!rows.empty()) {
            const bool atEnd = rows.size() < kPage;
            const bool atStart = windowAtStart_ && index_ == 0;
            std::optional<std::size_t> firstNo;
            if (windowFirstNo_) firstNo = *windowFirstNo_ + index_;
            rows.insert(rows.begin(), std::move(current));
            ShowWindow(std::move(rows), 1, atStart, atEnd, firstNo);
            bof_ = false;
            return;
        }
        windowAtEnd_ = true;
        if (windowFirstNo_) total_ = *windowFirstNo_ + index_;
    }
    eof_ = true;  // stays on the last record
}

void TDataSet::PagedPrior() {
    if (where_ != Where::Fetched) {
        bof_ = true;
        return;
    }
    if (index_ > 0) {
        --index_;
        eof_ = false;
        return;
    }
    if (!windowAtStart_) {
        detail::Row current = fetched_->Get(index_);
        std::vector<detail::Row> rows = cursor_->Page(detail::PageFrom::Before, &current, kPage);
        if (!rows.empty()) {
            const std::size_t n = rows.size();
            const bool atStart = n < kPage;
            const bool atEnd = windowAtEnd_ && fetched_->size() == 1;
            std::optional<std::size_t> firstNo;
            if (atStart) firstNo = 1;
            else if (windowFirstNo_ && *windowFirstNo_ > n) firstNo = *windowFirstNo_ - n;
            rows.push_back(std::move(current));
            ShowWindow(std::move(rows), n - 1, atStart, atEnd, firstNo);
            eof_ = false;
            return;
        }
        windowAtStart_ = true;
        windowFirstNo_ = 1;
    }
    bof_ = true;
}

void TDataSet::PagedLast() {
    std::vector<detail::Row> rows = cursor_->Page(detail::PageFrom::Last, nullptr, kPage);
    eof_ = true;
    if (rows.empty()) {
        ShowWindow({}, 0, true, true, 1);
        bof_ = true;
        return;
    }
    const std::size_t n = rows.size();
    const bool atStart = n < kPage;
    std::optional<std::size_t> firstNo;
    if (atStart) firstNo = 1;
    else if (total_ && *total_ >= n) firstNo = *total_ - n + 1;
    ShowWindow(std::move(rows), n - 1, atStart, true, firstNo);
    bof_ = false;
}

void TDataSet::PagedRemoveCurrent() {
    const detail::Row gone = fetched_->Get(index_);
    fetched_->Remove(index_);
    browseValid_ = false;
    if (total_ && *total_ > 0) --*total_;
    if (index_ < fetched_->size()) return;  // the next record takes its place
    if (!windowAtEnd_) {
        std::vector<detail::Row> rows = cursor_->Page(detail::PageFrom::After, &gone, kPage);
        if (!rows.empty()) {
            std::optional<std::size_t> firstNo;
            if (windowFirstNo_) firstNo = *windowFirstNo_ + index_;
            const bool atEnd = rows.size() < kPage;
            ShowWindow(std::move(rows), 0, false, atEnd, firstNo);
            return;
        }
    }
    // It was the last record: the one before it, if any.
    PagedLast();
    eof_ = where_ == Where::None;
}

TField& TDataSet::Fields(std::size_t index) {
    if (index >= fields_.size()) DatabaseError(rtl::Format("List index out of bounds (%d)", {std::to_string(index)}));
    return *fields_[index];
}

rtl::AnsiString TDataSet::FieldList() const {
    rtl::AnsiString out;
    for (const auto& f : fields_) {
        out += f->FieldName();
        out += "\r\n";
    }
    return out;
}

TField* TDataSet::FindField(std::string_view name) noexcept {
    for (const auto& f : fields_)
        if (rtl::SameTextAscii(f->FieldName(), name)) return f.get();
    return nullptr;
}

TField& TDataSet::FieldByName(std::string_view name) {
    if (TField* f = FindField(name)) return *f;
    DatabaseError(rtl::Format("Field '%s' not found", {name}));
}

bool TDataSet::HasCurrent() const noexcept { return where_ != Where::None; }

detail::Row TDataSet::CurrentRow() const {
    if (where_ == Where::Fetched) return fetched_->Get(index_);
    if (where_ == Where::Added) return added_->Get(index_);
    return detail::Row(fields_.size());
}

void TDataSet::StoreCurrent(const detail::Row& row) {
    if (where_ == Where::Fetched) fetched_->Replace(index_, row);
    else if (where_ == Where::Added) added_->Replace(index_, row);
    browseValid_ = false;
}

void TDataSet::RemoveCurrent() {
    if (paged_) return PagedRemoveCurrent();
    browseValid_ = false;
    if (where_ == Where::Fetched) {
        fetched_->Remove(index_);
        if (EnsureFetched(index_ + 1)) return;  // the next record takes its place
        if (added_->size() > 0) {
            where_ = Where::Added;
            index_ = 0;
            return;
        }
    } else if (where_ == Where::Added) {
        added_->Remove(index_);
        if (index_ < added_->size()) return;
    }
    // It was the last record: the one before it, if any.
    Last();
    eof_ = where_ == Where::None;
}

bool TDataSet::RefreshRecord() {
    CheckActive();
    CheckBrowseMode();
    if (!HasCurrent()) return true;
    if (justRead_) {
        justRead_ = false;
        return true;
    }
    if (std::optional<detail::Row> row = cursor_->Reread(CurrentRow())) {
        StoreCurrent(*row);
        return true;
    }
    RemoveCurrent();
    return false;
}

void TDataSet::ResetBuffer() {
    buffer_.clear();
    original_.clear();
    changed_.assign(fields_.size(), false);
}

void TDataSet::Edit() {
    CheckActive();
    justRead_ = false;
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) return;
    if (!HasCurrent()) {
        // Nothing to edit: a new record, as Append makes one.
        Append();
        return;
    }
    original_ = CurrentRow();
    buffer_ = original_;
    changed_.assign(fields_.size(), false);
    state_ = TDataSetState::dsEdit;
}

void TDataSet::Append() {
    CheckActive();
    justRead_ = false;
    CheckBrowseMode();
    savedWhere_ = where_;
    savedIndex_ = index_;
    savedEof_ = eof_;
    buffer_.assign(fields_.size(), std::nullopt);
    original_.clear();
    changed_.assign(fields_.size(), false);
    state_ = TDataSetState::dsInsert;
}

bool TDataSet::Modified() const noexcept { return std::find(changed_.begin(), changed_.end(), true) != changed_.end(); }

void TDataSet::Post() {
    CheckActive();
    justRead_ = false;
    if (state_ == TDataSetState::dsBrowse) return;
    if (paged_) {
        // The record keeps its place in the window unless its key changed; an edited key or a
        // new record stands alone in a window of its own, read on from its key at the next move.
        const bool edit = state_ == TDataSetState::dsEdit;
        if (edit && !Modified()) {
            StoreCurrent(buffer_);  // an edit that changed nothing sends nothing
        } else {
            detail::Row stored = cursor_->Post(edit ? &original_ : nullptr, buffer_, changed_);
            if (edit && cursor_->SameKey(stored, original_)) {
                StoreCurrent(stored);
            } else {
                if (!edit && total_) ++*total_;
                const std::optional<std::size_t> total = total_;
                // The record stands alone until its neighbours are read; it is saved whether
                // they can be read now or not.
                ShowWindow({stored}, 0, false, false, std::nullopt);
                total_ = total;
                try {
                    std::vector<detail::Row> after = cursor_->Page(detail::PageFrom::AtOrAfter, &stored, kPage);
                    if (!after.empty() && cursor_->SameKey(after.front(), stored)) SeekWindow(std::move(after));
                } catch (const rtl::Exception&) {
                    cursor_->Report("The records beside one just saved could not be read", std::current_exception());
                }
            }
        }
        eof_ = false;
        bof_ = false;
    } else if (state_ == TDataSetState::dsEdit) {
        // An edit that changed nothing sends nothing.
        StoreCurrent(Modified() ? cursor_->Post(&original_, buffer_, changed_) : buffer_);
    } else {
        added_->Append(cursor_->Post(nullptr, buffer_, changed_));
        where_ = Where::Added;
        index_ = added_->size() - 1;
        eof_ = false;
        bof_ = false;
        browseValid_ = false;
    }
    ResetBuffer();
    state_ = TDataSetState::dsBrowse;
}

void TDataSet::Cancel() noexcept {
    if (state_ == TDataSetState::dsInsert) {
        where_ = savedWhere_;
        index_ = savedIndex_;
        eof_ = savedEof_;
    }
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) {
        ResetBuffer();
        state_ = TDataSetState::dsBrowse;
        browseValid_ = false;
    }
}

const std::optional<std::string>* TDataSet::Value(std::size_t index) const {
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) return &buffer_.at(index);
    if (state_ == TDataSetState::dsInactive || !HasCurrent()) return nullptr;
    if (!browseValid_) {
        browse_ = CurrentRow();
        browseValid_ = true;
    }
    return &browse_.at(index);
}

void TDataSet::CheckEditable(const TField& field) const {
    CheckActive();
    if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert)
        DatabaseError("Dataset not in edit or insert mode");
    if (field.ReadOnly()) DatabaseError(rtl::Format("Field '%s' cannot be modified", {field.FieldName()}));
}

void TDataSet::SetValue(std::size_t index, std::optional<std::string> value) {
    buffer_.at(index) = std::move(value);
    if (state_ == TDataSetState::dsEdit) changed_.at(index) = buffer_[index] != original_.at(index);
    else changed_.at(index) = buffer_[index].has_value();
}

// --- TADODataSet --------------------------------------------------------------------------

TADODataSet::TADODataSet() = default;

TADODataSet::~TADODataSet() {
    Close();
    if (connection_ != nullptr) connection_->Detach(this);
}

void TADODataSet::SetConnection(TADOConnection* connection) {
    if (connection == connection_) return;
    Close();
    if (connection_ != nullptr) connection_->Detach(this);
    connection_ = connection;
    if (connection_ != nullptr) connection_->Attach(this);
}

std::unique_ptr<detail::Cursor> TADODataSet::OpenCursor() {
    if (connection_ == nullptr) DatabaseError("Missing Connection or ConnectionString");
    if (commandText_.empty()) DatabaseError("CommandText does not return a result set");
    connection_->Open();
    return detail::OpenOdbcCursor(connection_->impl(), rtl::Utf16ToUtf8(commandText_));
}

}  // namespace db

// The data set: position over fetched and appended rows, and the edit/insert/post cycle.
#include "db/dataset.h"

#include <algorithm>
#include <string>

#include "cursor.h"
#include "rowstore.h"
#include "rtl/ansistring.h"
#include "values.h"

namespace db {

namespace {
// Rows are read from the source in blocks as the cursor first reaches them.
constexpr std::size_t kFetchBlock = 256;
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
    if (state_ == TDataSetState::dsInactive)
        DatabaseError("Cannot perform this operation on a closed dataset");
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
        fields.push_back(std::make_unique<TField>(*this, i, columns[i].name, columns[i].type,
                                                  columns[i].size, columns[i].readOnly));
    cursor_ = std::move(cursor);
    fields_ = std::move(fields);
    fetched_ = std::make_unique<detail::RowStore>(columns.size());
    added_ = std::make_unique<detail::RowStore>(columns.size());
    exhausted_ = false;
    buffer_.clear();
    original_.clear();
    changed_.assign(columns.size(), false);
    browseValid_ = false;
    state_ = TDataSetState::dsBrowse;
    try {
        if (cursor_->ReadWhole()) FetchAll();
        First();
    } catch (...) {
        Close();
        throw;
    }
}

void TDataSet::Close() noexcept {
    if (state_ == TDataSetState::dsInactive && !cursor_) return;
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
    while (!exhausted_) {
        if (!cursor_->Fetch(*fetched_, kFetchBlock * 16)) exhausted_ = true;
    }
}

void TDataSet::CheckBrowseMode() {
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) {
        if (Modified()) Post();
        else Cancel();
    }
}

bool TDataSet::Eof() const noexcept {
    return state_ == TDataSetState::dsInactive || eof_;
}

bool TDataSet::Bof() const noexcept {
    return state_ == TDataSetState::dsInactive || bof_;
}

void TDataSet::First() {
    CheckActive();
    CheckBrowseMode();
    browseValid_ = false;
    bof_ = true;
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
    CheckBrowseMode();
    browseValid_ = false;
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
    CheckBrowseMode();
    browseValid_ = false;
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
    CheckBrowseMode();
    browseValid_ = false;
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
    FetchAll();
    return fetched_->size() + added_->size();
}

std::size_t TDataSet::RecNo() const noexcept {
    if (state_ == TDataSetState::dsInactive || where_ == Where::None) return 0;
    if (where_ == Where::Fetched) return index_ + 1;
    // Appended records follow every fetched one, including those not read yet.
    auto* self = const_cast<TDataSet*>(this);
    try {
        self->FetchAll();
    } catch (...) {
        return 0;
    }
    return fetched_->size() + index_ + 1;
}

TField& TDataSet::Fields(std::size_t index) {
    if (index >= fields_.size())
        DatabaseError(rtl::Format("List index out of bounds (%d)", {std::to_string(index)}));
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

bool TDataSet::HasCurrent() const noexcept {
    return where_ != Where::None;
}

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
    CheckBrowseMode();
    savedWhere_ = where_;
    savedIndex_ = index_;
    savedEof_ = eof_;
    buffer_.assign(fields_.size(), std::nullopt);
    original_.clear();
    changed_.assign(fields_.size(), false);
    state_ = TDataSetState::dsInsert;
}

bool TDataSet::Modified() const noexcept {
    return std::find(changed_.begin(), changed_.end(), true) != changed_.end();
}

void TDataSet::Post() {
    CheckActive();
    if (state_ == TDataSetState::dsBrowse) return;
    if (state_ == TDataSetState::dsEdit) {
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
    if (field.ReadOnly())
        DatabaseError(rtl::Format("Field '%s' cannot be modified", {field.FieldName()}));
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

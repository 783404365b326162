// The data set: its life, the edit/insert/post cycle, and the moves, which it hands to the
// strategy that holds its rows (strategy.h).
#include "db/dataset.h"

#include <algorithm>
#include <cassert>
#include <functional>
#include <string>
#include <thread>

#include "cursor.h"
#include "rowstore.h"
#include "rtl/ansistring.h"
#include "strategy.h"
#include "values.h"

namespace db {

// Marks the data set as entered by this thread for the length of a call. In the checking
// builds a second thread entering while the first is inside fails at once, as does a state
// that breaks the rules written in dataset.h when the outermost call leaves.
class TDataSet::Entry {
public:
    explicit Entry(const TDataSet& set) noexcept : set_(set) {
#ifndef NDEBUG
        // The lowest bit is set so that the id is never 0, the value that means no thread is
        // inside.
        const std::size_t me = std::hash<std::thread::id>{}(std::this_thread::get_id()) | 1;
        std::size_t expected = 0;
        // A failed exchange puts the present owner into `expected`. A public call made from within
        // another on the same thread therefore passes the assert, and only a different thread
        // trips it.
        if (!set_.enteredBy_.compare_exchange_strong(expected, me)) {
            assert(expected == me && "the data set is entered from two threads at once");
        }
        ++set_.depth_;
#endif
    }
    ~Entry() {
#ifndef NDEBUG
        // Only the outermost call checks the rules, since a nested one may leave while its caller
        // is halfway through a change. Edit on an empty set calls Append: the depth goes 1, 2, 1,
        // 0, and the check runs once, at 0. It runs before the owner is cleared, while other
        // threads are still kept out.
        if (--set_.depth_ == 0) {
            set_.CheckStates();
            set_.enteredBy_.store(0);
        }
#endif
    }
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

private:
    [[maybe_unused]] const TDataSet& set_;
};

// Made once and handed by reference to the strategy of each opening, so a delivery set before the
// set is opened, or between two openings, stays in force.
TDataSet::TDataSet() : background_(std::make_unique<detail::Background>()) {}

TDataSet::~TDataSet() { Close(); }

void TDataSet::SetBackgroundDelivery(TPost post, std::function<void()> arrived) {
    Entry entry(*this);
    // A count posted through the old channel is dropped with it: cancelled first.
    if (moves_ && moves_->CountJob()) std::const_pointer_cast<TJob>(moves_->CountJob())->Cancel();
    background_->SetDelivery(std::move(post), std::move(arrived));
}

std::shared_ptr<const TJob> TDataSet::CountJob() const { return moves_ ? moves_->CountJob() : nullptr; }

const rtl::FormatSettings& TDataSet::FormatSettings() const {
    return formatSettings_ ? *formatSettings_ : rtl::SystemFormatSettings();
}

// Always throws, so callers need no return after it. With the name "Orders" the text becomes
// "Orders: " and the message; without a name it is the message alone.
void TDataSet::DatabaseError(std::string_view message) const {
    if (name_.empty()) throw rtl::EDatabaseError(rtl::AnsiString(message));
    throw rtl::EDatabaseError(name_ + ": " + rtl::AnsiString(message));
}

void TDataSet::CheckActive() const {
    if (state_ == TDataSetState::dsInactive) DatabaseError("Cannot perform this operation on a closed dataset");
}

// The rules between state and members. Closed: no cursor, strategy or fields. Browsing: both edit
// buffers empty. Editing: a current record, with both buffers as wide as the fields. Inserting:
// the new record's buffer alone, as there is no original to compare with.
void TDataSet::CheckStates() const noexcept {
    if (state_ == TDataSetState::dsInactive) {
        assert(!cursor_ && !moves_ && fields_.empty());
        return;
    }
    assert(cursor_ && moves_);
    assert(fields_.size() == cursor_->Columns().size());
    assert(changed_.size() == fields_.size());
    moves_->CheckStates();
    if (state_ == TDataSetState::dsBrowse) assert(buffer_.empty() && original_.empty());
    if (state_ == TDataSetState::dsEdit)
        assert(moves_->HasCurrent() && buffer_.size() == fields_.size() && original_.size() == fields_.size());
    if (state_ == TDataSetState::dsInsert) assert(buffer_.size() == fields_.size() && original_.empty());
}

// Opening builds cursor, fields and strategy in locals and stores them only after the first read
// has succeeded, so a failed opening leaves the set closed.
void TDataSet::SetActive(bool value) {
    Entry entry(*this);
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
    try {
        // The strategy is given the cursor by reference. Moving the unique_ptr into cursor_
        // further down does not move the cursor itself, so that reference stays good.
        std::unique_ptr<detail::Strategy> moves =
            cursor->Paged() ? detail::MakeKeyWindow(*cursor, columns.size(), *background_)
                            : detail::MakeWholeResult(*cursor, columns.size(), cursor->ReadWhole(), *background_);
        // The first rows are read before anything is stored: an error here unwinds the local
        // strategy first, then the cursor it refers to.
        moves->First();
        cursor_ = std::move(cursor);
        moves_ = std::move(moves);
    } catch (...) {
        Close();
        throw;
    }
    fields_ = std::move(fields);
    buffer_.clear();
    original_.clear();
    changed_.assign(columns.size(), false);
    browseValid_ = false;
    state_ = TDataSetState::dsBrowse;
}

// Drops an edit or insertion under way without posting it; whoever wants it kept must post first.
// Calling it on a closed set does nothing.
void TDataSet::Close() noexcept {
    Entry entry(*this);
    if (state_ == TDataSetState::dsInactive && !cursor_) return;
    justRead_ = false;
    // The strategy goes before the cursor, because it was made with a reference to it.
    moves_.reset();
    cursor_.reset();
    fields_.clear();
    buffer_.clear();
    original_.clear();
    changed_.clear();
    browse_.clear();
    browseValid_ = false;
    state_ = TDataSetState::dsInactive;
}

// Ends an edit before the set moves on: a changed record is posted, an untouched one cancelled, so
// Append followed by Next stores no blank record. When Post throws, the exception passes through
// the caller before it has moved, and the set stays on the record with its edit intact.
void TDataSet::CheckBrowseMode() {
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) {
        if (Modified()) Post();
        else Cancel();
    }
}

bool TDataSet::Eof() const noexcept { return state_ == TDataSetState::dsInactive || moves_->Eof(); }

bool TDataSet::Bof() const noexcept { return state_ == TDataSetState::dsInactive || moves_->Bof(); }

bool TDataSet::ReadsByKey() const noexcept { return moves_ && moves_->ReadsByKey(); }

// The four moves share one order: a pending edit is settled while its record is still current, the
// cached browse row is marked stale, and only then does the strategy move. If the move throws, the
// next Value reads the row afresh.
void TDataSet::First() {
    Entry entry(*this);
    CheckActive();
    justRead_ = false;
    CheckBrowseMode();
    browseValid_ = false;
    moves_->First();
}

void TDataSet::Next() {
    Entry entry(*this);
    CheckActive();
    justRead_ = false;
    CheckBrowseMode();
    browseValid_ = false;
    moves_->Next();
}

void TDataSet::Prior() {
    Entry entry(*this);
    CheckActive();
    justRead_ = false;
    CheckBrowseMode();
    browseValid_ = false;
    moves_->Prior();
}

void TDataSet::Last() {
    Entry entry(*this);
    CheckActive();
    justRead_ = false;
    CheckBrowseMode();
    browseValid_ = false;
    moves_->Last();
}

std::size_t TDataSet::RecordCount() {
    Entry entry(*this);
    CheckActive();
    return moves_->RecordCount();
}

// Must not throw, so a failed count is told to the diagnostics hook and shows as 0, the same
// answer a closed set gives.
std::size_t TDataSet::RecNo() noexcept {
    Entry entry(*this);
    if (state_ == TDataSetState::dsInactive) return 0;
    try {
        return moves_->RecNo();
    } catch (...) {
        cursor_->Report("The record's number could not be counted", std::current_exception());
        return 0;
    }
}

std::optional<std::size_t> TDataSet::KnownRecNo() {
    Entry entry(*this);
    if (state_ == TDataSetState::dsInactive) return 0;
    return moves_->KnownRecNo();
}

std::optional<std::size_t> TDataSet::KnownRecordCount() {
    Entry entry(*this);
    if (state_ == TDataSetState::dsInactive) return std::nullopt;
    return moves_->KnownRecordCount();
}

std::size_t TDataSet::RecordsKnown() {
    Entry entry(*this);
    if (state_ == TDataSetState::dsInactive) return 0;
    return moves_->RecordsKnown();
}

bool TDataSet::CountInBackground() {
    Entry entry(*this);
    if (state_ == TDataSetState::dsInactive) return false;
    return moves_->CountInBackground();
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

// Where two result columns have the same name, the one further left is found.
TField* TDataSet::FindField(std::string_view name) noexcept {
    for (const auto& f : fields_)
        if (rtl::SameTextAscii(f->FieldName(), name)) return f.get();
    return nullptr;
}

TField& TDataSet::FieldByName(std::string_view name) {
    if (TField* f = FindField(name)) return *f;
    DatabaseError(rtl::Format("Field '%s' not found", {name}));
}

bool TDataSet::HasCurrent() const noexcept { return moves_ && moves_->HasCurrent(); }

detail::Row TDataSet::CurrentRow() const {
    if (!moves_) return detail::Row(fields_.size());
    return moves_->CurrentRow();
}

bool TDataSet::RefreshRecord() {
    Entry entry(*this);
    CheckActive();
    CheckBrowseMode();
    if (!HasCurrent()) return true;
    // LocateKey has just fetched this record from the database, so reading it again is skipped.
    // The mark serves one refresh; the next one asks the database.
    if (justRead_) {
        justRead_ = false;
        return true;
    }
    browseValid_ = false;
    if (std::optional<detail::Row> row = cursor_->Reread(CurrentRow())) {
        moves_->StoreCurrent(*row);
        return true;
    }
    // The database no longer holds a record with this key, so it leaves the rows held here too,
    // and false tells the caller.
    moves_->RemoveCurrent();
    return false;
}

std::vector<std::optional<std::string>> TDataSet::CurrentKey() {
    Entry entry(*this);
    CheckActive();
    const detail::SourceTable table = cursor_->Source();
    std::vector<std::optional<std::string>> key;
    if (!HasCurrent()) return key;
    // During an edit the key comes from the buffer, so it holds the values as typed, not as
    // stored.
    const detail::Row row = state_ == TDataSetState::dsBrowse ? CurrentRow() : buffer_;
    for (std::size_t column : table.keys) key.push_back(row.at(column));
    return key;
}

bool TDataSet::LocateKey(const std::vector<std::optional<std::string>>& key, bool orFollowing) {
    Entry entry(*this);
    CheckActive();
    CheckBrowseMode();
    justRead_ = false;
    const detail::SourceTable table = cursor_->Source();
    if (table.keys.empty() || key.size() != table.keys.size()) return false;
    detail::Row probe(fields_.size());
    // The key's values come in the order of table.keys, as CurrentKey gives them, and go to their
    // places in a row of full width. With keys {2, 0} and key {"A", "7"}, column 2 gets "A" and
    // column 0 gets "7"; the rest stay null.
    for (std::size_t n = 0; n < table.keys.size(); ++n) probe[table.keys[n]] = key[n];
    browseValid_ = false;
    const detail::Strategy::Located located = moves_->Locate(probe, table.keys, orFollowing);
    justRead_ = located.fresh;
    return located.found;
}

void TDataSet::ResetBuffer() {
    buffer_.clear();
    original_.clear();
    changed_.assign(fields_.size(), false);
}

void TDataSet::Edit() {
    Entry entry(*this);
    CheckActive();
    justRead_ = false;
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) return;
    if (!HasCurrent()) {
        // Nothing to edit: a new record, as Append makes one.
        Append();
        return;
    }
    // The untouched copy serves twice: SetValue compares against it, and Post passes it on as the
    // record to update.
    original_ = CurrentRow();
    buffer_ = original_;
    changed_.assign(fields_.size(), false);
    state_ = TDataSetState::dsEdit;
}

void TDataSet::Append() {
    Entry entry(*this);
    CheckActive();
    justRead_ = false;
    CheckBrowseMode();
    // Taken after a pending edit has been settled, so that Cancel returns to the place as it is
    // then.
    moves_->SavePlace();
    buffer_.assign(fields_.size(), std::nullopt);
    original_.clear();
    changed_.assign(fields_.size(), false);
    state_ = TDataSetState::dsInsert;
}

bool TDataSet::Modified() const noexcept { return std::find(changed_.begin(), changed_.end(), true) != changed_.end(); }

void TDataSet::Post() {
    Entry entry(*this);
    CheckActive();
    justRead_ = false;
    if (state_ == TDataSetState::dsBrowse) return;
    // Where a read under way holds up every writer (SQLite's rollback journal), the program's
    // own background reads of the database would make the save wait behind them, and past the
    // timeout fail: they are cancelled, and asked again later. Another desk's reads still hold
    // it up, and past the timeout the clerk is told the database is busy.
    if (cursor_->ReadWhole())
        if (const std::shared_ptr<TJobGroup> reads = cursor_->Link().reads) reads->CancelAll();
    // A null original asks for an insertion. If this throws, the lines below are not reached:
    // state, buffers and marks stay, so the record can be corrected and posted again.
    moves_->Post(state_ == TDataSetState::dsEdit ? &original_ : nullptr, buffer_, changed_);
    browseValid_ = false;
    ResetBuffer();
    state_ = TDataSetState::dsBrowse;
}

void TDataSet::Cancel() noexcept {
    Entry entry(*this);
    // Only Append saves a place; an edit stays on its record and has none to restore.
    if (state_ == TDataSetState::dsInsert) moves_->RestorePlace();
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) {
        ResetBuffer();
        state_ = TDataSetState::dsBrowse;
        browseValid_ = false;
    }
}

// A null pointer means there is no record to show; a pointer to an empty optional means the field
// is null. The pointer leads into the edit buffer or the cached row, so it must not be kept across
// a move, post or cancel.
const std::optional<std::string>* TDataSet::Value(std::size_t index) const {
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) return &buffer_.at(index);
    if (state_ == TDataSetState::dsInactive || !HasCurrent()) return nullptr;
    // The current row is copied once and then serves every field until a move or change marks it
    // stale.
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
    // Changing "3" to "5" and back to "3" clears the mark again, so CheckBrowseMode cancels
    // instead of posting. In an insertion there is nothing to compare with: a column counts as
    // changed while it holds a value, and one set back to null is left out of the statement.
    if (state_ == TDataSetState::dsEdit) changed_.at(index) = buffer_[index] != original_.at(index);
    else changed_.at(index) = buffer_[index].has_value();
}

// --- TADODataSet --------------------------------------------------------------------------

TADODataSet::TADODataSet() = default;

TADODataSet::~TADODataSet() {
    // Closed here, while the connection is still attached: the cursor refers to the connection's
    // Impl and gives its reading link back to it when destroyed.
    Close();
    if (connection_ != nullptr) connection_->Detach(this);
}

void TADODataSet::SetConnection(TADOConnection* connection) {
    if (connection == connection_) return;
    // The open result belongs to the old connection, so it is closed before the switch. The new
    // one is not opened until the set is.
    Close();
    if (connection_ != nullptr) connection_->Detach(this);
    connection_ = connection;
    if (connection_ != nullptr) connection_->Attach(this);
}

std::unique_ptr<detail::Cursor> TADODataSet::OpenCursor() {
    if (connection_ == nullptr) DatabaseError("Missing Connection or ConnectionString");
    if (commandText_.empty()) DatabaseError("CommandText does not return a result set");
    // Opening the set opens its connection first, since the cursor works with the dialect chosen
    // at that time.
    connection_->Open();
    return detail::OpenOdbcCursor(connection_->impl(), rtl::Utf16ToUtf8(commandText_));
}

}  // namespace db

// The client-side data set: a result held as compact rows, a current record, and the edit,
// append and post cycle that writes one record back.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/connection.h"
#include "db/field.h"
#include "db/job.h"
#include "db/refusal.h"
#include "rtl/ansistring.h"
#include "rtl/convert.h"

namespace db {

// The values of one row as the database gives them: the UTF-8 text of each column, or NULL.
using RowValues = std::vector<std::optional<std::string>>;

class THistory;

namespace detail {
class Cursor;
class RowStore;
class Strategy;
class Background;
using Row = RowValues;
}  // namespace detail

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

class TDataSet {
public:
    TDataSet();
    // Cancels a background count; waits only for its thread to give up.
    virtual ~TDataSet();
    TDataSet(const TDataSet&) = delete;
    TDataSet& operator=(const TDataSet&) = delete;

    // Prefixes the data set's own errors ("ADODataSet1: Field 'X' not found").
    const rtl::AnsiString& Name() const noexcept { return name_; }
    void SetName(rtl::AnsiString name) { name_ = std::move(name); }

    bool Active() const noexcept { return state_ != TDataSetState::dsInactive; }
    void SetActive(bool value);
    void Open() { SetActive(true); }
    // Discards a pending edit or insertion.
    void Close() noexcept;
    TDataSetState State() const noexcept { return state_; }

    // True when the data set is closed, holds no record, or was moved past its last record.
    bool Eof() const noexcept;
    bool Bof() const noexcept;
    void First();
    void Next();
    void Prior();
    void Last();
    // The records of the result. A result read a page at a time (a table in the order of its
    // key) is counted on the server; any other result is read to its end first.
    std::size_t RecordCount();
    // 1-based position of the current record, 0 when there is none (and when it cannot be
    // learnt: the link failed). Counted on the server when not known from the moves so far.
    std::size_t RecNo() noexcept;
    // What is known without waiting: the position (0: no record) and the number of records,
    // each empty while unknown. A result read a page at a time learns them from its moves or
    // from CountInBackground; any other result knows the place from the rows read so far and
    // the total once they are all read, or from CountInBackground.
    std::optional<std::size_t> KnownRecNo();
    std::optional<std::size_t> KnownRecordCount();
    // The records known to be there without counting: those read so far (of a result read a
    // page at a time, also those before the rows read, once their place is known). A lower
    // bound of RecordCount while KnownRecordCount is empty, and the same once it is not.
    std::size_t RecordsKnown();
    // Counts what is not known yet as a background job on a link of its own; KnownRecNo and
    // KnownRecordCount show the result once it is in. True while a count runs. Closing the
    // data set cancels the count and never waits for it.
    bool CountInBackground();
    // Where the results of background jobs go: `post` hands a callable to the thread that owns
    // the data set (the window's), `arrived` runs there once a result was taken in. Without a
    // post, results wait until the next call that asks what is known (KnownRecNo...).
    void SetBackgroundDelivery(TPost post, std::function<void()> arrived);
    // The count under way or last run (to watch it); nothing before the first.
    std::shared_ptr<const TJob> CountJob() const;

    std::size_t FieldCount() const noexcept { return fields_.size(); }
    TField& Fields(std::size_t index);
    // Every field name followed by CR LF.
    rtl::AnsiString FieldList() const;
    // Whole names compared without regard to ASCII letter case.
    TField* FindField(std::string_view name) noexcept;
    TField& FieldByName(std::string_view name);

    // In edit or insert state: nothing. On a data set without records: starts a new record.
    void Edit();
    // Posts a pending edit or insertion that holds changes (cancels one without), then starts
    // a new record at the end.
    void Append();
    void Insert() { Append(); }
    // Writes the record: only the changed columns, after checking under a row lock that
    // nobody else changed them since they were read. A refusal throws db::ERefused (see
    // db/refusal.h); on any failure the data set stays in edit or insert state with its values.
    void Post();
    void Cancel() noexcept;
    // Reads the current record again from the database by its key, values and the originals
    // a later edit is checked against. False when another user deleted it: the data set then
    // no longer holds it and stands on the record after it (the one before, when it was the
    // last). Ends a pending edit or insertion first, as moving does. Right after a
    // LocateKey(key, true) that found the record on the server, and before anything else moved
    // or changed the data set, the record is as fresh as a read again would make it: nothing
    // is read.
    bool RefreshRecord();
    // A field was assigned a different value since Edit or Append.
    bool Modified() const noexcept;

    // Regional settings for the conversions of this data set's fields; the system's unless set.
    const rtl::FormatSettings& FormatSettings() const;
    void SetFormatSettings(const rtl::FormatSettings& settings) { formatSettings_ = settings; }
    void UseSystemFormatSettings() noexcept { formatSettings_.reset(); }

    // The values of the current record's key columns (UTF-8 text, as finds report them).
    std::vector<std::optional<std::string>> CurrentKey();
    // Moves to the record whose key columns hold `key`; false, without moving, when the data
    // set holds no such record. Leaves the data set off its end (Eof false) on a record. With
    // `orFollowing`, a data set that reads by key (ReadsByKey) asks the server, and when it
    // holds no such record stands on the one that follows the key (the last when none does);
    // any other data set reads the record by its key where the rows read so far do not hold
    // it (without moving when the server has none), and reads its place in the result later.
    bool LocateKey(const std::vector<std::optional<std::string>>& key, bool orFollowing = false);
    // The result is one table in the order of its primary key, read a page at a time by key.
    bool ReadsByKey() const noexcept;

    // Raises rtl::EDatabaseError with the data set's name in front.
    [[noreturn]] void DatabaseError(std::string_view message) const;

protected:
    // Runs the command; the cursor describes the columns and hands out rows on demand.
    virtual std::unique_ptr<detail::Cursor> OpenCursor() = 0;

private:
    friend class TField;
    friend struct RecordFinder;  // finder.cpp: finds run on the data set's own table
    friend class THistory;       // history.h: a restore puts stored values back
    friend struct SimilarCustomerSource;  // similar_check.cpp: so does the duplicate check
    friend struct StoredValuesSource;     // stored_values.cpp: a combo box's values
    // The states, checked in the builds that check them (see CheckStates):
    //
    //   dsInactive  no cursor, no strategy, no fields; Eof and Bof true.
    //   dsBrowse    a cursor and its strategy, one field per column; the strategy holds the
    //               place (see strategy.h: None, Fetched, Added) and Eof/Bof.
    //   dsEdit      as dsBrowse on a current record; buffer_ holds the record being edited and
    //               original_ the record as read, changed_ which columns differ from it.
    //   dsInsert    as dsBrowse; buffer_ holds the new record (original_ empty), and the
    //               strategy keeps the place to go back to on Cancel.
    //
    // Edit keeps the place; Append saves it and Cancel of the insertion goes back to it; Post
    // of an insertion stands on the new record; a failed post leaves the place as it was.
    //
    // Threads: the data set belongs to one thread at a time (the window's, or a background
    // move's while the window waits for it); every member below is that thread's. Entering
    // it from two threads at once is a fault that the checking builds catch (Entry). A
    // background count delivers to the owning thread through the strategy's own channel.
    class Entry;

    void CheckActive() const;
    // Leaves edit or insert state: posts changes, drops an untouched record.
    void CheckBrowseMode();
    bool HasCurrent() const noexcept;
    detail::Row CurrentRow() const;
    void ResetBuffer();
    // Asserts the states written above (no NDEBUG only).
    void CheckStates() const noexcept;

    // For fields: the value under the cursor (the edit buffer in edit and insert state).
    const std::optional<std::string>* Value(std::size_t index) const;
    void SetValue(std::size_t index, std::optional<std::string> value);
    void CheckEditable(const TField& field) const;

    rtl::AnsiString name_;
    TDataSetState state_ = TDataSetState::dsInactive;
    // The worker of the background count; outlives the strategy, which cancels its count.
    std::unique_ptr<detail::Background> background_;
    std::unique_ptr<detail::Cursor> cursor_;
    std::unique_ptr<detail::Strategy> moves_;  // goes before the cursor it reads through
    RowValues buffer_;     // values of the record being edited or inserted
    RowValues original_;   // as read, for the optimistic check
    std::vector<bool> changed_;
    mutable RowValues browse_;  // decoded current row in browse state
    mutable bool browseValid_ = false;
    // The current record was read from the database by the last call (a find that asked the
    // server); the next RefreshRecord need not read it again. Any move or edit ends it.
    bool justRead_ = false;
    std::vector<std::unique_ptr<TField>> fields_;
    std::optional<rtl::FormatSettings> formatSettings_;
    // Which thread is inside the data set, and how deep (checking builds only; see Entry).
    mutable std::atomic<std::size_t> enteredBy_{0};
    mutable std::size_t depth_ = 0;
};

// A data set run from an SQL command on an ODBC connection.
class TADODataSet : public TDataSet {
public:
    TADODataSet();
    ~TADODataSet() override;

    TADOConnection* Connection() const noexcept { return connection_; }
    void SetConnection(TADOConnection* connection);

    const std::u16string& CommandText() const noexcept { return commandText_; }
    void SetCommandText(std::u16string text) { commandText_ = std::move(text); }

protected:
    std::unique_ptr<detail::Cursor> OpenCursor() override;

private:
    friend class TADOConnection;
    TADOConnection* connection_ = nullptr;
    std::u16string commandText_;
};

}  // namespace db

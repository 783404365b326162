// The client-side data set: a result held as compact rows, a current record, and the edit,
// append and post cycle that writes one record back.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/connection.h"
#include "db/field.h"
#include "db/refusal.h"
#include "rtl/ansistring.h"
#include "rtl/convert.h"

namespace db {

// The values of one row as the database gives them: the UTF-8 text of each column, or NULL.
using RowValues = std::vector<std::optional<std::string>>;

namespace detail {
class Cursor;
class RowStore;
}  // namespace detail

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

class TDataSet {
public:
    TDataSet();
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
    // from CountInBackground; for any other result they are RecNo and RecordCount.
    std::optional<std::size_t> KnownRecNo();
    std::optional<std::size_t> KnownRecordCount();
    // Counts what is not known yet on a link and in a thread of their own; KnownRecNo and
    // KnownRecordCount show the result once it is in. True while a count runs.
    bool CountInBackground();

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
    // holds no such record stands on the one that follows the key (the last when none does).
    bool LocateKey(const std::vector<std::optional<std::string>>& key, bool orFollowing = false);
    // The result is one table in the order of its primary key, read a page at a time by key.
    bool ReadsByKey() const noexcept { return paged_; }

    // Raises rtl::EDatabaseError with the data set's name in front.
    [[noreturn]] void DatabaseError(std::string_view message) const;

protected:
    // Runs the command; the cursor describes the columns and hands out rows on demand.
    virtual std::unique_ptr<detail::Cursor> OpenCursor() = 0;

private:
    friend class TField;
    friend struct RecordFinder;  // finder.cpp: finds run on the data set's own table
    friend struct SimilarCustomerSource;  // similar_check.cpp: so does the duplicate check
    // Where the current record is, and the moves between the places.
    //
    //   None     no current record: the result is empty (or every row was removed). Eof and
    //            Bof are true. First, Last and a find read again; Next and Prior stay.
    //   Fetched  the row `index_` of fetched_. A result read as it stands keeps every row it
    //            has read there, in order; rows are read on as Next reaches the end of them
    //            (Prior, Last, RecordCount and RecNo on an added row read to the end). A table
    //            read by key (paged_) keeps a window of consecutive rows there instead: a move
    //            past either end of it reads the next page by key and the window moves with
    //            it (see "a result read by key" in dataset.cpp); nothing is read in between.
    //   Added    the row `index_` of added_: records appended by this data set, after every
    //            row of the result. Never with paged_: a new record is found by its key.
    //
    // eof_ is set by a Next (or Last) that found no row after the current one, and cleared by
    // any move that reaches a row; bof_ likewise for Prior and First. Both stay true with None.
    // Edit keeps the place; Append saves it (saved*) and Cancel of the insertion goes back to
    // it; Post of an insertion stands on the new record; a failed post leaves the place as it
    // was.
    enum class Where { None, Fetched, Added };

    void CheckActive() const;
    // Leaves edit or insert state: posts changes, drops an untouched record.
    void CheckBrowseMode();
    bool EnsureFetched(std::size_t count);  // true when at least `count` rows are fetched
    void FetchAll();
    // A result read a page at a time: fetched_ holds a window of consecutive rows in key
    // order, `index_` the current one in it.
    void PagedFirst();
    void PagedNext();
    void PagedPrior();
    void PagedLast();
    void PagedRemoveCurrent();
    bool PagedLocate(const RowValues& probe, bool orFollowing);
    // The window around the first row of `after` (rows from a key on), which becomes current.
    void SeekWindow(std::vector<RowValues> after);
    void ShowWindow(std::vector<RowValues> rows, std::size_t index, bool atStart, bool atEnd,
                    std::optional<std::size_t> firstNo);
    // Takes in a finished background count.
    void TakeCount();
    bool HasCurrent() const noexcept;
    RowValues CurrentRow() const;
    void StoreCurrent(const RowValues& row);
    void RemoveCurrent();
    void ResetBuffer();

    // For fields: the value under the cursor (the edit buffer in edit and insert state).
    const std::optional<std::string>* Value(std::size_t index) const;
    void SetValue(std::size_t index, std::optional<std::string> value);
    void CheckEditable(const TField& field) const;

    rtl::AnsiString name_;
    TDataSetState state_ = TDataSetState::dsInactive;
    std::unique_ptr<detail::Cursor> cursor_;
    std::unique_ptr<detail::RowStore> fetched_;
    std::unique_ptr<detail::RowStore> added_;
    bool exhausted_ = false;
    bool paged_ = false;
    bool windowAtStart_ = false;  // paged: the window's first row is the table's first
    bool windowAtEnd_ = false;    // paged: the window's last row is the table's last
    std::optional<std::size_t> windowFirstNo_;  // paged: the position of the window's first row
    std::optional<std::size_t> total_;          // paged: the table's rows, once counted
    Where where_ = Where::None;
    std::size_t index_ = 0;
    bool eof_ = true;
    bool bof_ = true;
    // Before an edit or insertion: where the cursor stood, to go back on Cancel.
    Where savedWhere_ = Where::None;
    std::size_t savedIndex_ = 0;
    bool savedEof_ = true;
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

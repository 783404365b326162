// Why the database (or the data set on its behalf) refused a record, in classes a clerk can
// act on, and the reason told to the clerk in Traditional Chinese.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/ansistring.h"
#include "rtl/exceptions.h"

namespace db {

enum class TRefusal {
    Conflict,     // another user changed a field since it was read
    Deleted,      // the record is gone
    Duplicate,    // a key value exists already
    Required,     // a field that must hold a value is empty
    TooLong,      // a text longer than its field
    Invalid,      // a text that is no valid number, date or the like for its field
    Unreachable,  // the link to the database failed
    Busy,         // the database stayed busy with others' work (locked, or kept giving way)
    Other,
};

// A field that the refusal is about. Values are the stored text (UTF-8), or empty for NULL.
struct TRefusedField {
    std::size_t Index = 0;                 // of the field in its data set
    std::optional<std::string> Read;       // when the record was read (Conflict)
    std::optional<std::string> Now;        // what the database holds now (Conflict)
    std::optional<std::string> Mine;       // the value this user gave
    int Limit = 0;                         // TooLong: the most characters the field holds
    // Conflict: whose save stored `Now`, and when (the server's UTC time, "2026-03-02
    // 10:15:00"), from the history of saves; empty when the history does not say.
    std::string By;
    std::string At;
};

// Deleted: the record is there under another key, which another clerk gave it (from the
// history of saves), with who did it and when (as TRefusedField's By and At).
struct TNewKey {
    std::string Key;  // UTF-8
    std::string By;
    std::string At;
};

// Message() is the database's own message (or, for what the data set found itself, one in
// the same style); Reason() is the text for the clerk.
class ERefused : public rtl::EDatabaseError {
public:
    ERefused(TRefusal kind, rtl::AnsiString message, std::vector<TRefusedField> fields = {})
        : rtl::EDatabaseError(std::move(message)), kind_(kind), fields_(std::move(fields)) {}
    TRefusal Kind() const noexcept { return kind_; }
    const std::vector<TRefusedField>& Fields() const noexcept { return fields_; }
    std::vector<TRefusedField>& Fields() noexcept { return fields_; }
    const std::optional<TNewKey>& NewKey() const noexcept { return newKey_; }
    void SetNewKey(TNewKey key) { newKey_ = std::move(key); }

    // The reason in Traditional Chinese (code page 950), one sentence or a short list. Each
    // field is named by `fieldName` (the caption the clerk sees, or the field's name).
    rtl::AnsiString Reason(const std::function<rtl::AnsiString(std::size_t index)>& fieldName) const;

private:
    TRefusal kind_;
    std::vector<TRefusedField> fields_;
    std::optional<TNewKey> newKey_;
};

// The class of a driver's failure: by its SQLSTATE where that is specific, otherwise by the
// words of its message (drivers that report every failure under one general state). A
// connection classifies with its server's native codes as well (dialect.h).
TRefusal ClassifyDriverError(std::string_view sqlState, std::string_view message);

// A time the server wrote in UTC ("2026-03-02 10:15:00") as the desk's local time
// ("2026/03/02 18:15:00"); a text of another form as it stands.
std::string LocalTimeText(const std::string& utc);

// The failure says that the database cannot be reached: a link refused or lost, as far as the
// driver's class and words tell.
bool IsUnreachable(std::exception_ptr failure) noexcept;

// What Modify reports for a record that another user deleted.
rtl::AnsiString RecordGoneText();

}  // namespace db

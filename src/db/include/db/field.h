// One column of a data set, read and written through the current record.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "rtl/ansistring.h"
#include "rtl/convert.h"

namespace db {

class TDataSet;

// The kinds of value a column holds, from the result's metadata.
enum class TFieldType {
    ftUnknown,   // binary or a type without a text form here; read as the driver's text
    ftString,    // text with a size in characters
    ftInteger,   // whole numbers of any width
    ftBCD,       // exact decimal
    ftFloat,     // approximate number
    ftDate,
    ftTime,
    ftDateTime,
    ftBoolean,
    ftMemo,      // long text without a size
};

class TField {
public:
    TField(TDataSet& dataSet, std::size_t index, rtl::AnsiString name, TFieldType type, int size, bool readOnly);
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;

    const rtl::AnsiString& FieldName() const noexcept { return name_; }
    TFieldType DataType() const noexcept { return type_; }
    // Text fields: the most characters the column holds, as the database counts them (a
    // Chinese character is one). Others: 0.
    int Size() const noexcept { return size_; }
    std::size_t Index() const noexcept { return index_; }
    // Columns of an expression or of another table than the one posted to.
    bool ReadOnly() const noexcept { return readOnly_; }
    TDataSet& DataSet() const noexcept { return dataSet_; }

    // Without a current record a field is empty: "" and IsNull. So is a date field that holds
    // MariaDB's zero date 0000-00-00.
    bool IsNull() const;
    // Code-page-950 text; a date field gives its date in the regional short format. A stored
    // character that code page 950 cannot hold reads as "?".
    rtl::AnsiString AsString() const;
    // Converts to the field's type (rtl::EConvertError when it cannot). Text longer than a
    // text field's size is refused with db::ERefused (TooLong), never cut.
    // Assigning the very text that AsString reads changes nothing, so a value holding a
    // character that code page 950 cannot show is kept as stored.
    void SetAsString(std::string_view text);

    // A date, time or date-time field: its value, 0 when empty. A text field converts its text
    // ("'%s' is not a valid date and time" when it is none).
    rtl::TDateTime AsDateTime() const;
    void SetAsDateTime(rtl::TDateTime value);

    // Makes the field empty (SQL NULL); a field that reads as empty already is left as it is.
    void Clear();

private:
    TDataSet& dataSet_;
    std::size_t index_;
    rtl::AnsiString name_;
    TFieldType type_;
    int size_;
    bool readOnly_;
};

}  // namespace db

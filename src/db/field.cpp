// Field values: the database's text forms shown as code-page-950 text and dates, and back.
#include "db/field.h"

#include <optional>

#include "db/dataset.h"
#include "db/refusal.h"
#include "rtl/exceptions.h"
#include "values.h"

namespace db {

namespace {

std::string TrimDecimal(std::string_view stored) {
    std::string s(stored);
    if (s.find('.') == std::string::npos || s.find_first_of("eE") != std::string::npos) return s;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    if (s.empty() || s == "-") s = "0";
    return s;
}

bool IsTrue(std::string_view stored) {
    return stored == "1" || rtl::SameTextAscii(stored, "t") || rtl::SameTextAscii(stored, "true") ||
           rtl::SameTextAscii(stored, "y") || rtl::SameTextAscii(stored, "yes");
}

// MariaDB's "zero dates", 0000-00-00 and the partial 2024-00-15 or 2024-05-00 (which its
// sql_mode may accept), are no date: they read as an empty field. The stored text stays as it
// is until a new value is assigned or the field is cleared.
bool IsZeroDate(TFieldType type, const std::string& stored) {
    return (type == TFieldType::ftDate || type == TFieldType::ftDateTime) && detail::IsZeroDate(stored);
}

}  // namespace

TField::TField(TDataSet& dataSet, std::size_t index, rtl::AnsiString name, TFieldType type, int size, bool readOnly)
    : dataSet_(dataSet), index_(index), name_(std::move(name)), type_(type), size_(size), readOnly_(readOnly) {}

bool TField::IsNull() const {
    const std::optional<std::string>* v = dataSet_.Value(index_);
    return v == nullptr || !v->has_value() || IsZeroDate(type_, **v);
}

rtl::AnsiString TField::AsString() const {
    if (IsNull()) return {};
    const std::string& s = **dataSet_.Value(index_);
    const rtl::FormatSettings& fs = dataSet_.FormatSettings();
    rtl::TDateTime dt = 0;
    switch (type_) {
        case TFieldType::ftInteger: return s;
        case TFieldType::ftBCD: return TrimDecimal(s);
        case TFieldType::ftFloat: return detail::DisplayNumber(s);
        case TFieldType::ftBoolean: return IsTrue(s) ? "True" : "False";
        case TFieldType::ftDate:
            if (detail::ParseIsoDateTime(s, dt)) return rtl::DateToStr(dt, fs);
            break;
        case TFieldType::ftTime:
            if (detail::ParseIsoDateTime(s, dt)) return rtl::TimeToStr(dt, fs);
            break;
        case TFieldType::ftDateTime:
            if (detail::ParseIsoDateTime(s, dt)) return rtl::DateTimeToStr(dt, fs);
            break;
        default: break;
    }
    // Text, and a stored value that is no valid date: what the database holds, with "?" for
    // each character that code page 950 cannot hold.
    return rtl::Utf8ToCp950Lossy(s, nullptr);
}

void TField::SetAsString(std::string_view text) {
    dataSet_.CheckEditable(*this);
    // The text the field already shows: keep the stored value, which may hold characters that
    // the text had to replace.
    if (text == AsString()) return;
    const rtl::FormatSettings& fs = dataSet_.FormatSettings();
    std::optional<std::string> value;
    std::string canonical;
    switch (type_) {
        case TFieldType::ftString:
            value = rtl::Cp950ToUtf8(text);
            // Nothing is cut in silence: a text that does not fit is refused, naming the field.
            if (size_ > 0 && detail::Utf8Length(*value) > static_cast<std::size_t>(size_)) {
                TRefusedField f;
                f.Index = index_;
                f.Mine = value;
                f.Limit = size_;
                throw ERefused(TRefusal::TooLong,
                               rtl::Format("Value too long for field '%s' (at most %d characters)",
                                           {name_, std::to_string(size_)}),
                               {std::move(f)});
            }
            break;
        case TFieldType::ftMemo:
        case TFieldType::ftUnknown: value = rtl::Cp950ToUtf8(text); break;
        case TFieldType::ftInteger:
            if (!text.empty()) {
                if (!detail::ParseInteger(text, canonical))
                    throw rtl::EConvertError(rtl::Format("'%s' is not a valid integer value", {text}));
                value = canonical;
            }
            break;
        case TFieldType::ftBCD:
        case TFieldType::ftFloat:
            if (!text.empty()) {
                if (!detail::ParseNumber(text, canonical))
                    throw rtl::EConvertError(rtl::Format("'%s' is not a valid floating point value", {text}));
                value = canonical;
            }
            break;
        case TFieldType::ftBoolean:
            if (!text.empty()) {
                if (rtl::SameTextAscii(text, "True")) value = "1";
                else if (rtl::SameTextAscii(text, "False")) value = "0";
                else throw rtl::EConvertError(rtl::Format("'%s' is not a valid boolean value", {text}));
            }
            break;
        case TFieldType::ftDate:
            if (!text.empty()) value = detail::IsoDate(rtl::StrToDate(text, fs));
            break;
        case TFieldType::ftTime:
            if (!text.empty()) value = detail::IsoTime(rtl::StrToTime(text, fs));
            break;
        case TFieldType::ftDateTime:
            if (!text.empty()) value = detail::IsoDateTime(rtl::StrToDateTime(text, fs));
            break;
    }
    dataSet_.SetValue(index_, std::move(value));
}

rtl::TDateTime TField::AsDateTime() const {
    switch (type_) {
        case TFieldType::ftDate:
        case TFieldType::ftTime:
        case TFieldType::ftDateTime: {
            if (IsNull()) return 0;
            const std::optional<std::string>* v = dataSet_.Value(index_);
            rtl::TDateTime dt = 0;
            if (!detail::ParseIsoDateTime(**v, dt))
                throw rtl::EConvertError(rtl::Format("'%s' is not a valid date and time",
                                                     {rtl::Utf8ToCp950Lossy(**v, nullptr)}));
            if (type_ == TFieldType::ftDate) return rtl::DateOf(dt);
            if (type_ == TFieldType::ftTime) return rtl::TimeOf(dt);
            return dt;
        }
        case TFieldType::ftString:
        case TFieldType::ftMemo:
        case TFieldType::ftUnknown: return rtl::StrToDateTime(AsString(), dataSet_.FormatSettings());
        default: dataSet_.DatabaseError(rtl::Format("Cannot access field '%s' as type DateTime", {name_}));
    }
}

void TField::SetAsDateTime(rtl::TDateTime value) {
    switch (type_) {
        case TFieldType::ftDate:
            dataSet_.CheckEditable(*this);
            dataSet_.SetValue(index_, detail::IsoDate(value));
            return;
        case TFieldType::ftTime:
            dataSet_.CheckEditable(*this);
            dataSet_.SetValue(index_, detail::IsoTime(value));
            return;
        case TFieldType::ftDateTime:
            dataSet_.CheckEditable(*this);
            dataSet_.SetValue(index_, detail::IsoDateTime(value));
            return;
        case TFieldType::ftString:
        case TFieldType::ftMemo:
        case TFieldType::ftUnknown: SetAsString(rtl::DateTimeToStr(value, dataSet_.FormatSettings())); return;
        default: dataSet_.DatabaseError(rtl::Format("Cannot access field '%s' as type DateTime", {name_}));
    }
}

void TField::Clear() {
    dataSet_.CheckEditable(*this);
    // A field that holds no value already keeps it; a zero date, which only reads as empty,
    // becomes no date at all.
    const std::optional<std::string>* v = dataSet_.Value(index_);
    if (v == nullptr || !v->has_value()) return;
    dataSet_.SetValue(index_, std::nullopt);
}

}  // namespace db

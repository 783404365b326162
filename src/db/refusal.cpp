// The one table that sorts a driver's failure into the classes a clerk can act on, and the
// reasons told for each class.
#include "db/refusal.h"

#include <cctype>
#include <cstdio>
#include <ctime>

#include "dialect.h"
#include "odbc.h"

namespace db {

namespace {

// A failure is sorted by its SQLSTATE first, then by the native code of the server's own
// numbering, and by the words of its message only where neither decides (the SQLite driver
// says HY000 for every failure, MariaDB's 23000 stands for every constraint).

// A state matches every SQLSTATE it begins.
struct StateRule {
    const char* state;
    TRefusal kind;
};

constexpr StateRule kStates[] = {
    {"08", TRefusal::Unreachable},  // connection exception
    {"23505", TRefusal::Duplicate},  // unique violation
    {"23502", TRefusal::Required},   // not-null violation
    {"22001", TRefusal::TooLong},    // string data, right truncation
    {"22003", TRefusal::Invalid},    // numeric value out of range
    {"22007", TRefusal::Invalid},    // invalid datetime format
    {"22008", TRefusal::Invalid},    // datetime field overflow
    {"22018", TRefusal::Invalid},    // invalid character value for cast
    {"22P02", TRefusal::Invalid},    // invalid text representation
    {"40001", TRefusal::Busy},       // serialization failure (a deadlock on MariaDB)
    {"40P01", TRefusal::Busy},       // PostgreSQL: deadlock detected
    {"55P03", TRefusal::Busy},       // PostgreSQL: lock not available
};

struct NumberRule {
    detail::ErrorNumbers numbers;
    long code;
    TRefusal kind;
};

constexpr NumberRule kNumbers[] = {
    {detail::ErrorNumbers::SQLite, 5, TRefusal::Busy},   // SQLITE_BUSY: the file stayed locked
    {detail::ErrorNumbers::SQLite, 6, TRefusal::Busy},   // SQLITE_LOCKED
    {detail::ErrorNumbers::MariaDB, 1062, TRefusal::Duplicate},    // ER_DUP_ENTRY
    {detail::ErrorNumbers::MariaDB, 1586, TRefusal::Duplicate},    // ER_DUP_ENTRY_WITH_KEY_NAME
    {detail::ErrorNumbers::MariaDB, 1048, TRefusal::Required},     // ER_BAD_NULL_ERROR
    {detail::ErrorNumbers::MariaDB, 1364, TRefusal::Required},     // ER_NO_DEFAULT_FOR_FIELD
    {detail::ErrorNumbers::MariaDB, 1406, TRefusal::TooLong},      // ER_DATA_TOO_LONG
    {detail::ErrorNumbers::MariaDB, 1264, TRefusal::Invalid},      // ER_WARN_DATA_OUT_OF_RANGE
    {detail::ErrorNumbers::MariaDB, 1292, TRefusal::Invalid},      // ER_TRUNCATED_WRONG_VALUE
    {detail::ErrorNumbers::MariaDB, 1366, TRefusal::Invalid},      // ER_TRUNCATED_WRONG_VALUE_FOR_FIELD
    {detail::ErrorNumbers::MariaDB, 1213, TRefusal::Busy},         // ER_LOCK_DEADLOCK
    {detail::ErrorNumbers::MariaDB, 1205, TRefusal::Busy},         // ER_LOCK_WAIT_TIMEOUT
    {detail::ErrorNumbers::MariaDB, 2006, TRefusal::Unreachable},  // CR_SERVER_GONE_ERROR
    {detail::ErrorNumbers::MariaDB, 2013, TRefusal::Unreachable},  // CR_SERVER_LOST
};

// Compared without letter case.
struct WordsRule {
    const char* words;
    TRefusal kind;
};

constexpr WordsRule kWords[] = {
    {"server closed the connection", TRefusal::Unreachable},  // PostgreSQL, a link lost
    {"no connection to the server", TRefusal::Unreachable},   // PostgreSQL
    {"could not connect", TRefusal::Unreachable},             // PostgreSQL
    {"Lost connection", TRefusal::Unreachable},               // MariaDB
    {"Can't connect", TRefusal::Unreachable},                 // MariaDB: the link refused
    {"server has gone away", TRefusal::Unreachable},          // MariaDB, a link lost
    {"unable to open database file", TRefusal::Unreachable},  // SQLite
    {"database is locked", TRefusal::Busy},                   // SQLite, past its timeout
    {"UNIQUE constraint failed", TRefusal::Duplicate},        // SQLite
    {"is not unique", TRefusal::Duplicate},                   // older SQLite
    {"Duplicate entry", TRefusal::Duplicate},                 // MariaDB
    {"duplicate key", TRefusal::Duplicate},                   // PostgreSQL without its state
    {"NOT NULL constraint failed", TRefusal::Required},       // SQLite
    {"may not be NULL", TRefusal::Required},                  // older SQLite
    {"cannot be null", TRefusal::Required},                   // MariaDB
    {"doesn't have a default value", TRefusal::Required},     // MariaDB: left out of an insert
    {"violates not-null constraint", TRefusal::Required},     // PostgreSQL without its state
    {"Data too long", TRefusal::TooLong},                     // MariaDB
    {"value too long", TRefusal::TooLong},                    // PostgreSQL without its state
    {"Incorrect", TRefusal::Invalid},                         // MariaDB: Incorrect date value...
    {"invalid input syntax", TRefusal::Invalid},              // PostgreSQL without its state
};

bool ContainsNoCase(std::string_view text, std::string_view words) {
    if (words.size() > text.size()) return false;
    for (std::size_t i = 0; i + words.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < words.size() && std::tolower(static_cast<unsigned char>(text[i + k])) ==
                                       std::tolower(static_cast<unsigned char>(words[k])))
            ++k;
        if (k == words.size()) return true;
    }
    return false;
}

rtl::AnsiString B5(std::string_view utf8) { return rtl::Utf8ToCp950(utf8); }

// A stored value as the clerk reads it in the reason.
rtl::AnsiString Shown(const std::optional<std::string>& value) {
    if (!value || value->empty()) return B5("（空白）");
    return rtl::Utf8ToCp950Lossy(*value, nullptr);
}

rtl::AnsiString Text(const std::string& utf8) { return rtl::Utf8ToCp950Lossy(utf8, nullptr); }

// " 王小華 於 2026/03/02 18:15:00 " (the clerk, and when in the desk's local time).
rtl::AnsiString Who(const std::string& by, const std::string& at) {
    rtl::AnsiString out = " " + Text(by) + " ";
    if (!at.empty()) out += B5("於 ") + LocalTimeText(at) + " ";
    return out;
}

}  // namespace

TRefusal detail::ClassifyRefusal(std::string_view sqlState, long nativeCode, ErrorNumbers numbers,
                                 std::string_view message) {
    for (const StateRule& rule : kStates)
        if (sqlState.rfind(rule.state, 0) == 0) return rule.kind;
    if (numbers != ErrorNumbers::None)
        for (const NumberRule& rule : kNumbers)
            if (rule.numbers == numbers && rule.code == nativeCode) return rule.kind;
    for (const WordsRule& rule : kWords)
        if (ContainsNoCase(message, rule.words)) return rule.kind;
    return TRefusal::Other;
}

TRefusal ClassifyDriverError(std::string_view sqlState, std::string_view message) {
    return detail::ClassifyRefusal(sqlState, 0, detail::ErrorNumbers::None, message);
}

std::string LocalTimeText(const std::string& utc) {
    std::tm t{};
    if (std::sscanf(utc.c_str(), "%d-%d-%d %d:%d:%d", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour, &t.tm_min,
                    &t.tm_sec) != 6)
        return utc;
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    const std::time_t at = timegm(&t);
    std::tm local{};
    if (at == static_cast<std::time_t>(-1) || localtime_r(&at, &local) == nullptr) return utc;
    char text[32];
    std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &local);
    return text;
}

bool IsUnreachable(std::exception_ptr failure) noexcept {
    if (!failure) return false;
    try {
        std::rethrow_exception(failure);
    } catch (const ERefused& e) {
        return e.Kind() == TRefusal::Unreachable;
    } catch (const odbc::EOdbcError& e) {
        return e.ConnectionFailure() || ClassifyDriverError(e.SqlState(), e.Message()) == TRefusal::Unreachable;
    } catch (...) {
        return false;
    }
}

rtl::AnsiString RecordGoneText() { return B5("這筆資料已不存在，可能已被其他使用者刪除"); }

rtl::AnsiString ERefused::Reason(const std::function<rtl::AnsiString(std::size_t index)>& fieldName) const {
    auto quoted = [&](const TRefusedField& f) { return B5("「") + fieldName(f.Index) + B5("」"); };
    rtl::AnsiString out;
    switch (kind_) {
        case TRefusal::Conflict:
            out = B5("其他使用者在您讀取這筆資料之後，也修改了您修改的欄位：");
            for (const TRefusedField& f : fields_) {
                out += "\n" + quoted(f) + B5("：讀取時為「") + Shown(f.Read) + B5("」，資料庫現在為「") + Shown(f.Now) +
                       B5("」");
                if (!f.By.empty()) out += B5("（") + Who(f.By, f.At) + B5("儲存）");
                out += B5("，您輸入的是「") + Shown(f.Mine) + B5("」。");
            }
            out += "\n" + B5("請按取消，再按修改，從目前的資料重新開始。");
            return out;
        case TRefusal::Deleted:
            // A key changed by another clerk is no deletion: the customer is there under it.
            if (newKey_)
                return B5("這位客戶的代號已由") + Who(newKey_->By, newKey_->At) + B5("改為「") + Text(newKey_->Key) +
                       B5("」，資料並未刪除。請按「修改」，從這位客戶目前的資料重新開始。");
            return RecordGoneText() + B5("。請按取消。");
        case TRefusal::Duplicate:
            if (fields_.empty()) return B5("與現有的資料重複");
            for (const TRefusedField& f : fields_) {
                if (!out.empty()) out += B5("、");
                out += quoted(f) + B5("為「") + Shown(f.Mine) + B5("」");
            }
            return out + B5("的資料已經有了，不能重複。");
        case TRefusal::Required:
            if (fields_.empty()) return B5("有必須填寫的欄位是空白的。");
            for (const TRefusedField& f : fields_) {
                if (!out.empty()) out += B5("、");
                out += quoted(f);
            }
            return out + B5("必須填寫，不可空白。");
        case TRefusal::TooLong:
            if (fields_.empty()) return B5("有欄位的內容太長，超過它能存放的字數。");
            for (const TRefusedField& f : fields_) {
                if (!out.empty()) out += "\n";
                out += quoted(f) + B5("的內容太長");
                if (f.Limit > 0) out += B5("，最多 ") + std::to_string(f.Limit) + B5(" 個字");
                out += B5("。");
            }
            return out;
        case TRefusal::Invalid:
            if (fields_.empty()) return B5("有欄位的內容不是它能接受的數字或日期。");
            for (const TRefusedField& f : fields_) {
                if (!out.empty()) out += "\n";
                out += quoted(f) + B5("的內容「") + Shown(f.Mine) + B5("」不是這個欄位能接受的數字或日期。");
            }
            return out;
        case TRefusal::Unreachable: return B5("無法連上資料庫。您輸入的資料仍在畫面上，可稍後再按確認。");
        case TRefusal::Busy: return B5("資料庫忙碌，請再按一次確認");
        case TRefusal::Other: break;
    }
    return B5("資料庫拒絕了這筆資料");
}

}  // namespace db

// One row for each SQL type the program knows; any other type is read as the driver's text.
#include "sql_types.h"

#include <algorithm>

namespace db::detail {

namespace {

// Looks up an SQL type in one constant table to settle the field it reads as, how a value passed
// as text is declared, and how wide a column's text buffer is. The public functions go through
// Row, directly or by way of IsCharType, so their answers for a type come from the same row. A
// type the table lacks gets the answers of kOther: an unknown field, the column's own size and
// digits, and no buffer.
enum class Buffer {
    None,        // long or binary values, read on demand
    Characters,  // up to four bytes in UTF-8 for each character of the column's size
    Digits,      // the column's digits, sign, point and a leading zero
    Bytes32,
    Bytes64,
};

struct SqlType {
    SQLSMALLINT sqlType;
    TFieldType field;
    bool sizedByValue;
    Buffer buffer;
};

// Row takes the first match. SQL_DATE, SQL_TIME and SQL_TIMESTAMP are the ODBC 2 codes, listed
// beside their SQL_TYPE_ forms so that both read alike.
constexpr SqlType kSqlTypes[] = {
    {SQL_CHAR, TFieldType::ftString, true, Buffer::Characters},
    {SQL_VARCHAR, TFieldType::ftString, true, Buffer::Characters},
    {SQL_WCHAR, TFieldType::ftString, true, Buffer::Characters},
    {SQL_WVARCHAR, TFieldType::ftString, true, Buffer::Characters},
    {SQL_LONGVARCHAR, TFieldType::ftMemo, true, Buffer::None},
    {SQL_WLONGVARCHAR, TFieldType::ftMemo, true, Buffer::None},
    {SQL_BINARY, TFieldType::ftUnknown, true, Buffer::None},
    {SQL_VARBINARY, TFieldType::ftUnknown, true, Buffer::None},
    {SQL_LONGVARBINARY, TFieldType::ftUnknown, true, Buffer::None},
    {SQL_TINYINT, TFieldType::ftInteger, false, Buffer::Bytes32},
    {SQL_SMALLINT, TFieldType::ftInteger, false, Buffer::Bytes32},
    {SQL_INTEGER, TFieldType::ftInteger, false, Buffer::Bytes32},
    {SQL_BIGINT, TFieldType::ftInteger, false, Buffer::Bytes32},
    {SQL_BIT, TFieldType::ftBoolean, false, Buffer::Bytes32},
    {SQL_DECIMAL, TFieldType::ftBCD, false, Buffer::Digits},
    {SQL_NUMERIC, TFieldType::ftBCD, false, Buffer::Digits},
    {SQL_REAL, TFieldType::ftFloat, false, Buffer::Bytes64},
    {SQL_FLOAT, TFieldType::ftFloat, false, Buffer::Bytes64},
    {SQL_DOUBLE, TFieldType::ftFloat, false, Buffer::Bytes64},
    {SQL_TYPE_DATE, TFieldType::ftDate, false, Buffer::Bytes64},
    {SQL_DATE, TFieldType::ftDate, false, Buffer::Bytes64},
    {SQL_TYPE_TIME, TFieldType::ftTime, false, Buffer::Bytes64},
    {SQL_TIME, TFieldType::ftTime, false, Buffer::Bytes64},
    {SQL_TYPE_TIMESTAMP, TFieldType::ftDateTime, false, Buffer::Bytes64},
    {SQL_TIMESTAMP, TFieldType::ftDateTime, false, Buffer::Bytes64},
};

constexpr SqlType kOther{0, TFieldType::ftUnknown, false, Buffer::None};

// The reference is to a constant with static lifetime, so callers may keep it.
const SqlType& Row(SQLSMALLINT sqlType) {
    for (const SqlType& row : kSqlTypes)
        if (row.sqlType == sqlType) return row;
    return kOther;
}

}  // namespace

TFieldType TypeOf(SQLSMALLINT sqlType) { return Row(sqlType).field; }

bool IsCharType(SQLSMALLINT sqlType) { return Row(sqlType).sizedByValue; }

ParameterShape ShapeParameter(SQLSMALLINT sqlType, SQLULEN columnSize, SQLSMALLINT digits, std::size_t valueBytes) {
    // The size counts bytes, not characters, and columnSize is ignored: a 5-byte value gives 5, an
    // empty one 1.
    if (IsCharType(sqlType)) return {sqlType, std::max<SQLULEN>(1, valueBytes), 0};
    return {sqlType, columnSize, digits};
}

SQLLEN BufferWidth(SQLSMALLINT sqlType, SQLULEN size) {
    constexpr SQLULEN kLongest = 2000;  // characters; longer columns are read on demand
    // A size of 0 gives no length to reserve, so such a column is left unbound like one that is
    // too long.
    const bool sized = size != 0 && size <= kLongest;
    switch (Row(sqlType).buffer) {
        // Size 50 gives 50 * 4 + 1 = 201 bytes, the last for the terminating zero.
        case Buffer::Characters: return sized ? static_cast<SQLLEN>(size * 4 + 1) : 0;
        // The 4 extra bytes hold sign, point, leading zero and terminating zero. Size 10 gets the
        // minimum of 32, size 40 gets 44.
        case Buffer::Digits: return sized ? static_cast<SQLLEN>(std::max<SQLULEN>(size + 4, 32)) : 0;
        case Buffer::Bytes32: return 32;
        case Buffer::Bytes64: return 64;
        case Buffer::None: break;
    }
    return 0;
}

}  // namespace db::detail

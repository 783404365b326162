// What the program makes of each SQL type: the field it reads as, how a value of it is passed,
// and the buffer its text form is read into.
#pragma once

#include <cstddef>

#include "db/field.h"
#include "odbc.h"

namespace db::detail {

TFieldType TypeOf(SQLSMALLINT sqlType);
// Character and binary types: a value passed to a statement has its own length as its size.
bool IsCharType(SQLSMALLINT sqlType);
// How a value passed as text to a statement is declared: a character or binary value has its
// own length as its size (at least 1) and no digits; any other the column's size and digits.
struct ParameterShape {
    SQLSMALLINT sqlType;
    SQLULEN size;
    SQLSMALLINT digits;
};
ParameterShape ShapeParameter(SQLSMALLINT sqlType, SQLULEN columnSize, SQLSMALLINT digits, std::size_t valueBytes);
// Bytes of the buffer for a column's text form with its terminating zero; 0: not bound, read
// on demand.
SQLLEN BufferWidth(SQLSMALLINT sqlType, SQLULEN size);

}  // namespace db::detail

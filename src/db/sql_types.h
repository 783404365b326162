// What the program makes of each SQL type: the field it reads as, how a value of it is passed,
// and the buffer its text form is read into.
#pragma once

#include "db/field.h"
#include "odbc.h"

namespace db::detail {

TFieldType TypeOf(SQLSMALLINT sqlType);
// Character and binary types: a value passed to a statement has its own length as its size.
bool IsCharType(SQLSMALLINT sqlType);
// Bytes of the buffer for a column's text form with its terminating zero; 0: not bound, read
// on demand.
SQLLEN BufferWidth(SQLSMALLINT sqlType, SQLULEN size);

}  // namespace db::detail

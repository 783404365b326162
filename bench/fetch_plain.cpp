// The floor of the fetching path: one SQLFetch per row and one SQLGetData per cell into a
// std::string, keeping nothing. The link asks the drivers to stream rows, as the data set's
// reading link does. With "bound", every column is bound to a buffer of 4 bytes a character
// instead, so each row comes in one call: the driver's own floor, still keeping nothing.
// With "unordered", the customer table in its own order instead of the customer query.
// Usage: bench_fetch_plain [bound] [unordered] (ODBCINI names the data source "Account").
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "customer_source.h"
#include "measure.h"

namespace {

bool Ok(SQLRETURN rc) { return SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA; }

// The whole value of a cell, in pieces as the driver hands them out; false for NULL.
bool GetText(SQLHSTMT st, SQLUSMALLINT column, std::string& out) {
    out.clear();
    char chunk[4096];
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN rc = SQLGetData(st, column, SQL_C_CHAR, chunk, sizeof chunk, &indicator);
        if (rc == SQL_NO_DATA) return true;
        if (!SQL_SUCCEEDED(rc)) throw rc;
        if (indicator == SQL_NULL_DATA) return false;
        const std::size_t got = (indicator == SQL_NO_TOTAL || indicator >= static_cast<SQLLEN>(sizeof chunk))
                                    ? sizeof chunk - 1
                                    : static_cast<std::size_t>(indicator);
        out.append(chunk, got);
        if (rc == SQL_SUCCESS) return true;
    }
}

}  // namespace

int main(int argc, char** argv) {
    bool bound = false, unordered = false;
    for (int i = 1; i < argc; ++i) {
        bound = bound || std::string(argv[i]) == "bound";
        unordered = unordered || std::string(argv[i]) == "unordered";
    }
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT st = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    std::string in = "DSN=Account;UseDeclareFetch=1;Fetch=1000;StepAPI=1";
    SQLCHAR out[1024];
    SQLSMALLINT outLength = 0;
    if (!Ok(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(in.data()), SQL_NTS, out, sizeof out, &outLength,
                             SQL_DRIVER_NOPROMPT))) {
        std::fprintf(stderr, "bench_fetch_plain: cannot connect\n");
        return 1;
    }
    const long before = bench::StatusKb("VmRSS");
    std::string sql = "Select * From Customer";
    if (!unordered) {
        sql.clear();
        for (const char16_t* c = app::kCustomerQuery; *c != u'\0'; ++c) sql += static_cast<char>(*c);  // ASCII
    }
    const double cpu = bench::CpuMs();
    const auto start = bench::Clock::now();
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
    if (!Ok(SQLExecDirect(st, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS))) {
        std::fprintf(stderr, "bench_fetch_plain: the query failed\n");
        return 1;
    }
    SQLSMALLINT columns = 0;
    SQLNumResultCols(st, &columns);
    std::vector<std::vector<char>> buffers(static_cast<std::size_t>(columns));
    std::vector<SQLLEN> lengths(static_cast<std::size_t>(columns));
    if (bound) {
        for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(columns); ++c) {
            SQLLEN size = 0;
            SQLColAttribute(st, c, SQL_DESC_LENGTH, nullptr, 0, nullptr, &size);
            auto& buffer = buffers[c - 1u];
            buffer.resize(static_cast<std::size_t>(std::max<SQLLEN>(size, 16) * 4 + 1));
            SQLBindCol(st, c, SQL_C_CHAR, buffer.data(), static_cast<SQLLEN>(buffer.size()), &lengths[c - 1u]);
        }
    }
    std::string value;
    std::size_t rows = 0, bytes = 0, nulls = 0;
    try {
        for (;;) {
            const SQLRETURN rc = SQLFetch(st);
            if (rc == SQL_NO_DATA) break;
            if (!SQL_SUCCEEDED(rc)) throw rc;
            ++rows;
            for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(columns); ++c) {
                if (bound) {
                    const SQLLEN length = lengths[c - 1u];
                    if (length == SQL_NULL_DATA) ++nulls;
                    else bytes += static_cast<std::size_t>(length);
                } else if (GetText(st, c, value)) {
                    bytes += value.size();
                } else {
                    ++nulls;
                }
            }
        }
    } catch (SQLRETURN) {
        std::fprintf(stderr, "bench_fetch_plain: reading failed\n");
        return 1;
    }
    const double ms = bench::MsSince(start);
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    bench::Report(ms, ",\"rows\": " + std::to_string(rows) + ",\"value_bytes\": " + std::to_string(bytes) +
                          ",\"nulls\": " + std::to_string(nulls) + ",\"base_kb\": " + std::to_string(before) +
                          ",\"cpu_ms\": " + std::to_string(bench::CpuMs() - cpu));
    return 0;
}

// The ODBC source of a data set: runs the command on a reading connection of its own and
// hands out rows as they are needed; posting goes through a RecordWriter on the main link.
#include "cursor.h"

#include <optional>
#include <type_traits>

#include "connection_impl.h"
#include "paging.h"
#include "posting.h"
#include "rowstore.h"
#include "sql_types.h"
#include "values.h"

namespace db {

namespace detail {

namespace {

class OdbcCursor final : public Cursor {
public:
    OdbcCursor(TADOConnection::Impl& conn, const std::string& sql) : conn_(conn), sql_(sql) {
        // A plain read of one table in key order opens with its first page alone: when the
        // order is the table's primary key, the rest is read a page at a time, by key.
        std::optional<PlainTableRead> plain = ParsePlainTableRead(sql);
        if (plain) {
            conn_.Main();  // connected, so that the kind of database is known
            if (!conn_.dialect.LimitsRows()) plain.reset();
        }
        std::string first = sql;
        if (plain) {
            first = plain->selectFrom + " ORDER BY ";
            for (std::size_t i = 0; i < plain->orderBy.size(); ++i) first += (i > 0 ? ", " : "") + plain->orderBy[i];
            first += conn_.dialect.Limit(kFirstPage);
            // The first page is bounded and read whole right away, so it is read on the main
            // link, and closed before anything else is asked there: a reading link of its own
            // would cost a desk far from its server a whole log-in, and on PostgreSQL a declared
            // cursor opened and closed in round trips of their own. Only a result read as it
            // stands needs a reading link. Where the server has a query for it, the table's key
            // comes in the same request; the driver's catalogue would take a round trip of its
            // own (KeyColumns).
            const std::string keyQuery = conn_.dialect.PrimaryKeyQuery(plain->table);
            OnMain([&](odbc::Dbc& dbc) {
                bool keyAsked = !keyQuery.empty();
                if (keyAsked) {
                    try {
                        Execute(dbc, first + ";" + keyQuery);
                    } catch (const odbc::EOdbcError& e) {
                        if (e.ConnectionFailure()) throw;
                        // A server that cannot answer the key's query reads the page alone.
                        keyAsked = false;
                        Execute(dbc, first);
                    }
                } else {
                    Execute(dbc, first);
                }
                RowStore head(columns_.size());
                ReadRows(head, kFirstPage);
                head_.clear();
                for (std::size_t i = 0; i < head.size(); ++i) head_.push_back(head.Get(i));
                if (keyAsked) KeepKeyRead();
                Finish();
            });
        } else {
            ExecuteOnReader(sql);
        }
        // The table's key, from the driver's catalogue, while the query opens: Modify's keyed
        // read of the current record and the first save then make no round trip for it. When
        // it cannot be read now, the first use asks again and reports why.
        if (!table_.empty()) {
            try {
                Writer().KeyColumns(conn_.Main());
                if (plain) pager_ = Pager(*plain);
            } catch (const odbc::EOdbcError& e) {
                conn_.NoteFailure(e);
                conn_.Report("The table's key could not be read at opening; the query is read as it stands", e);
            }
        }
        if (plain && !pager_) {
            // Not in the order of the key after all: the command as it stands.
            head_.clear();
            ExecuteOnReader(sql);
        }
    }

    ~OdbcCursor() override { Finish(); }

    const std::vector<ColumnDef>& Columns() const override { return columns_; }

    bool ReadWhole() const override { return conn_.readsBlockWrites; }

    bool Fetch(RowStore& into, std::size_t maxRows) override {
        if (!stmt_) return false;
        if (ReadRows(into, maxRows)) return true;
        Finish();
        return false;
    }

    // Appends up to `maxRows` rows of the statement's result; false at its end.
    bool ReadRows(RowStore& into, std::size_t maxRows) {
        const std::size_t n = columns_.size();
        for (std::size_t r = 0; r < maxRows; ++r) {
            try {
                if (!stmt_->Fetch("Cannot read the next row")) return false;
                into.BeginRow();
                for (std::size_t c = 0; c < n; ++c) {
                    if (const Binding* b = bindings_.empty() ? nullptr : &bindings_[c]; b != nullptr && b->width > 0) {
                        const SQLLEN length = indicators_[c];
                        if (length == SQL_NULL_DATA) {
                            into.AddValue(std::nullopt);
                            continue;
                        }
                        if (length != SQL_NO_TOTAL && length >= 0 && length < b->width) {
                            into.AddValue(std::string_view(rowBuffer_.data() + b->offset,
                                                           static_cast<std::size_t>(length)));
                            continue;
                        }
                        // Longer than its buffer (SQLite keeps whatever it is given): read
                        // again whole below.
                    }
                    if (stmt_->GetText(static_cast<SQLUSMALLINT>(c + 1), scratch_))
                        into.AddValue(std::string_view(scratch_));
                    else into.AddValue(std::nullopt);
                }
                into.EndRow();
            } catch (const odbc::EOdbcError& e) {
                conn_.NoteFailure(e);
                throw;
            }
        }
        return true;
    }

    Row Post(const Row* original, const Row& values, const std::vector<bool>& changed) override {
        return Writer().Post(original, values, changed);
    }

    std::optional<Row> Reread(const Row& current) override { return Writer().Reread(current); }

    bool Paged() const override { return pager_ != nullptr; }

    std::vector<Row> Page(PageFrom from, const Row* keyRow, std::size_t rows) override {
        // The rows the query opened with serve the first look at the start, once; later looks
        // ask again, and see what others added meanwhile.
        if (from == PageFrom::First && !head_.empty() && rows <= head_.size()) {
            std::vector<Row> out(std::make_move_iterator(head_.begin()),
                                 std::make_move_iterator(head_.begin() + static_cast<std::ptrdiff_t>(rows)));
            head_.clear();
            return out;
        }
        head_.clear();
        return OnMain([&](odbc::Dbc& dbc) { return pager_->Page(dbc, columns_.size(), from, keyRow, rows); });
    }

    std::size_t Count(const Row* keyRow) override {
        return OnMain([&](odbc::Dbc& dbc) { return pager_->Count(dbc, keyRow); });
    }

    bool SameKey(const Row& a, const Row& b) const override { return pager_->SameKey(a, b); }

    std::shared_ptr<const KeyPager> SharedPager() const override { return pager_; }
    LinkSettings Link() const override { return conn_.Settings(); }
    std::string Command() const override { return sql_; }

    void Report(std::string_view what, std::exception_ptr error) const noexcept override { conn_.Report(what, error); }

    SourceTable Source() override {
        RecordWriter& writer = Writer();
        SourceTable out;
        out.connection = &conn_;
        out.dialect = conn_.dialect;
        out.name = writer.QualifiedTable();
        try {
            out.keys = writer.KeyColumns(conn_.Main());
        } catch (const odbc::EOdbcError& e) {
            conn_.NoteFailure(e);
            throw;
        }
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            SourceTable::Column c;
            const SourceColumn& src = sources_[i];
            if (!columns_[i].readOnly) c.name = conn_.QuoteIdentifier(src.baseColumn);
            c.sqlType = src.sqlType;
            c.size = src.columnSize;
            c.digits = src.digits;
            c.text = columns_[i].type == TFieldType::ftString || columns_[i].type == TFieldType::ftMemo;
            out.columns.push_back(std::move(c));
        }
        return out;
    }

private:
    // Rows the query opens with, when it reads a table in key order: the first page.
    static constexpr std::size_t kFirstPage = 100;

    // A pager when the ORDER BY names the table's primary key, column for column.
    std::shared_ptr<KeyPager> Pager(const PlainTableRead& read) {
        RecordWriter& writer = Writer();
        if (!writer.KeyIsPrimary(conn_.Main())) return nullptr;
        const std::vector<std::size_t>& keys = writer.KeyColumns(conn_.Main());
        if (keys.size() != read.orderBy.size()) return nullptr;
        std::vector<KeyPager::Key> pagerKeys;
        for (std::size_t n = 0; n < keys.size(); ++n) {
            const SourceColumn& src = sources_[keys[n]];
            if (!rtl::SameTextAscii(BareName(read.orderBy[n]), src.baseColumn)) return nullptr;
            pagerKeys.push_back({read.orderBy[n], keys[n], src.sqlType, src.columnSize, src.digits});
        }
        return std::make_shared<KeyPager>(read, std::move(pagerKeys), conn_.dialect);
    }

    // A read on the main link; one found lost is made again once, as a read may be repeated.
    template <class F>
    std::invoke_result_t<F, odbc::Dbc&> OnMain(F&& read) {
        for (int attempt = 0;; ++attempt) {
            try {
                return read(conn_.Main());
            } catch (const odbc::EOdbcError& e) {
                conn_.NoteFailure(e);
                if (attempt > 0 || !conn_.lost) throw;
            }
        }
    }

    // The key's columns that the first page's request brought (Dialect::PrimaryKeyQuery), kept
    // for the connection as the driver's catalogue would have given them, where they are of
    // the table the result itself names.
    void KeepKeyRead() {
        std::vector<std::string> names;
        bool same = true;
        try {
            if (table_.empty() || !stmt_->MoreResults("Cannot read the table's key")) return;
            std::string schema, table, column;
            while (stmt_->Fetch("Cannot read the table's key")) {
                same = same && stmt_->GetText(1, schema) && stmt_->GetText(2, table) && stmt_->GetText(3, column) &&
                       schema == schema_ && table == table_;
                names.push_back(column);
            }
        } catch (const odbc::EOdbcError&) {
            return;  // the driver's catalogue is asked instead, and tells its own failure
        }
        // No key is not kept: the driver is asked at the first use, as it would be anyway.
        if (!same || names.empty()) return;
        conn_.primaryKeys.emplace(catalog_ + TADOConnection::Impl::kKeyOfTable + schema_ +
                                      TADOConnection::Impl::kKeyOfTable + table_,
                                  std::move(names));
    }

    // Runs `sql` on a reading link; a kept one that died with a server restart is made again
    // once, since a read can be repeated safely on a fresh one.
    void ExecuteOnReader(const std::string& sql) {
        for (int attempt = 0;; ++attempt) {
            const bool reused = conn_.spareReader != nullptr;
            reader_ = conn_.TakeReader();
            try {
                Execute(*reader_, sql);
                return;
            } catch (const odbc::EOdbcError& e) {
                stmt_.reset();
                reader_.reset();
                conn_.NoteFailure(e);
                if (!(reused && e.ConnectionFailure() && attempt == 0)) throw;
            }
        }
    }

    void Execute(odbc::Dbc& link, const std::string& sql) {
        stmt_.reset();
        bindings_.clear();
        stmt_ = std::make_unique<odbc::Stmt>(link);
        stmt_->Check(stmt_->ExecDirect(sql), "Cannot run the command");
        const SQLSMALLINT count = stmt_->ResultColumns();
        if (count <= 0) throw odbc::EOdbcError("CommandText does not return a result set", "07005");
        Describe(static_cast<SQLUSMALLINT>(count));
        Bind(link);
    }

    // Columns of a bounded size are bound, so that the driver writes each row straight into
    // one buffer instead of being asked for every value (a third of the time of reading a
    // large result went into those calls). Long and unknown columns stay with SQLGetData,
    // and so does a value longer than its buffer, which needs a driver that allows
    // SQLGetData on a bound column and beside bound ones.
    void Bind(const odbc::Dbc& link) {
        SQLUINTEGER extensions = 0;
        if (!link.InfoNumber(SQL_GETDATA_EXTENSIONS, extensions)) return;
        if ((extensions & SQL_GD_BOUND) == 0 || (extensions & SQL_GD_ANY_COLUMN) == 0) return;
        std::vector<Binding> bindings(sources_.size());
        std::size_t total = 0;
        for (std::size_t i = 0; i < sources_.size(); ++i) {
            bindings[i].offset = total;
            bindings[i].width = BufferWidth(sources_[i].sqlType, sources_[i].columnSize);
            total += static_cast<std::size_t>(bindings[i].width);
        }
        rowBuffer_.assign(total, '\0');
        indicators_.assign(sources_.size(), 0);
        for (std::size_t i = 0; i < bindings.size(); ++i) {
            if (bindings[i].width == 0) continue;
            if (!stmt_->BindColumn(static_cast<SQLUSMALLINT>(i + 1), rowBuffer_.data() + bindings[i].offset,
                                   bindings[i].width, &indicators_[i])) {
                // Back to asking for every value.
                stmt_->UnbindColumns();
                return;
            }
        }
        bindings_ = std::move(bindings);
    }

    void Describe(SQLUSMALLINT count) {
        columns_.assign(count, {});
        sources_.assign(count, {});
        for (SQLUSMALLINT c = 1; c <= count; ++c) {
            const odbc::Stmt::ColumnDescription described = stmt_->DescribeColumn(c);
            const std::string& label = described.name;
            const SQLSMALLINT type = described.sqlType;
            const SQLULEN size = described.size;
            const SQLSMALLINT digits = described.digits;
            ColumnDef& def = columns_[c - 1];
            SourceColumn& src = sources_[c - 1];
            def.name = rtl::Utf8ToCp950Lossy(label, nullptr);
            def.type = TypeOf(type);
            // SQLite's driver reports a DECIMAL column as text; its declared type still says.
            const std::string typeName = stmt_->ColAttrString(c, SQL_DESC_TYPE_NAME);
            if (def.type == TFieldType::ftString && (rtl::SameTextAscii(typeName.substr(0, 7), "decimal") ||
                                                     rtl::SameTextAscii(typeName.substr(0, 7), "numeric")))
                def.type = TFieldType::ftBCD;
            // A text column's size counts characters; one of them may take two bytes in code
            // page 950, but the width the form was designed for is the column's size.
            if (def.type == TFieldType::ftString && size > 0 && size < 0x7FFFFFFF) def.size = static_cast<int>(size);
            src.sqlType = type;
            src.columnSize = size;
            src.digits = digits;
            src.baseColumn = stmt_->ColAttrString(c, SQL_DESC_BASE_COLUMN_NAME);
            if (src.baseColumn.empty()) src.baseColumn = label;
            src.table = stmt_->ColAttrString(c, SQL_DESC_BASE_TABLE_NAME);
            src.schema = stmt_->ColAttrString(c, SQL_DESC_SCHEMA_NAME);
            src.catalog = stmt_->ColAttrString(c, SQL_DESC_CATALOG_NAME);
            def.readOnly = stmt_->ColAttrNumber(c, SQL_DESC_UPDATABLE) == SQL_ATTR_READONLY;
        }
        // The table written to is the one the first column that has a table comes from;
        // columns of any other table, and expressions, are read-only.
        for (const SourceColumn& src : sources_) {
            if (!src.table.empty()) {
                table_ = src.table;
                schema_ = src.schema;
                catalog_ = src.catalog;
                break;
            }
        }
        for (std::size_t i = 0; i < sources_.size(); ++i) {
            const SourceColumn& src = sources_[i];
            if (src.table.empty() || src.table != table_ || src.schema != schema_) columns_[i].readOnly = true;
        }
    }

    void Finish() noexcept {
        stmt_.reset();
        if (reader_) conn_.GiveBackReader(std::move(reader_));
    }

    RecordWriter& Writer() {
        if (table_.empty()) throw rtl::EDatabaseError("Insufficient base table information for updating or refreshing");
        if (!writer_) writer_ = std::make_unique<RecordWriter>(conn_, columns_, sources_, table_, schema_, catalog_);
        return *writer_;
    }

    TADOConnection::Impl& conn_;
    std::string sql_;  // the command as given
    std::unique_ptr<odbc::Dbc> reader_;
    std::unique_ptr<odbc::Stmt> stmt_;
    std::vector<ColumnDef> columns_;
    std::vector<SourceColumn> sources_;
    std::string table_, schema_, catalog_;
    std::unique_ptr<RecordWriter> writer_;
    std::shared_ptr<KeyPager> pager_;          // set when the result is read by key
    std::vector<Row> head_;                    // the first page, until it is first asked for
    std::string scratch_;
    // Where the driver writes each row: per column a place in rowBuffer_ and its width in
    // bytes (0: read with SQLGetData), and the value's length or SQL_NULL_DATA. Empty when
    // nothing is bound.
    struct Binding {
        std::size_t offset = 0;
        SQLLEN width = 0;
    };
    std::vector<Binding> bindings_;
    std::vector<char> rowBuffer_;
    std::vector<SQLLEN> indicators_;
};

}  // namespace

std::unique_ptr<Cursor> OpenOdbcCursor(TADOConnection::Impl& conn, const std::string& sqlUtf8) {
    return std::make_unique<OdbcCursor>(conn, sqlUtf8);
}

}  // namespace detail

}  // namespace db

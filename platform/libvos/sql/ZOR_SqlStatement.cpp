/*
 * Runs SQL text on one ODBC statement handle and exchanges values with the driver by address.
 * Parameter values are copied into m_params, where the driver reads them at execution; result
 * columns point at the caller's buffers, which a fetch fills. Parameters are bound before the
 * execution and rows fetched after it. Column bindings outlast a closed cursor, so the statement
 * can run again without binding anew.
 */
#include "sql/ZOR_SqlStatement.h"
#include <cstddef>
#include <cstring>
#include "sql/ZOR_SqlInterface.h"

// The driver writes the caller's record directly as SQL_C_TYPE_TIMESTAMP, so its layout has to
// match.
static_assert(sizeof(tagZOR_SQL_TIMESTAMP) == sizeof(SQL_TIMESTAMP_STRUCT), "timestamp record layout");
static_assert(offsetof(tagZOR_SQL_TIMESTAMP, fraction) == offsetof(SQL_TIMESTAMP_STRUCT, fraction),
              "timestamp record layout");
static_assert(sizeof(SQLUINTEGER) == sizeof(uint32_t), "32-bit ODBC integers");

namespace {
SQLCHAR* SqlText(const char* text) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text)); }
// An UPDATE or DELETE that touches no row may return SQL_NO_DATA, which counts as success here.
bool ExecOk(SQLRETURN rc) { return SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA; }
}  // namespace

ZOR_SqlStatement::ZOR_SqlStatement(SQLHDBC dbc) : m_stmt(SQL_HANDLE_STMT, dbc) {}

int ZOR_SqlStatement::ExecuteDirect(const char* text) {
    if (!m_stmt || !text) return 0;
    // A cursor left open by an earlier run would make this execution fail.
    CloseCursor();
    // Direct execution replaces what was prepared on this handle, so ExecutePrepared refuses until
    // the next Prepare.
    m_prepared = false;
    return ExecOk(SQLExecDirect(m_stmt.Get(), SqlText(text), SQL_NTS)) ? 1 : 0;
}

int ZOR_SqlStatement::Prepare(const char* text) {
    if (!m_stmt || !text) return 0;
    CloseCursor();
    m_prepared = SQL_SUCCEEDED(SQLPrepare(m_stmt.Get(), SqlText(text), SQL_NTS));
    return m_prepared ? 1 : 0;
}

int ZOR_SqlStatement::ExecutePrepared() {
    if (!m_stmt || !m_prepared) return 0;
    CloseCursor();
    return ExecOk(SQLExecute(m_stmt.Get())) ? 1 : 0;
}

int ZOR_SqlStatement::CloseCursor() {
    if (!m_stmt) return 0;
    SQLFreeStmt(m_stmt.Get(), SQL_CLOSE);
    return 1;
}

// Creates the entry on first use. Without the upper bound, index 65537 would narrow to 1 in
// SQLUSMALLINT and bind the wrong marker.
ZOR_SqlStatement::Param* ZOR_SqlStatement::ParamAt(uint32_t index) {
    if (!m_stmt || index == 0 || index > 0x7FFF) return nullptr;
    return &m_params[index];
}

int ZOR_SqlStatement::BindText(uint32_t index, const char* text) {
    Param* p = ParamAt(index);
    if (!p) return 0;
    p->text = text ? text : "";
    p->indicator = text ? SQLLEN(p->text.size()) : SQL_NULL_DATA;
    // "abc" gets indicator 3, column size 3 and a 4-byte buffer; an empty text gets column size 1,
    // since a size of 0 can be refused.
    SQLULEN columnSize = p->text.empty() ? 1 : p->text.size();
    SQLRETURN rc = SQLBindParameter(m_stmt.Get(), SQLUSMALLINT(index), SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                                    columnSize, 0, p->text.data(), SQLLEN(p->text.size() + 1), &p->indicator);
    return SQL_SUCCEEDED(rc) ? 1 : 0;
}

int ZOR_SqlStatement::BindNumber(uint32_t index, uint64_t value, SQLSMALLINT cType, SQLSMALLINT sqlType) {
    Param* p = ParamAt(index);
    if (!p) return 0;
    // Replaces an SQL_NULL_DATA that BindText may have left at this index, which would send NULL
    // instead of the number.
    p->indicator = 0;
    void* data = &p->number;
    if (cType == SQL_C_ULONG) {
        uint32_t v = uint32_t(value);
        // The driver reads an SQL_C_ULONG from the first four bytes, so the value is put there
        // whatever the byte order.
        std::memcpy(&p->number, &v, sizeof(v));
    } else {
        p->number = value;
    }
    SQLRETURN rc = SQLBindParameter(m_stmt.Get(), SQLUSMALLINT(index), SQL_PARAM_INPUT, cType, sqlType, 0, 0, data, 0,
                                    &p->indicator);
    return SQL_SUCCEEDED(rc) ? 1 : 0;
}

int ZOR_SqlStatement::BindUInt32(uint32_t index, uint32_t value) {
    return BindNumber(index, value, SQL_C_ULONG, SQL_BIGINT);
}

int ZOR_SqlStatement::BindUInt64(uint32_t index, uint64_t value) {
    return BindNumber(index, value, SQL_C_UBIGINT, SQL_BIGINT);
}

int ZOR_SqlStatement::ResetParameters() {
    if (!m_stmt) return 0;
    // The driver drops its addresses before the storage behind them is freed.
    SQLFreeStmt(m_stmt.Get(), SQL_RESET_PARAMS);
    m_params.clear();
    return 1;
}

int ZOR_SqlStatement::BindColumnBuffer(uint32_t column, SQLSMALLINT cType, void* buffer, SQLLEN size) {
    if (!m_stmt || !buffer || column == 0 || column > 0x7FFF) return 0;
    Column& c = m_columns[column];
    c.cType = cType;
    c.buffer = buffer;
    c.size = size;
    c.indicator = 0;
    SQLRETURN rc = SQLBindCol(m_stmt.Get(), SQLUSMALLINT(column), cType, buffer, size, &c.indicator);
    if (SQL_SUCCEEDED(rc)) return 1;
    m_columns.erase(column);
    return 0;
}

int ZOR_SqlStatement::BindColumn(uint32_t column, uint32_t* out) {
    return BindColumnBuffer(column, SQL_C_ULONG, out, sizeof(*out));
}

int ZOR_SqlStatement::BindColumn(uint32_t column, uint64_t* out) {
    return BindColumnBuffer(column, SQL_C_UBIGINT, out, sizeof(*out));
}

int ZOR_SqlStatement::BindColumn(uint32_t column, tagZOR_SQL_TIMESTAMP* out) {
    return BindColumnBuffer(column, SQL_C_TYPE_TIMESTAMP, out, sizeof(*out));
}

int ZOR_SqlStatement::BindColumn(uint32_t column, char* buf, uint32_t size) {
    if (size == 0) return 0;
    buf[0] = '\0';
    return BindColumnBuffer(column, SQL_C_CHAR, buf, SQLLEN(size));
}

// For a NULL the driver sets only the indicator; without this the previous row's value would stay
// in the buffer.
void ZOR_SqlStatement::ClearNullColumns() {
    for (auto& [column, c] : m_columns) {
        if (c.indicator != SQL_NULL_DATA) continue;
        std::memset(c.buffer, 0, size_t(c.size));
    }
}

int ZOR_SqlStatement::Fetch(int* gotRow) {
    if (gotRow) *gotRow = 0;
    if (!m_stmt) return 0;
    SQLRETURN rc = SQLFetch(m_stmt.Get());
    // The end of the rows is a success with *gotRow still 0.
    if (rc == SQL_NO_DATA) return 1;
    if (!SQL_SUCCEEDED(rc)) return 0;
    ClearNullColumns();
    // A cut text is still terminated by the driver; make sure of it.
    for (auto& [column, c] : m_columns)
        if (c.cType == SQL_C_CHAR && c.size > 0) static_cast<char*>(c.buffer)[c.size - 1] = '\0';
    if (gotRow) *gotRow = 1;
    return 1;
}

/*
 * Runs SQL through one ODBC connection and a map of statements that callers address by number.
 * Connect drops the former connection, picks the way to connect and then reads the driver's facts,
 * from which the server type and the quote character used later come. The statement calls look the
 * number up and pass the work on, returning 0 for an unknown number. Transactions work by
 * switching autocommit off and on again, with m_inTransaction as the guard. Statements have to be
 * destroyed before the connection closes, so Disconnect and the destructor clear the map first.
 */
#include "sql/ZOR_SqlInterface.h"
#include <cstdio>
#include <cstring>
#include "core/ZOR_Report.h"
#include "sql/ZOR_SqlConnection.h"
#include "sql/ZOR_SqlStatement.h"

namespace {

void CopyText(char* dst, uint32_t size, const std::string& text) {
    if (!dst || size == 0) return;
    // Text longer than the buffer is cut to size - 1 bytes and still ends with a zero.
    std::snprintf(dst, size, "%s", text.c_str());
}

// Only text is raised to upper case, and only its ASCII letters, so word has to be given in upper
// case.
bool ContainsNoCase(const std::string& text, const char* word) {
    std::string upper = text;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return upper.find(word) != std::string::npos;
}

}  // namespace

ZOR_SqlInterface::ZOR_SqlInterface() : m_connection(std::make_unique<ZOR_SqlConnection>()) {
    // m_valid is set only when both ODBC handles were allocated; Connect tests the same condition
    // again and reports it as text.
    if (m_connection->IsReady()) m_valid = 1;
}

ZOR_SqlInterface::~ZOR_SqlInterface() {
    // Statements go before their connection.
    m_statements.clear();
}

int ZOR_SqlInterface::Connect(const char* dataSource, const char* user, const char* password, char* errText,
                              uint32_t errSize) {
    CopyText(errText, errSize, "");
    if (!dataSource || !*dataSource) {
        CopyText(errText, errSize, "No ODBC data source given");
        return 0;
    }
    // The old connection is given up before the new one is tried, so a failed Connect leaves none.
    // It is also needed because the connection refuses to connect while it is connected.
    Disconnect();
    if (!m_connection->IsReady()) {
        CopyText(errText, errSize, "Cannot allocate ODBC connection");
        return 0;
    }
    // Any "=" makes the text a connection string: "DSN=shop;UID=bob" is one, "shop" is a data
    // source name.
    const bool isConnString = std::strchr(dataSource, '=') != nullptr;
    std::string diag;
    int ok = isConnString ? m_connection->ConnectString(dataSource, user, password, &diag)
                          : m_connection->ConnectDsn(dataSource, user, password, &diag);
    if (!ok) {
        // A connection string may hold secrets: only a DSN is named.
        std::string text = isConnString ? std::string("Cannot connect to the ODBC data source")
                                        : std::string("Cannot connect to the ODBC data source - ") + dataSource;
        if (!diag.empty()) text += ": " + diag;
        CopyText(errText, errSize, text);
        // The failure goes to the report only when the caller gave no buffer for it.
        if (!errText) ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SqlInterface::Connect: %s", text.c_str());
        return 0;
    }
    ReadConnectionInfo();
    return 1;
}

void ZOR_SqlInterface::ReadConnectionInfo() {
    SetDriverName(m_connection->GetInfoText(SQL_DRIVER_NAME).c_str());
    SetDbmsName(m_connection->GetInfoText(SQL_DBMS_NAME).c_str());
    SetDbmsVersion(m_connection->GetInfoText(SQL_DBMS_VER).c_str());
    // Worked out from m_dbmsName, so it comes after SetDbmsName.
    m_serverType = GetServerTypeFromDbms(m_dbmsName.c_str());
    std::string quote = m_connection->GetInfoText(SQL_IDENTIFIER_QUOTE_CHAR);
    // In ODBC a single blank means that the source does not support quoted identifiers, so names
    // are then left bare. An empty answer means that nothing could be read, and the standard
    // double quote is used.
    m_quoteChar = (quote == " ") ? std::string() : (quote.empty() ? std::string("\"") : quote);
}

int ZOR_SqlInterface::Disconnect() {
    // The order matters: statements go while their connection is still open, then the open
    // transaction is rolled back, since ODBC refuses to disconnect with one pending. The rollback
    // also turns autocommit on again for the next use of the handle.
    m_statements.clear();
    if (m_inTransaction) RollbackTransaction();
    m_connection->Disconnect();
    m_serverType = ZOR_SQL_SERVER_OTHER;
    return 1;
}

int ZOR_SqlInterface::IsConnected() const { return m_connection->IsConnected(); }

int ZOR_SqlInterface::BeginTransaction() {
    // Transactions do not nest: a second begin is reported and refused, and the open one stays as
    // it is.
    if (!m_connection->IsConnected() || m_inTransaction) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SqlInterface::BeginTransaction: %s",
                   m_inTransaction ? "a transaction is already open" : "not connected");
        return 0;
    }
    // ODBC has no call that begins a transaction; with autocommit off, the next statement opens
    // one.
    SQLRETURN rc = SQLSetConnectAttr(m_connection->GetDbc(), SQL_ATTR_AUTOCOMMIT,
                                     reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(SQL_AUTOCOMMIT_OFF)), 0);
    if (!SQL_SUCCEEDED(rc)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SqlInterface::BeginTransaction: Cannot start a transaction - %s",
                   m_connection->GetDiagnostics().c_str());
        return 0;
    }
    m_inTransaction = 1;
    return 1;
}

int ZOR_SqlInterface::CommitTransaction() { return EndTransaction(1, "commit"); }

int ZOR_SqlInterface::RollbackTransaction() { return EndTransaction(0, "roll back"); }

int ZOR_SqlInterface::EndTransaction(int commit, const char* what) {
    if (!m_inTransaction) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SqlInterface: no transaction to %s", what);
        return 0;
    }
    SQLHDBC dbc = m_connection->GetDbc();
    SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, dbc, commit ? SQL_COMMIT : SQL_ROLLBACK);
    int ok = SQL_SUCCEEDED(rc);
    // The diagnostics are read before any further call on this handle, which would replace them.
    if (!ok)
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SqlInterface: Cannot %s the transaction - %s", what,
                   m_connection->GetDiagnostics().c_str());
    // A failed commit is taken back, so that nothing of it stays pending.
    if (!ok && commit) SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
    // Done after failure too, so that later statements commit on their own again; m_inTransaction
    // is cleared in either case and the caller cannot end the same transaction twice.
    SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(SQL_AUTOCOMMIT_ON)),
                      0);
    m_inTransaction = 0;
    return ok;
}

uint32_t ZOR_SqlInterface::GetServerTypeFromDbms(const char* dbmsName) {
    if (!dbmsName) return ZOR_SQL_SERVER_OTHER;
    std::string name = dbmsName;
    // Matches a part of the name in any case, so "MariaDB" gives the MySQL type. A null or unknown
    // name gives ZOR_SQL_SERVER_OTHER.
    if (ContainsNoCase(name, "MICROSOFT SQL SERVER")) return ZOR_SQL_SERVER_MSSQL;
    if (ContainsNoCase(name, "MYSQL") || ContainsNoCase(name, "MARIADB")) return ZOR_SQL_SERVER_MYSQL;
    return ZOR_SQL_SERVER_OTHER;
}

int ZOR_SqlInterface::CreateSqlStatement(uint32_t* id) {
    // Set first, so that after a failure the caller holds a number that is marked invalid.
    if (id) *id = ZOR_INVALID_ID;
    if (!id || !IsConnected()) return 0;
    auto stmt = std::make_unique<ZOR_SqlStatement>(m_connection->GetDbc());
    if (!stmt->IsReady()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SqlInterface::CreateSqlStatement: Cannot allocate SQL statement");
        return 0;
    }
    if (m_nextStatementId == ZOR_INVALID_ID) m_nextStatementId = 1;
    *id = m_nextStatementId++;
    // The map owns the statement from here on, until it is deleted, the map is cleared or the
    // connection is dropped.
    m_statements[*id] = std::move(stmt);
    return 1;
}

// Erasing the entry destroys the statement; an unknown number gives 0.
int ZOR_SqlInterface::DeleteSqlStatement(uint32_t id) { return m_statements.erase(id) ? 1 : 0; }

int ZOR_SqlInterface::ClearStatements() {
    m_statements.clear();
    return 1;
}

int ZOR_SqlInterface::IsStatementExists(uint32_t id) const { return FindStatement(id) ? 1 : 0; }

// The pointer is borrowed from the map and must not be kept past a call that deletes or clears
// statements.
ZOR_SqlStatement* ZOR_SqlInterface::FindStatement(uint32_t id) const {
    auto it = m_statements.find(id);
    return it == m_statements.end() ? nullptr : it->second.get();
}

// An error is not reported at this level; it stays with the statement for GetSqlErrors or
// ReportSqlErrors, and ProbeTable relies on that to judge the failure itself.
int ZOR_SqlInterface::ExecuteSqlStatement(uint32_t id, const char* text) {
    ZOR_SqlStatement* stmt = FindStatement(id);
    return stmt ? stmt->ExecuteDirect(text) : 0;
}

int ZOR_SqlInterface::PrepareSqlStatement(uint32_t id, const char* text) {
    ZOR_SqlStatement* stmt = FindStatement(id);
    return stmt ? stmt->Prepare(text) : 0;
}

int ZOR_SqlInterface::ExecutePrepared(uint32_t id) {
    ZOR_SqlStatement* stmt = FindStatement(id);
    return stmt ? stmt->ExecutePrepared() : 0;
}

int ZOR_SqlInterface::BindParamText(uint32_t id, uint32_t index, const char* text) {
    ZOR_SqlStatement* stmt = FindStatement(id);
    return stmt ? stmt->BindText(index, text) : 0;
}

int ZOR_SqlInterface::BindParamUInt32(uint32_t id, uint32_t index, uint32_t value) {
    ZOR_SqlStatement* stmt = FindStatement(id);
    return stmt ? stmt->BindUInt32(index, value) : 0;
}

int ZOR_SqlInterface::BindParamUInt64(uint32_t id, uint32_t index, uint64_t value) {
    ZOR_SqlStatement* stmt = FindStatement(id);
    return stmt ? stmt->BindUInt64(index, value) : 0;
}

int ZOR_SqlInterface::ResetParameters(uint32_t id) {
    ZOR_SqlStatement* stmt = FindStatement(id);
    return stmt ? stmt->ResetParameters() : 0;
}

int ZOR_SqlInterface::BindResultColumn(uint32_t id, uint32_t column, uint32_t* out) {
    ZOR_SqlStatement* stmt = FindStatement(id);
    return stmt ? stmt->BindColumn(column, out) : 0;
}

int ZOR_SqlInterface::BindResultColumn(uint32_t id, uint32_t column, uint64_t* out) {
    ZOR_SqlStatement* stmt = FindStatement(id);
    return stmt ? stmt->BindColumn(column, out) : 0;
}

int ZOR_SqlInterface::BindResultColumn(uint32_t id, uint32_t column, tagZOR_SQL_TIMESTAMP* out) {
    ZOR_SqlStatement* stmt = FindStatement(id);
    return stmt ? stmt->BindColumn(column, out) : 0;
}

// A null buffer is refused here, while the other overloads hand their pointer on as it is.
int ZOR_SqlInterface::BindResultColumn(uint32_t id, uint32_t column, char* buf, uint32_t size) {
    ZOR_SqlStatement* stmt = FindStatement(id);
    return (stmt && buf) ? stmt->BindColumn(column, buf, size) : 0;
}

// The result tells whether the fetch worked and *gotRow whether there was a row, so the end of the
// rows is 1 with *gotRow 0. Only a failed fetch of a known statement is reported.
int ZOR_SqlInterface::FetchRow(uint32_t id, int* gotRow) {
    if (gotRow) *gotRow = 0;
    ZOR_SqlStatement* stmt = FindStatement(id);
    if (!stmt) return 0;
    if (stmt->Fetch(gotRow)) return 1;
    ReportSqlErrors(id);
    return 0;
}

// Gives 0 both at the end of the rows and on failure; a caller that must tell them apart uses
// FetchRow.
int ZOR_SqlInterface::GetNextRowData(uint32_t id) {
    int gotRow = 0;
    return FetchRow(id, &gotRow) ? gotRow : 0;
}

int ZOR_SqlInterface::CloseCursor(uint32_t id) {
    ZOR_SqlStatement* stmt = FindStatement(id);
    return stmt ? stmt->CloseCursor() : 0;
}

std::string ZOR_SqlInterface::GetSqlErrors(uint32_t id) const {
    ZOR_SqlStatement* stmt = FindStatement(id);
    return stmt ? stmt->GetDiagnostics() : std::string();
}

namespace {

// "[23000] [ma-3.1.15][10.11-MariaDB]text; [..." -> "[23000] text".
std::string FirstDiagnostic(const std::string& diag) {
    // Records are joined by "; [", so this keeps the first one, or the whole text when there is
    // just one.
    std::string first = diag.substr(0, diag.find("; ["));
    size_t state = first.find("] ");
    if (state == std::string::npos) return first;
    size_t text = state + 2;
    // Skips the bracketed driver and server tags after the state. In the example above, text
    // starts at 8, passes "[ma-3.1.15]" and "[10.11-MariaDB]" and stops at "text"; a bracket that
    // is never closed stops it too.
    while (text < first.size() && first[text] == '[') {
        size_t close = first.find(']', text);
        if (close == std::string::npos) break;
        text = close + 1;
    }
    return first.substr(0, state + 2) + first.substr(text);
}

}  // namespace

void ZOR_SqlInterface::ReportSqlErrors(uint32_t id) const {
    std::string diag = GetSqlErrors(id);
    // Kept even when m_reportErrors is off. Empty diagnostics, as for an unknown number, leave the
    // former text in place.
    if (!diag.empty()) m_lastErrors = FirstDiagnostic(diag);
    if (!m_reportErrors || diag.empty()) return;
    ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SqlInterface::ReportSqlErrors: %s", diag.c_str());
}

std::string ZOR_SqlInterface::CutName(const char* text) {
    std::string value = text ? text : "";
    // Leaves room for the terminating zero in a buffer of ZOR_NAME_SIZE bytes.
    if (value.size() > ZOR_NAME_SIZE - 1) value.resize(ZOR_NAME_SIZE - 1);
    return value;
}

// Accepts ASCII letters, "_" and, after the first character, digits: "t_1" passes, "1t" and "a.b"
// do not. QuoteIdentifier depends on this, since a name that passes cannot contain a quote
// character.
int ZOR_SqlInterface::IsValidIdentifier(const char* name) {
    if (!name || !*name) return 0;
    size_t len = 0;
    for (const char* p = name; *p; ++p, ++len) {
        const char c = *p;
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !(digit && p != name)) return 0;
    }
    return len <= ZOR_SQL_MAX_IDENTIFIER ? 1 : 0;
}

std::string ZOR_SqlInterface::QuoteIdentifier(const char* name) const {
    // An empty result means that the name was refused, and the caller has to test for it before
    // building SQL.
    if (!IsValidIdentifier(name)) return std::string();
    return m_quoteChar + name + m_quoteChar;
}

// The result tells whether the question was answered, and *exists holds the answer: 1 with 0 is a
// missing table, while 0 means that it could not be found out.
int ZOR_SqlInterface::ProbeTable(const char* table, int* exists) {
    if (exists) *exists = 0;
    std::string quoted = QuoteIdentifier(table);
    if (quoted.empty() || !exists) return 0;
    uint32_t id = ZOR_INVALID_ID;
    if (!CreateSqlStatement(&id)) return 0;
    // The condition is never true, so no row comes back, yet the server still has to find the
    // table.
    std::string text = "SELECT * FROM " + quoted + " WHERE 1 = 0;";
    int result = 0;
    if (ExecuteSqlStatement(id, text.c_str())) {
        *exists = 1;
        result = 1;
    } else {
        // Only "base table not found" means missing; any other failure leaves it unknown.
        ZOR_SqlStatement* stmt = FindStatement(id);
        SQLINTEGER native = 0;
        std::string state = stmt->GetFirstState(&native);
        // Native codes differ between servers, so each is compared only for its own server type.
        // *exists stays 0 here, which makes this the answer "missing".
        if (state == "42S02" || (m_serverType == ZOR_SQL_SERVER_MYSQL && native == 1146) ||
            (m_serverType == ZOR_SQL_SERVER_MSSQL && native == 208))
            result = 1;
        else ReportSqlErrors(id);
    }
    // Comes last because the branch above still reads the errors from this statement.
    DeleteSqlStatement(id);
    return result;
}

int ZOR_SqlInterface::IsTableExists(const char* table) {
    int exists = 0;
    // A failed probe counts as "does not exist" here; ProbeTable keeps the two apart.
    return ProbeTable(table, &exists) && exists;
}

// ODBC client (unixODBC): one connection, numbered statements with bound
// parameters and bound result columns.
#pragma once
#include <map>
#include <memory>
#include <string>
#include "core/ZOR_Object.h"
#include "core/ZOR_Types.h"

class ZOR_SqlConnection;
class ZOR_SqlStatement;

// Kinds of database server.
constexpr uint32_t ZOR_SQL_SERVER_MSSQL = 0;  // auto-number clause "IDENTITY(1,1)"
constexpr uint32_t ZOR_SQL_SERVER_MYSQL = 1;  // MySQL and MariaDB, "AUTO_INCREMENT"
constexpr uint32_t ZOR_SQL_SERVER_OTHER = 2;

// Longest identifier that QuoteIdentifier accepts.
constexpr uint32_t ZOR_SQL_MAX_IDENTIFIER = 64;

// The date-time record of the call-level interface (layout of SQL_TIMESTAMP_STRUCT).
struct tagZOR_SQL_TIMESTAMP {
    int16_t year;
    uint16_t month;
    uint16_t day;
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
    uint32_t fraction;  // nanoseconds
};

class ZOR_SqlInterface : public ZOR_Object {
public:
    ZOR_SqlInterface();
    ~ZOR_SqlInterface() override;
    ZOR_SqlInterface(const ZOR_SqlInterface&) = delete;
    ZOR_SqlInterface& operator=(const ZOR_SqlInterface&) = delete;

    // A data source that holds "=" is a connection string (the user and the
    // password are added as UID and PWD when given); otherwise it is a DSN.
    // On failure errText gets the driver's diagnostics (never the password).
    virtual int Connect(const char* dataSource, const char* user, const char* password, char* errText,
                        uint32_t errSize);
    // Rolls back a transaction still open.
    int Disconnect();
    int IsConnected() const;

    // Transactions: from BeginTransaction the statements of this connection
    // count only once CommitTransaction commits them; RollbackTransaction (or
    // Disconnect) takes them back. Servers that commit tables created or
    // dropped inside a transaction do so. One transaction at a time; 0 with a
    // message when the driver refuses (the connection then commits each
    // statement as before).
    int BeginTransaction();
    int CommitTransaction();
    int RollbackTransaction();
    int IsInTransaction() const { return m_inTransaction; }

    // Server kind from the DBMS name of the connection (ZOR_SQL_SERVER_*).
    uint32_t GetServerType() const { return m_serverType; }
    static uint32_t GetServerTypeFromDbms(const char* dbmsName);

    // Numbered statements. Ids are never reused on one connection.
    int CreateSqlStatement(uint32_t* id);
    int DeleteSqlStatement(uint32_t id);
    int ClearStatements();
    int IsStatementExists(uint32_t id) const;

    // Executes the text with the parameters bound so far (direct execution).
    int ExecuteSqlStatement(uint32_t id, const char* text);
    // Prepares once; ExecutePrepared runs it with the current parameters.
    int PrepareSqlStatement(uint32_t id, const char* text);
    int ExecutePrepared(uint32_t id);

    // Parameters, 1-based, for the "?" markers. The statement keeps a copy of
    // every value until it is rebound, reset or deleted.
    int BindParamText(uint32_t id, uint32_t index, const char* text);  // NULL binds SQL NULL
    int BindParamUInt32(uint32_t id, uint32_t index, uint32_t value);
    int BindParamUInt64(uint32_t id, uint32_t index, uint64_t value);
    int ResetParameters(uint32_t id);

    // Result columns, 1-based; the buffers must outlive the fetches. A NULL
    // value reads as 0, a zero record or an empty text. Texts are cut to the
    // buffer and always NUL-terminated.
    int BindResultColumn(uint32_t id, uint32_t column, uint32_t* out);
    int BindResultColumn(uint32_t id, uint32_t column, uint64_t* out);
    int BindResultColumn(uint32_t id, uint32_t column, tagZOR_SQL_TIMESTAMP* out);
    int BindResultColumn(uint32_t id, uint32_t column, char* buf, uint32_t size);

    // 1 when a row was fetched, 0 when none is left or the fetch failed.
    int GetNextRowData(uint32_t id);
    // 1 on success with *gotRow 1 (row) or 0 (no row left); 0 when the fetch failed.
    int FetchRow(uint32_t id, int* gotRow);
    int CloseCursor(uint32_t id);

    // Driver diagnostics of a statement ("[SQLSTATE] text; ..."), and the
    // same passed to the report function when the report-errors flag is set.
    std::string GetSqlErrors(uint32_t id) const;
    void ReportSqlErrors(uint32_t id) const;
    // The first diagnostic of the last ReportSqlErrors call (reported or not)
    // without the driver's and server's tags ("[23000] CONSTRAINT ... failed"),
    // so that a caller can say in a line why an operation failed; "" when none
    // since the clear.
    const std::string& GetLastSqlErrors() const { return m_lastErrors; }
    void ClearLastSqlErrors() { m_lastErrors.clear(); }

    int GetReportErrors() const { return m_reportErrors; }
    void SetReportErrors(int value) { m_reportErrors = value; }

    const char* GetDriverName() const { return m_driverName.c_str(); }
    void SetDriverName(const char* name) { m_driverName = CutName(name); }
    const char* GetDbmsName() const { return m_dbmsName.c_str(); }
    void SetDbmsName(const char* name) { m_dbmsName = CutName(name); }
    const char* GetDbmsVersion() const { return m_dbmsVersion.c_str(); }
    void SetDbmsVersion(const char* version) { m_dbmsVersion = CutName(version); }

    // Identifiers: letters, digits and "_", not starting with a digit, at most
    // ZOR_SQL_MAX_IDENTIFIER characters. QuoteIdentifier gives "" for any other name.
    static int IsValidIdentifier(const char* name);
    std::string QuoteIdentifier(const char* name) const;

    // Probes a table: 1 with *exists set when the answer is known; 0 when the
    // probe itself failed (bad name, lost connection), so nothing can be concluded.
    int ProbeTable(const char* table, int* exists);
    // 1 only when the table is known to exist.
    int IsTableExists(const char* table);

private:
    ZOR_SqlStatement* FindStatement(uint32_t id) const;
    static std::string CutName(const char* text);
    void ReadConnectionInfo();
    int EndTransaction(int commit, const char* what);

    std::unique_ptr<ZOR_SqlConnection> m_connection;
    std::map<uint32_t, std::unique_ptr<ZOR_SqlStatement>> m_statements;
    uint32_t m_nextStatementId = 1;
    uint32_t m_serverType = ZOR_SQL_SERVER_OTHER;
    int m_reportErrors = 1;
    int m_inTransaction = 0;
    std::string m_driverName;
    std::string m_dbmsName;
    std::string m_dbmsVersion;
    std::string m_quoteChar = "\"";
    mutable std::string m_lastErrors;
};

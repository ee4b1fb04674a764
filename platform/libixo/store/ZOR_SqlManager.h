// Report store in an ODBC data source: the table "reports" with one row per
// report and, per report, tables "rp_<id><suffix>" built from named column schemas.
// Every outside value goes into a statement as a bound parameter and is stored
// exactly as given; table names are checked identifiers, quoted.
#pragma once
#include <cstdarg>
#include <string>
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_Types.h"
#include "sql/ZOR_SqlInterface.h"

class ZOR_IxoConfig;
class ZOR_IxoConfigUser;
class ZOR_SqlReportInfo;

constexpr const char* ZOR_SQL_REPORTS_TABLE = "reports";
constexpr const char* ZOR_SQL_TABLE_PREFIX = "rp_";
constexpr uint32_t ZOR_SQL_STATEMENT_SIZE = 8192;  // ExecuteStatement / ExecuteQuery
constexpr uint32_t ZOR_SQL_TABLE_NAME_SIZE = 256;

// Report types of the type column.
constexpr uint32_t ZOR_SQL_REPORT_DUPLICATES = 201;
constexpr uint32_t ZOR_SQL_REPORT_DISK_SPACE = 202;
constexpr uint32_t ZOR_SQL_REPORT_CLASSIFICATION = 203;
constexpr uint32_t ZOR_SQL_REPORT_DISK_CHANGES = 204;
constexpr uint32_t ZOR_SQL_REPORT_FILE_SEARCH = 208;
constexpr uint32_t ZOR_SQL_REPORT_INVALID = 209;
constexpr uint32_t ZOR_SQL_REPORT_KORVELL = 210;

// Values of the status column.
constexpr uint32_t ZOR_SQL_REPORT_STATUS_LOADING = 0;
constexpr uint32_t ZOR_SQL_REPORT_STATUS_READY = 1;

class ZOR_SqlManager : public ZOR_SqlInterface {
public:
    ZOR_SqlManager(ZOR_IxoConfig* config, ZOR_IxoConfigUser* userConfig);
    ~ZOR_SqlManager() override;

    // Connects, builds the column schemas and creates "reports" when the probe
    // says it is missing (a failed probe fails the connect and drops nothing).
    int Connect(const char* dataSource, const char* user, const char* password, char* errText,
                uint32_t errSize) override;

    int InitDatabase();
    int ResetState();

    // Adds a report row with status 0; *id gets the new id (-1 on failure).
    // date and time are joined by one blank into the DATETIME column dt. A row
    // of the same type, second, host and input signature is refused.
    int CreateReport(uint32_t type, const char* date, const char* time, const char* host, const char* user,
                     const char* title, const char* label, uint32_t files, uint64_t space, const char* inputDescr,
                     const char* inputSig, uint32_t* id);
    int CloseReport(uint32_t id);
    int GetReportInfo(uint32_t id, ZOR_SqlReportInfo* info);
    int DeleteReport(uint32_t id);
    int DeleteReport(ZOR_SqlReportInfo* info);
    int CleanupReport(uint32_t id);
    // The report of this type, second and host (any input signature; with
    // inputSig, only the one with that signature).
    int IsReportExists(uint32_t type, const char* date, const char* time, const char* host, uint32_t* id);
    int IsReportExists(uint32_t type, const char* date, const char* time, const char* host, const char* inputSig,
                       uint32_t* id);
    int VerifyReportCount(uint32_t type, uint32_t count);
    // Keeps the newest GetMaxDatabaseReport() reports of this host, type and
    // input signature (NULL: whatever their signature).
    int ManageReports(uint32_t type, const char* inputSig);

    // The properties table "rp_<id>_props".
    int SaveReportState(ZOR_ConfigObj* state, uint32_t id);
    int LoadReportState(ZOR_ConfigObj* state, uint32_t id);
    int SerializeReportState(ZOR_ConfigObj* state, const char* table);
    int DeserializeReportState(ZOR_ConfigObj* state, const char* table);

    // Drops the table when it exists, then creates it with the named schema.
    int CreateTable(const char* table, const char* schemaName);
    // Formats a table name (at most 255 characters) and drops it; no message.
    int DeleteTable(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    // Formats a statement (at most 8191 characters) and executes it on the
    // caller's statement with the parameters bound to it. Only numbers and
    // quoted identifiers may be formatted in; every other value is a parameter.
    int ExecuteStatement(uint32_t statement, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
    // The same on a statement of its own.
    int ExecuteQuery(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

    int InitTableSchemas(const char* clause);
    // Formats a column list under a new schema name; 0 when the name is taken
    // (the first one stays).
    int AddTableSchema(const char* name, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
    // The column list of a schema; "" (and no message) when there is none of that name.
    const char* GetTableSchema(const char* name);
    // "IDENTITY(1,1)" or "AUTO_INCREMENT" for the connected server, else "".
    const char* GetAutoNumberClause() const;

    // Literal escape of a text (quotes doubled, backslashes as slashes) for
    // writers that build literals; dst holds at least 2 * strlen(src) + 1 bytes.
    static uint32_t CopyVarChar(char* dst, const char* src);

    // "rp_" + id + suffix.
    static std::string GetReportTableName(uint32_t id, const char* suffix);

    ZOR_IxoConfig* GetConfig() const { return m_config; }
    ZOR_IxoConfigUser* GetUserConfig() const { return m_userConfig; }
    uint32_t GetCurrentStatementId() const { return m_currentStatementId; }
    void SetCurrentStatementId(uint32_t id) { m_currentStatementId = id; }
    uint32_t GetNextGroupId() { return m_nextGroupId++; }
    uint32_t GetNextClassId() { return m_nextClassId++; }
    uint32_t GetNextSetId() { return m_nextSetId++; }
    uint32_t GetNextDirId() { return m_nextDirId++; }
    void SetNextGroupId(uint32_t id) { m_nextGroupId = id; }
    void SetNextClassId(uint32_t id) { m_nextClassId = id; }
    void SetNextSetId(uint32_t id) { m_nextSetId = id; }
    void SetNextDirId(uint32_t id) { m_nextDirId = id; }

private:
    int ExecuteFormatted(uint32_t statement, const char* fmt, va_list args);
    int DropTable(const std::string& table);
    int DropReportTables(uint32_t id, const char* const* suffixes);

    ZOR_IxoConfig* m_config;
    ZOR_IxoConfigUser* m_userConfig;
    uint32_t m_currentStatementId = ZOR_INVALID_ID;
    uint32_t m_nextGroupId = 0;
    uint32_t m_nextClassId = 0;
    uint32_t m_nextSetId = 0;
    uint32_t m_nextDirId = 0;
    ZOR_ConfigObj m_tableSchemas{"TableSchemas"};
    std::string m_autoNumberClause;
};

/*
 * Creates, finds, prunes and drops stored reports by building SQL text and running it through the
 * calls inherited from ZOR_SqlInterface. Connect has to come first: it picks the auto-number
 * clause and expands kSchemas into m_tableSchemas, where CreateTable later looks up column lists.
 * A report starts with CreateReport, which inserts a row and reads back its id; that id names the
 * report's own tables, and CloseReport then changes the row's status. DeleteReport and
 * CleanupReport remove the row first and the tables after it. Queries that return rows share one
 * order: bind parameters, execute, bind result columns, fetch.
 */
#include "store/ZOR_SqlManager.h"
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include "core/ZOR_Report.h"
#include "os/ZOR_Path.h"
#include "settings/ZOR_IxoConfigUser.h"
#include "sql/ZOR_SqlStatementScope.h"
#include "store/ZOR_SqlReportInfo.h"
#include "store/ZOR_SqlReportList.h"

namespace {

// One named column list. Names such as "Properties" are lookup keys for CreateTable, not table
// names, so one entry can serve the tables of many reports.
struct tagSCHEMA {
    const char* name;
    // The text is used as a printf format, so a literal percent sign would have to be doubled.
    // Where "%s" stands, the server numbers the rows: on MySQL "id INT NOT NULL %s PRIMARY KEY"
    // becomes "id INT NOT NULL AUTO_INCREMENT PRIMARY KEY". Without it, each insert must supply
    // its own id.
    const char* columns;  // "%s": the auto-number clause
};

const tagSCHEMA kSchemas[] = {
    {"Reports",
     "id INT NOT NULL %s PRIMARY KEY, type INT, dt DATETIME, hname VARCHAR(256), uname VARCHAR(256), "
     "title VARCHAR(256), label VARCHAR(256), files INT, space BIGINT, status INT, idescr VARCHAR(256), "
     "isig VARCHAR(256)"},
    {"PathHash", "id INT NOT NULL PRIMARY KEY, path VARCHAR(4096)"},
    {"UserList", "id INT NOT NULL PRIMARY KEY, tfiles INT, tspace BIGINT, uname VARCHAR(256)"},
    {"Properties", "id INT NOT NULL %s PRIMARY KEY, name VARCHAR(256), value VARCHAR(256)"},
    {"ClsGroups", "id INT NOT NULL PRIMARY KEY, pid INT, tfiles INT, tspace BIGINT, name VARCHAR(256)"},
    {"ClsClasses", "id INT NOT NULL PRIMARY KEY, gid INT, tfiles INT, tspace BIGINT, name VARCHAR(256)"},
    {"ClsFiles",
     "id INT NOT NULL %s PRIMARY KEY, cid INT, did INT, size BIGINT, attrs INT, uid INT, cdt DATETIME, "
     "mdt DATETIME, adt DATETIME, name VARCHAR(256)"},
    {"SizeDirs",
     "id INT NOT NULL PRIMARY KEY, pid INT, lfiles INT, tfiles INT, tspace BIGINT, acount INT, attrs INT, "
     "uid INT, cdt DATETIME, mdt DATETIME, adt DATETIME, name VARCHAR(256)"},
    {"SizeFiles",
     "id INT NOT NULL %s PRIMARY KEY, did INT, size BIGINT, attrs INT, uid INT, cdt DATETIME, mdt DATETIME, "
     "adt DATETIME, name VARCHAR(256)"},
    {"SizeActions",
     "id INT NOT NULL %s PRIMARY KEY, pstatus INT, ctype INT, cvalue INT, cunits INT, atype INT, "
     "avalue VARCHAR(1024), adir VARCHAR(1024)"},
    {"DupSets",
     "id INT NOT NULL PRIMARY KEY, fcount INT, fsize BIGINT, wspace BIGINT, oid INT, atype INT, "
     "avalue VARCHAR(1024)"},
    {"DupFiles",
     "id INT NOT NULL %s PRIMARY KEY, sid INT, lid INT, sel INT, cdt DATETIME, mdt DATETIME, adt DATETIME, "
     "uid INT, did INT, fname VARCHAR(4096)"},
    {"MonChanges",
     "id INT NOT NULL %s PRIMARY KEY, type INT, did INT, dt DATETIME, fsize BIGINT, owner VARCHAR(256), "
     "name VARCHAR(256)"},
    {"SearchResults",
     "id INT NOT NULL %s PRIMARY KEY, did INT, size BIGINT, attrs INT, uid INT, cdt DATETIME, mdt DATETIME, "
     "adt DATETIME, name VARCHAR(256)"},
    {"FimChanges", "id INT NOT NULL %s PRIMARY KEY, type INT, descr VARCHAR(256), fname VARCHAR(4096)"},
};

// These lists hold the table name suffixes per report type. DropReportTables walks a list until it
// meets nullptr, so the terminator must stay last.
const char* const kDuplicateTables[] = {"_props", "_sets", "_dirs", "_files", "_users", nullptr};
const char* const kDiskSpaceTables[] = {"_props", "_actions", "_dirs", "_files", "_users", nullptr};
const char* const kClassificationTables[] = {"_props", "_groups", "_classes", "_dirs", "_files", "_users", nullptr};
const char* const kDiskChangeTables[] = {"_props", "_dirs", "_changes", nullptr};
const char* const kFileSearchTables[] = {"_props", "_dirs", "_files", nullptr};
const char* const kChangeTables[] = {"_props", "_changes", nullptr};
// The union of the lists above, for cleanup when the report type is not known. A suffix added to
// one of them belongs here too, or CleanupReport would leave that table behind.
const char* const kAllTables[] = {"_props", "_actions", "_groups", "_classes", "_dirs",
                                  "_sets",  "_files",   "_users",  "_changes", nullptr};

// Returns the suffix list for a report type, or nullptr for a type it does not know. DeleteReport
// checks for nullptr because DropReportTables would dereference it.
const char* const* TablesOfType(uint32_t type) {
    switch (type) {
    case ZOR_SQL_REPORT_DUPLICATES: return kDuplicateTables;
    case ZOR_SQL_REPORT_DISK_SPACE: return kDiskSpaceTables;
    case ZOR_SQL_REPORT_CLASSIFICATION: return kClassificationTables;
    case ZOR_SQL_REPORT_DISK_CHANGES: return kDiskChangeTables;
    case ZOR_SQL_REPORT_FILE_SEARCH: return kFileSearchTables;
    case ZOR_SQL_REPORT_INVALID:
    case ZOR_SQL_REPORT_KORVELL: return kChangeTables;
    default: return nullptr;
    }
}

// printf into a string; false when the text would reach the limit.
bool FormatLimited(std::string* out, uint32_t limit, const char* fmt, va_list args) {
    // The measuring pass consumes a va_list, so it runs on a copy and leaves args intact for the
    // second pass.
    va_list copy;
    va_copy(copy, args);
    int len = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    // The limit counts the terminating zero: with a limit of 256, a text of 255 characters passes
    // and one of 256 is refused. Nothing is truncated, and on refusal *out is left untouched.
    if (len < 0 || uint32_t(len) >= limit) return false;
    // vsnprintf also writes a terminating zero, so the string is made one character longer for the
    // call and cut back to len afterwards.
    out->assign(size_t(len) + 1, '\0');
    std::vsnprintf(out->data(), out->size(), fmt, args);
    out->resize(size_t(len));
    return true;
}

std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// For short texts built inside this class. The limit is the largest 32-bit value, so in practice
// only a formatting error fails, and that yields an empty string.
std::string Format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string out;
    FormatLimited(&out, 0xFFFFFFFFu, fmt, args);
    va_end(args);
    return out;
}

// Changes only the letters a to z, whatever the locale; other bytes, including those of multi-byte
// characters, pass through. The argument is a copy, so the caller's text stays as it was.
std::string UpperAscii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return text;
}

std::string LocalHostName() {
    char buf[ZOR_NAME_SIZE] = {0};
    // The buffer starts zeroed and the call is given one byte less than its size, so the last byte
    // stays zero and the text is terminated even if the name was cut. A failure returns an empty
    // string, which ManageReports treats as an error.
    if (gethostname(buf, sizeof(buf) - 1) != 0) return std::string();
    return std::string(buf);
}

// Builds the text bound to the dt column, for example "2020-01-02" and "03:04:05" give "2020-01-02
// 03:04:05". CreateReport and IsReportExists both use it, so the stored value and the searched
// value are formed alike.
std::string JoinDateTime(const char* date, const char* time) {
    return std::string(date ? date : "") + " " + (time ? time : "");
}

}  // namespace

ZOR_SqlManager::ZOR_SqlManager(ZOR_IxoConfig* config, ZOR_IxoConfigUser* userConfig)
    : m_config(config), m_userConfig(userConfig) {}

ZOR_SqlManager::~ZOR_SqlManager() = default;

// Opens the connection through the base class, then prepares what depends on the server type. The
// order matters: the type selects the clause, the clause completes the schemas, and InitDatabase
// needs the "Reports" schema to create the table.
int ZOR_SqlManager::Connect(const char* dataSource, const char* user, const char* password, char* errText,
                            uint32_t errSize) {
    if (!ZOR_SqlInterface::Connect(dataSource, user, password, errText, errSize)) return 0;
    const uint32_t type = GetServerType();
    if (type == ZOR_SQL_SERVER_MSSQL) {
        m_autoNumberClause = "IDENTITY(1,1)";
    } else if (type == ZOR_SQL_SERVER_MYSQL) {
        m_autoNumberClause = "AUTO_INCREMENT";
    } else {
        // The base connection is already open at this point, so it is closed before the failure is
        // returned.
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SqlManager::Connect: Unsupported SQL server type - %ld", long(type));
        Disconnect();
        return 0;
    }
    InitTableSchemas(m_autoNumberClause.c_str());
    int exists = 0;
    if (!ProbeTable(ZOR_SQL_REPORTS_TABLE, &exists)) {
        // Unknown is not missing: creating would drop the stored reports.
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SqlManager::Connect: Cannot read the SQL table - %s", ZOR_SQL_REPORTS_TABLE);
        Disconnect();
        return 0;
    }
    if (exists) return 1;
    return InitDatabase();
}

// CreateTable drops a table of the same name first, so calling this on a populated database
// discards its report rows. Connect calls it only after the probe has found no table.
int ZOR_SqlManager::InitDatabase() { return CreateTable(ZOR_SQL_REPORTS_TABLE, "Reports"); }

// Clears the statements and restarts the id counters at 0. The schemas and the auto-number clause
// are kept, since they belong to the connection setup and not to a single report.
int ZOR_SqlManager::ResetState() {
    ClearStatements();
    m_currentStatementId = ZOR_INVALID_ID;
    m_nextGroupId = m_nextClassId = m_nextSetId = m_nextDirId = 0;
    return 1;
}

const char* ZOR_SqlManager::GetAutoNumberClause() const { return m_autoNumberClause.c_str(); }

std::string ZOR_SqlManager::GetReportTableName(uint32_t id, const char* suffix) {
    // Id 42 with "_props" gives "rp_42_props"; a null suffix gives "rp_42". The cast makes the
    // argument match %lu on platforms where uint32_t is not unsigned long.
    return Format("%s%lu%s", ZOR_SQL_TABLE_PREFIX, static_cast<unsigned long>(id), suffix ? suffix : "");
}

// Returns the number of characters written, without the terminating zero. The five characters
// a'b\c become the six characters a''b/c, and the result is 6. A text made only of quotes doubles
// in length, which sets the size dst must have. A null src writes an empty string.
uint32_t ZOR_SqlManager::CopyVarChar(char* dst, const char* src) {
    if (!dst) return 0;
    uint32_t n = 0;
    for (const char* p = src; p && *p; ++p) {
        if (*p == '\'') {
            dst[n++] = '\'';
            dst[n++] = '\'';
        } else {
            dst[n++] = (*p == '\\') ? '/' : *p;
        }
    }
    dst[n] = '\0';
    return n;
}

int ZOR_SqlManager::IsReportExists(uint32_t type, const char* date, const char* time, const char* host, uint32_t* id) {
    return IsReportExists(type, date, time, host, nullptr, id);
}

// Returns 1 and sets *id when a row matches. A result of 0 covers both "no such row" and a failed
// statement, and *id is then left as it was.
int ZOR_SqlManager::IsReportExists(uint32_t type, const char* date, const char* time, const char* host,
                                   const char* inputSig, uint32_t* id) {
    ZOR_SqlStatementScope stmt(this);
    if (!stmt.IsValid()) return 0;
    const std::string dt = JoinDateTime(date, time);
    // The text has three or four placeholders depending on inputSig, and the fourth bind below is
    // guarded by the same test. The two must change together, or the number of parameters no
    // longer fits the statement.
    const std::string text = "SELECT id FROM " + QuoteIdentifier(ZOR_SQL_REPORTS_TABLE) +
                             " WHERE type = ? AND dt = ? AND hname = ?" + (inputSig ? " AND isig = ?;" : ";");
    uint32_t found = ZOR_INVALID_ID;
    if (!BindParamUInt32(stmt.GetId(), 1, type) || !BindParamText(stmt.GetId(), 2, dt.c_str()) ||
        !BindParamText(stmt.GetId(), 3, host ? host : "") || (inputSig && !BindParamText(stmt.GetId(), 4, inputSig)) ||
        !ExecuteSqlStatement(stmt.GetId(), text.c_str()) || !BindResultColumn(stmt.GetId(), 1, &found) ||
        !GetNextRowData(stmt.GetId()))
        return 0;
    if (id) *id = found;
    return 1;
}

// Works in three steps: refuse a duplicate, insert the row, then select the id the server gave it.
// Null texts are stored as empty strings.
int ZOR_SqlManager::CreateReport(uint32_t type, const char* date, const char* time, const char* host, const char* user,
                                 const char* title, const char* label, uint32_t files, uint64_t space,
                                 const char* inputDescr, const char* inputSig, uint32_t* id) {
    if (id) *id = ZOR_INVALID_ID;
    uint32_t existing = ZOR_INVALID_ID;
    auto orEmpty = [](const char* t) { return t ? t : ""; };
    // orEmpty makes the signature non-null, so the lookup compares isig as well. Passing null
    // through would drop that condition and refuse a report that differs from a stored one only in
    // its signature.
    if (IsReportExists(type, date, time, host, orEmpty(inputSig), &existing)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR,
                   "ZOR_SqlManager::CreateReport: Cannot add SQL report, the report is already in the database.");
        return 0;
    }
    ZOR_SqlStatementScope stmt(this);
    if (!stmt.IsValid()) return 0;
    const uint32_t s = stmt.GetId();
    const std::string dt = JoinDateTime(date, time);
    const std::string text = "INSERT INTO " + QuoteIdentifier(ZOR_SQL_REPORTS_TABLE) +
                             " (type, dt, hname, uname, title, label, files, space, status, idescr, isig)"
                             " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);";
    const bool bound = BindParamUInt32(s, 1, type) && BindParamText(s, 2, dt.c_str()) &&
                       BindParamText(s, 3, orEmpty(host)) && BindParamText(s, 4, orEmpty(user)) &&
                       BindParamText(s, 5, orEmpty(title)) && BindParamText(s, 6, orEmpty(label)) &&
                       BindParamUInt32(s, 7, files) && BindParamUInt64(s, 8, space) &&
                       BindParamUInt32(s, 9, ZOR_SQL_REPORT_STATUS_LOADING) &&
                       BindParamText(s, 10, orEmpty(inputDescr)) && BindParamText(s, 11, orEmpty(inputSig));
    if (!bound || !ExecuteSqlStatement(s, text.c_str())) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SqlManager::CreateReport: Error executing SQL statement: %s", text.c_str());
        ReportSqlErrors(s);
        return 0;
    }
    // The insert leaves out id because the server numbers the rows, so the new id is found again
    // by the same four values used for the duplicate check. Sorting by id downwards picks the
    // highest one should several rows match.
    const std::string select = "SELECT id FROM " + QuoteIdentifier(ZOR_SQL_REPORTS_TABLE) +
                               " WHERE type = ? AND dt = ? AND hname = ? AND isig = ? ORDER BY id DESC;";
    uint32_t newId = ZOR_INVALID_ID;
    // The same statement carried eleven parameters for the insert, while the select takes four.
    // The old ones have to go before the new ones are bound.
    ResetParameters(s);
    if (!BindParamUInt32(s, 1, type) || !BindParamText(s, 2, dt.c_str()) || !BindParamText(s, 3, orEmpty(host)) ||
        !BindParamText(s, 4, orEmpty(inputSig)) || !ExecuteSqlStatement(s, select.c_str())) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SqlManager::CreateReport: Error executing SQL statement: %s", select.c_str());
        ReportSqlErrors(s);
        return 0;
    }
    if (!BindResultColumn(s, 1, &newId) || !GetNextRowData(s)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SqlManager::CreateReport: Cannot get SQL report ID");
        ReportSqlErrors(s);
        return 0;
    }
    if (id) *id = newId;
    return 1;
}

// Changes the status from the loading value that CreateReport stored to ready, so it belongs after
// the report's tables have been written.
int ZOR_SqlManager::CloseReport(uint32_t id) {
    ZOR_SqlStatementScope stmt(this);
    if (!stmt.IsValid()) return 0;
    const std::string text = "UPDATE " + QuoteIdentifier(ZOR_SQL_REPORTS_TABLE) + " SET status = ? WHERE id = ?;";
    if (!BindParamUInt32(stmt.GetId(), 1, ZOR_SQL_REPORT_STATUS_READY) || !BindParamUInt32(stmt.GetId(), 2, id) ||
        !ExecuteSqlStatement(stmt.GetId(), text.c_str())) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SqlManager::CloseReport: Error executing SQL statement: %s", text.c_str());
        ReportSqlErrors(stmt.GetId());
        return 0;
    }
    return 1;
}

int ZOR_SqlManager::GetReportInfo(uint32_t id, ZOR_SqlReportInfo* info) {
    if (!info) return 0;
    ZOR_SqlStatementScope stmt(this);
    if (!stmt.IsValid()) return 0;
    const std::string text = std::string("SELECT ") + ZOR_SQL_REPORT_COLUMNS + " FROM " +
                             QuoteIdentifier(ZOR_SQL_REPORTS_TABLE) + " WHERE id = ?;";
    if (!BindParamUInt32(stmt.GetId(), 1, id) || !ExecuteSqlStatement(stmt.GetId(), text.c_str())) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SqlManager::GetReportInfo: Cannot allocate SQL statement");
        ReportSqlErrors(stmt.GetId());
        return 0;
    }
    // The result columns are bound to the fields of this row, and the fetch fills them. It must
    // therefore outlive GetNextRowData, and info is written only after the fetch succeeded, so a
    // failure leaves the caller's object unchanged.
    tagZOR_SQL_REPORT_DATA row{};
    if (!ZOR_SqlReportInfo::BindReportColumns(this, stmt.GetId(), &row) || !GetNextRowData(stmt.GetId())) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SqlManager::GetReportInfo: Cannot get report data");
        ReportSqlErrors(stmt.GetId());
        return 0;
    }
    info->SetFromRow(&row);
    return 1;
}

// The row is read before it is deleted because its type decides which tables have to be dropped.
int ZOR_SqlManager::DeleteReport(uint32_t id) {
    ZOR_SqlReportInfo info;
    if (!GetReportInfo(id, &info)) return 0;
    return DeleteReport(&info);
}

// Removes the row first and stops if that fails, so the tables are not dropped while their row is
// still listed. Once the row is gone the result is 1, even for an unsupported type, where no table
// is dropped.
int ZOR_SqlManager::DeleteReport(ZOR_SqlReportInfo* info) {
    if (!info) return 0;
    ZOR_SqlStatementScope stmt(this);
    if (!stmt.IsValid()) return 0;
    // Publishes the running statement through GetCurrentStatementId for the duration of the
    // delete. It is reset on success and failure alike, before the scope ends, so the id does not
    // outlast its statement.
    m_currentStatementId = stmt.GetId();
    const std::string text = "DELETE FROM " + QuoteIdentifier(ZOR_SQL_REPORTS_TABLE) + " WHERE id = ?;";
    const bool deleted = BindParamUInt32(stmt.GetId(), 1, info->GetReportId()) &&
                         ExecuteSqlStatement(stmt.GetId(), text.c_str());
    if (!deleted) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SqlManager::DeleteReport: Cannot execute SQL statement - %s", text.c_str());
        ReportSqlErrors(stmt.GetId());
    }
    m_currentStatementId = ZOR_INVALID_ID;
    if (!deleted) return 0;
    const char* const* tables = TablesOfType(info->GetReportType());
    if (!tables) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SqlManager::DeleteReport: Unsupported report type - %ld",
                   long(info->GetReportType()));
        return 1;
    }
    DropReportTables(info->GetReportId(), tables);
    return 1;
}

// Removes whatever exists for an id without reading its row, so it also works when the row is
// missing or its type is unknown. Each step goes ahead whatever the previous one returned, and the
// result is 1 in all cases.
int ZOR_SqlManager::CleanupReport(uint32_t id) {
    {
        ZOR_SqlStatementScope stmt(this);
        const std::string text = "DELETE FROM " + QuoteIdentifier(ZOR_SQL_REPORTS_TABLE) + " WHERE id = ?;";
        if (stmt.IsValid() && BindParamUInt32(stmt.GetId(), 1, id)) ExecuteSqlStatement(stmt.GetId(), text.c_str());
    }
    DropReportTables(id, kAllTables);
    return 1;
}

int ZOR_SqlManager::DropReportTables(uint32_t id, const char* const* suffixes) {
    // The result of a drop is ignored on purpose of the walk: a table that is missing must not
    // keep the remaining ones from being dropped.
    for (const char* const* suffix = suffixes; *suffix; ++suffix) DropTable(GetReportTableName(id, *suffix));
    return 1;
}

// Tells whether at least count reports exist, of one type or, with ZOR_INVALID_ID, of any type.
// Fetching stops once count is reached: with 100 rows and a count of 3, three rows are read. A
// count of 0 gives 1 without a fetch, provided the query itself succeeds.
int ZOR_SqlManager::VerifyReportCount(uint32_t type, uint32_t count) {
    ZOR_SqlStatementScope stmt(this);
    if (!stmt.IsValid()) return 0;
    std::string text = "SELECT id FROM " + QuoteIdentifier(ZOR_SQL_REPORTS_TABLE);
    if (type != ZOR_INVALID_ID) {
        text += " WHERE type = ?";
        BindParamUInt32(stmt.GetId(), 1, type);
    }
    text += ";";
    if (!ExecuteSqlStatement(stmt.GetId(), text.c_str())) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SqlManager::VerifyReportCount: Cannot execute SQL statement - %s",
                   text.c_str());
        ReportSqlErrors(stmt.GetId());
        return 0;
    }
    uint32_t id = 0;
    if (!BindResultColumn(stmt.GetId(), 1, &id)) return 0;
    uint32_t rows = 0;
    while (rows < count && GetNextRowData(stmt.GetId())) ++rows;
    return rows >= count ? 1 : 0;
}

// Narrows a list in steps: type and host filter by query, then signature, then exact host name.
// What exceeds the limit is deleted from the database. Fewer reports than the limit, or exactly as
// many, is a success with nothing to do.
int ZOR_SqlManager::ManageReports(uint32_t type, const char* inputSig) {
    if (!m_userConfig) return 0;
    const uint32_t limit = m_userConfig->GetMaxDatabaseReport();
    // ZOR_INVALID_ID as the limit means that no limit is set, so nothing is pruned.
    if (limit == ZOR_INVALID_ID) return 1;
    const std::string host = UpperAscii(LocalHostName());
    if (host.empty()) {
        // An empty pattern would match every host's reports.
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SqlManager::ManageReports: Cannot get the host name");
        return 0;
    }
    ZOR_SqlReportList list;
    uint32_t rows = 0;
    if (!list.LoadFilter(this, type, ZOR_INVALID_ID, ZOR_SQL_FILTER_HOST, host.c_str(), &rows)) return 0;
    if (inputSig && !list.FilterInputSignature(inputSig)) return 0;
    // The filter matches any host whose name contains this one ("web1" in "web10"):
    // only this host's own reports may be pruned.
    for (auto* item = list.head; item;) {
        // The successor is read first, because the entry may no longer exist once it has been
        // removed from the list. Both names are upper-cased, so "Web1" and "WEB1" count as the
        // same host.
        auto* next = item->next;
        if (UpperAscii(item->item->GetHostName()) != host) list.DeleteReport(item->id);
        item = next;
    }
    if (list.Count() <= limit) return 1;
    // The loop below deletes every report still in the list, so this call takes out the ones to
    // keep. With a limit of 5 and 7 reports, 2 are left to delete.
    list.RemoveReportsFromHead(limit);
    for (auto* item = list.head; item; item = item->next) DeleteReport(item->item);
    return 1;
}

int ZOR_SqlManager::SaveReportState(ZOR_ConfigObj* state, uint32_t id) {
    return SerializeReportState(state, GetReportTableName(id, "_props").c_str());
}

int ZOR_SqlManager::LoadReportState(ZOR_ConfigObj* state, uint32_t id) {
    return DeserializeReportState(state, GetReportTableName(id, "_props").c_str());
}

// Writes one row per field into a freshly created table, so an earlier state under the same name
// is replaced, not merged. The insert is prepared once and executed again for each field with new
// values.
int ZOR_SqlManager::SerializeReportState(ZOR_ConfigObj* state, const char* table) {
    if (!state) return 0;
    ZOR_SqlStatementScope stmt(this);
    if (!stmt.IsValid()) return 0;
    if (!CreateTable(table, "Properties")) return 0;
    const std::string text = "INSERT INTO " + QuoteIdentifier(table) + " (name, value) VALUES (?, ?);";
    if (!PrepareSqlStatement(stmt.GetId(), text.c_str())) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SqlManager::SerializeReportState: Cannot execute SQL statement - %s",
                   text.c_str());
        ReportSqlErrors(stmt.GetId());
        return 0;
    }
    for (ZOR_Field* field = state->GetFieldList()->GetHead(); field; field = field->next) {
        // The table holds plain name and value pairs and has no place for nested fields. A child
        // object ends the save with 0, and rows for the fields before it have already been
        // inserted by then.
        if (field->GetKind() == ZOR_FIELD_OBJECT) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SqlManager::SerializeReportState: Cannot store a child object - %s",
                       field->GetName() ? field->GetName() : "");
            return 0;
        }
        const char* name = field->GetName() ? field->GetName() : "";
        if (!BindParamText(stmt.GetId(), 1, name) || !BindParamText(stmt.GetId(), 2, field->GetValue()) ||
            !ExecutePrepared(stmt.GetId())) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SqlManager::SerializeReportState: Cannot execute SQL statement - %s",
                       text.c_str());
            ReportSqlErrors(stmt.GetId());
            return 0;
        }
    }
    return 1;
}

// Fills the object from the rows in id order, which is the order in which SerializeReportState
// inserted them. The object is cleared at the start, and a failure midway leaves it with the
// fields read so far.
int ZOR_SqlManager::DeserializeReportState(ZOR_ConfigObj* state, const char* table) {
    if (!state) return 0;
    state->Clear();
    const std::string quoted = QuoteIdentifier(table);
    if (quoted.empty()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SqlManager::DeserializeReportState: Invalid SQL table name - %s",
                   table ? table : "");
        return 0;
    }
    ZOR_SqlStatementScope stmt(this);
    if (!stmt.IsValid()) return 0;
    const std::string text = "SELECT id, name, value FROM " + quoted + " ORDER BY id;";
    if (!ExecuteSqlStatement(stmt.GetId(), text.c_str())) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SqlManager::DeserializeReportState: Cannot execute SQL statement - %s",
                   text.c_str());
        ReportSqlErrors(stmt.GetId());
        return 0;
    }
    // Room for 256 characters of four bytes each.
    char name[4 * ZOR_NAME_SIZE + 1];
    char value[4 * ZOR_NAME_SIZE + 1];
    // Both buffers are bound once, and each fetch in the loop overwrites them. Their contents have
    // to be used or copied before the next FetchRow.
    if (!BindResultColumn(stmt.GetId(), 2, name, sizeof(name)) ||
        !BindResultColumn(stmt.GetId(), 3, value, sizeof(value)))
        return 0;
    for (;;) {
        int gotRow = 0;
        // FetchRow keeps an error apart from the end of the data. Only the end, with gotRow still
        // 0, counts as a complete load.
        if (!FetchRow(stmt.GetId(), &gotRow)) return 0;
        if (!gotRow) return 1;
        // Input paths come back in their normal form (no "." or "..", no doubled "/").
        std::string text = value;
        if ((strcmp(name, "InputDir") == 0 || strcmp(name, "InputFile") == 0) && !text.empty()) {
            // The normal form is used only if it is not empty and fits ZOR_PATH_SIZE; otherwise
            // the stored text is kept as it is.
            std::string normal = ZOR_NormalizePath(text);
            if (!normal.empty() && normal.size() < ZOR_PATH_SIZE) text = normal;
        }
        if (!state->AddField(name, text.c_str(), 0)) return 0;
    }
}

// Checks the schema name and the table name before anything is dropped, so a call with a bad
// argument cannot cost an existing table.
int ZOR_SqlManager::CreateTable(const char* table, const char* schemaName) {
    const char* schema = GetTableSchema(schemaName);
    if (!*schema) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SqlManager::CreateTable: Invalid table schema name - %s",
                   schemaName ? schemaName : "");
        return 0;
    }
    const std::string quoted = QuoteIdentifier(table);
    if (quoted.empty()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SqlManager::CreateTable: Invalid SQL table name - %s", table ? table : "");
        return 0;
    }
    // The result is ignored because the table often does not exist yet. If a drop fails for
    // another reason, the CREATE TABLE that follows decides the outcome.
    DropTable(table);
    return ExecuteQuery("CREATE TABLE %s ( %s );", quoted.c_str(), schema);
}

// Reports no message, since callers also use it on tables that may not exist. The statement is its
// own, so a caller's open statement is not disturbed.
int ZOR_SqlManager::DropTable(const std::string& table) {
    const std::string quoted = QuoteIdentifier(table.c_str());
    if (quoted.empty()) return 0;
    ZOR_SqlStatementScope stmt(this);
    if (!stmt.IsValid()) return 0;
    const std::string text = "DROP TABLE " + quoted + ";";
    return ExecuteSqlStatement(stmt.GetId(), text.c_str());
}

int ZOR_SqlManager::DeleteTable(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string table;
    // A name that is too long is refused, not cut, because a shortened name could be that of
    // another table.
    const bool ok = fmt && FormatLimited(&table, ZOR_SQL_TABLE_NAME_SIZE, fmt, args);
    va_end(args);
    return ok ? DropTable(table) : 0;
}

// Shared by ExecuteStatement and ExecuteQuery, which start and end the va_list themselves. An
// overlong text is never sent in part: it fails here before it reaches the server.
int ZOR_SqlManager::ExecuteFormatted(uint32_t statement, const char* fmt, va_list args) {
    std::string text;
    if (!fmt || !FormatLimited(&text, ZOR_SQL_STATEMENT_SIZE, fmt, args)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SqlManager::ExecuteStatement: Cannot execute SQL statement - %s",
                   "statement too long");
        return 0;
    }
    if (ExecuteSqlStatement(statement, text.c_str())) return 1;
    ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SqlManager::ExecuteStatement: Cannot execute SQL statement - %s", text.c_str());
    ReportSqlErrors(statement);
    return 0;
}

int ZOR_SqlManager::ExecuteStatement(uint32_t statement, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    int result = ExecuteFormatted(statement, fmt, args);
    va_end(args);
    return result;
}

// Takes no bound parameters, because the statement is created inside and the caller never sees its
// id. Statements with outside values go through ExecuteStatement.
int ZOR_SqlManager::ExecuteQuery(const char* fmt, ...) {
    ZOR_SqlStatementScope stmt(this);
    if (!stmt.IsValid()) return 0;
    va_list args;
    va_start(args, fmt);
    int result = ExecuteFormatted(stmt.GetId(), fmt, args);
    va_end(args);
    return result;
}

int ZOR_SqlManager::InitTableSchemas(const char* clause) {
    // A schema that is already there (a second connect) keeps its first text.
    for (const tagSCHEMA& schema : kSchemas) AddTableSchema(schema.name, schema.columns, clause ? clause : "");
    return 1;
}

// Checks the name before formatting, so an existing schema is never replaced. Columns of 8192
// characters or more are refused as a whole.
int ZOR_SqlManager::AddTableSchema(const char* name, const char* fmt, ...) {
    if (!name || !*name || !fmt) return 0;
    if (m_tableSchemas.IsFieldExists(name)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SqlManager::AddTableSchema: Duplicate SQL table schema - %s", name);
        return 0;
    }
    va_list args;
    va_start(args, fmt);
    std::string columns;
    const bool ok = FormatLimited(&columns, ZOR_SQL_STATEMENT_SIZE, fmt, args);
    va_end(args);
    if (!ok || !m_tableSchemas.AddField(name, columns.c_str(), 1)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SqlManager::AddTableSchema: Cannot add SQL table schema - %s", name);
        return 0;
    }
    return 1;
}

const char* ZOR_SqlManager::GetTableSchema(const char* name) {
    // A probe: the callers that need the schema report its absence themselves.
    const char* schema = name ? m_tableSchemas.GetField(name) : nullptr;
    // Never returns null, so CreateTable can test the first character without a null check.
    return schema ? schema : "";
}

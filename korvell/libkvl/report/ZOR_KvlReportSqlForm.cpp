/*
 * Moves a report between memory and a database through a ZOR_SqlManager. Saving looks for the same
 * report first, then creates its index row, writes the header properties, inserts one row per
 * change and closes the report; a failure after the index row exists triggers a cleanup of that
 * report id. Loading checks the stored type, clears the object, then reads the header and the rows
 * in id order. Both directions work directly on the fields of the ZOR_KvlReport given at
 * construction.
 */
#include "report/ZOR_KvlReportSqlForm.h"
#include <vector>
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_Report.h"
#include "report/ZOR_KvlReport.h"
#include "report/ZOR_KvlReporter.h"
#include "report/ZOR_KvlValueCut.h"
#include "sql/ZOR_SqlStatementScope.h"
#include "sql/ZOR_SqlTransactionScope.h"
#include "store/ZOR_SqlManager.h"
#include "store/ZOR_SqlReportInfo.h"
#include "text/ZOR_Utf8.h"

namespace {

// One byte below the VARCHAR(4096) of fname, so that a full-length name and its terminating zero
// still fit the 4096-byte buffer ReadEntries binds.
constexpr size_t kObjectNameMax = 4095;
constexpr const char* kChangeSchema = "KvlChanges";
// The %s takes the database's own auto-number clause. The INSERT leaves id out, so the database
// numbers the rows, and ReadEntries sorts by that number to get the list order back.
constexpr const char* kChangeColumns =
    "id INT NOT NULL %s PRIMARY KEY, mtype INT, ctype INT, mname VARCHAR(256), descr VARCHAR(256), "
    "refval VARCHAR(256), actval VARCHAR(256), fname VARCHAR(4096)";

// A text as the database takes it: valid UTF-8, cut to its column.
std::string DbText(const char* text, size_t maxBytes) {
    // A null text becomes an empty one. The repair runs before the cut, so the limit applies to
    // the bytes that are really stored.
    return ZOR_Utf8Cut(ZOR_Utf8Repair(text ? text : ""), maxBytes);
}

}  // namespace

int ZOR_KvlReportSqlForm::Save(ZOR_SqlManager* manager, ZOR_KvlReporter* reporter) {
    if (!manager) return 0;
    // Refused before the manager is touched, so an empty report never gets an index row.
    if (m_report->GetEntryCount() == 0) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlReport::Save: unable to save an empty report");
        if (reporter) reporter->SetFailureReason("the report is empty");
        return 0;
    }
    // Set before SaveToDatabase, which reads the reporter from the report to tell a requested stop
    // from a database error.
    m_report->m_reporter = reporter;
    manager->ResetState();
    // Error texts left by earlier work would otherwise end up in this save's failure reason.
    manager->ClearLastSqlErrors();
    std::string reason;
    if (!SaveToDatabase(manager, &reason)) {
        if (reporter) reporter->SetFailureReason(reason);
        return 0;
    }
    m_report->m_saved = 1;
    return 1;
}

int ZOR_KvlReportSqlForm::IsStored(ZOR_SqlManager* manager, uint32_t* id) {
    if (!manager) return 0;
    // The host name is compared in the same repaired and cut form that SaveToDatabase stores. With
    // the raw name, a host longer than the limit would not match its own row.
    return manager->IsReportExists(KVL_REPORT_FILE_TYPE, m_report->m_date.c_str(), m_report->m_time.c_str(),
                                   DbText(m_report->m_hostName.c_str(), ZOR_KvlReport::kTextMax).c_str(),
                                   m_report->m_reportKey.c_str(), id);
}

int ZOR_KvlReportSqlForm::SaveToDatabase(ZOR_SqlManager* manager, std::string* reason) {
    // Builds a reason such as "insert into reports: " followed by the database's errors, or just
    // the first part when there are none. It returns 0 so that a caller can return its result
    // directly.
    auto failed = [&](const std::string& what) {
        std::string sql = manager->GetLastSqlErrors();
        *reason = sql.empty() ? what : what + ": " + sql;
        return 0;
    };
    uint32_t reportId = ZOR_INVALID_ID;
    // A report that is already stored counts as saved: nothing is written, and a second save adds
    // no duplicate.
    if (IsStored(manager, &reportId)) return 1;
    const std::string host = DbText(m_report->m_hostName.c_str(), ZOR_KvlReport::kTextMax),
                      user = DbText(m_report->m_userName.c_str(), ZOR_KvlReport::kTextMax);
    const std::string title = DbText(m_report->m_reportTitle.c_str(), ZOR_KvlReport::kTextMax),
                      label = DbText(m_report->m_label.c_str(), ZOR_KvlReport::kTextMax);
    if (!manager->CreateReport(KVL_REPORT_FILE_TYPE, m_report->m_date.c_str(), m_report->m_time.c_str(), host.c_str(),
                               user.c_str(), title.c_str(), label.c_str(), m_report->GetChangeCount(), 0, "",
                               m_report->m_reportKey.c_str(), &reportId))
        return failed("insert into reports");

    ZOR_ConfigObj state("State");
    m_report->SerializeReportState(&state);
    // The values are cut in this temporary object only; the report in memory keeps its full texts.
    for (ZOR_Field* f = state.GetFieldList()->GetHead(); f; f = f->next)
        f->SetValue(DbText(f->GetValue(), ZOR_KvlReport::kTextMax).c_str());
    std::string table = ZOR_SqlManager::GetReportTableName(reportId, "_changes");
    // The chain stops at the first step that fails. The schema is registered before CreateTable
    // refers to it by name, and CloseReport comes last, so it is reached only when the properties
    // and every change are in.
    int ok = manager->SaveReportState(&state, reportId) && RegisterChangeSchema(manager) &&
             manager->CreateTable(table.c_str(), kChangeSchema) && WriteEntries(manager, table.c_str()) &&
             manager->CloseReport(reportId);
    if (ok) return 1;
    // The reason is settled before CleanupReport, whose own statements could otherwise change the
    // error texts it is built from.
    if (m_report->m_reporter && m_report->m_reporter->IsStopRequested()) *reason = "stopped";
    else failed("its tables");
    manager->CleanupReport(reportId);
    return 0;
}

int ZOR_KvlReportSqlForm::RegisterChangeSchema(ZOR_SqlManager* manager) {
    // An empty schema text means the name is not registered yet, so later saves through the same
    // manager skip the registration.
    if (*manager->GetTableSchema(kChangeSchema)) return 1;
    return manager->AddTableSchema(kChangeSchema, kChangeColumns, manager->GetAutoNumberClause());
}

// Every text is a bound parameter, made valid UTF-8 and cut to its column; a
// learned and a current value keep the part where they differ.
// The rows go in as one transaction: all of them or none.
int ZOR_KvlReportSqlForm::WriteEntries(ZOR_SqlManager* manager, const char* table) {
    // A driver without transactions still gets the rows, one by one.
    ZOR_SqlTransactionScope transaction(manager);
    // Declared after the transaction, so it is destroyed first: on an early return the statement
    // is gone before the transaction scope ends.
    ZOR_SqlStatementScope statement(manager);
    if (!statement.IsValid()) return 0;
    uint32_t id = statement.GetId();
    manager->SetCurrentStatementId(id);
    std::string insert = "INSERT INTO " + manager->QuoteIdentifier(table) +
                         " (mtype, ctype, mname, descr, refval, actval, fname) VALUES (?, ?, ?, ?, ?, ?, ?);";
    // Prepared once and executed for each change; only the bound values differ between rows.
    if (!manager->PrepareSqlStatement(id, insert.c_str())) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Error executing SQL statement: %s", insert.c_str());
        manager->ReportSqlErrors(id);
        return 0;
    }
    uint32_t total = m_report->m_changeList.count;
    uint32_t done = 0;
    for (tagKVL_CHANGE* c = m_report->m_changeList.first; c; c = c->next) {
        // These two skip DbText, since a plain cut could hide the difference: values of 1000 bytes
        // that differ only in the last one would read alike. They are shortened as a pair because
        // the part to keep depends on both.
        std::string expected = ZOR_Utf8Repair(c->ExpectedValue ? c->ExpectedValue : "");
        std::string actual = ZOR_Utf8Repair(c->ActualValue ? c->ActualValue : "");
        ZOR_KvlValueCut::Shorten(&expected, &actual, ZOR_KvlReport::kTextMax);
        std::string texts[] = {DbText(c->MonitorName, ZOR_KvlReport::kTextMax),
                               DbText(c->Description, ZOR_KvlReport::kTextMax), expected, actual,
                               DbText(c->ObjectName, kObjectNameMax)};
        // Parameters count from 1. The two numbers take 1 and 2, and texts[i] goes to i + 3, so
        // the monitor name is 3 and the object name is 7. The texts array lives until after
        // ExecutePrepared, which matters to a driver that reads bound buffers only at execution.
        int bound = manager->BindParamUInt32(id, 1, c->MonitorType) && manager->BindParamUInt32(id, 2, c->ChangeType);
        for (uint32_t i = 0; i < 5 && bound; ++i) bound = manager->BindParamText(id, i + 3, texts[i].c_str());
        if (!bound || !manager->ExecutePrepared(id)) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "Error executing SQL statement: %s", insert.c_str());
            manager->ReportSqlErrors(id);
            return 0;
        }
        // A 0 here leaves without a commit, and SaveToDatabase then cleans up the report.
        if (!m_report->AdvanceProgress(++done, total)) return 0;
    }
    // Without an open transaction there is nothing to commit, and the rows already executed stand.
    return transaction.IsOpen() ? transaction.Commit() : 1;
}

int ZOR_KvlReportSqlForm::Load(ZOR_SqlManager* manager, ZOR_KvlReporter* reporter, uint32_t reportId) {
    if (!manager) return 0;
    m_report->m_reporter = reporter;
    manager->ResetState();
    ZOR_SqlReportInfo info;
    if (!manager->GetReportInfo(reportId, &info)) return 0;
    // Checked before ClearAll, so an unknown id or another report type leaves the current contents
    // alone. A failure further down leaves the report cleared or partly filled.
    if (info.GetReportType() != KVL_REPORT_FILE_TYPE) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlReport::Load: invalid report type - %ld",
                   static_cast<long>(info.GetReportType()));
        return 0;
    }
    m_report->ClearAll();
    ZOR_ConfigObj state("State");
    if (!manager->LoadReportState(&state, reportId)) return 0;
    m_report->DeserializeReportState(&state);
    std::string table = ZOR_SqlManager::GetReportTableName(reportId, "_changes");
    if (!ReadEntries(manager, table.c_str())) return 0;
    m_report->UpdateResults();
    m_report->m_loaded = 1;
    return 1;
}

int ZOR_KvlReportSqlForm::ReadEntries(ZOR_SqlManager* manager, const char* table) {
    ZOR_SqlStatementScope statement(manager);
    if (!statement.IsValid()) return 0;
    uint32_t id = statement.GetId();
    std::string select = "SELECT id, mtype, ctype, mname, descr, refval, actval, fname FROM " +
                         manager->QuoteIdentifier(table) + " ORDER BY id;";
    if (!manager->ExecuteSqlStatement(id, select.c_str())) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Error executing SQL statement: %s", select.c_str());
        manager->ReportSqlErrors(id);
        return 0;
    }
    uint32_t rowId = 0, monitorType = 0, changeType = 0;
    // The columns are bound once and every fetch writes into these same buffers, so AddChange has
    // to take a row before the next FetchRow overwrites it.
    std::vector<char> monitorName(256), description(256), expected(256), actual(256), objectName(4096);
    int bound = manager->BindResultColumn(id, 1, &rowId) && manager->BindResultColumn(id, 2, &monitorType) &&
                manager->BindResultColumn(id, 3, &changeType) &&
                manager->BindResultColumn(id, 4, monitorName.data(), 256) &&
                manager->BindResultColumn(id, 5, description.data(), 256) &&
                manager->BindResultColumn(id, 6, expected.data(), 256) &&
                manager->BindResultColumn(id, 7, actual.data(), 256) &&
                manager->BindResultColumn(id, 8, objectName.data(), 4096);
    if (!bound) return 0;
    for (;;) {
        // FetchRow's result tells an error from success, and gotRow tells a row from the end. A
        // table without rows therefore loads successfully with no changes.
        int gotRow = 0;
        if (!manager->FetchRow(id, &gotRow)) return 0;
        if (!gotRow) return 1;
        if (!m_report->AddChange(monitorType, monitorName.data(), changeType, description.data(), expected.data(),
                                 actual.data(), objectName.data()))
            return 0;
    }
}

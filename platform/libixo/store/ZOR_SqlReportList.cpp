/*
 * Loads report rows into an owned list, newest first, and trims that list afterwards. Load and
 * LoadFilter empty the list, set the store's error flag for the length of the call and hand over
 * to Query, which builds the SELECT, binds one record and appends a copy of each row that passes.
 * Type and status are filtered by the database, the text pattern here after the fetch. Removal
 * goes through DeleteItem, which frees the info along with its place in the list. A load that
 * fails midway returns 0 and keeps the rows appended so far.
 */
#include "store/ZOR_SqlReportList.h"
#include <cstdio>
#include <cstring>
#include <string>
#include "base/libixo.h"
#include "core/ZOR_Report.h"
#include "sql/ZOR_SqlStatementScope.h"
#include "store/ZOR_SqlManager.h"

namespace {

// Sets the store's report-errors flag for one load and puts the old one back.
class ReportErrorsScope {
public:
    // The old value is saved in the initializer list, before the body overwrites it. sql must not
    // be null, which is why the loaders test the store first.
    ReportErrorsScope(ZOR_SqlInterface* sql, int value) : m_sql(sql), m_saved(sql->GetReportErrors()) {
        m_sql->SetReportErrors(value);
    }
    // Runs on each way out of the loader, so a failed query restores the flag too.
    ~ReportErrorsScope() { m_sql->SetReportErrors(m_saved); }
    // A copy would put the flag back a second time, so copying is ruled out.
    ReportErrorsScope(const ReportErrorsScope&) = delete;
    ReportErrorsScope& operator=(const ReportErrorsScope&) = delete;

private:
    ZOR_SqlInterface* m_sql;
    int m_saved;
};

}  // namespace

ZOR_SqlReportList::ZOR_SqlReportList() = default;

ZOR_SqlReportList::~ZOR_SqlReportList() { ClearAll(); }

// The info is deleted while the node still gives access to it, then the node is taken out. Callers
// must not use item afterwards.
void ZOR_SqlReportList::DeleteItem(Item* item) {
    delete item->item;
    RemoveItem(item);
}

int ZOR_SqlReportList::ClearAll() {
    while (head) DeleteItem(head);
    Clear();
    return 1;
}

int ZOR_SqlReportList::DeleteReport(uint32_t id) {
    Item* item = FindById(id);
    if (!item) return 0;
    DeleteItem(item);
    return 1;
}

int ZOR_SqlReportList::Load(ZOR_SqlManager* store, uint32_t type, uint32_t status, int reportErrors) {
    ClearAll();
    if (!store) return 0;
    ReportErrorsScope flag(store, reportErrors);
    // ZOR_INVALID_ID as the maximum lifts the limit, and the null pattern lets each row pass
    // FilterReport.
    return Query(store, type, status, ZOR_INVALID_ID, 0, nullptr, nullptr);
}

int ZOR_SqlReportList::LoadFilter(ZOR_SqlManager* store, uint32_t type, uint32_t maxCount, uint32_t filterType,
                                  const char* pattern, uint32_t* rowsRead) {
    // Zeroed before the first early return, so the caller gets a defined count even when the load
    // fails.
    if (rowsRead) *rowsRead = 0;
    ClearAll();
    if (!store) return 0;
    ReportErrorsScope flag(store, 0);
    return Query(store, type, ZOR_INVALID_ID, maxCount, filterType, pattern, rowsRead);
}

int ZOR_SqlReportList::Query(ZOR_SqlManager* store, uint32_t type, uint32_t status, uint32_t maxCount,
                             uint32_t filterType, const char* pattern, uint32_t* rowsRead) {
    ZOR_SqlStatementScope stmt(store);
    if (!stmt.IsValid()) return 0;
    std::string text = std::string("SELECT ") + ZOR_SQL_REPORT_COLUMNS + " FROM " +
                       store->QuoteIdentifier(ZOR_SQL_REPORTS_TABLE) + " ";
    // Placeholders are numbered in the order they enter the text: with both filters type is 1 and
    // status is 2, with status alone status is 1. The values themselves are bound and never become
    // part of the text.
    uint32_t param = 0;
    if (type != ZOR_INVALID_ID || status != ZOR_INVALID_ID) text += "WHERE ";
    if (type != ZOR_INVALID_ID) {
        text += "type = ? ";
        store->BindParamUInt32(stmt.GetId(), ++param, type);
    }
    if (status != ZOR_INVALID_ID) {
        text += type != ZOR_INVALID_ID ? "AND status = ? " : "status = ? ";
        store->BindParamUInt32(stmt.GetId(), ++param, status);
    }
    // Reports of the same second stay newest first by their id.
    text += "ORDER BY dt DESC, id DESC;";
    if (!store->ExecuteSqlStatement(stmt.GetId(), text.c_str())) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SqlReportList::Load: Cannot allocate SQL statement");
        store->ReportSqlErrors(stmt.GetId());
        return 0;
    }
    // One record serves the whole loop. It stays bound, so it has to live until the last fetch,
    // and AppendRow copies what is kept.
    tagZOR_SQL_REPORT_DATA row{};
    if (!BindColumns(store, stmt.GetId(), &row)) return 0;
    uint32_t read = 0;
    uint32_t kept = 0;
    for (;;) {
        int gotRow = 0;
        // The return value reports an error, gotRow whether a row came; success with gotRow still
        // 0 is the end of the result.
        if (!store->FetchRow(stmt.GetId(), &gotRow)) return 0;
        if (!gotRow) break;
        ++read;
        if (rowsRead) *rowsRead = read;
        // Reaching maxCount does not end the loop, because the remaining rows still have to be
        // counted. With maxCount 2 and five matching rows, two are kept and *rowsRead ends at 5.
        if (kept >= maxCount || !FilterReport(&row, filterType, pattern)) continue;
        if (!AppendRow(&row)) return 0;
        ++kept;
    }
    return 1;
}

int ZOR_SqlReportList::AppendRow(const tagZOR_SQL_REPORT_DATA* row) {
    auto* info = new ZOR_SqlReportInfo(row);
    if (!info->IsValid()) {
        delete info;
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SqlReportList::Load: Cannot create report info object");
        return 0;
    }
    // The report id becomes the key by which DeleteReport finds the item.
    AddItemToTail(info, info->GetReportId());
    return 1;
}

int ZOR_SqlReportList::BindColumns(ZOR_SqlManager* store, uint32_t statement, tagZOR_SQL_REPORT_DATA* row) {
    return ZOR_SqlReportInfo::BindReportColumns(store, statement, row);
}

// The chosen column is turned into text, raised to capitals and searched for the pattern at any
// position: the title "Weekly disks" passes for "DISK". Only a to z are raised, and a pattern
// containing one of them matches nothing.
int ZOR_SqlReportList::FilterReport(const tagZOR_SQL_REPORT_DATA* row, uint32_t filterType, const char* pattern) {
    if (!pattern || !*pattern) return 1;
    tagZOR_DATE date{};
    tagZOR_TIME time{};
    ZOR_SqlReportInfo::SplitTimestamp(&row->dt, &date, &time);
    char buf[ZOR_SQL_TEXT_SIZE] = {0};
    std::string text;
    switch (filterType) {
    case ZOR_SQL_FILTER_TITLE: text = row->title; break;
    case ZOR_SQL_FILTER_HOST: text = row->hostName; break;
    case ZOR_SQL_FILTER_STATUS: text = ZOR_GetReportStatusDescr(row->status); break;
    case ZOR_SQL_FILTER_DATE:
        ZOR_FormatDateString(&date, 0, "-", buf, sizeof(buf));
        text = buf;
        break;
    case ZOR_SQL_FILTER_TIME:
        ZOR_FormatTimeString(&time, buf, sizeof(buf));
        text = buf;
        break;
    case ZOR_SQL_FILTER_ID: text = std::to_string(row->id); break;
    // An unknown filter type lets the row pass, just as a missing pattern does.
    default: return 1;
    }
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return text.find(pattern) != std::string::npos ? 1 : 0;
}

int ZOR_SqlReportList::FilterInputSignature(const char* sig) {
    const std::string wanted = sig ? sig : "";
    for (Item* item = head; item;) {
        // Read before the deletion, since item can no longer be used to step on after it.
        Item* next = item->next;
        if (wanted != item->item->GetInputSignature()) DeleteItem(item);
        item = next;
    }
    return 1;
}

// After a load the head is the newest report, so this drops the newest n. An n beyond the length
// empties the list.
int ZOR_SqlReportList::RemoveReportsFromHead(uint32_t n) {
    for (uint32_t i = 0; i < n && head; ++i) DeleteItem(head);
    return 1;
}

// The counterpart for the oldest reports, which a load puts at the tail.
int ZOR_SqlReportList::RemoveReportsFromTail(uint32_t n) {
    for (uint32_t i = 0; i < n && tail; ++i) DeleteItem(tail);
    return 1;
}

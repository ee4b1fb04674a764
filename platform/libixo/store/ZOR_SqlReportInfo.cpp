/*
 * Turns one fetched row of the reports table into an object that owns its strings.
 * BindReportColumns points a statement's result columns at a plain record, each fetch refills that
 * record, and the row constructor copies it through SetFromRow, so the record can be reused for
 * the next row. Texts pass through Cut, which bounds their length, and the timestamp is split into
 * a date and a time part.
 */
#include "store/ZOR_SqlReportInfo.h"
#include "sql/ZOR_SqlInterface.h"

ZOR_SqlReportInfo::ZOR_SqlReportInfo() { m_valid = 1; }

// A null row returns before m_valid is set, with the fields at their defaults;
// ZOR_SqlReportList::AppendRow tests validity before it keeps an info.
ZOR_SqlReportInfo::ZOR_SqlReportInfo(const tagZOR_SQL_REPORT_DATA* row) {
    if (!row) return;
    SetFromRow(row);
    m_valid = 1;
}

// The row must not be null; the row constructor checks that before it calls.
void ZOR_SqlReportInfo::SetFromRow(const tagZOR_SQL_REPORT_DATA* row) {
    m_reportId = row->id;
    m_reportType = row->type;
    m_reportStatus = row->status;
    SplitTimestamp(&row->dt, &m_date, &m_time);
    SetHostName(row->hostName);
    SetUserName(row->userName);
    SetReportTitle(row->title);
    SetLabel(row->label);
    SetInputSignature(row->inputSig);
    SetInputDescription(row->inputDescr);
    m_totalFiles = row->files;
    m_totalSpace = row->space;
}

// The chain stops at the first binding that fails and leaves the later columns unbound. Column
// numbers start at 1 and must follow ZOR_SQL_REPORT_COLUMNS, not the record: status is tenth there
// but third in the record.
int ZOR_SqlReportInfo::BindReportColumns(ZOR_SqlInterface* sql, uint32_t statement, tagZOR_SQL_REPORT_DATA* row) {
    if (!sql || !row) return 0;
    return sql->BindResultColumn(statement, 1, &row->id) && sql->BindResultColumn(statement, 2, &row->type) &&
           sql->BindResultColumn(statement, 3, &row->dt) &&
           sql->BindResultColumn(statement, 4, row->hostName, sizeof(row->hostName)) &&
           sql->BindResultColumn(statement, 5, row->userName, sizeof(row->userName)) &&
           sql->BindResultColumn(statement, 6, row->title, sizeof(row->title)) &&
           sql->BindResultColumn(statement, 7, row->label, sizeof(row->label)) &&
           sql->BindResultColumn(statement, 8, &row->files) && sql->BindResultColumn(statement, 9, &row->space) &&
           sql->BindResultColumn(statement, 10, &row->status) &&
           sql->BindResultColumn(statement, 11, row->inputDescr, sizeof(row->inputDescr)) &&
           sql->BindResultColumn(statement, 12, row->inputSig, sizeof(row->inputSig));
}

// Both outputs are cleared first, so a null dt gives zeros instead of stale values. The output
// pointers themselves must not be null.
void ZOR_SqlReportInfo::SplitTimestamp(const tagZOR_SQL_TIMESTAMP* dt, tagZOR_DATE* date, tagZOR_TIME* time) {
    *date = tagZOR_DATE{};
    *time = tagZOR_TIME{};
    if (!dt) return;
    date->year = dt->year;
    date->month = int16_t(dt->month);
    date->day = int16_t(dt->day);
    time->hour = int16_t(dt->hour);
    time->minute = int16_t(dt->minute);
    time->second = int16_t(dt->second);
}

void ZOR_SqlReportInfo::SetDate(const tagZOR_DATE* date) {
    if (date) m_date = *date;
}

void ZOR_SqlReportInfo::SetTime(const tagZOR_TIME* time) {
    if (time) m_time = *time;
}

const char* ZOR_SqlReportInfo::GetTypeDescription() const { return GetTypeDescription(m_reportType); }

const char* ZOR_SqlReportInfo::GetTypeDescription(uint32_t type) {
    switch (type) {
    case 201: return "Duplicate Files";
    case 202: return "Disk Space Analysis";
    case 203: return "File Classification";
    case 204: return "Disk Change Monitor";
    case 208: return "File Search";
    case 210: return "Korvell";
    default: return "Invalid Report Type";
    }
}

// Null becomes an empty text. The limit leaves room for a terminating zero: of 300 characters the
// first 255 remain.
std::string ZOR_SqlReportInfo::Cut(const char* text) {
    std::string value = text ? text : "";
    if (value.size() > ZOR_SQL_TEXT_SIZE - 1) value.resize(ZOR_SQL_TEXT_SIZE - 1);
    return value;
}

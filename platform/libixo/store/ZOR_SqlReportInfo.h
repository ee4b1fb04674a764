// One row of the table "reports".
#pragma once
#include <string>
#include "core/ZOR_DateTime.h"
#include "core/ZOR_Object.h"
#include "core/ZOR_Types.h"
#include "sql/ZOR_SqlInterface.h"

class ZOR_SqlInterface;

// Size of each text buffer in the record, terminating zero included; Cut derives its limit of 255
// from it.
constexpr uint32_t ZOR_SQL_TEXT_SIZE = 256;
// The columns of "reports" in the order BindReportColumns binds them.
constexpr const char* ZOR_SQL_REPORT_COLUMNS =
    "id, type, dt, hname, uname, title, label, files, space, status, idescr, isig";

// The record a query's result columns are bound into.
struct tagZOR_SQL_REPORT_DATA {
    // The member order differs from the column order. The binding ties each column to a member by
    // its address, so a new column needs a member, a place in the column list and a matching
    // number in BindReportColumns.
    uint32_t id;
    uint32_t type;
    uint32_t status;
    uint32_t files;
    uint64_t space;
    tagZOR_SQL_TIMESTAMP dt;
    // Fixed buffers, because the binding is handed each one's address together with its sizeof as
    // the limit.
    char title[ZOR_SQL_TEXT_SIZE];
    char label[ZOR_SQL_TEXT_SIZE];
    char hostName[ZOR_SQL_TEXT_SIZE];
    char userName[ZOR_SQL_TEXT_SIZE];
    char inputDescr[ZOR_SQL_TEXT_SIZE];
    char inputSig[ZOR_SQL_TEXT_SIZE];
};

// Holds its own copies of the texts, so it stays usable after the record it was made from is
// refilled or gone.
class ZOR_SqlReportInfo : public ZOR_Object {
public:
    // An info made this way counts as valid at once, with zero numbers and empty texts, and is
    // filled through the setters.
    ZOR_SqlReportInfo();
    explicit ZOR_SqlReportInfo(const tagZOR_SQL_REPORT_DATA* row);  // fraction of dt dropped
    ~ZOR_SqlReportInfo() override = default;

    uint32_t GetReportId() const { return m_reportId; }
    void SetReportId(uint32_t id) { m_reportId = id; }
    uint32_t GetReportType() const { return m_reportType; }
    void SetReportType(uint32_t type) { m_reportType = type; }
    uint32_t GetReportStatus() const { return m_reportStatus; }
    void SetReportStatus(uint32_t status) { m_reportStatus = status; }
    // Points into this object: a write through it changes the stored date, and the pointer must
    // not outlive the info. GetTime works the same way.
    tagZOR_DATE* GetDate() { return &m_date; }
    void SetDate(const tagZOR_DATE* date);
    tagZOR_TIME* GetTime() { return &m_time; }
    void SetTime(const tagZOR_TIME* time);

    // Text setters copy at most 255 characters.
    const char* GetHostName() const { return m_hostName.c_str(); }
    // Replacing the text can invalidate a pointer taken earlier from GetHostName; this holds for
    // the other text pairs too.
    void SetHostName(const char* text) { m_hostName = Cut(text); }
    const char* GetUserName() const { return m_userName.c_str(); }
    void SetUserName(const char* text) { m_userName = Cut(text); }
    const char* GetReportTitle() const { return m_title.c_str(); }
    void SetReportTitle(const char* text) { m_title = Cut(text); }
    const char* GetLabel() const { return m_label.c_str(); }
    void SetLabel(const char* text) { m_label = Cut(text); }
    const char* GetInputSignature() const { return m_inputSig.c_str(); }
    void SetInputSignature(const char* text) { m_inputSig = Cut(text); }
    const char* GetInputDescription() const { return m_inputDescr.c_str(); }
    void SetInputDescription(const char* text) { m_inputDescr = Cut(text); }

    uint32_t GetTotalFiles() const { return m_totalFiles; }
    void SetTotalFiles(uint32_t files) { m_totalFiles = files; }
    uint64_t GetTotalSpace() const { return m_totalSpace; }
    void SetTotalSpace(uint64_t space) { m_totalSpace = space; }

    const char* GetTypeDescription() const;
    // Works without an object. An unlisted code gives a text as well, never null, and the result
    // is a literal that must not be freed.
    static const char* GetTypeDescription(uint32_t type);

    // Copies a fetched row.
    void SetFromRow(const tagZOR_SQL_REPORT_DATA* row);
    // Binds the columns of ZOR_SQL_REPORT_COLUMNS to a row record; 0 when a binding fails.
    static int BindReportColumns(ZOR_SqlInterface* sql, uint32_t statement, tagZOR_SQL_REPORT_DATA* row);

    // Date and time parts of a DATETIME value.
    static void SplitTimestamp(const tagZOR_SQL_TIMESTAMP* dt, tagZOR_DATE* date, tagZOR_TIME* time);

private:
    static std::string Cut(const char* text);

    uint32_t m_reportId = 0;
    uint32_t m_reportType = 0;
    uint32_t m_reportStatus = 0;
    // Date and time come together from the single dt column, but SetDate and SetTime can change
    // them separately, and both ignore null.
    tagZOR_DATE m_date{};
    tagZOR_TIME m_time{};
    std::string m_hostName;
    std::string m_userName;
    std::string m_title;
    std::string m_label;
    std::string m_inputSig;
    std::string m_inputDescr;
    uint32_t m_totalFiles = 0;
    uint64_t m_totalSpace = 0;
};

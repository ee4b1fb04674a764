// The result of one monitor run or of a whole job: a header and an ordered list
// of changes. Stored forms: the native report file "SigState" (FileType 210,
// ZOR_KvlReportFileForm), the configuration object "ReportObj"
// (ZOR_KvlReportObjectForm), and the SQL form of report type 210
// (ZOR_KvlReportSqlForm).
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_Object.h"
#include "core/ZOR_Types.h"

class ZOR_KvlReporter;
class ZOR_SqlManager;
class ZOR_StringStor;

constexpr uint32_t KVL_REPORT_FILE_TYPE = 210;
constexpr const char* KVL_REPORT_VERSION = "1.0";
constexpr const char* KVL_REPORT_DEFAULT_TITLE = "Korvell Report";
// Marks an absent text in a change record of the native report file.
constexpr const char* KVL_REPORT_NO_VALUE = "-KVL-NV-";
// Description of the entry that names a failed task (change type 0).
constexpr const char* KVL_REPORT_FAILED_TEXT = "Operation Failed";

// One change; every text is NULL when absent or empty.
struct tagKVL_CHANGE {
    uint32_t ChangeType;
    uint32_t MonitorType;
    const char* MonitorName;
    const char* ExpectedValue;
    const char* ActualValue;
    const char* ObjectName;
    const char* Description;
    tagKVL_CHANGE* next;
};

struct tagKVL_CHANGE_LIST {
    tagKVL_CHANGE* first;
    tagKVL_CHANGE* last;
    uint32_t count;
};

class ZOR_KvlReport : public ZOR_Object {
public:
    // Bytes of a header text, and of a text of an entry in the SQL form.
    static constexpr size_t kTextMax = 255;

    ZOR_KvlReport();
    ~ZOR_KvlReport() override = default;
    ZOR_KvlReport(const ZOR_KvlReport&) = delete;
    ZOR_KvlReport& operator=(const ZOR_KvlReport&) = delete;

    const char* GetDate() const { return m_date.c_str(); }
    void SetDate(const char* text);
    const char* GetTime() const { return m_time.c_str(); }
    void SetTime(const char* text);
    const char* GetHostName() const { return m_hostName.c_str(); }
    void SetHostName(const char* text);
    const char* GetUserName() const { return m_userName.c_str(); }
    void SetUserName(const char* text);
    const char* GetReportTitle() const { return m_reportTitle.c_str(); }
    void SetReportTitle(const char* text);
    const char* GetTestName() const { return m_testName.c_str(); }
    void SetTestName(const char* text);
    const char* GetLabel() const { return m_label.c_str(); }
    void SetLabel(const char* text);
    const char* GetComment() const { return m_comment.c_str(); }
    void SetComment(const char* text);
    // Tells reports of the same second and host apart: a random text given at
    // every stamp (UpdateResults with a title); "" for a report stored before keys.
    const char* GetReportKey() const { return m_reportKey.c_str(); }
    void SetReportKey(const char* text);

    int IsSaved() const { return m_saved; }
    void SetSaved(int value) { m_saved = value; }
    int IsLoaded() const { return m_loaded; }
    void SetLoaded(int value) { m_loaded = value; }
    int IsChanged() const { return m_changed; }
    void SetChanged(int value) { m_changed = value; }
    int IsPersistent() const { return m_saved || m_loaded ? 1 : 0; }

    ZOR_ConfigObj* GetResults() { return &m_results; }
    // The list holds the changes and, in a job report, an entry for each
    // failed task; the two are counted apart.
    tagKVL_CHANGE_LIST* GetChangeList() { return &m_changeList; }
    uint32_t GetEntryCount() const { return m_changeList.count; }
    uint32_t GetChangeCount() const { return m_changeList.count - m_failedTasks; }
    uint32_t GetFailedTaskCount() const { return m_failedTasks; }
    static int IsFailedTask(const tagKVL_CHANGE* change);

    // "No Changes Detected", "3 Changes Detected" or "1 Task Failed, 0 Changes Detected".
    std::string BuildSummaryText() const;

    // Appends the entry of a failed task of the monitor; its reason (the
    // first error the task logged) is kept as the entry's actual value.
    int AddFailedTask(uint32_t monitorType, const char* monitorName, const char* reason = nullptr);
    // The reason of a failed task's entry; NULL for a change or when none was recorded.
    static const char* GetFailureReason(const tagKVL_CHANGE* change);
    // The entry's description for people: "Operation Failed (reason)" for a
    // failed task with a reason, else the description.
    static std::string DescribeEntry(const tagKVL_CHANGE* change);
    int AddChange(uint32_t monitorType, const char* monitorName, uint32_t changeType, const char* description,
                  const char* expectedValue, const char* actualValue, const char* objectName);
    int AddChanges(ZOR_KvlReport* other);

    // Stamps date, time, host, user, title, test name and label, then the summary.
    int UpdateResults(const char* title, const char* testName);

    int ClearAll();
    int ClearData();

    // Native report file, written beside its final name and renamed on
    // success; reason (when given) says why a save failed.
    int Save(const char* path, ZOR_KvlReporter* reporter, std::string* reason = nullptr);
    // The same, but never over a file that is there: 0 with errno EEXIST then.
    int SaveNew(const char* path, std::string* reason);
    int Load(const char* path);

    int Serialize(ZOR_ConfigObj* obj, ZOR_KvlReporter* reporter);
    int Deserialize(ZOR_ConfigObj* obj, ZOR_KvlReporter* reporter);
    // A report sent in parts: the header and the entries from first on, as
    // many as fit maxBytes of the wire form (at least one); *sent gets their
    // count. A part read in this form reads with Deserialize (the first) and
    // AppendPart (the next ones, in order).
    int SerializePart(ZOR_ConfigObj* obj, uint32_t first, uint64_t maxBytes, uint32_t* sent);
    int AppendPart(ZOR_ConfigObj* obj);
    // About the bytes of the object form on the wire (the frame's body).
    uint64_t GetWireSize() const;
    // About the memory the entries hold.
    uint64_t GetMemoryBytes() const { return m_memoryBytes; }

    // SQL form: report type 210 with the tables "rp_<id>_props" and "rp_<id>_changes".
    // Every text is stored as valid UTF-8 (invalid bytes become U+FFFD, as the
    // report writers show them); a learned and a current value longer than
    // their column keep the part where they differ (ZOR_KvlValueCut), every
    // other form keeps them whole. A report that is stored already (same second,
    // host and key) is not stored again and counts as saved. On failure the
    // reporter (when given) gets the reason.
    int Save(ZOR_SqlManager* manager, ZOR_KvlReporter* reporter);
    // 1 with *id when this report is in the database.
    int IsStored(ZOR_SqlManager* manager, uint32_t* id);
    int Load(ZOR_SqlManager* manager, ZOR_KvlReporter* reporter, uint32_t reportId);

    int SetContents(ZOR_KvlReport* src);

    int IsLocal() const;
    int IsCurrent() const;

    // Copies src to dst (strlen(src) + 1 bytes) with "^" for every apostrophe.
    static void CopyChangeData(char* dst, const char* src);

private:
    // The stored forms read and write the header and the entries.
    friend class ZOR_KvlReportFileForm;
    friend class ZOR_KvlReportObjectForm;
    friend class ZOR_KvlReportSqlForm;

    int UpdateResults();
    int SerializeReportState(ZOR_ConfigObj* state);
    int DeserializeReportState(ZOR_ConfigObj* state);
    const char* StoreText(const char* text);
    // Advances the reporter's progress; 0 when the reporter was asked to stop.
    int AdvanceProgress(uint32_t done, uint32_t total);

    ZOR_KvlReporter* m_reporter = nullptr;
    ZOR_ConfigObj m_results{"Results"};
    // Change nodes and their texts; deques keep every address stable.
    std::deque<tagKVL_CHANGE> m_changePool;
    std::deque<std::string> m_textPool;
    tagKVL_CHANGE_LIST m_changeList{nullptr, nullptr, 0};
    uint32_t m_failedTasks = 0;
    uint64_t m_memoryBytes = 0;
    std::string m_date;
    std::string m_time;
    std::string m_hostName;
    std::string m_userName;
    std::string m_reportTitle = KVL_REPORT_DEFAULT_TITLE;
    std::string m_testName;
    std::string m_label;
    std::string m_comment;
    std::string m_reportKey;
    int m_saved = 0;
    int m_loaded = 0;
    int m_changed = 0;
};

// One command posted to the task manager's queue. A new object per post; it
// is freed by the manager's thread once neither the caller nor the queue
// holds it, so a command that timed out is never reused or freed while queued.
#pragma once
#include <atomic>
#include <mutex>
#include <string>
#include <vector>
#include "core/ZOR_Object.h"
#include "core/ZOR_ReportCapture.h"
#include "core/ZOR_Sync.h"
#include "core/ZOR_Types.h"

class ZOR_ConfigObj;

// Opcodes
constexpr uint32_t KVL_CMD_START_TASK = 0;
constexpr uint32_t KVL_CMD_STOP_TASK = 1;
constexpr uint32_t KVL_CMD_STOP_ALL = 2;
constexpr uint32_t KVL_CMD_GET_TASK_REPORT = 3;
constexpr uint32_t KVL_CMD_GET_JOB_REPORT = 4;
constexpr uint32_t KVL_CMD_DELETE_MONITOR = 5;

class ZOR_KvlTaskCmd : public ZOR_Object {
public:
    explicit ZOR_KvlTaskCmd(uint32_t clientId);
    ZOR_KvlTaskCmd(const ZOR_KvlTaskCmd&) = delete;
    ZOR_KvlTaskCmd& operator=(const ZOR_KvlTaskCmd&) = delete;

    // Opcode and arguments back to 0xFFFFFFFF, status 10, no report object.
    void Reset();

    uint32_t GetClientId() const { return m_clientId; }
    uint32_t m_opcode = ZOR_INVALID_ID;
    std::atomic<uint32_t> m_status{10};  // 10 not executed, 1 succeeded, 0 failed
    uint32_t m_jobId = ZOR_INVALID_ID;
    uint32_t m_taskId = ZOR_INVALID_ID;
    uint32_t m_monitorId = ZOR_INVALID_ID;
    uint32_t m_monitorType = ZOR_INVALID_ID;
    uint32_t m_mode = ZOR_INVALID_ID;
    ZOR_ConfigObj* m_report = nullptr;  // the caller's object; detached on time-out
    // A report fetch: the whole report, or the part from this entry on.
    static constexpr uint32_t kWholeReport = ZOR_INVALID_ID;
    uint32_t m_first = kWholeReport;
    uint32_t m_entryCount = 0;  // reply of a report fetch: the report's entries
    std::string m_reason;       // reply of a refused command: why
    // Reply of a failed command: what the manager's thread reported while it ran.
    std::vector<ZOR_ReportCapture::Entry> m_reported;

    // Flags of the command list (guarded by the manager's command-list lock)
    int m_inUse = 1;    // the client still holds the object
    int m_waiting = 0;  // a caller waits for the result
    int m_queued = 0;   // in the queue or being executed

    ZOR_Event m_done{0, 0};  // auto-reset; set when executed
    std::mutex m_execLock;   // held while the handler runs and while a caller detaches
                             // (order: server/ZOR_KvlLockOrder.h)

private:
    uint32_t m_clientId;
};

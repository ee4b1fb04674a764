/*
 * Turns each request into a command for the manager's thread and carries the outcome back to the
 * caller. The request methods supply two steps: one fills in the operation code and arguments, the
 * other copies results out. Post runs both before it returns, which is why they can capture the
 * caller's parameters by reference.
 */
#include "engine/ZOR_KvlTaskRequests.h"
#include "core/ZOR_Report.h"
#include "core/ZOR_ReportCapture.h"
#include "engine/ZOR_KvlCommandQueue.h"
#include "engine/ZOR_KvlTaskCmd.h"

namespace {

unsigned long AsULong(uint32_t value) { return static_cast<unsigned long>(value); }

}  // namespace

int ZOR_KvlTaskRequests::Post(uint32_t clientId, const char* operation, const CommandStep& fill,
                              const CommandStep& take, std::string* reason) {
    // What a connection left queued without waiting is bounded: it waits for its turn first.
    uint32_t detached = m_commands->CountDetached(clientId);
    // Refused before a command is created, so there is nothing to release on this path.
    if (detached >= kMaxDetachedCommands) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlTaskManager::%s: %lu commands of client %lu are still queued", operation,
                   AsULong(detached), AsULong(clientId));
        if (reason) *reason = "The server is still busy with earlier commands of this connection";
        return 0;
    }
    ZOR_KvlTaskCmd* cmd = nullptr;
    // A failed creation returns 0 and leaves the reason untouched.
    if (!m_commands->Create(clientId, &cmd)) return 0;
    // Must come before posting: once queued, the command may be read by the manager's thread.
    fill(cmd);
    int ok = m_commands->Post(cmd, operation);
    // Results are copied only on success, so after a failure the caller's output variables keep
    // their old values. Requests without results pass no step here.
    if (ok && take) take(cmd);
    // A refusal's reason is there once the command ran (a time-out leaves none);
    // what the manager's thread reported reaches this thread's capture.
    if (!ok && cmd->m_status.load() != 10) {
        if (reason) *reason = cmd->m_reason;
        for (const ZOR_ReportCapture::Entry& entry : cmd->m_reported)
            ZOR_ReportCapture::Keep(entry.level, entry.text.c_str());
    }
    // Needed after success and failure alike, and only after the last read of the command:
    // results, reason and reported entries are all taken from it above.
    m_commands->Release(cmd);
    return ok;
}

int ZOR_KvlTaskRequests::StartTask(uint32_t clientId, uint32_t monitorId, uint32_t monitorType, uint32_t mode,
                                   uint32_t jobId, uint32_t* taskId, std::string* reason) {
    auto fill = [&](ZOR_KvlTaskCmd* cmd) {
        cmd->m_opcode = KVL_CMD_START_TASK;
        cmd->m_monitorId = monitorId;
        cmd->m_monitorType = monitorType;
        cmd->m_mode = mode;
        cmd->m_jobId = jobId;
    };
    auto take = [&](ZOR_KvlTaskCmd* cmd) {
        // For a start the task id is a result; the stop and task report requests use the same
        // field as input.
        if (taskId) *taskId = cmd->m_taskId;
    };
    return Post(clientId, "StartTask", fill, take, reason);
}

int ZOR_KvlTaskRequests::StopTask(uint32_t clientId, uint32_t taskId) {
    return Post(clientId, "StopTask", [&](ZOR_KvlTaskCmd* cmd) {
        cmd->m_opcode = KVL_CMD_STOP_TASK;
        cmd->m_taskId = taskId;
    });
}

int ZOR_KvlTaskRequests::StopAllTasks(uint32_t clientId) {
    return Post(clientId, "StopAllTasks", [](ZOR_KvlTaskCmd* cmd) { cmd->m_opcode = KVL_CMD_STOP_ALL; });
}

int ZOR_KvlTaskRequests::GetTaskReport(uint32_t clientId, uint32_t taskId, ZOR_ConfigObj* report, uint32_t first,
                                       uint32_t* entryCount) {
    auto fill = [&](ZOR_KvlTaskCmd* cmd) {
        cmd->m_opcode = KVL_CMD_GET_TASK_REPORT;
        cmd->m_taskId = taskId;
        // Only the pointer travels with the command, so the report is written straight into the
        // caller's object and needs no copying in the step below.
        cmd->m_report = report;
        cmd->m_first = first;
    };
    auto take = [&](ZOR_KvlTaskCmd* cmd) {
        if (entryCount) *entryCount = cmd->m_entryCount;
    };
    return Post(clientId, "GetTaskReport", fill, take);
}

int ZOR_KvlTaskRequests::GetJobReport(uint32_t clientId, uint32_t jobId, ZOR_ConfigObj* report, uint32_t first,
                                      uint32_t* entryCount) {
    // Differs from the task report in its operation code and in naming its target by job id.
    auto fill = [&](ZOR_KvlTaskCmd* cmd) {
        cmd->m_opcode = KVL_CMD_GET_JOB_REPORT;
        cmd->m_jobId = jobId;
        cmd->m_report = report;
        cmd->m_first = first;
    };
    auto take = [&](ZOR_KvlTaskCmd* cmd) {
        if (entryCount) *entryCount = cmd->m_entryCount;
    };
    return Post(clientId, "GetJobReport", fill, take);
}

int ZOR_KvlTaskRequests::DeleteMonitor(uint32_t clientId, uint32_t monitorId) {
    // No reason string is passed, so a refusal shows as 0, along with whatever the manager's
    // thread reported while running the command.
    return Post(clientId, "DeleteMonitor", [&](ZOR_KvlTaskCmd* cmd) {
        cmd->m_opcode = KVL_CMD_DELETE_MONITOR;
        cmd->m_monitorId = monitorId;
    });
}

// The commands that front ends post to the task manager's thread, each on
// the caller's thread: it waits up to kCommandTimeout for the answer. What
// one connection left queued without waiting is bounded.
#pragma once
#include <functional>
#include <string>
#include "core/ZOR_Types.h"

class ZOR_ConfigObj;
class ZOR_KvlCommandQueue;
class ZOR_KvlTaskCmd;

class ZOR_KvlTaskRequests {
public:
    // Commands of one connection that its caller no longer waits for (timed
    // out) and that are still queued, at most; a further post is refused.
    static constexpr uint32_t kMaxDetachedCommands = 4;

    explicit ZOR_KvlTaskRequests(ZOR_KvlCommandQueue* commands) : m_commands(commands) {}

    // 1 when executed and succeeded; *reason (when given) says why a start was refused.
    int StartTask(uint32_t clientId, uint32_t monitorId, uint32_t monitorType, uint32_t mode, uint32_t jobId,
                  uint32_t* taskId, std::string* reason);
    int StopTask(uint32_t clientId, uint32_t taskId);
    int StopAllTasks(uint32_t clientId);
    int GetTaskReport(uint32_t clientId, uint32_t taskId, ZOR_ConfigObj* report, uint32_t first, uint32_t* entryCount);
    int GetJobReport(uint32_t clientId, uint32_t jobId, ZOR_ConfigObj* report, uint32_t first, uint32_t* entryCount);
    int DeleteMonitor(uint32_t clientId, uint32_t monitorId);

private:
    using CommandStep = std::function<void(ZOR_KvlTaskCmd*)>;
    // One command posted and waited for: fill sets its op code and arguments,
    // take reads its results once it succeeded; *reason gets a refusal's reason.
    int Post(uint32_t clientId, const char* operation, const CommandStep& fill, const CommandStep& take = nullptr,
             std::string* reason = nullptr);

    ZOR_KvlCommandQueue* m_commands;
};

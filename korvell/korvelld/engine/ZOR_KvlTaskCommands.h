// The handlers of the commands that front ends post to the task manager:
// start and stop a task, stop every task, fetch a task's or a job's report,
// delete a monitor. They run on the manager's thread, each under its lock.
#pragma once
#include <string>
#include "core/ZOR_Types.h"

class ZOR_KvlReport;
class ZOR_KvlTaskCmd;
class ZOR_KvlTaskManager;

class ZOR_KvlTaskCommands {
public:
    explicit ZOR_KvlTaskCommands(ZOR_KvlTaskManager* manager) : m_manager(manager) {}

    // The handler of the command's op code: 1 when it succeeded.
    int Run(ZOR_KvlTaskCmd* cmd);

    int DoStartTask(ZOR_KvlTaskCmd* cmd);
    int DoStopTask(ZOR_KvlTaskCmd* cmd);
    int DoGetTaskReport(ZOR_KvlTaskCmd* cmd);
    int DoGetJobReport(ZOR_KvlTaskCmd* cmd);
    int DoDeleteMonitor(ZOR_KvlTaskCmd* cmd);

private:
    // A fetch of the whole report is refused, with its reason, when one reply cannot hold it.
    int FitsOneReply(ZOR_KvlReport* report, ZOR_KvlTaskCmd* cmd, const std::string& what);
    // Serializes the report as the fetch command asks (the caller holds what guards it).
    int ServeReport(ZOR_KvlReport* report, ZOR_KvlTaskCmd* cmd, uint32_t* sent);

    ZOR_KvlTaskManager* m_manager;
};

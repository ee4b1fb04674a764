// The summary of one job that the job pages and feeds show: whether a task
// of it runs, its changes and errors, its canceled tasks and a status text.
#pragma once
#include <string>
#include "core/ZOR_ThreadSafety.h"
#include "core/ZOR_Types.h"
#include "engine/ZOR_KvlTaskManager.h"

class ZOR_KvlJob;

struct ZOR_KvlWebJobStatus {
    uint32_t active = 0;
    uint32_t changes = 0;
    uint32_t errors = 0;
    uint32_t canceled = 0;
    std::string text;

    // The caller holds the task-manager lock.
    static ZOR_KvlWebJobStatus Build(ZOR_KvlTaskManager* tasks, ZOR_KvlJob* job) ZOR_REQUIRES(tasks->TasksLock());
    const char* Icon(ZOR_KvlJob* job) const;
};

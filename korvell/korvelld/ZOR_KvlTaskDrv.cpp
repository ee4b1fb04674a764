/*
 * Runs one learn or verify pass over the system services or kernel drivers that the monitor's mode
 * selects. Learn scans the system and saves the list as state; verify loads that state, scans
 * again and merges the differences into the task's report. Both work on lists local to the run,
 * and m_count is what the status text shows meanwhile.
 */
#include "ZOR_KvlTaskDrv.h"
#include <cstdio>
#include "ZOR_KvlDrvList.h"
#include "ZOR_KvlStateObject.h"
#include "ZOR_KvlTypes.h"

namespace {
constexpr const char* kClass = "ZOR_KvlTaskDrv";
}

ZOR_KvlTaskDrv::ZOR_KvlTaskDrv(ZOR_KvlTaskManager* manager, uint32_t mode) : ZOR_KvlTask(manager, mode) {
    m_valid = (m_valid && m_monitor.IsValid()) ? 1 : 0;
}

ZOR_KvlTaskDrv::~ZOR_KvlTaskDrv() {
    // The thread must end here, while m_monitor and m_count still exist; they are destroyed before
    // the base destructor runs.
    StopProcess(0);
    m_count = 0;
}

int ZOR_KvlTaskDrv::StartProcess() { return StartTaskThread(kClass); }

int ZOR_KvlTaskDrv::StopProcess(int cancel) { return StopTaskThread(cancel, __FILE__); }

uint32_t ZOR_KvlTaskDrv::ThreadFunc() {
    int result = 0;
    if (GetMode() == KVL_TASK_LEARN) result = DoProcessLearn();
    else if (GetMode() == KVL_TASK_VERIFY) result = DoProcessVerify();
    return FinishRun(result);
}

int ZOR_KvlTaskDrv::GetDescription(char* buf, uint32_t size) {
    if (!buf || !size) return 0;
    // Read once, so that the number and its plural agree even if the worker changes the count in
    // between.
    uint32_t count = m_count;
    snprintf(buf, size, "%lu %s%s", static_cast<unsigned long>(count),
             m_monitor.GetMode() == KVL_DRV_MODE_DRIVERS ? "Kernel Driver" : "System Service", count == 1 ? "" : "s");
    return 1;
}

int ZOR_KvlTaskDrv::UpdateMonitorStatus(ZOR_KvlMonitor* monitor) {
    if (!monitor) return 0;
    char text[256];
    GetDescription(text, sizeof text);
    return monitor->Update("%s", text);
}

int ZOR_KvlTaskDrv::DoProcessLearn() {
    ZOR_KvlDrvList list;
    if (!list.Scan(m_monitor.GetMode(), GetStopEvent(), GetItemPause())) return 0;
    m_count = list.Count();
    if (GetStopEvent()->IsSet()) return 0;  // a stopped learn keeps the previous state
    return SaveState(&list);
}

int ZOR_KvlTaskDrv::SaveState(ZOR_KvlDrvList* list) {
    ZOR_KvlStateObject state(kClass, "DRV", "DrvState", "DrvList");
    ZOR_ConfigObj* child = state.Begin(m_monitor.GetType(), m_monitor.GetId());
    if (!child || !list->Serialize(child)) return 0;
    return state.Save(GetUserConfig(), m_monitor.GetId());
}

int ZOR_KvlTaskDrv::DoProcessVerify() {
    ZOR_KvlStateObject state(kClass, "DRV", "DrvState", "DrvList");
    ZOR_ConfigObj* child = state.Load(GetUserConfig(), m_monitor.GetType(), m_monitor.GetId());
    if (!child) return 0;
    ZOR_KvlDrvList learned;
    if (!learned.Deserialize(child)) return 0;
    // During a verify the status shows the learned count, not that of the new scan.
    m_count = learned.Count();
    ZOR_KvlDrvList current;
    if (!current.Scan(m_monitor.GetMode(), GetStopEvent(), GetItemPause())) return 0;
    ZOR_KvlReport found;
    uint32_t changes = 0;
    int result = learned.Verify(&current, &m_monitor, GetStopEvent(), GetItemPause(), &found, &changes);
    // The changes were collected in a local report, so the lock is needed just for the merge. They
    // are merged even when Verify returned 0, and that result is passed on afterwards.
    auto lock = LockReport();
    if (!GetReport()->AddChanges(&found)) return 0;
    return result;
}

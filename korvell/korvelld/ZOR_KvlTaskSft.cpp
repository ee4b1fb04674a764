/*
 * Learns or verifies the list of installed software on a task thread. ThreadFunc picks the run by
 * mode: a learn scans and saves the list as state, while a verify loads that state, scans again
 * and adds the differences to the task's report. The run stores its package count in an atomic
 * that GetDescription reads for status texts.
 */
#include "ZOR_KvlTaskSft.h"
#include <cstdio>
#include "ZOR_KvlSftList.h"
#include "ZOR_KvlStateObject.h"

namespace {
constexpr const char* kClass = "ZOR_KvlTaskSft";
}

ZOR_KvlTaskSft::ZOR_KvlTaskSft(ZOR_KvlTaskManager* manager, uint32_t mode) : ZOR_KvlTask(manager, mode) {
    m_valid = (m_valid && m_monitor.IsValid()) ? 1 : 0;
}

ZOR_KvlTaskSft::~ZOR_KvlTaskSft() {
    // The thread must end here, while m_monitor, m_count and the ThreadFunc override still exist;
    // the base destructor would be too late.
    StopProcess(0);
    m_count = 0;
}

int ZOR_KvlTaskSft::StartProcess() { return StartTaskThread(kClass); }

int ZOR_KvlTaskSft::StopProcess(int cancel) { return StopTaskThread(cancel, __FILE__); }

uint32_t ZOR_KvlTaskSft::ThreadFunc() {
    int result = 0;
    if (GetMode() == KVL_TASK_LEARN) result = DoProcessLearn();
    else if (GetMode() == KVL_TASK_VERIFY) result = DoProcessVerify();
    return FinishRun(result);
}

int ZOR_KvlTaskSft::GetDescription(char* buf, uint32_t size) {
    if (!buf || !size) return 0;
    // One read keeps number and plural in step while a run changes the count.
    uint32_t count = m_count;
    snprintf(buf, size, "%lu Software Package%s", static_cast<unsigned long>(count), count == 1 ? "" : "s");
    return 1;
}

int ZOR_KvlTaskSft::UpdateMonitorStatus(ZOR_KvlMonitor* monitor) {
    if (!monitor) return 0;
    char text[256];
    GetDescription(text, sizeof text);
    return monitor->Update("%s", text);
}

int ZOR_KvlTaskSft::DoProcessLearn() {
    ZOR_KvlSftList list;
    if (!list.Scan(GetStopEvent(), GetItemPause())) return 0;
    m_count = list.Count();
    if (GetStopEvent()->IsSet()) return 0;  // a stopped learn keeps the previous state
    return SaveState(&list);
}

int ZOR_KvlTaskSft::SaveState(ZOR_KvlSftList* list) {
    ZOR_KvlStateObject state(kClass, "SFT", "SftState", "SftList");
    ZOR_ConfigObj* child = state.Begin(m_monitor.GetType(), m_monitor.GetId());
    if (!child || !list->Serialize(child)) return 0;
    return state.Save(GetUserConfig(), m_monitor.GetId());
}

int ZOR_KvlTaskSft::DoProcessVerify() {
    ZOR_KvlStateObject state(kClass, "SFT", "SftState", "SftList");
    ZOR_ConfigObj* child = state.Load(GetUserConfig(), m_monitor.GetType(), m_monitor.GetId());
    if (!child) return 0;
    ZOR_KvlSftList learned;
    if (!learned.Deserialize(child)) return 0;
    // A verify shows the number of learned packages, not of those found now.
    m_count = learned.Count();
    ZOR_KvlSftList current;
    if (!current.Scan(GetStopEvent(), GetItemPause())) return 0;
    ZOR_KvlReport found;
    uint32_t changes = 0;
    int result = learned.Verify(&current, &m_monitor, GetStopEvent(), GetItemPause(), &found, &changes);
    // Verify fills a private report first, so the shared one is locked only for the merge. Changes
    // are merged even when result is 0.
    auto lock = LockReport();
    if (!GetReport()->AddChanges(&found)) return 0;
    return result;
}

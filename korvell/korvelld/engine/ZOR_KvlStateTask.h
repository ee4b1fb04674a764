// Shared run of the task kinds whose state file is a configuration object
// (services and drivers, software, network protocols): a learn scans the
// host into a List and saves it; a verify loads the learned List, scans
// again and adds the differences to the task report. A kind names its
// messages and state objects, scans its list and names its items; its tag
// is its row of the monitor kinds (ZOR_KvlMonitorKinds). A kind
// stops its thread (StopProcess(0)) in its own destructor, while its scan
// still stands.
#pragma once
#include <atomic>
#include <cstdio>
#include "engine/ZOR_KvlPausePoint.h"
#include "engine/ZOR_KvlStateObject.h"
#include "engine/ZOR_KvlTask.h"
#include "model/ZOR_KvlMonitor.h"
#include "model/ZOR_KvlMonitorKinds.h"

// The server's names of one kind.
struct tagKVL_STATE_KIND {
    const char* taskClass;   // names the messages: "ZOR_KvlTaskDrv"
    const char* rootName;    // "DrvState"
    const char* listName;    // "DrvList"
    const char* sourceFile;  // the kind's source file, named when its worker is stopped
};

template <typename List, typename Monitor>
class ZOR_KvlStateTask : public ZOR_KvlTask, public ZOR_KvlPausePoint {
public:
    uint32_t ThreadFunc() override {
        int result = 0;
        if (GetMode() == KVL_TASK_LEARN) result = DoProcessLearn();
        else if (GetMode() == KVL_TASK_VERIFY) result = DoProcessVerify();
        return FinishRun(result);
    }
    int StartProcess() override { return StartTaskThread(m_kind.taskClass); }
    int StopProcess(int cancel) override { return StopTaskThread(cancel, m_kind.sourceFile); }
    int UpdateMonitorStatus(ZOR_KvlMonitor* monitor) override {
        if (!monitor) return 0;
        char text[256];
        GetDescription(text, sizeof text);
        return monitor->Update("%s", text);
    }
    ZOR_KvlMonitor* GetMonitor() override { return &m_monitor; }
    // "%lu <item name>%s": the count, and "s" unless it is 1.
    int GetDescription(char* buf, uint32_t size) override {
        if (!buf || !size) return 0;
        uint32_t count = m_count;
        snprintf(buf, size, "%lu %s%s", static_cast<unsigned long>(count), GetItemName(), count == 1 ? "" : "s");
        return 1;
    }

    int DoProcessLearn() {
        List list;
        if (!ScanList(&list)) return Fail("Cannot Read the Host's List", "");
        m_count = list.Count();
        AtPausePoint();                         // the list in hand, not kept yet
        if (GetStopEvent()->IsSet()) return 0;  // a stopped learn keeps the previous state
        return SaveState(&list);
    }
    int DoProcessVerify() {
        ZOR_KvlStateObject state(m_kind.taskClass, GetTag(), m_kind.rootName, m_kind.listName);
        ZOR_ConfigObj* child = state.Load(GetUserConfig(), m_monitor.GetType(), m_monitor.GetId());
        if (!child) return Fail(state.GetFailure(), state.GetPath());
        List learned;
        if (!learned.Deserialize(child)) return Fail("Invalid State File Format", state.GetPath());
        m_count = learned.Count();
        List current;
        if (!ScanList(&current)) return Fail("Cannot Read the Host's List", "");
        ZOR_KvlReport found;
        uint32_t changes = 0;
        int result = learned.Verify(&current, &m_monitor, GetStopEvent(), GetItemPause(), &found, &changes);
        auto lock = LockReport();
        if (!GetReport()->AddChanges(&found)) return 0;
        return result;
    }
    int SaveState(List* list) {
        ZOR_KvlStateObject state(m_kind.taskClass, GetTag(), m_kind.rootName, m_kind.listName);
        ZOR_ConfigObj* child = state.Begin(m_monitor.GetType(), m_monitor.GetId());
        if (!child || !list->Serialize(child)) return Fail("Cannot Write State File", "");
        if (state.Save(GetUserConfig(), m_monitor.GetId())) return 1;
        return Fail(state.GetFailure(), state.GetPath());
    }
    // A failed run's reason in the process log, as the server logs it: what
    // failed and the state file (or item) it names. Returns 0.
    int Fail(const std::string& reason, const std::string& name) {
        GetProcessLog()->AddError(0, name.c_str(), "%s", reason.c_str());
        return 0;
    }

protected:
    ZOR_KvlStateTask(ZOR_KvlTaskManager* manager, uint32_t mode, const tagKVL_STATE_KIND& kind)
        : ZOR_KvlTask(manager, mode), m_kind(kind) {
        m_valid = (m_valid && m_monitor.IsValid()) ? 1 : 0;
    }

    // Fills an empty list from the host, paced by the worker's stop event.
    virtual int ScanList(List* list) = 0;
    // The items' name in the description, singular: "Network Protocol".
    virtual const char* GetItemName() const = 0;

    const Monitor& GetOwnMonitor() const { return m_monitor; }

private:
    // "DRV": the tag of the monitor's kind.
    const char* GetTag() const { return ZOR_KvlMonitorKinds::Find(m_monitor.GetType())->tag; }

    const tagKVL_STATE_KIND m_kind;
    std::atomic<uint32_t> m_count{0};
    Monitor m_monitor;
};

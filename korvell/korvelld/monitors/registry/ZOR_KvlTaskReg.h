// One learn or verify run of a registry monitor (type 2): every input key
// with its whole tree, one key block per key in the text state file.
#pragma once
#include <atomic>
#include "engine/ZOR_KvlPausePoint.h"
#include "engine/ZOR_KvlStateFile.h"
#include "engine/ZOR_KvlTask.h"
#include "model/ZOR_KvlMonitorReg.h"

class ZOR_KvlRegKey;

class ZOR_KvlTaskReg : public ZOR_KvlTask, public ZOR_KvlPausePoint {
public:
    ZOR_KvlTaskReg(ZOR_KvlTaskManager* manager, uint32_t mode);
    ~ZOR_KvlTaskReg() override;

    uint32_t ThreadFunc() override;
    int StartProcess() override;
    int StopProcess(int cancel) override;
    int UpdateMonitorStatus(ZOR_KvlMonitor* monitor) override;
    ZOR_KvlMonitor* GetMonitor() override { return &m_monitor; }
    // "%lu Registry Key%s, %lu Value%s"
    int GetDescription(char* buf, uint32_t size) override;

    int DoProcessLearn();
    int LearnKey(uint32_t root, const char* path, uint32_t depth);
    int LearnSubKeys(ZOR_KvlRegKey* key, uint32_t depth);
    int DoProcessVerify();
    int VerifyStateDescriptor();
    int VerifyKey(uint32_t root, const char* path);
    static int IsKeyExists(uint32_t root, const char* path);

private:
    // A stop check without pause: true when the task is being stopped.
    bool IsStopping() { return GetStopEvent()->Wait(0) != ZOR_WAIT_TIMEOUT; }
    int AddVanishedChange(const char* description, const char* failure, const std::string& object);

    std::atomic<uint32_t> m_keyCount{0};
    std::atomic<uint32_t> m_valueCount{0};
    ZOR_KvlMonitorReg m_monitor;
    ZOR_KvlStateFile m_stateFile;
};

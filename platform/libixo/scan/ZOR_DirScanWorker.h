// One worker of a directory scan: takes folders from the manager's stack,
// lists each, reports its files and pushes its subfolders.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include "core/ZOR_ThreadObj.h"
#include "scan/ZOR_DirScanManager.h"

class ZOR_DirScanWorker : public ZOR_ThreadObj {
public:
    ZOR_DirScanWorker(ZOR_DirScanManager* manager, uint32_t workerId, int detectRecursive);
    ~ZOR_DirScanWorker() override;

    int Start();
    int Stop();
    uint32_t ThreadFunc() override;

    uint32_t GetWorkerId() const { return m_workerId; }
    uint32_t GetWorkerState() const { return m_state; }

private:
    int ParseDir(const char* path, uint32_t depth, const std::shared_ptr<const ZOR_DirScanManager::Ancestor>& ancestors,
                 uint32_t* err);

    uint32_t m_workerId;
    std::atomic<uint32_t> m_state{ZOR_STATUS_STOPPED};
    uint32_t m_maxPath = ZOR_PATH_SIZE;
    int m_detectRecursive;
    ZOR_DirScanManager* m_manager;
};

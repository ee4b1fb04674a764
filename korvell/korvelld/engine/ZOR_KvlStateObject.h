// Configuration-object state file of the services-and-drivers, software and
// protocol tasks: root "<Kind>State" with "Properties" (MonitorType,
// MonitorId, LearnDate) and the learned list "<Kind>List". Saving is atomic
// (the protected file is written beside and renamed); loading refuses a file
// learned for another monitor.
#pragma once
#include <string>
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_Object.h"

class ZOR_IxoConfigUser;

class ZOR_KvlStateObject : public ZOR_Object {
public:
    // taskClass names the messages ("ZOR_KvlTaskDrv"), tag the kind ("DRV"),
    // rootName and listName the two objects ("DrvState", "DrvList").
    ZOR_KvlStateObject(const char* taskClass, const char* tag, const char* rootName, const char* listName);

    // A new state with its properties; the list child to fill, or NULL.
    ZOR_ConfigObj* Begin(uint32_t monitorType, uint32_t monitorId);
    int Save(ZOR_IxoConfigUser* user, uint32_t monitorId);
    // Loads the state of the monitor; the learned list child, or NULL.
    ZOR_ConfigObj* Load(ZOR_IxoConfigUser* user, uint32_t monitorType, uint32_t monitorId);

    // Why the last Save or Load failed, for the task's result ("Cannot Open
    // State File"), and the state file it names; empty when none did.
    const std::string& GetFailure() const { return m_failure; }
    const std::string& GetPath() const { return m_path; }

private:
    void SetFailure(std::string reason) { m_failure = std::move(reason); }

    std::string m_class;
    std::string m_tag;
    std::string m_listName;
    std::string m_path;
    std::string m_failure;
    ZOR_ConfigObj m_root;
};

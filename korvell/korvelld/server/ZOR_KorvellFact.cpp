/*
 * Creates, finds and deletes agents in one list guarded by m_lock. The list owns an agent from a
 * successful CreateAgent until DeleteAgent or the destructor frees it; callers only get plain
 * pointers. SetServer has to run before CreateAgent, or the agent is handed a null server.
 */
#include "server/ZOR_KorvellFact.h"
#include <memory>
#include <new>
#include "core/ZOR_Report.h"
#include "server/ZOR_KorvellAgent.h"
#include "server/ZOR_KorvellCtrl.h"

ZOR_KorvellFact::ZOR_KorvellFact(ZOR_IxoConfig* productConfig, ZOR_KvlConfigUser* userConfig, ZOR_DebugLog* debugLog,
                                 ZOR_KorvellCtrl* controller)
    : m_productConfig(productConfig), m_userConfig(userConfig), m_debugLog(debugLog), m_controller(controller) {
    if (!m_stopEvent.IsValid()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create ZOR_VirtualEvent");
        return;
    }
    m_valid = 1;
}

ZOR_KorvellFact::~ZOR_KorvellFact() {
    std::lock_guard<std::mutex> lock(m_lock);
    // Agents are freed in the body because they were given a pointer to m_stopEvent, which is
    // destroyed only afterwards.
    for (auto* it = m_agents.head; it; it = it->next) delete it->item;
    m_agents.Clear();
}

ZOR_VirtualKorvell* ZOR_KorvellFact::CreateAgent(uint32_t clientId) {
    std::unique_ptr<ZOR_KorvellAgent> agent(new (std::nothrow) ZOR_KorvellAgent(
        m_productConfig, m_userConfig, m_debugLog, &m_stopEvent, m_server, m_controller));
    if (!agent || !agent->IsValid()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create ZOR_KorvellAgent");
        return nullptr;
    }
    agent->SetClientId(clientId);
    std::lock_guard<std::mutex> lock(m_lock);
    // Ownership passes to the list only when the add succeeds. On failure the unique_ptr frees the
    // agent after the lock, declared later, has been released.
    if (!m_agents.AddItemToTail(agent.get(), clientId)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create ZOR_KorvellAgent");
        return nullptr;
    }
    return agent.release();
}

ZOR_VirtualKorvell* ZOR_KorvellFact::GetAgent(uint32_t clientId) {
    std::lock_guard<std::mutex> lock(m_lock);
    auto* it = m_agents.FindById(clientId);
    if (!it) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid agent Id - %ld", static_cast<long>(clientId));
        return nullptr;
    }
    return it->item;
}

int ZOR_KorvellFact::DeleteAgent(uint32_t clientId) {
    std::unique_ptr<ZOR_KorvellAgent> agent;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        auto* it = m_agents.FindById(clientId);
        if (!it) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid agent Id - %ld", static_cast<long>(clientId));
            return 0;
        }
        // The agent leaves the list under the lock but is destroyed outside it, so its logging
        // holds up no other call on the list.
        agent.reset(it->item);
        m_agents.RemoveItem(it);
    }
    agent.reset();  // logs the disconnection
    if (m_controller) m_controller->ReleaseClientTasks(clientId);
    return 1;
}

uint32_t ZOR_KorvellFact::GetAgentCount() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_agents.Count();
}

// The server's agent factory: one ZOR_KorvellAgent per open command
// connection, keyed by the connection's client id, and the server stop event
// that the StopServer command signals. Its operations come from the command
// server's listener and session threads and are serialised on the agent list.
#pragma once
#include <mutex>
#include "core/ZOR_List.h"
#include "core/ZOR_Sync.h"
#include "core/ZOR_Types.h"
#include "protocol/ZOR_KorvellVirtualFactory.h"

class ZOR_DebugLog;
class ZOR_IxoConfig;
class ZOR_KorvellAgent;
class ZOR_KorvellCtrl;
class ZOR_KorvellServer;
class ZOR_KvlConfigUser;

class ZOR_KorvellFact : public ZOR_KorvellVirtualFactory {
public:
    ZOR_KorvellFact(ZOR_IxoConfig* productConfig, ZOR_KvlConfigUser* userConfig, ZOR_DebugLog* debugLog,
                    ZOR_KorvellCtrl* controller);
    // Deletes every remaining agent.
    ~ZOR_KorvellFact() override;
    ZOR_KorvellFact(const ZOR_KorvellFact&) = delete;
    ZOR_KorvellFact& operator=(const ZOR_KorvellFact&) = delete;

    ZOR_VirtualKorvell* CreateAgent(uint32_t clientId) override;
    ZOR_VirtualKorvell* GetAgent(uint32_t clientId) override;
    int DeleteAgent(uint32_t clientId) override;

    void SetServer(ZOR_KorvellServer* server) { m_server = server; }
    ZOR_Event* GetStopEvent() { return &m_stopEvent; }
    uint32_t GetAgentCount();

private:
    ZOR_Event m_stopEvent{0, 0};  // auto-reset
    ZOR_KorvellServer* m_server = nullptr;
    std::mutex m_lock;  // the agent list
    ZOR_List<ZOR_KorvellAgent*> m_agents{0};
    ZOR_IxoConfig* m_productConfig;
    ZOR_KvlConfigUser* m_userConfig;
    ZOR_DebugLog* m_debugLog;
    ZOR_KorvellCtrl* m_controller;
};

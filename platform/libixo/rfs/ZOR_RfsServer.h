// Listener of the file transport: accepts connections on a port and gives
// each its own agent thread; removes finished agents, one per pass. The
// agent list is shared with agents that answer status queries about others.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>
#include "core/ZOR_ThreadObj.h"
#include "rfs/ZOR_RfsTransport.h"

class ZOR_RfsServerAgent;

class ZOR_RfsServer : public ZOR_ThreadObj {
public:
    ZOR_RfsServer();
    ~ZOR_RfsServer() override;

    int StartProcess(uint16_t port);
    int StopAll();
    int ClearAll();
    uint32_t ThreadFunc() override;
    int GetAgentStatus(uint32_t agentId, tagZOR_RFS_AGENT_STATUS* status);
    int ProcessConnectRequest(ZOR_RfsTransport* accepted);
    int CheckAgentList();

    uint32_t GetProcessStatus() const { return m_processStatus; }
    int IsDebugMode() const { return m_debugMode; }
    void SetDebugMode(int debug) { m_debugMode = debug ? 1 : 0; }
    uint16_t GetPort() { return m_listener.GetLocalPort(); }
    uint32_t GetAgentCount();
    // Settings: agents at once (a connection past them is refused), and how
    // long an agent's connection may stay silent before it is closed.
    void SetMaxAgents(uint32_t count) { m_maxAgents = count; }
    void SetMaxIdleTime(uint32_t ms) { m_maxIdleTime = ms; }

private:
    struct Entry {
        uint32_t id;
        std::unique_ptr<ZOR_RfsServerAgent> agent;
    };

    std::atomic<uint32_t> m_processStatus{ZOR_STATUS_STOPPED};
    int m_debugMode = 0;
    ZOR_RfsTransport m_listener;
    std::mutex m_agentsLock;  // the agent list, and agents read through it
    std::vector<Entry> m_agents;
    uint32_t m_nextAgentId = 0;
    uint32_t m_maxAgents = 64;
    uint32_t m_maxIdleTime = 300000;
};

/*
 * Accepts connections on one thread and gives those it admits an agent with a thread of its own.
 * StartProcess opens the listener and starts the loop in ThreadFunc, where a pass waits briefly
 * for a connection, sets up its agent and then sweeps out one finished agent. The list is guarded
 * by m_agentsLock because agents read it from their own threads through GetAgentStatus. Agents
 * leave the list under the lock but are destroyed after it is released.
 */
#include "rfs/ZOR_RfsServer.h"
#include <cinttypes>
#include "core/ZOR_Report.h"
#include "rfs/ZOR_RfsServerAgent.h"

namespace {
// Limits how long a stop request or a finished agent goes unnoticed on a quiet port.
constexpr uint32_t kAcceptWait = 200;
}

ZOR_RfsServer::ZOR_RfsServer() = default;

ZOR_RfsServer::~ZOR_RfsServer() {
    // The accept thread goes first, so that it cannot add an agent while the list is being
    // emptied.
    Unlock(__FILE__);
    ClearAll();
}

int ZOR_RfsServer::StartProcess(uint16_t port) {
    if (m_processStatus == ZOR_STATUS_RUNNING) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_RfsServer::StartProcess: already running");
        return 0;
    }
    uint32_t err = 0;
    if (!m_listener.Open(port, &err)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR,
                   "ZOR_RfsServer::StartProcess: cannot start RFS server on port - %u (ERR:%" PRIu32 ")",
                   static_cast<unsigned>(port), err);
        return 0;
    }
    m_processStatus = ZOR_STATUS_RUNNING;
    if (!Lock()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_RfsServer::StartProcess: cannot start process thread");
        m_processStatus = 0;
        return 0;
    }
    ZOR_REPORT(ZOR_LEVEL_INFO, "RFS Server started on port - %u", static_cast<unsigned>(m_listener.GetLocalPort()));
    return 1;
}

// Ends the accept loop; agents already running carry on until ClearAll.
int ZOR_RfsServer::StopAll() {
    if (m_processStatus == ZOR_STATUS_RUNNING) Unlock(__FILE__);
    return 1;
}

int ZOR_RfsServer::ClearAll() {
    std::vector<Entry> gone;
    {
        std::lock_guard<std::mutex> lock(m_agentsLock);
        gone.swap(m_agents);
    }
    gone.clear();  // each agent stops its thread as it goes
    return 1;
}

uint32_t ZOR_RfsServer::GetAgentCount() {
    std::lock_guard<std::mutex> lock(m_agentsLock);
    return static_cast<uint32_t>(m_agents.size());
}

uint32_t ZOR_RfsServer::ThreadFunc() {
    while (Wait(0) != ZOR_WAIT_OBJECT) {
        ZOR_RfsTransport* accepted = nullptr;
        uint32_t err = 0;
        if (m_listener.WaitForConnect(kAcceptWait, &accepted, &err)) ProcessConnectRequest(accepted);
        CheckAgentList();
    }
    return 0;
}

int ZOR_RfsServer::ProcessConnectRequest(ZOR_RfsTransport* accepted) {
    // Owns the connection from the start, so that refusing it below also frees it.
    std::unique_ptr<ZOR_RfsTransport> transport(accepted);
    // With the limit at 64, the 65th connection is refused. Finished agents count until they are
    // swept out.
    if (GetAgentCount() >= m_maxAgents) {
        ZOR_REPORT(ZOR_LEVEL_WARNING,
                   "ZOR_RfsServer::ProcessConnectRequest: too many agents (%" PRIu32 "), connection refused",
                   m_maxAgents);
        return 0;
    }
    auto agent = std::make_unique<ZOR_RfsServerAgent>(this, transport.release());
    if (!agent->IsValid()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_RfsServer::ProcessConnectRequest: cannot create agent object");
        return 0;
    }
    agent->SetMaxIdleTime(m_maxIdleTime);
    ZOR_RfsServerAgent* raw = agent.get();
    uint32_t id = 0;
    {
        std::lock_guard<std::mutex> lock(m_agentsLock);
        // The agent is listed with its id before its thread starts, so that thread can already
        // find its own entry.
        id = m_nextAgentId++;
        raw->SetAgentId(id);
        m_agents.push_back(Entry{id, std::move(agent)});
    }
    if (raw->StartProcess()) return 1;
    // Declared outside the locked block, so that the agent is destroyed after the lock is
    // released.
    std::unique_ptr<ZOR_RfsServerAgent> failed;
    {
        std::lock_guard<std::mutex> lock(m_agentsLock);
        for (auto it = m_agents.begin(); it != m_agents.end(); ++it) {
            if (it->id != id) continue;
            failed = std::move(it->agent);
            m_agents.erase(it);
            break;
        }
    }
    return 0;
}

// Takes one agent per pass, so three that finish together need three passes. In the server loop it
// runs on the same thread as ProcessConnectRequest, so a listed agent that has not started yet is
// not mistaken for a finished one.
int ZOR_RfsServer::CheckAgentList() {
    std::unique_ptr<ZOR_RfsServerAgent> finished;
    uint32_t id = 0;
    {
        std::lock_guard<std::mutex> lock(m_agentsLock);
        for (auto it = m_agents.begin(); it != m_agents.end(); ++it) {
            if (it->agent->GetProcessStatus() == ZOR_STATUS_RUNNING) continue;
            id = it->id;
            finished = std::move(it->agent);
            m_agents.erase(it);
            break;
        }
    }
    if (!finished) return 1;
    finished.reset();  // outside the lock: the agent's thread may be asking about others
    if (m_debugMode) ZOR_REPORT(ZOR_LEVEL_INFO, "RFS Server Agent %" PRIu32 " Deleted", id);
    return 1;
}

int ZOR_RfsServer::GetAgentStatus(uint32_t agentId, tagZOR_RFS_AGENT_STATUS* status) {
    std::lock_guard<std::mutex> lock(m_agentsLock);
    for (const Entry& entry : m_agents)
        if (entry.id == agentId) return entry.agent->GetAgentStatus(status);
    ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_RfsServer::BuildAgentStatusString: invalid agent id - %" PRIu32, agentId);
    return 0;
}

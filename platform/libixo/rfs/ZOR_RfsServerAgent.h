// Serves one accepted connection of the file transport on its own thread:
// the connect handshake, then the client's buffers, each block answered
// (PING echoed, SEND hashed with SHA-256), the answers sent back as a buffer,
// and agent-status queries about any agent of the server.
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include "core/ZOR_ThreadObj.h"
#include "rfs/ZOR_RfsBuffer.h"
#include "rfs/ZOR_RfsServerRequest.h"
#include "rfs/ZOR_RfsTransport.h"

class ZOR_RfsServer;

class ZOR_RfsServerAgent : public ZOR_ThreadObj {
public:
    using RequestList = std::map<uint32_t, std::unique_ptr<ZOR_RfsServerRequest>>;

    ZOR_RfsServerAgent(ZOR_RfsServer* server, ZOR_RfsTransport* transport);  // takes the transport
    ~ZOR_RfsServerAgent() override;

    int StartProcess();
    int StopAll();
    int ClearAll();
    uint32_t ThreadFunc() override;
    int GetAgentStatus(tagZOR_RFS_AGENT_STATUS* status) const;

    int ProcessConnectRequest();
    int ProcessBufferRequest(const tagZOR_RFS_REQUEST& request, uint32_t* err);
    int ProcessStatusRequest(const tagZOR_RFS_REQUEST& request, uint32_t* err);
    int ProcessBuffer(uint32_t* err);
    int ProcessDataBlock(const tagZOR_RFS_BLOCK& block);
    int ProcessDataBlockPing(const tagZOR_RFS_BLOCK& block);
    int ProcessDataBlockSend(const tagZOR_RFS_BLOCK& block);
    int ProcessDataBlockCopyLR(const tagZOR_RFS_BLOCK& block);
    int ProcessDataBlockCopyRL(const tagZOR_RFS_BLOCK& block);
    int ProcessDataBlockDelete(const tagZOR_RFS_BLOCK& block);
    int GetRequest(uint32_t requestId, ZOR_RfsServerRequest** request);
    int DeleteRequest(uint32_t requestId);
    int ProcessPendingData(int force, uint32_t* err);
    // The hidden this counts as argument 1 of a member function, so the format string is argument
    // 3 and the values to check start at 4.
    void DebugReport(uint32_t level, const char* fmt, ...) const __attribute__((format(printf, 3, 4)));

    uint32_t GetAgentId() const { return m_agentId; }
    void SetAgentId(uint32_t id) { m_agentId = id; }
    void UpdateTickCount() { ++m_tickCount; }
    uint32_t GetReplyTimeout() const { return m_replyTimeout; }
    void SetReplyTimeout(uint32_t ms) { m_replyTimeout = ms; }
    uint32_t GetCompressionLevel() const { return m_compressionLevel; }
    void SetCompressionLevel(uint32_t level) { m_compressionLevel = level; }
    uint32_t GetEncryptionType() const { return m_encryptionType; }
    void SetEncryptionType(uint32_t type) { m_encryptionType = type; }
    uint32_t GetConnectFlags() const { return m_connectFlags; }
    void SetConnectFlags(uint32_t flags) { m_connectFlags = flags; }
    uint32_t GetProcessStatus() const { return m_processStatus; }
    ZOR_RfsServer* GetServer() const { return m_server; }
    // Hands out the live map, not a copy, so an iterator or request pointer taken from it is valid
    // only until that entry is erased.
    const RequestList& GetRequestList() const { return m_requests; }
    // A connection that sends nothing for this long is closed (0: never).
    void SetMaxIdleTime(uint32_t ms) { m_maxIdleTime = ms; }

private:
    void End(uint32_t status);

    // All ones until SetAgentId stores a real id.
    uint32_t m_agentId = 0xFFFFFFFFu;
    uint32_t m_bufferRequestId = 0;
    // Atomic, so one thread can raise it while another reads it without a lock. WaitEx on the
    // client takes a tick count that moved between two status queries as a sign of life.
    std::atomic<uint32_t> m_tickCount{0};
    // In milliseconds. This and the next three are the connect settings, in the order ConnectOnce
    // packs them into the connect request; the values here hold until the setters replace them.
    uint32_t m_replyTimeout = 1000;
    uint32_t m_compressionLevel = 1;
    uint32_t m_encryptionType = 0;
    uint32_t m_connectFlags = 0;
    // Starts as stopped. WaitEx on the client gives up on an agent whose reported state is not
    // ZOR_STATUS_RUNNING.
    std::atomic<uint32_t> m_processStatus{ZOR_STATUS_STOPPED};
    uint32_t m_inputBlockCount = 0;
    uint32_t m_answeredBlocks = 0;
    int m_debugMode = 0;
    // 300000 ms is 5 minutes.
    uint32_t m_maxIdleTime = 300000;
    ZOR_RfsServer* m_server;
    // Owned by the agent: destroying it closes the connection, so the raw pointer given to the
    // constructor must not be used beyond the agent's life.
    std::unique_ptr<ZOR_RfsTransport> m_transport;
    // Erasing an entry destroys the request, and with it a digest that is not finished.
    RequestList m_requests;
    ZOR_RfsBuffer m_input;
    ZOR_RfsBuffer m_output;
};

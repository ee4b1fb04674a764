// Client of the file transport: sends a list of PING and SEND requests over
// one connection, packing their data into transfer buffers, reads the
// server's answer buffers and checks each answer (echoed ping text, SHA-256
// of the sent file). Failed passes are retried with a reconnect. Driven by
// one caller thread; the stop event may be set by another.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include "core/ZOR_Object.h"
#include "rfs/ZOR_RfsBuffer.h"
#include "rfs/ZOR_RfsRequest.h"
#include "rfs/ZOR_RfsTransport.h"

class ZOR_Event;

constexpr uint32_t ZOR_RFS_ERR_STOPPED = 17;
// The ping payload: the text, zero-filled to 57 bytes; the first 56 (the text and its NUL) are compared.
constexpr uint32_t ZOR_RFS_PING_LENGTH = 57;
extern const char ZOR_RFS_PING_TEXT[ZOR_RFS_PING_LENGTH];

class ZOR_RfsClient : public ZOR_Object {
public:
    using RequestList = std::map<uint32_t, std::unique_ptr<ZOR_RfsRequest>>;

    explicit ZOR_RfsClient(ZOR_Event* stop);
    ~ZOR_RfsClient() override;
    // The request list owns its objects through unique_ptr, so a copy could not be made member by
    // member; pass the client by reference or pointer.
    ZOR_RfsClient(const ZOR_RfsClient&) = delete;
    ZOR_RfsClient& operator=(const ZOR_RfsClient&) = delete;

    // The server agent drops a connection whose first request is not a connect request with 16
    // bytes of data, so this exchange has to come before any buffer is sent.
    int Connect(const char* host, uint16_t port, uint32_t* err);
    int Disconnect();

    // The list holds its requests by unique_ptr, so a raw pointer to one of them dangles once its
    // entry is erased.
    int AddRequest(uint32_t type, uint32_t mode, const char* localName, const char* remoteName,
                   ZOR_RfsRequest** request);
    int GetRequest(uint32_t id, ZOR_RfsRequest** request);
    int DeleteRequest(uint32_t id);
    int RemoveCompletedRequests(uint32_t* count);
    int ClearRequestList();
    int ClearAll();

    int ProcessRequestsEx(uint32_t* err);
    int ProcessRequests(uint32_t* err);

    int ProcessRequest(ZOR_RfsRequest* request, uint32_t* err);
    int ProcessRequestPing(ZOR_RfsRequest* request, uint32_t* err);
    // The server agent files the parts of a SEND under its request id and hashes them in order of
    // arrival. The blocks of one file must therefore go out in file order under one id, each with
    // the whole file length in valueA. A block whose own length equals valueA is taken as the
    // whole file.
    int ProcessRequestSend(ZOR_RfsRequest* request, uint32_t* err);
    int ProcessRequestCopyLR(ZOR_RfsRequest* request, uint32_t* err);
    int ProcessRequestCopyRL(ZOR_RfsRequest* request, uint32_t* err);
    int ProcessRequestDelete(ZOR_RfsRequest* request, uint32_t* err);
    int IsCriticalRequestError(ZOR_RfsRequest* request, uint32_t code);
    int ProcessPendingData(int force, uint32_t* err);
    int ProcessIncomingBuffers(uint32_t* err);
    int ProcessInputBuffer(uint32_t* err);
    int ProcessInputBlock(const tagZOR_RFS_BLOCK& block);
    // The server agent sends back the names, valueA and payload of a ping unchanged, so the text
    // can be compared byte by byte.
    int ProcessInputBlockPing(ZOR_RfsRequest* request, const tagZOR_RFS_BLOCK& block);
    // Two kinds of answer come from the server agent: a 4-byte code while parts of the file are
    // still due, or the digest as text with its NUL. A file of 0 bytes is answered with an empty
    // digest, that is, one NUL byte and valueA 1.
    int ProcessInputBlockSend(ZOR_RfsRequest* request, const tagZOR_RFS_BLOCK& block);
    int ProcessInputBlockCopyLR(ZOR_RfsRequest* request, const tagZOR_RFS_BLOCK& block);
    int ProcessInputBlockCopyRL(ZOR_RfsRequest* request, const tagZOR_RFS_BLOCK& block);
    int ProcessInputBlockDelete(ZOR_RfsRequest* request, const tagZOR_RFS_BLOCK& block);

    void ShowRequests() const;
    void ShowErrorRequests() const;
    void ShowStatistics() const;
    void ResetStatistics();
    int BuildStatusString(char* buf, uint32_t size) const;
    // The implicit this counts as argument 1, so fmt is 3 and the variable arguments start at 4;
    // adding or moving a parameter means changing these numbers.
    void DebugReport(uint32_t level, const char* fmt, ...) const __attribute__((format(printf, 3, 4)));

    uint32_t GetAgentId() const { return m_agentId; }
    void SetAgentId(uint32_t id) { m_agentId = id; }
    uint32_t GetConnectTimeout() const { return m_connectTimeout; }
    void SetConnectTimeout(uint32_t ms) { m_connectTimeout = ms; }
    uint32_t GetReplyTimeout() const { return m_replyTimeout; }
    void SetReplyTimeout(uint32_t ms) { m_replyTimeout = ms; }
    uint32_t GetMaxReplyRetry() const { return m_maxReplyRetry; }
    void SetMaxReplyRetry(uint32_t n) { m_maxReplyRetry = n; }
    uint32_t GetCompressionLevel() const { return m_compressionLevel; }
    void SetCompressionLevel(uint32_t level) { m_compressionLevel = level; }
    uint32_t GetTotalRequests() const { return m_totalRequests; }
    uint32_t GetMaxProcessRetry() const { return m_maxProcessRetry; }
    void SetMaxProcessRetry(uint32_t n) { m_maxProcessRetry = n; }
    uint32_t GetProcessRetryCount() const { return m_processRetryCount; }
    uint32_t GetCompletedRequests() const { return m_completedRequests; }
    uint32_t GetErrorRequests() const { return m_errorRequests; }
    int IsDebugMode() const { return m_debugMode; }
    void SetDebugMode(int debug) { m_debugMode = debug ? 1 : 0; }
    int IsConnected() const { return m_connected; }
    // Comes from the input buffer's own total, while GetReceivedBytes asks the transport; the two
    // counters belong to different objects and need not agree.
    uint64_t GetReceivedData() const { return m_input.GetTotalDataLength(); }
    uint64_t GetSentData() const { return m_output.GetTotalDataLength(); }
    uint64_t GetSentBytes() const { return m_transport.GetSentBytes(); }
    uint64_t GetReceivedBytes() const { return m_transport.GetReceivedBytes(); }
    uint32_t GetHungCheckCount() const { return m_transport.GetHungCheckCount(); }
    uint32_t GetReplyRetryCount() const { return m_transport.GetReplyRetryCount(); }
    // The const covers the map but not what it points to, so callers can still change a request.
    // The reference shows the live list, and erasing an entry ends iterators to it.
    const RequestList& GetRequestList() const { return m_requests; }
    uint32_t GetRequestCount() const { return static_cast<uint32_t>(m_requests.size()); }
    uint64_t GetRequestsDataLength() const { return m_requestsDataLength; }
    ZOR_RfsTransport* GetTransport() { return &m_transport; }

private:
    void ShowRequest(const ZOR_RfsRequest& request) const;
    int NamesMatch(ZOR_RfsRequest* request, const tagZOR_RFS_BLOCK& block, const char* who);
    // Marks the request ready and counts it as completed; 1.
    int Complete(ZOR_RfsRequest* request);

    // Marks that no agent id is known yet. Zero would not do for this, because the server numbers
    // its agents from 0.
    uint32_t m_agentId = 0xFFFFFFFFu;
    uint32_t m_bufferRequestId = 0;
    uint32_t m_fileOpenMode;
    uint32_t m_connectTimeout = 1000;
    uint32_t m_replyTimeout = 1000;
    uint32_t m_maxReplyRetry = 5;
    uint32_t m_compressionLevel = 1;
    uint32_t m_encryptionType = 0;
    uint32_t m_totalRequests = 0;
    uint32_t m_maxProcessRetry = 3;
    uint32_t m_processRetryCount = 0;
    uint32_t m_completedRequests = 0;
    uint32_t m_errorRequests = 0;
    // A plain pointer: the event must stay alive for as long as the client may use it.
    ZOR_Event* m_stop;
    int m_connected = 0;
    int m_debugMode = 0;
    ZOR_RfsBuffer m_input;
    ZOR_RfsBuffer m_output;
    ZOR_RfsTransport m_transport;
    RequestList m_requests;
    uint32_t m_nextRequestId = 0;
    uint64_t m_requestsDataLength = 0;
    std::string m_host;
    uint16_t m_port = 0;
};

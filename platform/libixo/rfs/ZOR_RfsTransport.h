// The framed file-transport protocol over one TCP connection: 32-byte request
// and reply headers with a byte-sum checksum and up to 992 bytes of inline
// data, the exchange of whole transfer buffers, time-outs with retries, and a
// check over a second connection that tells a slow server agent from a hung one.
// Used by one thread at a time; other threads may read the counters.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include "core/ZOR_Object.h"
#include "core/ZOR_Types.h"

class ZOR_Event;
class ZOR_RfsBuffer;
class ZOR_TcpSock;

constexpr uint32_t ZOR_RFS_REQUEST_MAGIC = 0x11223344u;
constexpr uint32_t ZOR_RFS_REPLY_MAGIC = 0x44332211u;
constexpr uint32_t ZOR_RFS_MESSAGE_HEADER_SIZE = 32;
constexpr uint32_t ZOR_RFS_MAX_INLINE = 992;
constexpr uint32_t ZOR_RFS_AGENT_STATUS_SIZE = 40;
constexpr uint32_t ZOR_RFS_ANY_AGENT = 0xFFFFFFFFu;
constexpr uint32_t ZOR_RFS_READ_PIECE = 10240;

// Opcodes
constexpr uint32_t ZOR_RFS_OP_CONNECT = 0;
constexpr uint32_t ZOR_RFS_OP_AGENT_STATUS = 1;
constexpr uint32_t ZOR_RFS_OP_BUFFER = 2;

// Error codes of the transport
constexpr uint32_t ZOR_RFS_ERR_CANCELED = 120;
constexpr uint32_t ZOR_RFS_ERR_INVALID = 144;
constexpr uint32_t ZOR_RFS_ERR_NOT_CONNECTED = 146;
constexpr uint32_t ZOR_RFS_ERR_TIMEOUT = 147;
constexpr uint32_t ZOR_RFS_ERR_TOO_LARGE = 148;
constexpr uint32_t ZOR_RFS_ERR_BAD_BUFFER_MAGIC = 151;
constexpr uint32_t ZOR_RFS_ERR_BAD_OPCODE = 152;
constexpr uint32_t ZOR_RFS_ERR_AGENT_NOT_RUNNING = 153;
constexpr uint32_t ZOR_RFS_ERR_AGENT_HUNG = 154;
constexpr uint32_t ZOR_RFS_ERR_NO_SERVER = 155;

struct tagZOR_RFS_REQUEST {
    uint32_t agentId = 0;
    uint32_t requestId = 0;
    uint32_t opCode = 0;
    uint32_t flags = 0;
    uint32_t length = 0;
    unsigned char data[ZOR_RFS_MAX_INLINE] = {};
};

struct tagZOR_RFS_REPLY {
    uint32_t agentId = 0;
    uint32_t length = 0;  // inline data length
    unsigned char data[ZOR_RFS_MAX_INLINE] = {};
};

struct tagZOR_RFS_AGENT_STATUS {
    uint32_t agentId = 0;
    uint32_t state = 0;
    uint32_t tickCount = 0;
    uint32_t receivedBlocks = 0;
    uint64_t receivedBytes = 0;
    uint32_t sentBlocks = 0;
    uint32_t reserved = 0;
    uint64_t sentBytes = 0;
};
void ZOR_RfsEncodeAgentStatus(const tagZOR_RFS_AGENT_STATUS& status, unsigned char* out);
void ZOR_RfsDecodeAgentStatus(const unsigned char* in, tagZOR_RFS_AGENT_STATUS* status);

class ZOR_RfsTransport : public ZOR_Object {
public:
    explicit ZOR_RfsTransport(ZOR_TcpSock* socket = nullptr);  // takes the socket
    ~ZOR_RfsTransport() override;
    ZOR_RfsTransport(const ZOR_RfsTransport&) = delete;
    ZOR_RfsTransport& operator=(const ZOR_RfsTransport&) = delete;

    // Client side: connects (with retries) and makes the connect handshake.
    int Connect(const char* host, uint16_t port, uint32_t compressionLevel, uint32_t encryptionType,
                uint32_t connectFlags, uint32_t* err, uint32_t* agentId);
    // Server side: listens on the port (0: a free one, see GetLocalPort).
    int Open(uint16_t port, uint32_t* err);
    int WaitForConnect(uint32_t timeoutMs, ZOR_RfsTransport** accepted, uint32_t* err);
    int Disconnect();
    int IsConnected() const { return m_socket != nullptr; }
    uint16_t GetLocalPort();

    int Wait(uint32_t timeoutNotUsed, uint32_t count, uint32_t* err);
    int WaitEx(uint32_t agentId, uint32_t timeoutNotUsed, uint32_t count, uint32_t* err);

    int SendRequest(uint32_t agentId, uint32_t requestId, uint32_t opCode, const void* data, uint32_t length,
                    uint32_t waitCount, uint32_t* statusOrErr, tagZOR_RFS_REPLY* reply);
    int SendReply(uint32_t agentId, uint32_t requestId, uint32_t opCode, uint32_t status, const void* data,
                  uint32_t length, uint32_t* err);
    int ReceiveRequest(uint32_t expectedAgentId, uint32_t* err, tagZOR_RFS_REQUEST* request);
    int ReceiveReply(uint32_t agentId, uint32_t requestId, uint32_t waitCount, uint32_t* statusOrErr,
                     tagZOR_RFS_REPLY* reply);

    int SendBuffer(uint32_t agentId, uint32_t requestId, ZOR_RfsBuffer* buffer, uint32_t* err);
    int ReceiveBuffer(uint32_t agentId, uint32_t requestId, uint32_t length, ZOR_RfsBuffer* buffer, uint32_t* err);
    int ReadBlock(void* buffer, uint32_t length, uint32_t magic, uint32_t magicOffset, uint32_t* err);

    int GetAgentStatus(uint32_t agentId, uint32_t* err, tagZOR_RFS_AGENT_STATUS* status);
    int DoGetAgentStatus(uint32_t agentId, uint32_t* err, tagZOR_RFS_AGENT_STATUS* status);

    void DebugReport(uint32_t level, const char* fmt, ...) const __attribute__((format(printf, 3, 4)));

    // Set when a message failed its magic, agent id, request id or checksum:
    // the stream can no longer be read in step and the owner disconnects.
    int IsStreamBroken() const { return m_streamBroken; }

    ZOR_Event* GetStopEvent() const { return m_stop; }
    void SetStopEvent(ZOR_Event* stop) { m_stop = stop; }
    int IsServerSide() const { return m_serverSide; }
    void SetServerSide(int serverSide) { m_serverSide = serverSide ? 1 : 0; }
    int IsDebugMode() const { return m_debugMode; }
    void SetDebugMode(int debug) { m_debugMode = debug ? 1 : 0; }
    uint32_t GetConnectTimeout() const { return m_connectTimeout; }
    void SetConnectTimeout(uint32_t ms) { m_connectTimeout = ms; }
    uint32_t GetConnectRetryCount() const { return m_connectRetryCount; }
    void SetConnectRetryCount(uint32_t count) { m_connectRetryCount = count; }
    uint32_t GetReplyTimeout() const { return m_replyTimeout; }
    void SetReplyTimeout(uint32_t ms) { m_replyTimeout = ms; }
    uint32_t GetMaxReplyRetry() const { return m_maxReplyRetry; }
    void SetMaxReplyRetry(uint32_t count) { m_maxReplyRetry = count; }
    uint32_t GetReplyRetryCount() const { return m_replyRetryCount; }
    void SetReplyRetryCount(uint32_t count) { m_replyRetryCount = count; }
    uint32_t GetTickCount() const { return m_tickCount; }
    void UpdateTickCount() { ++m_tickCount; }
    uint32_t GetHungCheckCount() const { return m_hungCheckCount; }
    void SetHungCheckCount(uint32_t count) { m_hungCheckCount = count; }
    uint32_t GetSentBlocks() const { return m_sentBlocks; }
    void SetSentBlocks(uint32_t n) { m_sentBlocks = n; }
    uint32_t GetReceivedBlocks() const { return m_receivedBlocks; }
    void SetReceivedBlocks(uint32_t n) { m_receivedBlocks = n; }
    uint64_t GetSentBytes() const { return m_sentBytes; }
    void SetSentBytes(uint64_t n) { m_sentBytes = n; }
    uint64_t GetReceivedBytes() const { return m_receivedBytes; }
    void SetReceivedBytes(uint64_t n) { m_receivedBytes = n; }
    void ResetStatistics();

private:
    int ConnectOnce(uint32_t compressionLevel, uint32_t encryptionType, uint32_t connectFlags, uint32_t* err,
                    uint32_t* agentId);
    int SendMessage(uint32_t magic, uint32_t requestId, uint32_t agentId, uint32_t word16, uint32_t word20,
                    const void* data, uint32_t length, const char* who, uint32_t* err);
    int ReadExact(void* buf, uint32_t length, uint32_t* err);
    int ReadInline(const unsigned char* header, unsigned char* data, uint32_t* length, const char* who, uint32_t* err);
    int PauseOnStop(uint32_t ms);  // 1 when the stop event is set
    void CountSent(uint64_t bytes);
    void CountReceived(uint64_t bytes);
    // 1 when actual is as expected; else the stream is broken and fmt (with
    // expected and actual) is reported.
    int Expect(uint32_t expected, uint32_t actual, const char* fmt);

    ZOR_Event* m_stop = nullptr;
    int m_serverSide = 0;
    int m_debugMode = 0;
    std::unique_ptr<ZOR_TcpSock> m_socket;
    std::string m_host;
    uint16_t m_port = 0;
    uint32_t m_connectTimeout = 1000;
    uint32_t m_connectRetryCount = 3;
    uint32_t m_replyTimeout = 1000;
    uint32_t m_maxReplyRetry = 5;
    std::atomic<uint32_t> m_replyRetryCount{0};
    std::atomic<uint32_t> m_tickCount{0};
    std::atomic<uint32_t> m_hungCheckCount{0};
    std::atomic<uint32_t> m_sentBlocks{0};
    std::atomic<uint32_t> m_receivedBlocks{0};
    std::atomic<uint64_t> m_sentBytes{0};
    std::atomic<uint64_t> m_receivedBytes{0};
    int m_streamBroken = 0;
};

// HTTP/1.0 transfers on one worker thread: downloads into memory or a file,
// and requests that the caller built. Callers queue requests, keep their ids
// and follow each through its status, progress, rate and ready event.
#pragma once
#include <string>
#include "core/ZOR_DataQueue.h"
#include "core/ZOR_List.h"
#include "core/ZOR_Sync.h"
#include "core/ZOR_ThreadObj.h"
#include "http/ZOR_HttpClientRequest.h"
#include "httpclient/ZOR_HttpClientRoute.h"
#include "net/ZOR_TcpSock.h"

class ZOR_HttpClient : public ZOR_ThreadObj {
public:
    static constexpr uint32_t kQueueMax = 65;
    static constexpr uint32_t kHeaderBufferSize = 2048;  // a reply header holds at most 2047 bytes
    static constexpr uint32_t kPieceSize = 4096;         // body bytes per read or write
    static constexpr uint32_t kConnectAttempts = 3;
    static constexpr uint32_t kConnectTimeoutMs = 1000;
    static constexpr uint32_t kIdleTimeoutMs = 10000;  // longest pause of a server while it answers
    static constexpr uint32_t kPollMs = 200;           // how often a wait looks at the stop event

    ZOR_HttpClient();
    ~ZOR_HttpClient() override;

    int StartProcess(uint32_t maxRequests);
    int StopAll();
    uint32_t GetProcessStatus() const { return m_status; }
    uint32_t GetServedRequests() const { return m_served; }

    int DownloadResource(uint32_t connectMode, const char* host, uint16_t port, const char* proxyHost,
                         uint16_t proxyPort, const char* resource, uint32_t* id);
    int DownloadResource(uint32_t connectMode, const char* host, uint16_t port, const char* proxyHost,
                         uint16_t proxyPort, const char* resource, const char* localFile, uint32_t* id);
    // A registered request that the caller fills and queues itself.
    int AddRequest(uint32_t connectMode, const char* host, uint16_t port, const char* proxyHost, uint16_t proxyPort,
                   ZOR_HttpClientRequest** request);
    int GetRequest(uint32_t id, ZOR_HttpClientRequest** request);
    // Refused while the request is queued or in work.
    int DeleteRequest(uint32_t id);
    // Empties the queue and deletes every request that is not in work.
    int ClearAll();

    ZOR_DataQueue<ZOR_HttpClientRequest*>* GetInputQueue() { return &m_queue; }
    const char* GetFlags() const { return m_flags.c_str(); }
    // Refused (0) when the text holds a control character.
    int SetFlags(const char* flags);

    // Steps of the worker.
    uint32_t ThreadFunc() override;
    int ProcessRequest(ZOR_HttpClientRequest* request);
    int Connect(ZOR_HttpClientRequest* request, ZOR_TcpSock** socket);
    int MemDownload(ZOR_TcpSock* socket, ZOR_HttpClientRequest* request);
    int FileDownload(ZOR_TcpSock* socket, ZOR_HttpClientRequest* request);
    int PostRequest(ZOR_TcpSock* socket, ZOR_HttpClientRequest* request);
    int ReadHttpHeader(ZOR_TcpSock* socket, char* buffer, uint32_t size, uint32_t* headerLength, uint32_t* received);

private:
    ZOR_HttpClientRequest* CreateRequest(uint32_t connectMode, const char* host, uint16_t port, const char* proxyHost,
                                         uint16_t proxyPort);
    int Register(ZOR_HttpClientRequest* request);
    int Queue(ZOR_HttpClientRequest* request);
    ZOR_HttpClientRequest* TakeNext();
    void Finish(ZOR_HttpClientRequest* request, int ok);

    // Bytes of the body or the end: 1 with some, 0 when the peer closed, -1
    // (reported) on a network error, a stop or a server silent too long.
    int ReceiveSome(ZOR_TcpSock* socket, char* buffer, uint32_t size, uint32_t* got);
    int SendAll(ZOR_TcpSock* socket, const std::string& text);
    std::string RequestHead(ZOR_HttpClientRequest* request) const;
    // Header read and parsed, code 200 required; the body bytes that came
    // with it are left in *early.
    int ReadReply(ZOR_TcpSock* socket, ZOR_HttpClientRequest* request, std::string* early);
    // The rest of a memory reply after the header.
    int ReadMemoryBody(ZOR_TcpSock* socket, ZOR_HttpClientRequest* request, const std::string& early);
    int StopRequested();

    uint32_t m_maxRequests = ZOR_INVALID_ID;
    std::atomic<uint32_t> m_served{0};
    ZOR_Mutex m_listLock;  // the request list, and each request's hand-over to and from the worker
    ZOR_List<ZOR_HttpClientRequest*> m_requests;
    ZOR_DataQueue<ZOR_HttpClientRequest*> m_queue{kQueueMax};
    std::string m_flags;
    ZOR_HttpClientRoute m_route;  // the worker's request in work
};

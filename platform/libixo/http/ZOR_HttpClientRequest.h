// One request of the HTTP client: where it goes, what it fetches, and what
// the reply said. The caller reads it once its ready event is set.
#pragma once
#include <atomic>
#include <string>
#include "core/ZOR_Object.h"
#include "core/ZOR_Sync.h"
#include "core/ZOR_Types.h"

enum : uint32_t {
    ZOR_HTTP_MODE_MEMORY = 0,  // download into the content buffer
    ZOR_HTTP_MODE_FILE = 1,    // download into the local file
    ZOR_HTTP_MODE_POST = 2,    // send the content buffer as the whole request, read the reply
};

enum : uint32_t {
    ZOR_HTTP_CONNECT_SYSTEM = 0,  // the system's proxy when one is set, else direct
    ZOR_HTTP_CONNECT_DIRECT = 1,
    ZOR_HTTP_CONNECT_PROXY = 2,  // the request's proxy name and port
};

constexpr uint32_t ZOR_HTTP_STATUS_CANCELED = 17;
constexpr uint32_t ZOR_HTTP_MAX_CONTENT = 1024000000;  // largest body held in memory

class ZOR_HttpClientRequest : public ZOR_Object {
public:
    ZOR_HttpClientRequest();
    ~ZOR_HttpClientRequest() override;
    ZOR_HttpClientRequest(const ZOR_HttpClientRequest&) = delete;
    ZOR_HttpClientRequest& operator=(const ZOR_HttpClientRequest&) = delete;

    // Every field back to its initial value; the buffer is released and the
    // ready event reset.
    void Reset();
    // content length + 1 bytes (the body and a NUL).
    int InitContentBuffer();
    void ReleaseContentBuffer();
    char* GetContentBuffer() { return m_content; }

    uint32_t GetRequestId() const { return m_requestId; }
    void SetRequestId(uint32_t id) { m_requestId = id; }
    uint32_t GetProcessStatus() const { return m_processStatus; }
    void SetProcessStatus(uint32_t status) { m_processStatus = status; }
    uint32_t GetProgress() const { return m_progress; }
    void SetProgress(uint32_t progress) { m_progress = progress; }
    double GetPerformance() const { return m_performance; }
    void SetPerformance(double kbPerSecond) { m_performance = kbPerSecond; }
    ZOR_Event* GetReadyEvent() { return &m_ready; }
    uint32_t GetReplyCode() const { return m_replyCode; }
    void SetReplyCode(uint32_t code) { m_replyCode = code; }
    uint32_t GetContentLength() const { return m_contentLength; }
    void SetContentLength(uint32_t length) { m_contentLength = length; }
    uint32_t GetMode() const { return m_mode; }
    void SetMode(uint32_t mode) { m_mode = mode; }
    uint32_t GetConnectMode() const { return m_connectMode; }
    void SetConnectMode(uint32_t mode) { m_connectMode = mode; }
    uint16_t GetPort() const { return m_port; }
    void SetPortA(uint16_t port) { m_port = port; }
    uint16_t GetProxyPort() const { return m_proxyPort; }
    void SetProxyPort(uint16_t port) { m_proxyPort = port; }
    ZOR_Event* GetCancelEvent() { return m_cancel; }
    void SetCancelEvent(ZOR_Event* event) { m_cancel = event; }

    // Texts of at most 255 characters (the local file name: 4095); longer
    // ones are cut by the setters and refused by the client before sending.
    const char* GetHostName() const { return m_hostName.c_str(); }
    void SetHostName(const char* text) { Assign(&m_hostName, text, ZOR_NAME_SIZE); }
    const char* GetProxyName() const { return m_proxyName.c_str(); }
    void SetProxyName(const char* text) { Assign(&m_proxyName, text, ZOR_NAME_SIZE); }
    const char* GetContentType() const { return m_contentType.c_str(); }
    void SetContentType(const char* text) { Assign(&m_contentType, text, ZOR_NAME_SIZE); }
    const char* GetContentDate() const { return m_contentDate.c_str(); }
    void SetContentDate(const char* text) { Assign(&m_contentDate, text, ZOR_NAME_SIZE); }
    const char* GetHttpVersion() const { return m_httpVersion.c_str(); }
    void SetHttpVersion(const char* text) { Assign(&m_httpVersion, text, ZOR_NAME_SIZE); }
    const char* GetHttpServer() const { return m_httpServer.c_str(); }
    void SetHttpServer(const char* text) { Assign(&m_httpServer, text, ZOR_NAME_SIZE); }
    const char* GetLastModified() const { return m_lastModified.c_str(); }
    void SetLastModified(const char* text) { Assign(&m_lastModified, text, ZOR_NAME_SIZE); }
    const char* GetResourceName() const { return m_resourceName.c_str(); }
    void SetResourceName(const char* text) { Assign(&m_resourceName, text, ZOR_NAME_SIZE); }
    const char* GetLocalFileName() const { return m_localFileName.c_str(); }
    void SetLocalFileName(const char* text) { Assign(&m_localFileName, text, ZOR_PATH_SIZE); }

    // Whether the reply named its length (a Content-Length header).
    int HasContentLength() const { return m_hasContentLength; }
    void SetHasContentLength(int has) { m_hasContentLength = has; }
    // Whether DownloadResource queued it (and the worker has not finished it).
    int IsQueued() const { return m_queued; }
    void SetQueued(int queued) { m_queued = queued; }
    // Whether a text given to a setter was longer than its field.
    int IsTruncated() const { return m_truncated; }

private:
    void Assign(std::string* field, const char* text, uint32_t size);

    std::atomic<uint32_t> m_requestId{ZOR_INVALID_ID};
    std::atomic<uint32_t> m_processStatus{ZOR_STATUS_STOPPED};
    std::atomic<uint32_t> m_progress{0};
    std::atomic<double> m_performance{0};
    ZOR_Event m_ready{1, 0};
    uint32_t m_replyCode = ZOR_INVALID_ID;
    uint32_t m_contentLength = 0;
    uint32_t m_mode = ZOR_INVALID_ID;
    uint32_t m_connectMode = ZOR_HTTP_CONNECT_SYSTEM;
    std::string m_hostName;
    uint16_t m_port = 0;
    std::string m_proxyName;
    uint16_t m_proxyPort = 0;
    std::string m_contentType;
    std::string m_contentDate;
    std::string m_httpVersion;
    std::string m_httpServer;
    std::string m_lastModified;
    std::string m_resourceName;
    std::string m_localFileName;
    char* m_content = nullptr;
    ZOR_Event* m_cancel = nullptr;
    int m_hasContentLength = 0;
    int m_truncated = 0;
    std::atomic<int> m_queued{0};
};

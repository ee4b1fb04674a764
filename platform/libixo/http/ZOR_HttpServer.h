// The embedded HTTP/1.1 server: a listener thread that gives every accepted
// connection an agent thread of its own (up to a bound; further connections
// wait in the listen queue). A derived server decides what each request
// gets through HandleHttpRequest and frames its pages with AddPageHeader
// and AddPageFooter; the framework writes the answer.
#pragma once
#include <atomic>
#include <memory>
#include <vector>
#include "ZOR_ConfigObj.h"
#include "ZOR_List.h"
#include "ZOR_TcpSock.h"
#include "ZOR_ThreadObj.h"
#include "ZOR_Types.h"

class ZOR_HttpAgent;
class ZOR_HttpPage;
class ZOR_HttpRequest;
class ZOR_HttpResource;
class ZOR_VirtualTcpSock;

// The context of one request, built by the derived server for its page code.
struct tagZOR_HTTP_WEB_DATA {
    ZOR_HttpRequest* request;
    ZOR_HttpResource* resource;
    ZOR_ConfigObj* urlParams;
    int sessionValid;
    char sessionId[256];
};

// Bounds of the server; each is a setting of the derived server.
struct tagZOR_HTTP_LIMITS {
    uint32_t maxContentLength = 4u << 20;  // bytes of a request body
    uint32_t maxAgents = 128;              // connections served at once
    uint32_t firstDataMs = 3000;           // until the first byte of a request
    uint32_t headerMs = 10000;             // for the whole header
    uint32_t bodyMs = 30000;               // for the whole body
    uint32_t sendMs = 30000;               // for each piece of the answer
};

class ZOR_HttpServer : public ZOR_ThreadObj {
public:
    static constexpr uint32_t kAcceptTimeout = 200;
    static constexpr uint32_t kFileBlock = 4096;
    static constexpr uint32_t kStartError = 157;

    ZOR_HttpServer();
    ~ZOR_HttpServer() override;

    // Listens on the port (0: a free one) of every interface and starts the listener.
    int StartProcess(uint16_t port, uint32_t* err);
    int StopAll();
    int ProcessHttpRequest(ZOR_VirtualTcpSock* sock, ZOR_HttpRequest* request);
    uint32_t GetAgentCount() const { return m_agents.Count(); }
    uint32_t GetServedCount() const { return m_served.load(); }
    uint32_t GetServerState() const { return m_state.load(); }
    uint16_t GetPort();
    void SetLimits(const tagZOR_HTTP_LIMITS& limits) { m_limits = limits; }
    const tagZOR_HTTP_LIMITS& GetLimits() const { return m_limits; }

    // Message boxes; the formatted text is plain text (it is escaped here).
    int AddErrorMessage(ZOR_HttpPage* page, uint32_t topMarginPx, int withClose, const char* fmt, ...)
        __attribute__((format(printf, 5, 6)));
    int AddInfoMessage(ZOR_HttpPage* page, uint32_t topMarginPx, int withClose, const char* fmt, ...)
        __attribute__((format(printf, 5, 6)));

    uint32_t ThreadFunc() override;

    // The derived server's three operations.
    virtual int HandleHttpRequest(ZOR_HttpRequest* request, ZOR_HttpResource* resource) = 0;
    virtual int AddPageHeader(tagZOR_HTTP_WEB_DATA* webData) = 0;
    virtual int AddPageFooter(tagZOR_HTTP_WEB_DATA* webData) = 0;

protected:
    int SendResource(ZOR_VirtualTcpSock* sock, ZOR_HttpResource* resource);
    int AddAgent(ZOR_VirtualTcpSock* sock);
    int CheckAgentList();

private:
    int AddMessage(ZOR_HttpPage* page, const char* title, const char* cls, uint32_t topMarginPx, int withClose,
                   const char* fmt, va_list args);
    int SendFile(ZOR_VirtualTcpSock* sock, const std::string& head, const char* path);

    std::atomic<uint32_t> m_served{0};
    std::atomic<uint32_t> m_state{ZOR_STATUS_STOPPED};
    std::unique_ptr<ZOR_TcpSock> m_sock;
    ZOR_List<ZOR_HttpAgent*> m_agents{0};
    tagZOR_HTTP_LIMITS m_limits;
};

// Sends every byte: 1, or 0 when the socket fails.
int ZOR_HttpSend(ZOR_VirtualTcpSock* sock, const void* data, size_t size);

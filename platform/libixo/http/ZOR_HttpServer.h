// The embedded HTTP/1.1 server. Its listener thread accepts connections and
// reads their requests as the bytes come, for all of them at once (an idle or
// slow connection costs no thread); a request that has fully arrived gets an
// agent thread that answers it (up to a bound of agents at once; the rest
// wait their turn). One address may hold only so many connections, and all
// addresses together so many: past either bound the oldest connection of
// that address (of the address holding most) gives way, one that has sent
// nothing first; only connections older than kGrace give way, and when none
// can, the newcomer is refused past the bound in all, unless its address
// holds no connection: then the oldest connection of the address holding
// most gives way, young or not, so that many re-connecting addresses cannot
// keep every other client out. Addresses are counted by their key
// (ZOR_AddressKey: an IPv6 one by its /64); a newcomer from an address the
// derived server does not remember (IsRememberedAddress) never makes one it
// remembers give way. Connections closed for
// it are logged as one line per interval. A derived server decides what each request gets through
// HandleHttpRequest and frames its pages with AddPageHeader and
// AddPageFooter; the framework writes the answer. An answer that must wait
// (the resource's m_waitMs) gives its agent back: its connection waits with
// the listener, counted as held open, and gets an agent again when it may leave.
#pragma once
#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include "command/ZOR_FrameBudget.h"
#include "command/ZOR_RefusalLog.h"
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_FdGuard.h"
#include "core/ZOR_List.h"
#include "core/ZOR_ThreadObj.h"
#include "core/ZOR_Types.h"
#include "net/ZOR_TcpSock.h"

class ZOR_HttpAgent;
class ZOR_HttpConnection;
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
    uint32_t maxAgents = 128;              // requests answered at once
    uint32_t maxConnections = 2048;        // connections held open, all addresses
    uint32_t maxPerAddress = 64;           // connections held open, one address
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
    // Bodies still arriving hold at most this much together (at least one body of the largest size).
    static constexpr uint64_t kBodyMemory = 256ull << 20;
    static constexpr uint32_t kAcceptBurst = 64;  // connections accepted in one round
    static constexpr uint64_t kGrace = 500;       // ms before a connection may give way

    ZOR_HttpServer();
    ~ZOR_HttpServer() override;

    // Listens on the port (0: a free one) of every interface and starts the listener.
    int StartProcess(uint16_t port, uint32_t* err);
    int StopAll();
    // Answers the request; an answer that must wait goes into *later unsent
    // (when later is given; else it is sent at once). resume is the m_resume
    // of a handling that asked to be handled again.
    int ProcessHttpRequest(ZOR_VirtualTcpSock* sock, ZOR_HttpRequest* request,
                           std::unique_ptr<ZOR_HttpResource>* later = nullptr, uint64_t resume = 0);
    int SendAnswer(ZOR_VirtualTcpSock* sock, ZOR_HttpResource* resource);
    // Answers a request refused for a body past the bound (its body unread):
    // the page of TooLargePage with the status 413, else the bare status.
    int AnswerTooLarge(ZOR_VirtualTcpSock* sock, ZOR_HttpRequest* request);
    // Takes a connection whose answer waits (safe from any thread).
    void Park(std::unique_ptr<ZOR_HttpConnection> connection);
    // Also wakes the listener, so that it ends at once.
    int Unlock(const char* sourceFile) override;
    uint32_t GetAgentCount() const { return m_agents.Count(); }
    // Connections whose request is still arriving or waiting for an agent, and parked ones.
    uint32_t GetConnectionCount() const { return m_connectionCount.load(); }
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
    // Whether the request's Host names this server; the others are answered
    // 421 before HandleHttpRequest. All are accepted unless a server says otherwise.
    virtual int AcceptsHost(const ZOR_HttpRequest* request);
    // The page that tells a client its body is past the bound
    // (ZOR_HttpRequest::GetTooLargeLength); 0 for none, the default.
    virtual int TooLargePage(ZOR_HttpRequest* request, ZOR_HttpResource* resource);
    virtual int AddPageHeader(tagZOR_HTTP_WEB_DATA* webData) = 0;
    virtual int AddPageFooter(tagZOR_HTTP_WEB_DATA* webData) = 0;
    // Whether connections of the address key keep their place against a
    // crowd of others (on the listener thread). None does, by default.
    virtual bool IsRememberedAddress(const std::string& /*key*/) { return false; }

protected:
    int SendResource(ZOR_VirtualTcpSock* sock, ZOR_HttpResource* resource);
    int AddAgent(std::unique_ptr<ZOR_HttpConnection> connection);
    int CheckAgentList();

private:
    int AddMessage(ZOR_HttpPage* page, const char* title, const char* cls, uint32_t topMarginPx, int withClose,
                   const char* fmt, va_list args);
    int SendFile(ZOR_VirtualTcpSock* sock, const std::string& head, const char* path);
    // One round of the listener: waits for sockets, accepts, reads, times out.
    void Poll();
    void AcceptNew(uint64_t nowMs);
    // false when nothing could give way for the newcomer.
    bool MakeRoomFor(const std::string& peer, uint64_t nowMs);
    // The oldest connection of the address that has sent nothing, else its
    // oldest still arriving; only connections past their grace time, unless anyAge.
    bool Evict(const std::string& address, uint64_t nowMs, bool anyAge = false);
    // Still arriving or waiting: a connection that may be closed for a newcomer.
    static bool MayGiveWay(const ZOR_HttpConnection& connection);
    // Ready and bad requests go to agents while there are agents free; closed connections go.
    void HandOver();
    void CloseConnections();
    static void RaiseDescriptorLimit(uint32_t connections);
    void Wake();
    // The connections parked since the last round join the listener's.
    void TakeParked();

    std::atomic<uint32_t> m_served{0};
    std::atomic<uint32_t> m_state{ZOR_STATUS_STOPPED};
    std::unique_ptr<ZOR_TcpSock> m_sock;
    ZOR_List<ZOR_HttpAgent*> m_agents{0};
    tagZOR_HTTP_LIMITS m_limits;
    // The listener thread's own (and StopAll's once it has ended).
    std::list<std::unique_ptr<ZOR_HttpConnection>> m_connections;  // oldest first
    std::atomic<uint32_t> m_connectionCount{0};
    ZOR_FrameBudget m_bodyBudget{kBodyMemory};
    ZOR_RefusalLog m_refusals{"Web server", "too many connections"};
    ZOR_FdGuard m_wake;  // an event counter the listener polls
    std::mutex m_parkLock;
    std::vector<std::unique_ptr<ZOR_HttpConnection>> m_parking;
};

// Sends every byte: 1, or 0 when the socket fails.
int ZOR_HttpSend(ZOR_VirtualTcpSock* sock, const void* data, size_t size);
// An answer without a body: the status ("404 Not Found", further lines may
// follow after CR LF) and the lines every answer carries.
int ZOR_HttpSendBare(ZOR_VirtualTcpSock* sock, const char* status);

// Listening command server: a listener thread accepts connections and gives
// each one a session thread of its own, so a slow or stalled client holds up
// nobody else. A derived class answers the requests (Dispatch) and may follow
// connections opening and closing (ConnectEvent, DisconnectEvent, both called
// on the connection's own thread).
//
// A protocol with a login gives strangers little: until it marks a connection
// as logged in (ZOR_Client::SetAuthenticated) the connection's frames are
// limited to the login frame size and it is closed when it has not logged in
// within the login time; a logged-in connection is closed after the idle time
// without a request (all three unlimited until set). The frames still
// arriving on all connections together hold at most the frame memory.
//
// Connections that have not logged in are bounded per peer address (once
// set) and in all; a new connection past either bound makes room by closing
// the oldest such connection of that address (of the address holding most,
// for the bound in all, ZOR_GiveWay), one that has sent nothing first. Only connections
// older than kGrace give way, so that clients that have just connected can
// log in; when none can, the newcomer is refused past the bound in all, and
// past its address's bound when that address has been refused a login or is
// churning (as many of its connections as its bound ended without a login
// within kChurnWindow): an address that keeps re-connecting holds no more
// than its own bound, while a burst of clients that log in is let in. A
// newcomer from an address holding no such connection is never refused: the
// oldest connection of the address holding most gives way, young or not, so
// that many re-connecting addresses cannot keep every other client out.
// Logged-in connections are never closed for it, nor those of an address
// the derived class remembers (IsRememberedAddress) for a newcomer from one
// it does not. Addresses are counted by their key (ZOR_AddressKey: an IPv6
// one by its /64). The closed ones, and the
// logins a derived class refuses, are logged as one line per interval.
//
// Besides its TCP port the server may listen on a Unix-domain socket
// (ListenLocal, ZOR_LocalCmdListener) for root and its own user on this host.
// Its connections are a lane of their own: they are never counted, closed or
// refused for the TCP port's bounds. At most the bound in all (SetMaxSessions)
// of them wait for a login at once; past it the oldest of them gives way as
// on the TCP port.
//
// A derived class must call Stop() in its destructor: sessions call its
// virtual functions until they have been stopped.
#pragma once
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include "command/ZOR_Client.h"
#include "command/ZOR_FrameBudget.h"
#include "command/ZOR_LocalCmdListener.h"
#include "command/ZOR_RefusalLog.h"
#include "core/ZOR_ThreadObj.h"

class ZOR_CmdSession;

class ZOR_VirtualCmdServer : public ZOR_ThreadObj {
public:
    static constexpr uint32_t kAcceptTimeout = 200;
    static constexpr uint32_t kStopGrace = 1000;  // ms a session may take to finish its reply on stop
    static constexpr uint32_t kDefaultFrameTimeout = 30000;
    static constexpr uint32_t kDefaultMaxSessions = 256;  // connections not logged in, in all
    static constexpr int64_t kGrace = 500;                // ms before a connection may give way
    static constexpr int64_t kChurnWindow = 2000;         // ms over which an address's ends are counted
    static constexpr uint64_t kDefaultFrameMemory = 256ull << 20;

    // Opens the listening socket (every interface, or address); Lock starts accepting.
    ZOR_VirtualCmdServer(uint16_t port, uint32_t* err);
    ZOR_VirtualCmdServer(const char* address, uint16_t port, uint32_t* err);
    ~ZOR_VirtualCmdServer() override;

    uint32_t ThreadFunc() override;
    virtual int Dispatch(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) = 0;
    virtual int ConnectEvent(ZOR_Client* client);
    virtual int DisconnectEvent(ZOR_Client* client);
    // Whether connections of the address key keep their place against a
    // crowd of others (under the session lock: it must take no lock of the server's).
    virtual bool IsRememberedAddress(const std::string& /*key*/) { return false; }

    // Answers one request: the reply starts as "ERR" with an empty body.
    int Serve(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    // Ends every connection and returns after their threads have ended.
    int StopAll();
    // Stops the listeners for good, then every connection. Safe to call more than once.
    int Stop();
    // Also listens at path, a Unix-domain socket (ZOR_LocalSocket); 0 with
    // the error code and a reason. Call once the server has started.
    int ListenLocal(const std::string& path, uint32_t* err, std::string* reason);

    uint16_t GetPort() const { return m_port; }
    uint32_t GetSessionCount();
    // How long a frame may take to arrive once it has begun.
    void SetFrameTimeout(uint32_t ms) { m_frameTimeout = ms; }
    uint32_t GetFrameTimeout() const { return m_frameTimeout; }
    void SetMaxSessions(uint32_t count) { m_maxSessions = count; }
    void SetMaxPerAddress(uint32_t count) { m_maxPerAddress = count; }
    // How long a connection may stay without logging in, and a logged-in one without a request (ms).
    void SetLoginTimeout(uint32_t ms) { m_loginTimeout = ms; }
    uint32_t GetLoginTimeout() const { return m_loginTimeout; }
    void SetIdleTimeout(uint32_t ms) { m_idleTimeout = ms; }
    uint32_t GetIdleTimeout() const { return m_idleTimeout; }
    // The largest frame body of a connection that has not logged in.
    void SetLoginFrameSize(uint32_t size) { m_loginFrameSize = size; }
    uint32_t GetLoginFrameSize() const { return m_loginFrameSize; }
    // The memory of all frames still arriving, together.
    void SetFrameMemory(uint64_t bytes) { m_budget.SetLimit(bytes); }
    // Counts a refused login for the interval's line; true for the first of an interval.
    bool CountLoginRefusal(const std::string& address) { return m_loginRefusals.Count(address); }

private:
    void Open(const char* address, uint16_t port, uint32_t* err);
    void AddSession(ZOR_VirtualTcpSock* sock);
    // A connection of the local socket, in its own lane.
    void AddLocalSession(std::unique_ptr<ZOR_VirtualTcpSock> sock);
    // Starts the session's thread and keeps it; under m_sessionLock.
    void StartSessionLocked(ZOR_MsgTrans* trans, bool local);
    void ReapSessions();
    // Closes connections not logged in, of the TCP port or of the local lane,
    // while the newcomer from peer would pass a bound; false when the
    // newcomer is to be refused.
    bool MakeRoomLocked(const std::string& peer, bool local);
    // Closes the oldest connection of the address past its grace (any with anyAge).
    bool EvictLocked(const std::string& address, bool local, bool anyAge = false);
    uint32_t NextIdLocked();
    // Connections of an address that ended (or were refused) without a login.
    void NoteStrangerEndLocked(const std::string& address);
    bool IsChurningLocked(const std::string& address);

    std::unique_ptr<ZOR_VirtualTcpSock> m_listener;
    std::mutex m_localLock;  // m_local's start and stop
    std::unique_ptr<ZOR_LocalCmdListener> m_local;
    uint16_t m_port = 0;
    std::atomic<uint32_t> m_frameTimeout{kDefaultFrameTimeout};
    std::atomic<uint32_t> m_maxSessions{kDefaultMaxSessions};
    std::atomic<uint32_t> m_maxPerAddress{ZOR_INFINITE};
    ZOR_RefusalLog m_refusals{"Command server", "too many connections not logged in"};
    ZOR_RefusalLog m_localRefusals{"Command server", "too many local connections not logged in"};
    ZOR_RefusalLog m_loginRefusals{"Command server", "wrong login or no turn", "logins refused"};
    std::atomic<uint32_t> m_loginTimeout{ZOR_INFINITE};
    std::atomic<uint32_t> m_idleTimeout{ZOR_INFINITE};
    std::atomic<uint32_t> m_loginFrameSize{ZOR_FrameCodec::kMaxBodySize};
    ZOR_FrameBudget m_budget{kDefaultFrameMemory};  // outlives every session
    std::mutex m_sessionLock;                       // the session list and the id counter
    std::vector<std::unique_ptr<ZOR_CmdSession>> m_sessions;
    uint32_t m_nextId = 1;
    struct Churn {
        std::chrono::steady_clock::time_point since;  // the current window's start
        uint64_t current = 0;                         // ends in the current window
        uint64_t previous = 0;                        // in the one before it
        void Roll(std::chrono::steady_clock::time_point now);
    };
    std::map<std::string, Churn> m_churn;  // by address, under m_sessionLock
};

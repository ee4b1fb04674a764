// One connection of the command protocol. The client end numbers its requests
// and takes only the reply that echoes the number of the request it waits for:
// a reply that comes after its request timed out is dropped, never paired with
// a later request. The server end echoes the number of each request it answers.
#pragma once
#include <atomic>
#include <memory>
#include <string>
#include "command/ZOR_Message.h"
#include "command/ZOR_MsgTrans.h"
#include "core/ZOR_Sync.h"

// A connected socket to host:port. parent is not used (kept for callers that
// pass their owner); transportValue is the connect time-out in milliseconds
// (0: the default). NULL with the socket's error code when it cannot connect.
ZOR_VirtualTcpSock* ZOR_CreateTransport(ZOR_Object* parent, const char* host, uint16_t port, uint32_t transportValue,
                                        uint32_t* err);

class ZOR_Client : public ZOR_Object {
public:
    static constexpr uint32_t kDefaultReplyTimeout = 60000;
    static constexpr uint32_t kDefaultConnectTimeout = 10000;

    // Takes the transport; valid when it is. local: it came through the
    // server's Unix-domain socket, from root or the server's own user.
    ZOR_Client(ZOR_MsgTrans* trans, uint32_t id, bool local = false);
    // Connects to host:port (connectTimeoutMs 0: the default).
    ZOR_Client(const char* host, uint16_t port, uint32_t connectTimeoutMs, uint32_t* err);
    ~ZOR_Client() override = default;
    ZOR_Client(const ZOR_Client&) = delete;
    ZOR_Client& operator=(const ZOR_Client&) = delete;

    uint32_t GetId() const { return m_id; }
    ZOR_MsgTrans* GetTransport() { return m_trans.get(); }

    // Client end: sends the request under a new sequence number.
    int SendRequest(const ZOR_Message* request, uint32_t* err);
    // The reply to the last request; replies to earlier requests are dropped.
    int ReceiveReply(ZOR_Message* reply, uint32_t timeoutMs, uint32_t* err);
    int Request(const ZOR_Message* request, ZOR_Message* reply, uint32_t timeoutMs = kDefaultReplyTimeout,
                uint32_t* err = nullptr);

    // Server end: the next request, and the reply to it.
    int ReceiveRequest(ZOR_Message* request, uint32_t timeoutMs, uint32_t* err);
    int SendReply(const ZOR_Message* reply, uint32_t* err);

    // Wakes a thread blocked on the connection; safe from any thread.
    int Shutdown();
    // Waits until the connection has ended: Shutdown has been called, or the
    // peer has closed or reset it. 1 when it has, 15 on time-out; what the
    // peer sent meanwhile stays unread.
    uint32_t WaitEnded(uint32_t ms);

    // Server end: set by the protocol once the peer has logged in (and cleared
    // when a later login fails); the server's limits for strangers follow it.
    void SetAuthenticated(int value) { m_authenticated.store(value ? 1 : 0); }
    int IsAuthenticated() const { return m_authenticated.load(); }
    // Server end: set by the protocol when it refuses the peer's login.
    void SetLoginRefused() { m_loginRefused.store(1); }
    int WasLoginRefused() const { return m_loginRefused.load(); }
    // Numeric address of the peer ("" when unknown; "local:<uid>" for a local one).
    const std::string& GetPeerAddress() const { return m_peer; }
    bool IsLocal() const { return m_local; }

private:
    std::unique_ptr<ZOR_MsgTrans> m_trans;
    uint32_t m_id;
    uint32_t m_sequence = 0;  // last request sent (client end) or received (server end)
    bool m_awaitingReply = false;
    std::atomic<int> m_authenticated{0};
    std::atomic<int> m_loginRefused{0};
    std::string m_peer;
    bool m_local = false;
    ZOR_Event m_shutdown{1, 0};
};

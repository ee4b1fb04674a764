// The thread of one command connection: receives each request, has the server
// answer it and sends the reply, until the peer leaves, breaks the protocol,
// stalls in the middle of a frame, has not logged in within the login time,
// has been idle past the idle time, or the server stops.
#pragma once
#include <atomic>
#include <chrono>
#include <memory>
#include "command/ZOR_Client.h"
#include "core/ZOR_ThreadObj.h"

class ZOR_VirtualCmdServer;

class ZOR_CmdSession : public ZOR_ThreadObj {
public:
    static constexpr uint32_t kPollInterval = 200;  // how often a waiting session looks at its stop event

    // Takes the client.
    ZOR_CmdSession(ZOR_VirtualCmdServer* server, ZOR_Client* client);
    ~ZOR_CmdSession() override;

    uint32_t ThreadFunc() override;
    // Asks the thread to end at its next poll; safe from any thread.
    void RequestStop();
    void ForceClose();  // shuts the connection down at once
    int IsDone() const { return m_done.load(); }
    // Closes a connection that has not logged in to make room for a newer
    // one; it no longer counts as a stranger.
    void Evict();
    // Not logged in and not yet ended or evicted.
    int IsStranger();
    // Nothing has come from the peer yet (read or waiting in the socket).
    int HasSentNothing();
    // Milliseconds since the connection was accepted.
    int64_t GetAge() const;
    ZOR_Client* GetClient() { return m_client.get(); }

private:
    // One request and its reply; 0 when the connection is to be closed.
    int ServeOne(ZOR_Message* request, ZOR_Message* reply);
    // 0 when the connection has waited too long for a login or a request.
    int CheckTimeouts();

    using Clock = std::chrono::steady_clock;

    ZOR_VirtualCmdServer* m_server;
    std::unique_ptr<ZOR_Client> m_client;
    std::atomic<int> m_done{0};
    std::atomic<int> m_evicted{0};
    Clock::time_point m_since;  // connection or logout (stranger), login or last request (logged in)
    bool m_wasAuthenticated = false;
    const Clock::time_point m_accepted = Clock::now();
};

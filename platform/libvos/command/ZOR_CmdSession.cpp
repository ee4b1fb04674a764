/*
 * Serves one connection on its own thread: ThreadFunc repeats ServeOne, which receives a request,
 * lets the server fill the reply and sends it. Receiving waits in short slices, so that between
 * them the thread can look at the stop event and the time limits. Other threads steer it through
 * the stop event, a shutdown of the client and atomic flags.
 */
#include "command/ZOR_CmdSession.h"
#include "command/ZOR_VirtualCmdServer.h"
#include "core/ZOR_ErrorCodes.h"
#include "core/ZOR_Report.h"

ZOR_CmdSession::ZOR_CmdSession(ZOR_VirtualCmdServer* server, ZOR_Client* client) : m_server(server), m_client(client) {
    m_valid = server && client && client->IsValid();
}

// The thread must be joined here, while m_client still exists; the base destructor runs only after
// this class's members are gone.
ZOR_CmdSession::~ZOR_CmdSession() { Unlock(__FILE__); }

// Does not interrupt a request being served: the loop sees the event after ServeOne returns.
void ZOR_CmdSession::RequestStop() { m_stop.Set(); }

void ZOR_CmdSession::ForceClose() { m_client->Shutdown(); }

void ZOR_CmdSession::Evict() {
    // Set first, so the session stops counting as a stranger at once and not only when its thread
    // has ended.
    m_evicted = 1;
    m_client->Shutdown();
}

int ZOR_CmdSession::HasSentNothing() {
    ZOR_MsgTrans* trans = m_client->GetTransport();
    if (trans->HasReceived()) return 0;
    uint32_t err = 0;
    // Bytes may be waiting that the thread has not read yet, so the socket is polled too, with a
    // zero wait.
    return !trans->GetSocket()->WaitForData(0, &err);
}

int64_t ZOR_CmdSession::GetAge() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_accepted).count();
}

int ZOR_CmdSession::IsStranger() { return !m_done.load() && !m_evicted.load() && !m_client->IsAuthenticated(); }

int ZOR_CmdSession::CheckTimeouts() {
    bool authenticated = m_client->IsAuthenticated();
    // A login or logout since the last check restarts the clock, so time spent before login does
    // not count as idle time.
    if (authenticated != m_wasAuthenticated) {
        m_wasAuthenticated = authenticated;
        m_since = Clock::now();
    }
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_since).count();
    uint32_t limit = authenticated ? m_server->GetIdleTimeout() : m_server->GetLoginTimeout();
    // The limit itself is still allowed: with 30000, a wait of 30000 ms passes and 30001 closes.
    if (limit == ZOR_INFINITE || waited <= int64_t(limit)) return 1;
    ZOR_REPORT(ZOR_LEVEL_DEBUG, "ZOR_CmdSession::ThreadFunc: %s, connection %u from %s closed",
               authenticated ? "idle too long" : "no login in time", m_client->GetId(),
               m_client->GetPeerAddress().c_str());
    return 0;
}

int ZOR_CmdSession::ServeOne(ZOR_Message* request, ZOR_Message* reply) {
    uint32_t err = 0;
    ZOR_MsgTrans* trans = m_client->GetTransport();
    // Set before each receive, because the request just served may have changed the login state.
    trans->SetMaxBodySize(m_client->IsAuthenticated() ? ZOR_FrameCodec::kMaxBodySize : m_server->GetLoginFrameSize());
    if (!m_client->ReceiveRequest(request, kPollInterval, &err)) {
        if (err != ZOR_ERR_TIMEOUT) {
            if (err == ZOR_ERR_INVALID_PARAMETER)
                ZOR_REPORT(ZOR_LEVEL_DEBUG, "ZOR_CmdSession::ThreadFunc: %s frame, connection %u from %s closed",
                           trans->WasOversized() ? "oversized" : "invalid", m_client->GetId(),
                           m_client->GetPeerAddress().c_str());
            return 0;
        }
        uint32_t pending = trans->GetPendingTime();
        // A time-out here is only the end of one poll slice. The age of a half-received frame is
        // judged on its own, apart from the login and idle limits.
        if (pending > m_server->GetFrameTimeout()) {
            ZOR_REPORT(ZOR_LEVEL_DEBUG, "ZOR_CmdSession::ThreadFunc: incomplete frame, connection %u closed",
                       m_client->GetId());
            return 0;
        }
        return CheckTimeouts();
    }
    m_server->Serve(m_client.get(), request, reply);
    // Requests keep a logged-in connection alive, never a stranger's.
    if (m_client->IsAuthenticated() && m_wasAuthenticated) m_since = Clock::now();
    if (m_client->SendReply(reply, &err)) return 1;
    if (m_client->GetTransport()->IsBroken()) return 0;
    // The reply could not be encoded (too large): the peer still gets an answer.
    ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_CmdSession::ThreadFunc: reply to %s cannot be sent to connection %u (%s)",
               request->GetCommand(), m_client->GetId(), m_client->GetTransport()->GetSendFailure().c_str());
    ZOR_Message failure("ERR");
    // Goes out under the same request number, so the waiting client accepts it as its reply.
    return m_client->SendReply(&failure, &err);
}

uint32_t ZOR_CmdSession::ThreadFunc() {
    m_since = Clock::now();
    m_server->ConnectEvent(m_client.get());
    ZOR_Message request;
    ZOR_Message reply;
    while (!m_stop.IsSet() && ServeOne(&request, &reply)) {
    }
    request.Reset("");
    m_server->DisconnectEvent(m_client.get());
    m_client->Shutdown();
    // Set last, so whoever sees IsDone knows that the disconnect event and the shutdown are over.
    m_done = 1;
    return 1;
}

/*
 * Runs both ends of a request and reply exchange over a ZOR_MsgTrans. The client end sends under
 * the next number and then waits for the reply with that number; the server end remembers the
 * number of the request it received and puts it on its reply. Both keep it in m_sequence, so a
 * server must answer one request before receiving the next. Shutdown and WaitEnded let other
 * threads end the connection or watch for its end.
 */
#include "command/ZOR_Client.h"
#include <chrono>
#include "core/ZOR_ErrorCodes.h"
#include "core/ZOR_Report.h"

namespace {
void SetError(uint32_t* err, uint32_t code) {
    if (err) *err = code;
}
}  // namespace

ZOR_VirtualTcpSock* ZOR_CreateTransport(ZOR_Object* /*parent*/, const char* host, uint16_t port,
                                        uint32_t transportValue, uint32_t* err) {
    // Held by a unique_ptr so that a failed Connect frees the socket; release passes it to the
    // caller on success.
    std::unique_ptr<ZOR_VirtualTcpSock> sock(ZOR_CreateTcpSock(-1));
    if (!sock) {
        SetError(err, ZOR_ERR_NETWORK);
        return nullptr;
    }
    uint32_t timeout = transportValue ? transportValue : ZOR_Client::kDefaultConnectTimeout;
    if (!sock->Connect(host, port, timeout, err)) return nullptr;
    sock->SetOption(ZOR_SOCKOPT_NODELAY, 1);
    return sock.release();
}

// Owns trans from here on, even when it is not valid. The peer's name is fetched once and stays
// empty if it cannot be had.
ZOR_Client::ZOR_Client(ZOR_MsgTrans* trans, uint32_t id, bool local) : m_trans(trans), m_id(id), m_local(local) {
    m_valid = trans && trans->IsValid();
    char peer[64] = {};
    if (m_valid && trans->GetSocket() && trans->GetSocket()->GetPeerName(peer, sizeof peer)) m_peer = peer;
}

ZOR_Client::ZOR_Client(const char* host, uint16_t port, uint32_t connectTimeoutMs, uint32_t* err) : m_id(0) {
    ZOR_VirtualTcpSock* sock = ZOR_CreateTransport(nullptr, host, port, connectTimeoutMs, err);
    // m_trans stays null after a failed connect, and the send and receive methods then fail with
    // ZOR_ERR_INVALID_PARAMETER.
    if (!sock) return;
    m_trans = std::make_unique<ZOR_MsgTrans>(sock);
    m_valid = m_trans->IsValid();
}

int ZOR_Client::SendRequest(const ZOR_Message* request, uint32_t* err) {
    if (!m_trans) {
        SetError(err, ZOR_ERR_INVALID_PARAMETER);
        return 0;
    }
    // The number is taken over only once the frame is sent: after request 4, a failed send under 5
    // leaves 4 current, and a reply to 4 can still be received.
    uint32_t next = m_sequence + 1;
    if (!m_trans->Send(request, ZOR_FrameCodec::kKindRequest, next, err)) return 0;
    m_sequence = next;
    m_awaitingReply = true;
    return 1;
}

// A time-out leaves m_awaitingReply set, so the caller may call again for the same reply. Once the
// reply is taken, another call fails until a new request is sent.
int ZOR_Client::ReceiveReply(ZOR_Message* reply, uint32_t timeoutMs, uint32_t* err) {
    if (!m_trans || !m_awaitingReply) {
        SetError(err, ZOR_ERR_INVALID_PARAMETER);
        return 0;
    }
    using Clock = std::chrono::steady_clock;
    auto start = Clock::now();
    for (;;) {
        uint32_t left = ZOR_INFINITE;
        if (timeoutMs != ZOR_INFINITE) {
            auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
            // Dropped replies use up the same time allowance instead of restarting it.
            left = spent >= int64_t(timeoutMs) ? 0 : uint32_t(timeoutMs - spent);
        }
        tagZOR_FRAME_HEADER header{};
        if (!m_trans->Receive(reply, &header, left, err)) return 0;
        if (header.kind != ZOR_FrameCodec::kKindReply) {
            // A peer that sends requests to a client does not speak this protocol.
            m_trans->Shutdown();
            SetError(err, ZOR_ERR_INVALID_PARAMETER);
            return 0;
        }
        // If request 7 timed out and 8 was sent, a reply numbered 7 is skipped and the loop goes
        // on to 8. Only equality counts, so the number may wrap to 0.
        if (header.sequence == m_sequence) {
            m_awaitingReply = false;
            return 1;
        }
        ZOR_REPORT(ZOR_LEVEL_DEBUG, "ZOR_Client::ReceiveReply: late reply %u dropped (waiting for %u)", header.sequence,
                   m_sequence);
    }
}

int ZOR_Client::Request(const ZOR_Message* request, ZOR_Message* reply, uint32_t timeoutMs, uint32_t* err) {
    // A request that could not be sent is not waited for.
    return SendRequest(request, err) && ReceiveReply(reply, timeoutMs, err);
}

int ZOR_Client::ReceiveRequest(ZOR_Message* request, uint32_t timeoutMs, uint32_t* err) {
    if (!m_trans) {
        SetError(err, ZOR_ERR_INVALID_PARAMETER);
        return 0;
    }
    tagZOR_FRAME_HEADER header{};
    if (!m_trans->Receive(request, &header, timeoutMs, err)) return 0;
    if (header.kind != ZOR_FrameCodec::kKindRequest) {
        m_trans->Shutdown();
        SetError(err, ZOR_ERR_INVALID_PARAMETER);
        return 0;
    }
    m_sequence = header.sequence;
    return 1;
}

int ZOR_Client::SendReply(const ZOR_Message* reply, uint32_t* err) {
    if (!m_trans) {
        SetError(err, ZOR_ERR_INVALID_PARAMETER);
        return 0;
    }
    return m_trans->Send(reply, ZOR_FrameCodec::kKindReply, m_sequence, err);
}

int ZOR_Client::Shutdown() {
    // The event is what ends WaitEnded when there is no socket to watch.
    m_shutdown.Set();
    return m_trans ? m_trans->Shutdown() : 0;
}

uint32_t ZOR_Client::WaitEnded(uint32_t ms) {
    ZOR_VirtualTcpSock* sock = m_trans ? m_trans->GetSocket() : nullptr;
    if (!sock) return m_shutdown.Wait(ms);
    if (m_shutdown.IsSet()) return ZOR_WAIT_OBJECT;
    // Shutdown shuts the socket down as well, which ends the wait.
    return sock->WaitForHangup(ms) ? ZOR_WAIT_OBJECT : ZOR_WAIT_TIMEOUT;
}

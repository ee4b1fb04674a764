#include "command/ZOR_VirtualCmdServer.h"
#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>
#include "command/ZOR_CmdSession.h"
#include "core/ZOR_ErrorCodes.h"
#include "core/ZOR_Report.h"
#include "net/ZOR_AddressKey.h"
#include "net/ZOR_GiveWay.h"

ZOR_VirtualCmdServer::ZOR_VirtualCmdServer(uint16_t port, uint32_t* err) { Open(nullptr, port, err); }

ZOR_VirtualCmdServer::ZOR_VirtualCmdServer(const char* address, uint16_t port, uint32_t* err) {
    Open(address, port, err);
}

ZOR_VirtualCmdServer::~ZOR_VirtualCmdServer() { Stop(); }

void ZOR_VirtualCmdServer::Open(const char* address, uint16_t port, uint32_t* err) {
    m_valid = 0;  // valid only once the port listens
    m_listener.reset(ZOR_CreateTcpSock(-1));
    if (!m_listener) {
        if (err) *err = ZOR_ERR_NETWORK;
        return;
    }
    if (!m_listener->Listen(address, port, err)) {
        m_listener.reset();
        return;
    }
    m_port = m_listener->GetLocalPort();
    m_valid = 1;
}

int ZOR_VirtualCmdServer::ConnectEvent(ZOR_Client*) { return 1; }

int ZOR_VirtualCmdServer::DisconnectEvent(ZOR_Client*) { return 1; }

uint32_t ZOR_VirtualCmdServer::ThreadFunc() {
    while (!m_stop.IsSet()) {
        ZOR_VirtualTcpSock* sock = nullptr;
        uint32_t err = 0;
        if (!m_listener) {
            Wait(kAcceptTimeout);  // the local lane alone: its sessions are still reaped
        } else if (m_listener->Accept(&sock, kAcceptTimeout, &err)) {
            AddSession(sock);
        } else if (err != ZOR_ERR_TIMEOUT) {
            Wait(kAcceptTimeout);  // out of descriptors or the like: do not spin
        }
        ReapSessions();
        m_refusals.Flush();
        m_localRefusals.Flush();
        m_loginRefusals.Flush();
    }
    m_refusals.Flush(true);
    m_localRefusals.Flush(true);
    m_loginRefusals.Flush(true);
    return 1;
}

uint32_t ZOR_VirtualCmdServer::NextIdLocked() {
    for (;;) {
        uint32_t id = m_nextId++;
        if (id == 0 || id == ZOR_INVALID_ID) continue;  // 0 is the web console's, the other means none
        bool used = std::any_of(m_sessions.begin(), m_sessions.end(),
                                [id](const auto& s) { return s->GetClient()->GetId() == id; });
        if (!used) return id;
    }
}

void ZOR_VirtualCmdServer::AddSession(ZOR_VirtualTcpSock* sock) {
    std::unique_ptr<ZOR_VirtualTcpSock> owned(sock);
    char peer[64] = {};
    owned->GetPeerName(peer, sizeof peer);
    std::lock_guard<std::mutex> lock(m_sessionLock);
    // The newest connection is refused only when no older one can give way.
    if (!MakeRoomLocked(peer, false)) {
        m_refusals.Count(peer);
        NoteStrangerEndLocked(peer);
        return;
    }
    owned->SetOption(ZOR_SOCKOPT_NODELAY, 1);
    owned->SetOption(ZOR_SOCKOPT_KEEPALIVE, 1);
    StartSessionLocked(new ZOR_MsgTrans(owned.release()), false);
}

void ZOR_VirtualCmdServer::AddLocalSession(std::unique_ptr<ZOR_VirtualTcpSock> sock) {
    char peer[64] = {};
    sock->GetPeerName(peer, sizeof peer);
    std::lock_guard<std::mutex> lock(m_sessionLock);
    if (!MakeRoomLocked(peer, true)) {
        m_localRefusals.Count(peer);
        return;
    }
    StartSessionLocked(new ZOR_MsgTrans(sock.release()), true);
}

void ZOR_VirtualCmdServer::StartSessionLocked(ZOR_MsgTrans* trans, bool local) {
    trans->SetBudget(&m_budget);
    auto session = std::make_unique<ZOR_CmdSession>(this, new ZOR_Client(trans, NextIdLocked(), local));
    if (!session->IsValid() || !session->Lock()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_VirtualCmdServer::AddSession: cannot start a connection thread");
        return;
    }
    m_sessions.push_back(std::move(session));
}

int ZOR_VirtualCmdServer::ListenLocal(const std::string& path, uint32_t* err, std::string* reason) {
    std::lock_guard<std::mutex> lock(m_localLock);
    if (m_stop.IsSet()) {
        if (err) *err = ZOR_ERR_INVALID_PARAMETER;
        if (reason) *reason = "the server has stopped";
        return 0;
    }
    auto local = std::make_unique<ZOR_LocalCmdListener>(
        [this](std::unique_ptr<ZOR_VirtualTcpSock> sock) { AddLocalSession(std::move(sock)); });
    if (!local->Open(path, err, reason)) return 0;
    m_local = std::move(local);
    return 1;
}

bool ZOR_VirtualCmdServer::MakeRoomLocked(const std::string& peer, bool local) {
    ZOR_GiveWay crowd;
    crowd.SetRemembered([this](const std::string& key) { return IsRememberedAddress(key); });
    const std::string key = ZOR_AddressKey::Of(peer);
    bool guessing = false;  // the newcomer's address has been refused a login
    for (const auto& s : m_sessions) {
        if (!s->IsStranger() || s->GetClient()->IsLocal() != local) continue;
        const std::string& address = s->GetClient()->GetPeerAddress();
        crowd.Add(address, s->GetAge());
        if (s->GetClient()->WasLoginRefused() && ZOR_AddressKey::Of(address) == key) guessing = true;
    }
    // An address at its bound makes room among its own connections. When none
    // of them may give way yet, a burst of clients is let in while there is
    // room in all; an address that guesses logins keeps to its bound, so that
    // by re-connecting it cannot fill every slot with young connections.
    for (; !local && crowd.Count(peer) >= m_maxPerAddress; crowd.Drop(peer)) {
        if (EvictLocked(peer, local)) continue;
        if (guessing || IsChurningLocked(peer)) return false;
        break;
    }
    if (crowd.Total() < m_maxSessions) return true;
    const std::string busiest = crowd.Busiest(peer);
    if (EvictLocked(busiest, local) || EvictLocked(peer, local)) return true;
    // All are young: a newcomer from an address holding none still gets in.
    return crowd.Count(peer) == 0 && EvictLocked(busiest, local, true);
}

// The oldest connection of the address's key that has sent nothing, else
// its oldest; only connections past their grace time, unless anyAge.
bool ZOR_VirtualCmdServer::EvictLocked(const std::string& address, bool local, bool anyAge) {
    if (address.empty()) return false;
    const std::string key = ZOR_AddressKey::Of(address);
    ZOR_CmdSession* chosen = nullptr;
    for (const auto& s : m_sessions) {
        if (!s->IsStranger() || s->GetClient()->IsLocal() != local || (!anyAge && s->GetAge() < kGrace) ||
            ZOR_AddressKey::Of(s->GetClient()->GetPeerAddress()) != key)
            continue;
        if (s->HasSentNothing()) {
            chosen = s.get();
            break;
        }
        if (!chosen) chosen = s.get();
    }
    if (!chosen) return false;
    chosen->Evict();
    (local ? m_localRefusals : m_refusals).Count(address);
    return true;
}

// Ends are counted in windows of kChurnWindow; the last window counts as
// long as the one after it runs, so that no gap opens at a window's turn.
void ZOR_VirtualCmdServer::Churn::Roll(std::chrono::steady_clock::time_point now) {
    auto window = std::chrono::milliseconds(kChurnWindow);
    if (now - since <= window) return;
    previous = now - since <= 2 * window ? current : 0;
    current = 0;
    since = now;
}

void ZOR_VirtualCmdServer::NoteStrangerEndLocked(const std::string& address) {
    auto now = std::chrono::steady_clock::now();
    if (m_churn.size() >= 4096)
        for (auto it = m_churn.begin(); it != m_churn.end();)
            it = now - it->second.since > std::chrono::milliseconds(2 * kChurnWindow) ? m_churn.erase(it)
                                                                                      : std::next(it);
    Churn& churn = m_churn[ZOR_AddressKey::Of(address)];
    churn.Roll(now);
    ++churn.current;
}

bool ZOR_VirtualCmdServer::IsChurningLocked(const std::string& address) {
    auto it = m_churn.find(ZOR_AddressKey::Of(address));
    if (it == m_churn.end()) return false;
    it->second.Roll(std::chrono::steady_clock::now());
    return it->second.previous + it->second.current >= m_maxPerAddress;
}

void ZOR_VirtualCmdServer::ReapSessions() {
    std::vector<std::unique_ptr<ZOR_CmdSession>> done;
    {
        std::lock_guard<std::mutex> lock(m_sessionLock);
        auto it = std::stable_partition(m_sessions.begin(), m_sessions.end(),
                                        [](const auto& s) { return !s->IsDone(); });
        for (auto ended = it; ended != m_sessions.end(); ++ended)
            if (!(*ended)->GetClient()->IsAuthenticated() && !(*ended)->GetClient()->IsLocal())
                NoteStrangerEndLocked((*ended)->GetClient()->GetPeerAddress());
        std::move(it, m_sessions.end(), std::back_inserter(done));
        m_sessions.erase(it, m_sessions.end());
    }
    for (auto& session : done) session->Unlock(__FILE__);
}

int ZOR_VirtualCmdServer::StopAll() {
    std::vector<std::unique_ptr<ZOR_CmdSession>> all;
    {
        std::lock_guard<std::mutex> lock(m_sessionLock);
        all.swap(m_sessions);
    }
    // Sessions see the stop at their next poll, so a reply being sent still
    // reaches its client; a session that is still busy after the grace time
    // (a stalled peer) has its connection shut down.
    for (auto& session : all) session->RequestStop();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopGrace);
    for (auto& session : all) {
        while (!session->IsDone() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!session->IsDone()) session->ForceClose();
    }
    for (auto& session : all) session->Unlock(__FILE__);
    return 1;
}

int ZOR_VirtualCmdServer::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_localLock);
        m_stop.Set();
        m_local.reset();  // its thread has ended and its socket file is gone
    }
    if (m_listener) m_listener->Shutdown();  // wakes the listener at once
    Unlock(__FILE__);
    return StopAll();
}

uint32_t ZOR_VirtualCmdServer::GetSessionCount() {
    std::lock_guard<std::mutex> lock(m_sessionLock);
    return uint32_t(std::count_if(m_sessions.begin(), m_sessions.end(), [](const auto& s) { return !s->IsDone(); }));
}

int ZOR_VirtualCmdServer::Serve(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    reply->Reset("ERR");
    try {
        return Dispatch(client, request, reply);
    } catch (const std::exception& e) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_VirtualCmdServer::Serve: %s failed: %s", request->GetCommand(), e.what());
    }
    reply->Reset("ERR");
    return 0;
}

/*
 * A single server thread polls the listening socket and the connections still being read or
 * parked, and passes each one that is due an answer to an agent with a thread of its own.
 * ProcessHttpRequest and AnswerTooLarge turn a request into a resource, and SendResource writes
 * its head and body. The connection list belongs to the server thread; Park puts connections into
 * a second list under a lock and wakes the thread, which moves them over. Stopping follows a fixed
 * order: the server thread first, then the agents, then the connections left.
 */
#include "http/ZOR_HttpServer.h"
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include "core/ZOR_FdGuard.h"
#include "core/ZOR_Report.h"
#include "http/ZOR_HttpAgent.h"
#include "http/ZOR_HttpConnection.h"
#include "http/ZOR_HttpEscape.h"
#include "http/ZOR_HttpRequest.h"
#include "http/ZOR_HttpResource.h"
#include "net/ZOR_AddressKey.h"
#include "net/ZOR_GiveWay.h"
#include "net/ZOR_VirtualTcpSock.h"
#include "os/ZOR_Path.h"
#include "text/ZOR_ShownName.h"

namespace {

constexpr const char* kNotFound = "404 Not Found";
constexpr const char* kServerError = "500 Internal Server Error";
// More than a status: ZOR_HttpSendBare copies it behind "HTTP/1.1 ", so further header lines can
// ride along. It must not end in a line break, because the sender adds one.
constexpr const char* kMisdirected = "421 Misdirected Request\r\nContent-Length: 0\r\nConnection: close";
// Every answer: never shown inside another site's frame, never read as another type.
constexpr const char* kGuardLines =
    "X-Frame-Options: DENY\r\n"
    "Content-Security-Policy: frame-ancestors 'none'\r\n"
    "X-Content-Type-Options: nosniff\r\n";
// The longest sleep while a connection waits for an agent or for body memory. The poll set has no
// descriptor that stands for either, so the thread has to look again by itself.
constexpr uint32_t kFullWaitMs = 20;
constexpr uint32_t kDescriptorReserve = 1024;  // for everything else the process opens

// A steady clock, so setting the system time neither expires deadlines nor changes the age of a
// connection.
uint64_t NowMs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Leaves the head open, without the blank line, so that the caller can add its own lines before
// EndHead closes it. A null status means 200 OK.
std::string Head(const char* status, int noCache) {
    std::string head = std::string("HTTP/1.1 ") + (status ? status : "200 OK") + "\r\n";
    if (noCache) {
        head += "Cache-Control: no-store, no-cache, must-revalidate\r\n";
        head += "Cache-Control: post-check=0, pre-check=0\r\n";
        head += "Pragma: no-cache\r\n";
    }
    return head;
}

// One connection per request: tell the client so.
void EndHead(std::string* head) {
    *head += kGuardLines;
    // Session ids travel in URLs: they never leave in a Referer.
    *head += "Referrer-Policy: no-referrer\r\n";
    *head += "Connection: close\r\n";
    *head += "\r\n";
}

}  // namespace

// WriteBlock takes a 32-bit length, so the data goes out in pieces of at most 1 GiB; 2.5 GiB makes
// three. The loop advances by the whole piece, relying on WriteBlock to succeed only when all of
// it was written. Size 0 succeeds without a write.
int ZOR_HttpSend(ZOR_VirtualTcpSock* sock, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        uint32_t piece = static_cast<uint32_t>(std::min<size_t>(size, 1u << 30));
        uint32_t sent = 0, err = 0;
        if (!sock->WriteBlock(p, piece, &sent, &err)) return 0;
        p += piece;
        size -= piece;
    }
    return 1;
}

int ZOR_HttpSendBare(ZOR_VirtualTcpSock* sock, const char* status) {
    std::string answer = std::string("HTTP/1.1 ") + status + "\r\n" + kGuardLines + "\r\n";
    return ZOR_HttpSend(sock, answer.data(), answer.size());
}

// A failure here is reported but does not make the object invalid: StartProcess creates a new
// socket if this one cannot be used.
ZOR_HttpServer::ZOR_HttpServer() : m_wake(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (m_wake.Get() < 0) ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create the web server's wake-up event");
    m_sock = std::make_unique<ZOR_TcpSock>();
    if (!m_sock->IsValid()) ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create TCP socket");
    m_valid = 1;
}

ZOR_HttpServer::~ZOR_HttpServer() { StopAll(); }

uint16_t ZOR_HttpServer::GetPort() { return m_sock && m_sock->IsValid() ? m_sock->GetLocalPort() : 0; }

int ZOR_HttpServer::StartProcess(uint16_t port, uint32_t* err) {
    // A second start is a success that changes nothing, even if it names another port.
    if (m_state.load() == ZOR_STATUS_RUNNING) return 1;
    // StopAll closes the socket, so starting again after a stop needs a new one.
    if (!m_sock || !m_sock->IsValid() || !m_sock->IsOpen()) m_sock = std::make_unique<ZOR_TcpSock>();
    uint32_t code = 0;
    if (!m_sock->Listen(port, &code)) {
        if (err) *err = code;
        return 0;
    }
    // The budget must hold at least one request of the largest permitted size with its header
    // buffer; otherwise such a request could wait for room that never comes. The length is widened
    // to 64 bits before the sum so that it cannot wrap.
    m_bodyBudget.SetLimit(std::max<uint64_t>(
        kBodyMemory, uint64_t(m_limits.maxContentLength) + ZOR_HttpConnection::kHeaderBufferSize + 1));
    RaiseDescriptorLimit(m_limits.maxConnections);
    // The thread starts last, with socket, budget and descriptor limit already in place. If it
    // cannot start, the socket is closed again so that the port is not held.
    if (!Lock()) {
        m_sock->Close();
        if (err) *err = kStartError;
        return 0;
    }
    m_state.store(ZOR_STATUS_RUNNING);
    return 1;
}

// The connections held open need descriptors: the soft limit is raised as
// far as the hard limit allows.
void ZOR_HttpServer::RaiseDescriptorLimit(uint32_t connections) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    rlim_t want = rlim_t(connections) + kDescriptorReserve;
    // The limit is only ever raised. With 1000 connections the wish is 2024: a soft limit of 1024
    // becomes 2024, or 1500 if the hard limit is 1500. A failure is not reported, and the server
    // goes on with the limit it has.
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < want) {
        limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? want : std::min(want, limit.rlim_max);
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

int ZOR_HttpServer::Unlock(const char* sourceFile) {
    // The stop is set before the wake-up. The other way round, the thread could wake, find no stop
    // and go back to sleep in poll.
    m_stop.Set();
    Wake();
    return ZOR_ThreadObj::Unlock(sourceFile);
}

// Ends the sleep of the server thread in poll. Without a valid event nothing is written, and the
// thread notices the change when its timeout runs out.
void ZOR_HttpServer::Wake() {
    uint64_t one = 1;
    // A counter that cannot take more is signalled already.
    [[maybe_unused]] ssize_t written = m_wake.Get() >= 0 ? write(m_wake.Get(), &one, sizeof one) : 0;
}

// May be called from another thread, because it touches only the list under the lock and not
// m_connections. The wake-up follows once the lock is released, so the woken thread does not run
// straight into it.
void ZOR_HttpServer::Park(std::unique_ptr<ZOR_HttpConnection> connection) {
    {
        std::lock_guard<std::mutex> lock(m_parkLock);
        m_parking.push_back(std::move(connection));
    }
    Wake();
}

void ZOR_HttpServer::TakeParked() {
    std::vector<std::unique_ptr<ZOR_HttpConnection>> parked;
    {
        std::lock_guard<std::mutex> lock(m_parkLock);
        // The swap keeps the lock short: the connections are moved over after it is released, and
        // Park is not held up meanwhile.
        parked.swap(m_parking);
    }
    for (auto& c : parked) m_connections.push_back(std::move(c));
    m_connectionCount.store(uint32_t(m_connections.size()));
}

// The order matters. The server thread uses both lists, so it must end before anything is deleted.
// An agent may still park its connection while it finishes, so the connections are closed after
// the agents are gone. Calling it again finds empty lists and does no harm.
int ZOR_HttpServer::StopAll() {
    if (IsRunning()) Unlock("ZOR_HttpServer");
    while (m_agents.head) {
        ZOR_HttpAgent* agent = m_agents.head->item;
        m_agents.RemoveHead();
        delete agent;
    }
    CloseConnections();
    if (m_sock) m_sock->Close();
    m_state.store(ZOR_STATUS_STOPPED);
    return 1;
}

// Wait(0) only looks whether a stop was asked for; the real waiting happens inside Poll. The
// refusals counted but not yet reported are flushed before the thread ends.
uint32_t ZOR_HttpServer::ThreadFunc() {
    while (Wait(0) == ZOR_WAIT_TIMEOUT) Poll();
    m_refusals.Flush(true);
    return 1;
}

void ZOR_HttpServer::Poll() {
    // Finished agents are removed first, so that HandOver can use their places at once.
    CheckAgentList();
    HandOver();
    uint64_t now = NowMs();
    uint64_t next = now + kAcceptTimeout;
    bool waiting = false;  // for room of a body, or for an agent
    // Entries 0 and 1 are the listener and the wake-up event. From 2 on, fds[i] belongs to
    // reading[i - 2], so every later entry must be added to both vectors together.
    std::vector<pollfd> fds;
    std::vector<ZOR_HttpConnection*> reading;
    fds.reserve(m_connections.size() + 2);
    reading.reserve(m_connections.size());
    // Without a socket the descriptor is -1, which poll ignores; the entry stays so that the
    // numbering holds.
    fds.push_back(pollfd{m_sock->GetSocket() ? m_sock->GetSocket()->GetDescriptor() : -1, POLLIN, 0});
    // Parked answers and the stop come in here.
    fds.push_back(pollfd{m_wake.Get(), POLLIN, 0});
    for (const auto& c : m_connections) {
        ZOR_HttpConnection::State state = c->GetState();
        if (state == ZOR_HttpConnection::kReading) {
            fds.push_back(pollfd{c->GetDescriptor(), POLLIN, 0});
            reading.push_back(c.get());
        }
        // A parked connection is watched only for its client going away.
        if (state == ZOR_HttpConnection::kParked) {
            // POLLIN is left out on purpose: unread bytes on a parked connection would make poll
            // return at once, round after round.
            fds.push_back(pollfd{c->GetDescriptor(), POLLRDHUP, 0});
            reading.push_back(c.get());
        }
        if (state == ZOR_HttpConnection::kReading || state == ZOR_HttpConnection::kWaitingRoom ||
            state == ZOR_HttpConnection::kParked)
            next = std::min(next, c->GetDeadline());
        // Covers connections waiting for body memory and those HandOver could not place because
        // all agents were taken.
        if (state != ZOR_HttpConnection::kReading && state != ZOR_HttpConnection::kParked) waiting = true;
    }
    // With now at 5000 and the nearest deadline at 5300 the sleep is 300 ms, or 20 ms if something
    // is waiting. A deadline already past gives 0 and no sleep.
    uint64_t timeout = next > now ? next - now : 0;
    if (waiting) timeout = std::min<uint64_t>(timeout, kFullWaitMs);
    int ready = poll(fds.data(), fds.size(), int(timeout));
    now = NowMs();
    if (ready > 0) {
        uint64_t count = 0;
        // Reading resets the counter, so any number of wake-ups costs one round. Left unread, it
        // would make every later poll return immediately.
        [[maybe_unused]] ssize_t taken = (fds[1].revents & POLLIN) ? read(m_wake.Get(), &count, sizeof count) : 0;
        for (size_t i = 2; i < fds.size(); ++i)
            if (fds[i].revents) reading[i - 2]->OnReadable(now);
        // New connections come after the loop above, because accepting may evict old ones, and the
        // pointers in reading would then lead to deleted objects.
        if (fds[0].revents & POLLIN) AcceptNew(now);
    }
    TakeParked();
    // Runs for every connection, including those just accepted or taken back, with the time
    // measured after the sleep.
    for (const auto& c : m_connections) c->OnTime(now);
    // A second pass, so that a request completed in this round reaches an agent without another
    // sleep in between.
    HandOver();
    m_refusals.Flush();
}

// At most kAcceptBurst newcomers per round, so that a flood of them cannot keep the existing
// connections from being read.
void ZOR_HttpServer::AcceptNew(uint64_t nowMs) {
    for (uint32_t i = 0; i < kAcceptBurst; ++i) {
        ZOR_VirtualTcpSock* sock = nullptr;
        uint32_t err = 0;
        if (!m_sock->Accept(&sock, 0, &err) || !sock) return;
        auto connection = std::make_unique<ZOR_HttpConnection>(sock, &m_limits, &m_bodyBudget, nowMs);
        // A refused newcomer is destroyed when this pass of the loop ends; it gets no answer, only
        // a place in the refusal count.
        if (!MakeRoomFor(connection->GetPeer(), nowMs)) {
            m_refusals.Count(connection->GetPeer());
            continue;
        }
        m_connections.push_back(std::move(connection));
        m_connectionCount.store(uint32_t(m_connections.size()));
    }
}

// The limit per address comes first. If it is 10 and the peer holds 10, one of them is evicted and
// the newcomer becomes the tenth. When none of the peer's connections may go, the loop ends and
// the total limit alone decides.
bool ZOR_HttpServer::MakeRoomFor(const std::string& peer, uint64_t nowMs) {
    ZOR_GiveWay crowd;
    crowd.SetRemembered([this](const std::string& key) { return IsRememberedAddress(key); });
    // Both times are unsigned: the min keeps an acceptance time later than nowMs from wrapping
    // into a huge age.
    for (const auto& c : m_connections)
        crowd.Add(c->GetPeer(), int64_t(nowMs - std::min(nowMs, c->GetAcceptedMs())), MayGiveWay(*c));
    while (crowd.Count(peer) >= m_limits.maxPerAddress && Evict(peer, nowMs)) crowd.Drop(peer);
    if (m_connections.size() < m_limits.maxConnections) return true;
    // With the server full, the busiest address gives up a connection first, and the newcomer's
    // own address if that fails.
    const std::string busiest = crowd.Busiest(peer);
    if (Evict(busiest, nowMs) || Evict(peer, nowMs)) return true;
    // All are young: a newcomer from an address holding none still gets in.
    return crowd.Count(peer) == 0 && Evict(busiest, nowMs, true);
}

// Connections ready for an answer are spared, because their request has been taken in and an agent
// will deal with it. Closed ones need no eviction: HandOver removes them.
bool ZOR_HttpServer::MayGiveWay(const ZOR_HttpConnection& connection) {
    ZOR_HttpConnection::State state = connection.GetState();
    return state == ZOR_HttpConnection::kReading || state == ZOR_HttpConnection::kWaitingRoom ||
           state == ZOR_HttpConnection::kParked;
}

// Destroys one connection of the address, if there is one that may go. The preferred choice is the
// first that has sent nothing yet; failing that, the first suitable one in the list. Addresses are
// compared by key, so all those with the same key count as one.
bool ZOR_HttpServer::Evict(const std::string& address, uint64_t nowMs, bool anyAge) {
    if (address.empty()) return false;
    const std::string key = ZOR_AddressKey::Of(address);
    auto chosen = m_connections.end();
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
        // Young connections are spared unless anyAge is set. If kGrace were 500, one accepted at
        // 1000 would be out of reach at 1499 and could go from 1500 on.
        if (ZOR_AddressKey::Of((*it)->GetPeer()) != key || (!anyAge && (*it)->GetAcceptedMs() + kGrace > nowMs) ||
            !MayGiveWay(**it))
            continue;
        if ((*it)->HasSentNothing()) {
            chosen = it;
            break;
        }
        if (chosen == m_connections.end()) chosen = it;
    }
    if (chosen == m_connections.end()) return false;
    m_connections.erase(chosen);
    m_connectionCount.store(uint32_t(m_connections.size()));
    // An eviction is counted together with the refused newcomers.
    m_refusals.Count(address);
    return true;
}

// Removes closed connections and starts agents for those due an answer, up to maxAgents. The rest
// keep their place in the list and are tried again on the next call.
void ZOR_HttpServer::HandOver() {
    for (auto it = m_connections.begin(); it != m_connections.end();) {
        ZOR_HttpConnection::State state = (*it)->GetState();
        bool answer = state == ZOR_HttpConnection::kReady || state == ZOR_HttpConnection::kBad ||
                      state == ZOR_HttpConnection::kAnswering;
        if (state == ZOR_HttpConnection::kClosed) {
            it = m_connections.erase(it);
        } else if (answer && m_agents.Count() < m_limits.maxAgents) {
            // Moved out before the erase, which would otherwise destroy the connection along with
            // its place in the list.
            std::unique_ptr<ZOR_HttpConnection> connection = std::move(*it);
            it = m_connections.erase(it);
            if (!AddAgent(std::move(connection))) ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create HTTP agent");
        } else {
            ++it;
        }
    }
    m_connectionCount.store(uint32_t(m_connections.size()));
}

void ZOR_HttpServer::CloseConnections() {
    TakeParked();
    m_connections.clear();
    m_connectionCount.store(0);
}

// The agent owns the connection from here on, so deleting the agent on a failure drops the
// connection with it.
int ZOR_HttpServer::AddAgent(std::unique_ptr<ZOR_HttpConnection> connection) {
    auto* agent = new (std::nothrow) ZOR_HttpAgent(this, std::move(connection));
    if (!agent) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create ZOR_HttpAgent !!!");
        return 0;
    }
    if (!agent->IsValid()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create ZOR_HttpAgent !!!");
        delete agent;
        return 0;
    }
    uint32_t id = ZOR_INVALID_ID;
    if (!m_agents.AddItemToTail(agent, &id)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create ZOR_HttpAgent !!!");
        delete agent;
        return 0;
    }
    agent->SetId(id);
    if (!agent->Lock()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Unable to start HTTP agent thread");
        // The agent is in the list already, so it is not deleted here, which would leave a
        // dangling pointer behind. Marked as done, it is removed by CheckAgentList in a later
        // round.
        agent->SetDone();
        return 0;
    }
    agent->Start();
    return 1;
}

int ZOR_HttpServer::CheckAgentList() {
    for (auto* it = m_agents.head; it;) {
        // The next node is fetched first, because RemoveItem takes the current one out of the
        // list.
        auto* next = it->next;
        if (!it->item->IsWorking()) {
            ZOR_HttpAgent* agent = it->item;
            m_agents.RemoveItem(it);
            delete agent;
        }
        it = next;
    }
    return 1;
}

// Every host is taken here. A result of 0 makes both callers answer 421 before they create a
// resource.
int ZOR_HttpServer::AcceptsHost(const ZOR_HttpRequest*) { return 1; }

// Returns 1 once the request is dealt with, which does not always mean that an answer went out: if
// the handler asks to wait, to stay silent or to be called again, the resource goes to the caller
// through later and nothing is sent. With later null the answer is sent at once.
int ZOR_HttpServer::ProcessHttpRequest(ZOR_VirtualTcpSock* sock, ZOR_HttpRequest* request,
                                       std::unique_ptr<ZOR_HttpResource>* later, uint64_t resume) {
    if (!AcceptsHost(request)) return ZOR_HttpSendBare(sock, kMisdirected);
    auto resource = std::unique_ptr<ZOR_HttpResource>(new (std::nothrow) ZOR_HttpResource());
    if (!resource) return 0;
    // Set before the handler runs, so that the handler can see where an earlier call left off.
    resource->m_resume = resume;
    if (!HandleHttpRequest(request, resource.get())) return ZOR_HttpSendBare(sock, kNotFound);
    if (resource->m_type == ZOR_HTTP_RESOURCE_PAGE) resource->m_page.ClosePage();
    if (later && (resource->m_waitMs || resource->m_noAnswer || resource->m_again)) {
        *later = std::move(resource);
        return 1;
    }
    return SendAnswer(sock, resource.get());
}

// Falls back to the bare status when no resource can be made or TooLargePage supplies none.
int ZOR_HttpServer::AnswerTooLarge(ZOR_VirtualTcpSock* sock, ZOR_HttpRequest* request) {
    if (!AcceptsHost(request)) return ZOR_HttpSendBare(sock, kMisdirected);
    auto resource = std::unique_ptr<ZOR_HttpResource>(new (std::nothrow) ZOR_HttpResource());
    if (!resource || !TooLargePage(request, resource.get()))
        return ZOR_HttpSendBare(sock, ZOR_HttpRequest::kContentTooLarge);
    if (resource->m_type == ZOR_HTTP_RESOURCE_PAGE) resource->m_page.ClosePage();
    // Set after the page is built, so the status stays the same whatever TooLargePage put there.
    resource->m_status = ZOR_HttpRequest::kContentTooLarge;
    return SendAnswer(sock, resource.get());
}

int ZOR_HttpServer::TooLargePage(ZOR_HttpRequest*, ZOR_HttpResource*) { return 0; }

int ZOR_HttpServer::SendAnswer(ZOR_VirtualTcpSock* sock, ZOR_HttpResource* resource) {
    // Counted before sending, so an answer that breaks off halfway counts too. The bare answers
    // sent by the two callers above do not. The counter is atomic because agents work at the same
    // time.
    m_served.fetch_add(1);
    return SendResource(sock, resource);
}

int ZOR_HttpServer::SendResource(ZOR_VirtualTcpSock* sock, ZOR_HttpResource* resource) {
    std::string head = Head(resource->m_status, resource->m_noCache);
    switch (resource->m_type) {
    case ZOR_HTTP_RESOURCE_PAGE: {
        ZOR_HttpPage& page = resource->m_page;
        // The length is known only after Serialize. As nothing has been sent yet, a failure can
        // still be answered with a status of its own.
        if (!page.Serialize()) return ZOR_HttpSendBare(sock, kServerError);
        head += "Content-Type: text/html\r\n";
        head += "Content-Length: " + std::to_string(page.GetDataLength()) + "\r\n";
        EndHead(&head);
        return ZOR_HttpSend(sock, head.data(), head.size()) &&
               ZOR_HttpSend(sock, page.GetDataBuffer(), page.GetDataLength());
    }
    case ZOR_HTTP_RESOURCE_DATA: {
        ZOR_HttpData& data = resource->m_data;
        // Both values end up in header lines, where a stray line break would begin another header;
        // hence the detour through HeaderValue.
        head += "Content-Type: " + ZOR_HttpEscape::HeaderValue(data.GetContentType()) + "\r\n";
        head += "Content-Length: " + std::to_string(data.GetDataLength()) + "\r\n";
        head += "Content-Disposition: " + ZOR_HttpEscape::HeaderValue(data.GetContentDisposition()) + "\r\n";
        EndHead(&head);
        return ZOR_HttpSend(sock, head.data(), head.size()) &&
               ZOR_HttpSend(sock, data.GetDataBuffer(), data.GetDataLength());
    }
    case ZOR_HTTP_RESOURCE_FILE: return SendFile(sock, head, resource->m_filePath.c_str());
    default:
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid HTTP resource type - %ld", static_cast<long>(resource->m_type));
        return ZOR_HttpSendBare(sock, kNotFound);
    }
}

// The start holds the status line and any cache lines, still open. If the file cannot be opened or
// is not a regular one, the result is 0 and nothing has been sent.
int ZOR_HttpServer::SendFile(ZOR_VirtualTcpSock* sock, const std::string& start, const char* path) {
    // Without O_NONBLOCK, opening a named pipe that has no writer would block the thread. Regular
    // files are not affected by the flag.
    ZOR_FdGuard fd(open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    // The size and type are read from the open descriptor, not from the path, so they belong to
    // the very file that is sent even if the path is replaced meanwhile.
    if (fd.Get() < 0 || fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot get file length for - %s", ZOR_ShownName(path).c_str());
        return 0;
    }
    std::string name = ZOR_HttpEscape::QuotedFileName(ZOR_ShownName(ZOR_GetFileName(std::string(path))));
    std::string head = start;
    head += "Content-Type: application/octet-stream\r\n";
    head += "Content-Length: " + std::to_string(static_cast<uint64_t>(st.st_size)) + "\r\n";
    head += "Content-Disposition: attachment; filename=\"" + name + "\"\r\n";
    EndHead(&head);
    if (!ZOR_HttpSend(sock, head.data(), head.size())) return 0;
    char block[kFileBlock];
    // The head has promised this many bytes. If the file grows while it is sent, the added part is
    // left out.
    uint64_t left = static_cast<uint64_t>(st.st_size);
    while (left > 0) {
        ssize_t n = read(fd.Get(), block, static_cast<size_t>(std::min<uint64_t>(left, sizeof block)));
        // An end of file here means that the file has become shorter than promised. The head is
        // already out, so all that remains is to report failure.
        if (n <= 0) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "Error reading file - %s", ZOR_ShownName(path).c_str());
            return 0;
        }
        if (!ZOR_HttpSend(sock, block, static_cast<size_t>(n))) return 0;
        left -= static_cast<uint64_t>(n);
    }
    return 1;
}

// Text beyond 8191 bytes is cut before it is escaped, so the cut cannot fall inside an escape
// sequence. The title matters only if the page is not open yet; otherwise the message joins what
// is there.
int ZOR_HttpServer::AddMessage(ZOR_HttpPage* page, const char* title, const char* cls, uint32_t topMarginPx,
                               int withClose, const char* fmt, va_list args) {
    char text[8192];
    vsnprintf(text, sizeof text, fmt, args);
    if (!page->IsOpen() && !page->OpenPage(title)) return 0;
    page->AddString("<center>");
    page->AddString("<div class='%s' style='margin-top: %ldpx;'>", cls, static_cast<long>(topMarginPx));
    // The text is passed as an argument, never as the format, so a percent sign in it stays a
    // percent sign. It is escaped because messages can quote what the user entered.
    page->AddString("<p>%s</p>", ZOR_HttpEscape::Html(text).c_str());
    page->AddString("</div>");
    if (withClose)
        page->AddString("<input style='margin-top: 20px;' type='button' value='Close' onClick=\"history.go(-1);\">");
    page->AddString("</center>");
    return 1;
}

// Returns 0 only if the page had to be opened and could not be. The arguments are formatted inside
// AddMessage, so va_end may follow straight after it.
int ZOR_HttpServer::AddErrorMessage(ZOR_HttpPage* page, uint32_t topMarginPx, int withClose, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    int ok = AddMessage(page, "Error", "error_message", topMarginPx, withClose, fmt, args);
    va_end(args);
    return ok;
}

int ZOR_HttpServer::AddInfoMessage(ZOR_HttpPage* page, uint32_t topMarginPx, int withClose, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    int ok = AddMessage(page, "Message", "info_message", topMarginPx, withClose, fmt, args);
    va_end(args);
    return ok;
}

/*
 * Serves one HTTP connection on a thread of its own. The thread waits for its go, then either
 * sends a refusal, sends or resumes an answer that was parked earlier, or parses the POST body and
 * passes the request to the server. If the handler postpones its answer, the connection moves back
 * to the server and this agent ends without it; otherwise the agent lingers briefly and closes it.
 * m_lock guards the handover of m_connection, because the destructor may shut the socket down
 * while the thread is giving the connection away.
 */
#include "http/ZOR_HttpAgent.h"
#include <malloc.h>
#include <algorithm>
#include <chrono>
#include <cstring>
#include "core/ZOR_Report.h"
#include "http/ZOR_HttpParser.h"
#include "http/ZOR_HttpRequest.h"
#include "http/ZOR_HttpResource.h"
#include "http/ZOR_HttpServer.h"
#include "net/ZOR_VirtualTcpSock.h"

namespace {

constexpr const char* kBadRequest = "400 Bad Request";
constexpr uint32_t kLingerMs = 50;

uint64_t NowMs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

ZOR_HttpAgent::ZOR_HttpAgent(ZOR_HttpServer* server, std::unique_ptr<ZOR_HttpConnection> connection)
    : m_connection(std::move(connection)), m_server(server) {
    m_valid = m_connection && m_connection->GetSocket() ? 1 : 0;
}

ZOR_HttpAgent::~ZOR_HttpAgent() {
    // Wake a thread that waits for its go or for its client, then end it.
    m_stop.Set();
    {
        // The thread may be letting go of the connection at this moment; under the lock it is
        // either still whole here or already null.
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_connection) m_connection->GetSocket()->Shutdown();
    }
    // Set after m_stop, so that a thread still waiting for its go finds the stop in ThreadFunc and
    // skips Serve.
    m_go.Set();
    Unlock("ZOR_HttpAgent");
    CloseConnection();
}

void ZOR_HttpAgent::SetDone() {
    m_working.store(0);
    m_valid = 0;
}

// Takes the connection out under the lock and destroys it outside, so the lock is not held during
// the close. A second call finds null and returns, which lets both the thread and the destructor
// call it.
void ZOR_HttpAgent::CloseConnection() {
    std::unique_ptr<ZOR_HttpConnection> ended;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        ended = std::move(m_connection);
    }
    if (!ended) return;
    // Has to be read while the connection still exists; the trim runs from 1,048,576 bytes on.
    bool large = ended->GetTotalLength() >= kTrimAfter;
    ended.reset();
    // The pieces of a large request go back to the system, not to the allocator's free lists.
    if (large) malloc_trim(0);
}

uint32_t ZOR_HttpAgent::ThreadFunc() {
    if (m_go.Wait(ZOR_INFINITE) != ZOR_WAIT_OBJECT) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Internal error in the ZOR_HttpAgent::ThreadFunc");
        CloseConnection();
        SetDone();
        return 0;
    }
    // Serve returns false when the connection was parked. m_connection is null then, so Linger
    // must not run.
    if (Wait(0) == ZOR_WAIT_TIMEOUT && Serve()) Linger();
    CloseConnection();
    SetDone();
    return 0;
}

void ZOR_HttpAgent::Linger() {
    // The answer ends with the end of the data; then, for at most the linger
    // time, what the client still sends is dropped until it closes, so that
    // the close never discards the answer.
    ZOR_VirtualTcpSock* sock = m_connection->GetSocket();
    sock->ShutdownSend();
    uint64_t deadline = NowMs() + kLingerMs;
    char sink[4096];
    // The remaining time is worked out anew for each wait, so data that keeps coming does not move
    // the deadline.
    while (WaitUntil(deadline)) {
        uint32_t got = 0, err = 0;
        if (!sock->Receive(sink, sizeof sink, &got, &err) || got == 0) return;
    }
}

bool ZOR_HttpAgent::Serve() {
    ZOR_HttpConnection* c = m_connection.get();
    c->GetSocket()->SetTimeouts(0, m_server->GetLimits().sendMs);
    if (c->GetState() == ZOR_HttpConnection::kAnswering) {
        std::unique_ptr<ZOR_HttpResource> answer = c->TakeAnswer();
        // A postponed answer either has the handler run again from its resume value or is sent as
        // it stands.
        if (answer->m_again) return Handle(answer->m_resume);
        m_server->SendAnswer(c->GetSocket(), answer.get());
        return true;
    }
    if (c->GetState() != ZOR_HttpConnection::kReady) {
        const char* refusal = c->GetRequest()->GetRefusal();
        if (refusal && std::strcmp(refusal, ZOR_HttpRequest::kContentTooLarge) == 0)
            m_server->AnswerTooLarge(c->GetSocket(), c->GetRequest());
        else SendBare(refusal ? refusal : kBadRequest);
        return true;
    }
    ZOR_HttpRequest* request = c->GetRequest();
    if (request->GetMethod() == ZOR_HTTP_POST) {
        ZOR_HttpParser parser(m_server->GetLimits().maxContentLength);
        if (!parser.ParsePostData(c->GetBytes(), c->GetTotalLength(), c->GetHeaderLength(), request)) {
            SendBare(kBadRequest);
            return true;
        }
    }
    return Handle(0);
}

bool ZOR_HttpAgent::Handle(uint64_t resume) {
    ZOR_HttpConnection* c = m_connection.get();
    std::unique_ptr<ZOR_HttpResource> later;
    m_server->ProcessHttpRequest(c->GetSocket(), c->GetRequest(), &later, resume);
    if (!later) return true;
    // c must not be used after this call: the connection has left this agent.
    Park(std::move(later));
    return false;
}

void ZOR_HttpAgent::Park(std::unique_ptr<ZOR_HttpResource> answer) {
    std::unique_ptr<ZOR_HttpConnection> parked;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        parked = std::move(m_connection);
    }
    // Worked out before the reset below, which destroys the answer. A connection parked with a
    // null answer is closed at its due time by ZOR_HttpConnection::OnTime.
    uint64_t due = NowMs() + answer->m_waitMs;
    if (answer->m_noAnswer) answer.reset();
    parked->Park(std::move(answer), due);
    m_server->Park(std::move(parked));
}

int ZOR_HttpAgent::SendBare(const char* status) { return ZOR_HttpSendBare(m_connection->GetSocket(), status); }

int ZOR_HttpAgent::WaitUntil(uint64_t deadline) {
    uint64_t now = NowMs();
    // A stop ends the wait just as a passed deadline does. With deadline 1050 and now 1020 the
    // socket is waited on for 30 ms.
    if (now >= deadline || Wait(0) != ZOR_WAIT_TIMEOUT) return 0;
    uint32_t err = 0;
    return m_connection->GetSocket()->WaitForData(static_cast<uint32_t>(std::min<uint64_t>(deadline - now, 1000000)),
                                                  &err)
               ? 1
               : 0;
}

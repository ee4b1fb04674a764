#include "ZOR_HttpAgent.h"
#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include "ZOR_HttpParser.h"
#include "ZOR_HttpRequest.h"
#include "ZOR_HttpServer.h"
#include "ZOR_Report.h"
#include "ZOR_VirtualTcpSock.h"

namespace {

constexpr const char* kBadRequest = "HTTP/1.1 400 Bad Request\r\n\r\n";
constexpr uint32_t kLingerMs = 50;

uint64_t NowMs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

ZOR_HttpAgent::ZOR_HttpAgent(ZOR_HttpServer* server, ZOR_VirtualTcpSock* sock) : m_sock(sock), m_server(server) {
    m_valid = sock ? 1 : 0;
}

ZOR_HttpAgent::~ZOR_HttpAgent() {
    // Wake a thread that waits for its go or for its client, then end it.
    m_stop.Set();
    {
        std::lock_guard<std::mutex> lock(m_sockLock);
        if (m_sock) m_sock->Shutdown();
    }
    m_go.Set();
    Unlock("ZOR_HttpAgent");
    CloseSocket();
}

void ZOR_HttpAgent::SetDone() {
    m_working.store(0);
    m_valid = 0;
}

void ZOR_HttpAgent::CloseSocket() {
    std::lock_guard<std::mutex> lock(m_sockLock);
    if (!m_sock) return;
    m_sock->Destroy();
    m_sock = nullptr;
}

uint32_t ZOR_HttpAgent::ThreadFunc() {
    if (m_go.Wait(ZOR_INFINITE) != ZOR_WAIT_OBJECT) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Internal error in the ZOR_HttpAgent::ThreadFunc");
        CloseSocket();
        SetDone();
        return 0;
    }
    if (Wait(0) == ZOR_WAIT_TIMEOUT) Serve();
    Linger();
    CloseSocket();
    SetDone();
    return 0;
}

void ZOR_HttpAgent::Linger() {
    // The answer ends with the end of the data; then, for at most the linger
    // time, what the client still sends is dropped until it closes, so that
    // the close never discards the answer.
    m_sock->ShutdownSend();
    uint64_t deadline = NowMs() + kLingerMs;
    char sink[4096];
    while (WaitUntil(deadline)) {
        uint32_t got = 0, err = 0;
        if (!m_sock->Receive(sink, sizeof sink, &got, &err) || got == 0) return;
    }
}

int ZOR_HttpAgent::Serve() {
    m_sock->SetTimeouts(m_server->GetLimits().headerMs, m_server->GetLimits().sendMs);
    uint32_t err = 0;
    if (!m_sock->WaitForData(m_server->GetLimits().firstDataMs, &err)) return 0;
    ZOR_HttpRequest request;
    if (!ReadRequest(&request)) return SendText(kBadRequest);
    m_server->ProcessHttpRequest(m_sock, &request);
    return 1;
}

int ZOR_HttpAgent::SendText(const char* text) { return ZOR_HttpSend(m_sock, text, strlen(text)); }

int ZOR_HttpAgent::WaitUntil(uint64_t deadline) {
    uint64_t now = NowMs();
    if (now >= deadline || Wait(0) != ZOR_WAIT_TIMEOUT) return 0;
    uint32_t err = 0;
    return m_sock->WaitForData(static_cast<uint32_t>(std::min<uint64_t>(deadline - now, 1000000)), &err) ? 1 : 0;
}

int ZOR_HttpAgent::ReadRequest(ZOR_HttpRequest* request) {
    char header[kHeaderBufferSize];
    uint32_t received = 0, headerLen = 0;
    if (!ReadHttpHeader(header, sizeof header, &received, &headerLen)) return 0;
    ZOR_HttpParser parser(m_server->GetLimits().maxContentLength);
    if (!parser.ParseHttpHeader(header, headerLen, request)) return 0;
    if (request->GetMethod() != ZOR_HTTP_POST) return 1;
    // The length is bounded by the parser before this allocation.
    uint64_t total64 = uint64_t(headerLen) + request->GetContentLength();
    uint32_t total = static_cast<uint32_t>(total64);
    std::vector<char> body;
    try {
        body.reserve(total + 5);
    } catch (const std::bad_alloc&) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot alloc %ld bytes of memory for HTTP post request",
                   static_cast<long>(total64 + 5));
        return 0;
    }
    // Bytes beyond the declared body are not part of this request.
    uint32_t have = std::min(received, total);
    body.assign(header, header + have);
    if (!ReadHttpPostData(&body, total, &have)) return 0;
    body.push_back('\0');
    return parser.ParsePostData(body.data(), total, headerLen, request);
}

int ZOR_HttpAgent::ReadHttpHeader(char* buf, uint32_t size, uint32_t* received, uint32_t* headerLen) {
    uint64_t deadline = NowMs() + m_server->GetLimits().headerMs;
    uint32_t have = 0;
    buf[0] = '\0';
    for (;;) {
        // The last byte of the buffer holds the terminating NUL.
        if (have + 1 >= size) {
            ZOR_REPORT(ZOR_LEVEL_DEBUG, "ZOR_HttpAgent::ReadHttpHeader: header does not fit its buffer");
            return 0;
        }
        if (!WaitUntil(deadline)) return 0;
        uint32_t got = 0, err = 0;
        if (!m_sock->Receive(buf + have, size - 1 - have, &got, &err) || got == 0) return 0;
        have += got;
        buf[have] = '\0';
        if (ZOR_HttpParser::IsHeaderReady(buf, have, headerLen)) {
            *received = have;
            return 1;
        }
    }
}

int ZOR_HttpAgent::ReadHttpPostData(std::vector<char>* body, uint32_t total, uint32_t* received) {
    uint64_t deadline = NowMs() + m_server->GetLimits().bodyMs;
    while (*received < total) {
        if (!WaitUntil(deadline)) return 0;
        uint32_t want = std::min(kBodyPieceSize, total - *received);
        size_t at = body->size();
        body->resize(at + want);
        uint32_t got = 0, err = 0;
        if (!m_sock->Receive(body->data() + at, want, &got, &err) || got == 0) return 0;
        body->resize(at + got);
        *received += got;
    }
    return 1;
}

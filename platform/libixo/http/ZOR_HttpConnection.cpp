/*
 * Collects one HTTP request from a socket without blocking, driven from outside by OnReadable when
 * data has come and by OnTime as time passes. Header bytes gather in m_header; once the header is
 * parsed, a POST takes room from the shared budget and reads its body into m_bytes, while other
 * methods are ready at once. If the budget has no room, the connection waits and OnTime tries
 * again. After the request is handled the connection can be parked with a postponed answer until
 * its due time. The state returned by these calls tells the caller what to do next.
 */
#include "http/ZOR_HttpConnection.h"
#include <algorithm>
#include <cstring>
#include "command/ZOR_FrameBudget.h"
#include "core/ZOR_Report.h"
#include "http/ZOR_HttpParser.h"
#include "http/ZOR_HttpResource.h"
#include "http/ZOR_HttpServer.h"
#include "net/ZOR_VirtualTcpSock.h"

namespace {
constexpr uint32_t kReadPiece = 16384;
}

ZOR_HttpConnection::ZOR_HttpConnection(ZOR_VirtualTcpSock* sock, const tagZOR_HTTP_LIMITS* limits,
                                       ZOR_FrameBudget* budget, uint64_t nowMs)
    : m_sock(sock), m_limits(limits), m_budget(budget), m_acceptedMs(nowMs) {
    char peer[64] = {};
    if (m_sock && m_sock->GetPeerName(peer, sizeof peer)) m_peer = peer;
    m_request.SetPeerAddress(m_peer.c_str());
    // Reads take what has come and never wait.
    if (m_sock) m_sock->SetTimeouts(0, limits->sendMs);
}

ZOR_HttpConnection::~ZOR_HttpConnection() {
    if (m_answer && m_answer->m_release) m_answer->m_release();
    // The memory is released before its room goes back, so the budget does not offer room that is
    // still in use.
    m_bytes.Release();
    if (m_budget && m_room) m_budget->Give(m_room);
    if (m_sock) m_sock->Close();
}

int ZOR_HttpConnection::GetDescriptor() const { return m_sock ? m_sock->GetDescriptor() : -1; }

ZOR_HttpConnection::State ZOR_HttpConnection::Fail(State state) {
    // Whatever was sent counts: a request begun gets its answer, silence none.
    m_state = state == kBad && m_received == 0 ? kClosed : state;
    return m_state;
}

ZOR_HttpConnection::State ZOR_HttpConnection::OnReadable(uint64_t nowMs) {
    // A parked connection is watched only for its client's end: it goes then.
    if (m_state == kParked) return m_state = kClosed;
    if (m_state != kReading) return m_state;
    for (;;) {
        char piece[kReadPiece];
        uint32_t want = sizeof piece;
        // Once the header is known, bytes go straight into m_bytes, and never more than are
        // missing up to m_total, so the buffer cannot overrun.
        if (m_headerLen) want = std::min<uint32_t>(want, m_total - uint32_t(m_bytes.Size()));
        else want = std::min<uint32_t>(want, kHeaderBufferSize - 1 - uint32_t(m_header.size()));
        uint32_t got = 0, err = 0;
        unsigned char* into = m_headerLen ? m_bytes.Data() + m_bytes.Size() : reinterpret_cast<unsigned char*>(piece);
        if (!m_sock->Receive(into, want, &got, &err)) {
            // The socket is drained; the next call goes on from the sizes and state kept in the
            // fields.
            if (err == ZOR_ERR_TIMEOUT) return m_state;  // nothing more for now
            return Fail(kBad);                           // gone: a request begun but cut short is refused
        }
        m_received += got;
        if (m_headerLen) {
            m_bytes.Resize(m_bytes.Size() + got);
            if (m_bytes.Size() < m_total) continue;
            m_bytes.Data()[m_total] = '\0';
            return m_state = kReady;
        }
        m_header.append(piece, got);
        DropLeadingEmptyLines();
        uint32_t headerLen = 0;
        if (ZOR_HttpParser::IsHeaderReady(m_header.data(), uint32_t(m_header.size()), &headerLen)) {
            m_headerLen = headerLen;
            State state = HeaderDone(nowMs);
            // kReading means the room was taken and body bytes are still missing, so the loop
            // reads on at once.
            if (state != kReading) return state;
            continue;
        }
        // With the buffer this full the next read would ask for 0 bytes, so a header without an
        // end is refused here.
        if (m_header.size() + 1 >= kHeaderBufferSize) {
            ZOR_REPORT(ZOR_LEVEL_DEBUG, "ZOR_HttpConnection: header from %s does not fit its buffer", m_peer.c_str());
            return Fail(kBad);
        }
    }
}

// Empty lines before the request line are ignored, up to kMaxEmptyLines;
// past them the request is refused as malformed.
void ZOR_HttpConnection::DropLeadingEmptyLines() {
    size_t at = 0;
    // The count lives across calls, so the bound holds for the whole connection. A "\r" that
    // arrives alone matches neither case and stays until its "\n" comes.
    for (; m_emptyLines < kMaxEmptyLines; ++m_emptyLines) {
        if (m_header.compare(at, 2, "\r\n") == 0) at += 2;
        else if (m_header.compare(at, 1, "\n") == 0) at += 1;
        else break;
    }
    if (at) m_header.erase(0, at);
}

ZOR_HttpConnection::State ZOR_HttpConnection::HeaderDone(uint64_t nowMs) {
    ZOR_HttpParser parser(m_limits->maxContentLength);
    if (!parser.ParseHttpHeader(m_header.data(), m_headerLen, &m_request)) return Fail(kBad);
    if (m_request.GetMethod() != ZOR_HTTP_POST) {
        m_header.clear();
        return m_state = kReady;
    }
    // The length is bounded by the parser before the room is taken.
    m_total = m_headerLen + m_request.GetContentLength();
    // The body's time starts here and also runs while the connection waits for room.
    m_bodySinceMs = nowMs;
    return TakeRoom();
}

ZOR_HttpConnection::State ZOR_HttpConnection::TakeRoom() {
    // One byte is added for the closing NUL: a header of 200 bytes and a body of 1000 need 1201.
    uint64_t need = uint64_t(m_total) + 1;
    // m_header is left untouched on a refusal, so OnTime can call this again later.
    if (m_budget && !m_budget->Take(need)) return m_state = kWaitingRoom;
    // Noted before the allocation, so the destructor gives the room back even if that fails.
    m_room = m_budget ? need : 0;
    if (!m_bytes.Reserve(need)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot alloc %lu bytes of memory for HTTP post request",
                   static_cast<unsigned long>(need));
        return Fail(kBad);
    }
    // Bytes beyond the declared body are not part of this request.
    uint32_t have = uint32_t(std::min<size_t>(m_header.size(), m_total));
    std::memcpy(m_bytes.Data(), m_header.data(), have);
    m_bytes.Resize(have);
    m_header.clear();
    m_header.shrink_to_fit();
    // With 700 of 1200 bytes already here, OnReadable has 500 left to read.
    if (have < m_total) return m_state = kReading;
    m_bytes.Data()[m_total] = '\0';
    return m_state = kReady;
}

void ZOR_HttpConnection::Park(std::unique_ptr<ZOR_HttpResource> answer, uint64_t dueMs) {
    m_answer = std::move(answer);
    // Must be on the same clock as the nowMs given to OnTime, which compares the two.
    m_dueMs = dueMs;
    m_state = kParked;
}

std::unique_ptr<ZOR_HttpResource> ZOR_HttpConnection::TakeAnswer() { return std::move(m_answer); }

uint64_t ZOR_HttpConnection::GetDeadline() const {
    if (m_state == kParked) return m_dueMs;
    if (m_headerLen) return m_bodySinceMs + m_limits->bodyMs;
    if (m_received == 0) return m_acceptedMs + m_limits->firstDataMs;
    // Counted from the accept and not from the last byte, so a header that trickles in gains no
    // time.
    return m_acceptedMs + m_limits->headerMs;
}

ZOR_HttpConnection::State ZOR_HttpConnection::OnTime(uint64_t nowMs) {
    if (m_state == kParked && nowMs >= m_dueMs) return m_state = m_answer ? kAnswering : kClosed;
    // OnReadable reads nothing while the connection waits for room, so what has arrived since is
    // read right away.
    if (m_state == kWaitingRoom && TakeRoom() == kReading) return OnReadable(nowMs);
    if (m_state != kReading && m_state != kWaitingRoom) return m_state;
    if (nowMs < GetDeadline()) return m_state;
    return Fail(kBad);
}

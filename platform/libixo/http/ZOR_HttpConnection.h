// One accepted connection while its request arrives. The server's listener
// reads what has come whenever the socket is readable and never waits on it,
// so a connection that idles or trickles costs its descriptor and the bytes
// it has sent, not a thread. It ends ready (the request is whole), bad (to be
// answered 400) or closed (silent, or gone before sending anything). An
// answer that must wait parks its connection with the listener again until
// it may leave (answering), or until it is closed unanswered; it is closed
// at once when its client goes away meanwhile. A connection that ends with
// its waiting answer runs the answer's release.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include "command/ZOR_FrameBuffer.h"
#include "http/ZOR_HttpRequest.h"

class ZOR_FrameBudget;
class ZOR_HttpResource;
class ZOR_VirtualTcpSock;
struct tagZOR_HTTP_LIMITS;

class ZOR_HttpConnection {
public:
    static constexpr uint32_t kHeaderBufferSize = 10240;
    static constexpr uint32_t kMaxEmptyLines = 16;  // ignored before a request line

    enum State { kReading, kWaitingRoom, kReady, kBad, kClosed, kParked, kAnswering };

    // Takes the socket. The limits and the budget of the bodies outlive the connection.
    ZOR_HttpConnection(ZOR_VirtualTcpSock* sock, const tagZOR_HTTP_LIMITS* limits, ZOR_FrameBudget* budget,
                       uint64_t nowMs);
    ~ZOR_HttpConnection();
    ZOR_HttpConnection(const ZOR_HttpConnection&) = delete;
    ZOR_HttpConnection& operator=(const ZOR_HttpConnection&) = delete;

    State GetState() const { return m_state; }
    int GetDescriptor() const;
    const std::string& GetPeer() const { return m_peer; }
    bool HasSentNothing() const { return m_received == 0; }
    uint64_t GetAcceptedMs() const { return m_acceptedMs; }
    // Reads what has arrived (the socket is readable); parked: the client has gone.
    State OnReadable(uint64_t nowMs);
    // Takes room for the body when it has waited for it; ends a request past its time.
    State OnTime(uint64_t nowMs);
    // When OnTime has something to do at the latest (steady clock, ms).
    uint64_t GetDeadline() const;
    // Waits until dueMs (steady clock) with its answer; none: closed then.
    void Park(std::unique_ptr<ZOR_HttpResource> answer, uint64_t dueMs);
    // The answer of a connection that has waited (once).
    std::unique_ptr<ZOR_HttpResource> TakeAnswer();

    ZOR_VirtualTcpSock* GetSocket() { return m_sock.get(); }
    ZOR_HttpRequest* GetRequest() { return &m_request; }
    // Header and body of a POST, NUL-terminated; the body starts at GetHeaderLength.
    const char* GetBytes() { return reinterpret_cast<const char*>(m_bytes.Data()); }
    uint32_t GetTotalLength() const { return m_total; }
    uint32_t GetHeaderLength() const { return m_headerLen; }

private:
    void DropLeadingEmptyLines();
    State HeaderDone(uint64_t nowMs);
    State TakeRoom();
    State Fail(State state);

    std::unique_ptr<ZOR_VirtualTcpSock> m_sock;
    const tagZOR_HTTP_LIMITS* m_limits;
    ZOR_FrameBudget* m_budget;
    std::string m_peer;
    State m_state = kReading;
    uint64_t m_acceptedMs;
    uint64_t m_bodySinceMs = 0;
    uint64_t m_received = 0;
    std::string m_header;     // bytes until the header is whole
    ZOR_FrameBuffer m_bytes;  // header and body of a POST
    uint64_t m_room = 0;      // what the body holds of the budget
    uint32_t m_headerLen = 0;
    uint32_t m_total = 0;
    uint32_t m_emptyLines = 0;  // dropped before the request line
    ZOR_HttpRequest m_request;
    std::unique_ptr<ZOR_HttpResource> m_answer;
    uint64_t m_dueMs = 0;
};

// Frames of the command protocol over one connected socket. A frame that has
// only partly arrived when a receive times out stays buffered, so the stream
// never loses its place; a malformed frame or a lost peer breaks the transport
// for good. Room for a frame is taken once its header has come: a frame above
// the size limit breaks the transport, and with a budget the frame waits (its
// bytes stay in the socket) until the budget has room for it. A frame of up to
// kOwnRoom bytes is held in the connection's own room and never waits for the
// budget, so that large frames of other connections never hold up a login or
// a small request.
#pragma once
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>
#include "command/ZOR_FrameBudget.h"
#include "command/ZOR_FrameBuffer.h"
#include "command/ZOR_FrameCodec.h"
#include "command/ZOR_Message.h"
#include "net/ZOR_VirtualTcpSock.h"

class ZOR_MsgTrans : public ZOR_Object {
public:
    static constexpr uint32_t kDefaultSendTimeout = 30000;
    static constexpr size_t kOwnRoom = ZOR_FrameBuffer::kSmallSize;

    // Takes the socket; valid when it is connected.
    explicit ZOR_MsgTrans(ZOR_VirtualTcpSock* sock);
    ~ZOR_MsgTrans() override;
    ZOR_MsgTrans(const ZOR_MsgTrans&) = delete;
    ZOR_MsgTrans& operator=(const ZOR_MsgTrans&) = delete;

    // A message that cannot be encoded fails with 119 and leaves the transport
    // usable; GetSendFailure then says why.
    int Send(const ZOR_Message* msg, uint32_t kind, uint32_t sequence, uint32_t* err);
    const std::string& GetSendFailure() const { return m_sendFailure; }
    // Waits up to timeoutMs for one whole frame: 147 on time-out (transport still
    // usable), 146 when the peer closed, 119 for a malformed frame.
    int Receive(ZOR_Message* msg, tagZOR_FRAME_HEADER* header, uint32_t timeoutMs, uint32_t* err);
    // Milliseconds since the first byte of a frame that has not yet fully arrived (0: none).
    uint32_t GetPendingTime() const;
    int IsBroken() const { return m_broken; }
    // The largest body accepted from now on (at most the codec's cap).
    void SetMaxBodySize(uint32_t size);
    // 1 when the transport broke on a frame above the size limit.
    int WasOversized() const { return m_oversized; }
    // 1 once any byte has come from the peer.
    int HasReceived() const { return m_receivedAny.load(); }
    // Shared by the connections of a server; not owned, and must outlive the transport.
    void SetBudget(ZOR_FrameBudget* budget) { m_budget = budget; }
    // Wakes a thread blocked on the connection; safe from any thread.
    int Shutdown();
    ZOR_VirtualTcpSock* GetSocket() { return m_sock.get(); }

private:
    using Clock = std::chrono::steady_clock;

    int Broken(uint32_t code, uint32_t* err);
    int TakeFrame(ZOR_Message* msg, tagZOR_FRAME_HEADER* header, uint32_t* err);
    // Room for the whole frame whose header has come: 1 taken, 0 not yet (budget full).
    int TakeRoom(size_t frameSize, uint32_t* err);
    void DropInput();

    std::unique_ptr<ZOR_VirtualTcpSock> m_sock;
    ZOR_FrameBuffer m_in;  // bytes of the frame being received
    ZOR_FrameBudget* m_budget = nullptr;
    uint64_t m_taken = 0;  // what this frame holds of the budget
    bool m_haveRoom = false;
    uint32_t m_maxBody = ZOR_FrameCodec::kMaxBodySize;
    int m_oversized = 0;
    tagZOR_FRAME_HEADER m_header{};
    bool m_haveHeader = false;
    Clock::time_point m_pendingSince;
    uint32_t m_sendTimeout = kDefaultSendTimeout;
    int m_broken = 0;
    std::string m_sendFailure;
    std::atomic<int> m_receivedAny{0};  // set by the reading thread, read by the listener
};

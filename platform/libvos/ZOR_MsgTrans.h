// Frames of the command protocol over one connected socket. A frame that has
// only partly arrived when a receive times out stays buffered, so the stream
// never loses its place; a malformed frame or a lost peer breaks the transport
// for good.
#pragma once
#include <chrono>
#include <memory>
#include <vector>
#include "ZOR_FrameCodec.h"
#include "ZOR_Message.h"
#include "ZOR_VirtualTcpSock.h"

class ZOR_MsgTrans : public ZOR_Object {
public:
    static constexpr uint32_t kDefaultSendTimeout = 30000;

    // Takes the socket; valid when it is connected.
    explicit ZOR_MsgTrans(ZOR_VirtualTcpSock* sock);
    ~ZOR_MsgTrans() override;
    ZOR_MsgTrans(const ZOR_MsgTrans&) = delete;
    ZOR_MsgTrans& operator=(const ZOR_MsgTrans&) = delete;

    // A message that cannot be encoded fails with 119 and leaves the transport usable.
    int Send(const ZOR_Message* msg, uint32_t kind, uint32_t sequence, uint32_t* err);
    // Waits up to timeoutMs for one whole frame: 147 on time-out (transport still
    // usable), 146 when the peer closed, 119 for a malformed frame.
    int Receive(ZOR_Message* msg, tagZOR_FRAME_HEADER* header, uint32_t timeoutMs, uint32_t* err);
    // Milliseconds since the first byte of a frame that has not yet fully arrived (0: none).
    uint32_t GetPendingTime() const;
    int IsBroken() const { return m_broken; }
    void SetSendTimeout(uint32_t ms) { m_sendTimeout = ms; }
    // Wakes a thread blocked on the connection; safe from any thread.
    int Shutdown();
    ZOR_VirtualTcpSock* GetSocket() { return m_sock.get(); }

private:
    using Clock = std::chrono::steady_clock;

    int Broken(uint32_t code, uint32_t* err);
    int TakeFrame(ZOR_Message* msg, tagZOR_FRAME_HEADER* header, uint32_t* err);
    void DropInput();

    std::unique_ptr<ZOR_VirtualTcpSock> m_sock;
    std::vector<unsigned char> m_in;  // bytes of the frame being received
    tagZOR_FRAME_HEADER m_header{};
    bool m_haveHeader = false;
    Clock::time_point m_pendingSince;
    uint32_t m_sendTimeout = kDefaultSendTimeout;
    int m_broken = 0;
};

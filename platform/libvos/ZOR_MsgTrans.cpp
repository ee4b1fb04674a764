/*
 * Moves whole frames over one socket. Send encodes a message and writes it as one block. Receive
 * collects bytes in m_in, first the fixed-size header and then the body whose size the header
 * gives, and TakeFrame decodes the result. Failures that lose the place in the stream go through
 * Broken, after which Send and Receive refuse at once.
 */
#include "ZOR_MsgTrans.h"
#include <algorithm>
#include <openssl/crypto.h>
#include "ZOR_ErrorCodes.h"

namespace {
constexpr uint32_t kReadChunk = 64u << 10;

void SetError(uint32_t* err, uint32_t code) {
    if (err) *err = code;
}

// Frames may carry passwords: their bytes are cleared before the memory goes back.
void Wipe(std::vector<unsigned char>& bytes) {
    if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
    bytes.clear();
}
}  // namespace

ZOR_MsgTrans::ZOR_MsgTrans(ZOR_VirtualTcpSock* sock) : m_sock(sock) {
    m_valid = sock && sock->IsOpen();
    // A null or closed socket starts out broken, which keeps Send and Receive from ever touching
    // m_sock in that state.
    m_broken = !m_valid;
}

ZOR_MsgTrans::~ZOR_MsgTrans() { Wipe(m_in); }

int ZOR_MsgTrans::Broken(uint32_t code, uint32_t* err) {
    m_broken = 1;
    DropInput();
    SetError(err, code);
    return 0;
}

void ZOR_MsgTrans::DropInput() {
    Wipe(m_in);
    m_haveHeader = false;
}

int ZOR_MsgTrans::Send(const ZOR_Message* msg, uint32_t kind, uint32_t sequence, uint32_t* err) {
    if (m_broken) {
        SetError(err, ZOR_ERR_PEER_CLOSED);
        return 0;
    }
    std::vector<unsigned char> frame;
    // Nothing has been written yet when encoding fails, so the peer's view of the stream is intact
    // and m_broken stays 0.
    if (!ZOR_FrameCodec::Encode(msg, kind, sequence, &frame, err)) return 0;
    m_sock->SetTimeouts(ZOR_INFINITE, m_sendTimeout);
    uint32_t sent = 0;
    uint32_t sendErr = 0;
    int ok = m_sock->WriteBlock(frame.data(), uint32_t(frame.size()), &sent, &sendErr);
    Wipe(frame);
    // A frame cut short leaves the peer mid-frame: the connection cannot be used again.
    if (!ok) return Broken(sendErr, err);
    return 1;
}

int ZOR_MsgTrans::TakeFrame(ZOR_Message* msg, tagZOR_FRAME_HEADER* header, uint32_t* err) {
    int ok = ZOR_FrameCodec::DecodeBody(m_in.data() + ZOR_FrameCodec::kHeaderSize, m_header.bodySize, msg, err);
    if (!ok) return Broken(ZOR_ERR_INVALID_PARAMETER, err);
    // The header is copied out before the buffer is emptied for the next frame.
    if (header) *header = m_header;
    DropInput();
    return 1;
}

int ZOR_MsgTrans::Receive(ZOR_Message* msg, tagZOR_FRAME_HEADER* header, uint32_t timeoutMs, uint32_t* err) {
    if (!msg) {
        SetError(err, ZOR_ERR_INVALID_PARAMETER);
        return 0;
    }
    if (m_broken) {
        SetError(err, ZOR_ERR_PEER_CLOSED);
        return 0;
    }
    auto start = Clock::now();
    for (;;) {
        if (!m_haveHeader && m_in.size() >= ZOR_FrameCodec::kHeaderSize) {
            if (!ZOR_FrameCodec::DecodeHeader(m_in.data(), m_in.size(), &m_header, err))
                return Broken(ZOR_ERR_INVALID_PARAMETER, err);
            m_haveHeader = true;
        }
        // Until the header is decoded only its bytes are wanted; afterwards the target grows by
        // bodySize. A frame with an empty body is therefore complete as soon as its header is, and
        // returns without another wait.
        size_t need = ZOR_FrameCodec::kHeaderSize + (m_haveHeader ? m_header.bodySize : 0);
        if (m_haveHeader && m_in.size() == need) return TakeFrame(msg, header, err);

        uint32_t left = ZOR_INFINITE;
        if (timeoutMs != ZOR_INFINITE) {
            auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
            // The time left is worked out anew on each round, so a frame arriving in pieces does
            // not restart the time-out: with 1000 ms allowed and 300 spent, 700 remain.
            left = spent >= int64_t(timeoutMs) ? 0 : uint32_t(timeoutMs - spent);
        }
        uint32_t waitErr = 0;
        if (!m_sock->WaitForData(left, &waitErr)) {
            if (waitErr == ZOR_ERR_TIMEOUT) {
                SetError(err, ZOR_ERR_TIMEOUT);
                return 0;
            }
            return Broken(waitErr, err);
        }
        // Never read past the current frame: the next one stays in the socket.
        size_t old = m_in.size();
        // For 150000 bytes still needed, the reads ask for at most 65536, 65536 and 18928 bytes if
        // each is filled.
        uint32_t chunk = uint32_t(std::min<size_t>(kReadChunk, need - old));
        m_in.resize(old + chunk);
        uint32_t got = 0;
        uint32_t readErr = 0;
        m_sock->SetTimeouts(0, m_sendTimeout);
        int ok = m_sock->Receive(m_in.data() + old, chunk, &got, &readErr);
        // Cuts the buffer back to what really came, since its size serves as the count of bytes
        // received. After a read that brought nothing it is as before.
        m_in.resize(old + got);
        if (!ok) {
            if (readErr == ZOR_ERR_TIMEOUT) continue;  // readable but nothing came (spurious wake-up)
            return Broken(readErr, err);
        }
        if (old == 0) m_pendingSince = Clock::now();
    }
}

uint32_t ZOR_MsgTrans::GetPendingTime() const {
    if (m_in.empty()) return 0;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_pendingSince).count();
    // A pending frame reports at least 1, because 0 means that none is pending. Very long waits
    // are capped instead of wrapping round.
    return ms <= 0 ? 1 : ms > int64_t(UINT32_MAX - 1) ? UINT32_MAX - 1 : uint32_t(ms);
}

int ZOR_MsgTrans::Shutdown() { return m_sock ? m_sock->Shutdown() : 0; }

/*
 * Sends and receives whole frames over one socket. Receive is a loop over saved state: it gathers
 * the 16 header bytes, checks them, takes room for the whole frame, gathers the rest and decodes
 * it in TakeFrame. A time-out leaves that state alone, so the next call goes on where this one
 * stopped. DropInput ends a frame, done or failed, and returns its share of the budget; Broken
 * also sets m_broken, after which Send and Receive refuse to work.
 */
#include "command/ZOR_MsgTrans.h"
#include <openssl/crypto.h>
#include <algorithm>
#include <thread>
#include "core/ZOR_ErrorCodes.h"
#include "core/ZOR_Report.h"

namespace {
constexpr uint32_t kReadChunk = 64u << 10;
constexpr uint32_t kBudgetPoll = 20;  // ms between looks at a full budget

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
    m_broken = !m_valid;
}

// A frame may be half received at this point, and the budget it holds would otherwise stay lost to
// the other connections.
ZOR_MsgTrans::~ZOR_MsgTrans() { DropInput(); }

void ZOR_MsgTrans::SetMaxBodySize(uint32_t size) { m_maxBody = std::min(size, ZOR_FrameCodec::kMaxBodySize); }

int ZOR_MsgTrans::Broken(uint32_t code, uint32_t* err) {
    m_broken = 1;
    DropInput();
    SetError(err, code);
    return 0;
}

void ZOR_MsgTrans::DropInput() {
    m_in.Release();
    m_haveHeader = false;
    m_haveRoom = false;
    if (m_budget && m_taken) m_budget->Give(m_taken);
    m_taken = 0;
}

int ZOR_MsgTrans::TakeRoom(size_t frameSize, uint32_t* err) {
    // frameSize includes the header: a body of 65520 bytes makes 65536 in all and needs no budget,
    // while one byte more does.
    if (m_budget && !m_taken && frameSize > kOwnRoom) {
        // Such a frame would not fit even if all others gave their memory back, so it fails at
        // once instead of waiting.
        if (frameSize > m_budget->GetLimit()) {
            ZOR_REPORT(ZOR_LEVEL_DEBUG, "ZOR_MsgTrans::Receive: frame of %zu bytes exceeds the memory limit",
                       frameSize);
            m_oversized = 1;
            return Broken(ZOR_ERR_INVALID_PARAMETER, err);
        }
        // Returns 0 without breaking the transport or setting an error; Receive tells this from a
        // real failure by m_broken.
        if (!m_budget->Take(frameSize)) return 0;
        m_taken = frameSize;
    }
    if (!m_in.Reserve(frameSize)) return Broken(ZOR_ERR_ALLOC, err);
    m_haveRoom = true;
    return 1;
}

int ZOR_MsgTrans::Send(const ZOR_Message* msg, uint32_t kind, uint32_t sequence, uint32_t* err) {
    if (m_broken) {
        SetError(err, ZOR_ERR_PEER_CLOSED);
        return 0;
    }
    std::vector<unsigned char> frame;
    m_sendFailure.clear();
    if (!ZOR_FrameCodec::Encode(msg, kind, sequence, &frame, err, &m_sendFailure)) return 0;
    m_sock->SetTimeouts(ZOR_INFINITE, m_sendTimeout);
    uint32_t sent = 0;
    uint32_t sendErr = 0;
    int ok = m_sock->WriteBlock(frame.data(), uint32_t(frame.size()), &sent, &sendErr);
    // Wiped before the result is looked at, so the bytes are cleared on failure too.
    Wipe(frame);
    // A frame cut short leaves the peer mid-frame: the connection cannot be used again.
    if (!ok) return Broken(sendErr, err);
    return 1;
}

int ZOR_MsgTrans::TakeFrame(ZOR_Message* msg, tagZOR_FRAME_HEADER* header, uint32_t* err) {
    int ok = ZOR_FrameCodec::DecodeBody(m_in.Data() + ZOR_FrameCodec::kHeaderSize, m_header.bodySize, msg, err);
    if (!ok) return Broken(ZOR_ERR_INVALID_PARAMETER, err);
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
        if (!m_haveHeader && m_in.Size() >= ZOR_FrameCodec::kHeaderSize) {
            if (!ZOR_FrameCodec::DecodeHeader(m_in.Data(), m_in.Size(), &m_header, err))
                return Broken(ZOR_ERR_INVALID_PARAMETER, err);
            if (m_header.bodySize > m_maxBody) {
                ZOR_REPORT(ZOR_LEVEL_DEBUG, "ZOR_MsgTrans::Receive: frame of %u bytes refused (limit %u)",
                           m_header.bodySize, m_maxBody);
                m_oversized = 1;
                return Broken(ZOR_ERR_INVALID_PARAMETER, err);
            }
            m_haveHeader = true;
        }
        // Only the header is wanted until it has come; with a body of 100 bytes the goal then
        // becomes 116.
        size_t need = ZOR_FrameCodec::kHeaderSize + (m_haveHeader ? m_header.bodySize : 0);
        // Comes before the time is looked at, so a frame completed by the last read is returned
        // even if the time has run out meanwhile.
        if (m_haveHeader && m_in.Size() == need) return TakeFrame(msg, header, err);

        uint32_t left = ZOR_INFINITE;
        if (timeoutMs != ZOR_INFINITE) {
            auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
            // The time-out covers the whole call, not each wait: with 1000 ms given and 300 spent,
            // 700 are left.
            left = spent >= int64_t(timeoutMs) ? 0 : uint32_t(timeoutMs - spent);
        }
        if (m_haveHeader && !m_haveRoom) {
            if (m_broken) return 0;
            if (!TakeRoom(need, err)) {
                if (m_broken) return 0;
                // The budget is full: the rest of the frame waits in the socket.
                if (left == 0) {
                    SetError(err, ZOR_ERR_TIMEOUT);
                    return 0;
                }
                // The budget has no means to wake a waiter, so it is asked again after at most 20
                // ms.
                std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left, kBudgetPoll)));
                continue;
            }
        } else if (!m_haveHeader && !m_in.Reserve(ZOR_FrameCodec::kHeaderSize)) {
            return Broken(ZOR_ERR_ALLOC, err);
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
        size_t old = m_in.Size();
        // With 10 header bytes held, at most 6 more are asked for.
        uint32_t chunk = uint32_t(std::min<size_t>(kReadChunk, need - old));
        uint32_t got = 0;
        uint32_t readErr = 0;
        // The waiting was done in WaitForData, so this read gets no time of its own.
        m_sock->SetTimeouts(0, m_sendTimeout);
        int ok = m_sock->Receive(m_in.Data() + old, chunk, &got, &readErr);
        m_in.Resize(old + got);
        if (!ok) {
            if (readErr == ZOR_ERR_TIMEOUT) continue;  // readable but nothing came (spurious wake-up)
            return Broken(readErr, err);
        }
        // Only a read into an empty buffer starts the clock, so later pieces do not make a slow
        // frame look younger.
        if (old == 0) m_pendingSince = Clock::now();
        if (got) m_receivedAny = 1;
    }
}

uint32_t ZOR_MsgTrans::GetPendingTime() const {
    if (m_in.Size() == 0) return 0;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_pendingSince).count();
    // 0 is kept for no pending frame, so one that began less than a millisecond ago reports 1.
    return ms <= 0 ? 1 : ms > int64_t(UINT32_MAX - 1) ? UINT32_MAX - 1 : uint32_t(ms);
}

int ZOR_MsgTrans::Shutdown() { return m_sock ? m_sock->Shutdown() : 0; }

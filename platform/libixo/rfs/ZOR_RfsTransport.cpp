/*
 * Carries framed request and reply messages, and larger data buffers, over one TCP socket, for the
 * connecting and the listening end. Messages go out through SendMessage, and incoming bytes are
 * read by ReadBlock under one deadline per block. A sender waits for its reply in WaitEx, which on
 * silence opens a second connection to ask whether the agent still works. Connect has to come
 * first on the client, as it keeps the host and port that those status queries reuse. When the
 * position in the stream can no longer be relied on, m_streamBroken is set, and it stays set until
 * ConnectOnce starts a new connection.
 */
#include "rfs/ZOR_RfsTransport.h"
#include <chrono>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include "core/ZOR_Report.h"
#include "core/ZOR_Sync.h"
#include "net/ZOR_TcpSock.h"
#include "rfs/ZOR_RfsBuffer.h"
#include "rfs/ZOR_RfsDebug.h"
#include "rfs/ZOR_RfsWire.h"

namespace {

using Clock = std::chrono::steady_clock;

// Bit in word 24 of a message. Without it no inline data follows, whatever the length word says.
constexpr uint32_t kInlineFlag = 0x1;
// The wait counts are numbers of reply timeouts, not milliseconds: with a reply timeout of 1000
// ms, 10 waits last up to 10 seconds. The pauses below are in milliseconds.
constexpr uint32_t kConnectWaitCount = 5;
constexpr uint32_t kBufferRequestWaitCount = 3;
constexpr uint32_t kBufferWaitCount = 10;
constexpr uint32_t kStatusWaitCount = 10;
constexpr uint32_t kStatusAttempts = 3;
constexpr uint32_t kConnectRetryPause = 1000;
constexpr uint32_t kHungCheckPause = 1000;
// A message or buffer that has begun must arrive whole within this time, so
// a peer that sends a byte now and then holds nobody for long.
constexpr uint32_t kMessageDeadline = 30000;

// Stops at 0, because a deadline already past gives a negative difference: -1 as an unsigned
// number would be a wait of more than 49 days.
uint32_t RemainingMs(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<uint32_t>(left) : 0;
}

// The sum a message carries in its first word: of the rest of its header
// and its inline data.
uint32_t MessageSum(const unsigned char* message, uint32_t inlineLength) {
    // Word 0 holds the sum itself, so the summing starts at byte 4. Sender and receiver both use
    // this function, which keeps the covered range the same on both sides.
    return ZOR_RfsByteSum(message + 4, ZOR_RFS_MESSAGE_HEADER_SIZE - 4 + inlineLength);
}

// Compares the five counters a working agent moves; WaitEx has looked at state and id before. Only
// equality counts, so a counter that wraps past its maximum still shows as a change.
bool SameCounters(const tagZOR_RFS_AGENT_STATUS& a, const tagZOR_RFS_AGENT_STATUS& b) {
    return a.tickCount == b.tickCount && a.receivedBlocks == b.receivedBlocks && a.receivedBytes == b.receivedBytes &&
           a.sentBlocks == b.sentBlocks && a.sentBytes == b.sentBytes;
}

}  // namespace

// Writes each field at a fixed offset instead of copying the struct, so compiler padding does not
// reach the wire. The last field starts at 32 and takes 8 bytes, so out needs room for 40. A
// change here must be matched in ZOR_RfsDecodeAgentStatus and at both ends of the connection.
void ZOR_RfsEncodeAgentStatus(const tagZOR_RFS_AGENT_STATUS& s, unsigned char* out) {
    ZOR_RfsPut32(out, s.agentId);
    ZOR_RfsPut32(out + 4, s.state);
    ZOR_RfsPut32(out + 8, s.tickCount);
    ZOR_RfsPut32(out + 12, s.receivedBlocks);
    ZOR_RfsPut64(out + 16, s.receivedBytes);
    ZOR_RfsPut32(out + 24, s.sentBlocks);
    ZOR_RfsPut32(out + 28, s.reserved);
    ZOR_RfsPut64(out + 32, s.sentBytes);
}

// Reads 40 bytes with no length to check against, so the caller has to check first, as
// DoGetAgentStatus does with reply.length.
void ZOR_RfsDecodeAgentStatus(const unsigned char* in, tagZOR_RFS_AGENT_STATUS* s) {
    s->agentId = ZOR_RfsGet32(in);
    s->state = ZOR_RfsGet32(in + 4);
    s->tickCount = ZOR_RfsGet32(in + 8);
    s->receivedBlocks = ZOR_RfsGet32(in + 12);
    s->receivedBytes = ZOR_RfsGet64(in + 16);
    s->sentBlocks = ZOR_RfsGet32(in + 24);
    s->reserved = ZOR_RfsGet32(in + 28);
    s->sentBytes = ZOR_RfsGet64(in + 32);
}

// Takes ownership of the socket, which may be null: the methods that need one test for it, and
// Connect or Open makes a new one.
ZOR_RfsTransport::ZOR_RfsTransport(ZOR_TcpSock* socket) : m_socket(socket) { m_valid = 1; }

ZOR_RfsTransport::~ZOR_RfsTransport() { Disconnect(); }

void ZOR_RfsTransport::DebugReport(uint32_t level, const char* fmt, ...) const {
    va_list args;
    va_start(args, fmt);
    ZOR_RfsVDebugReport(m_debugMode, level, fmt, args);
    va_end(args);
}

void ZOR_RfsTransport::ResetStatistics() {
    m_sentBlocks = 0;
    m_receivedBlocks = 0;
    m_sentBytes = 0;
    m_receivedBytes = 0;
    m_replyRetryCount = 0;
    m_tickCount = 0;
}

void ZOR_RfsTransport::CountSent(uint64_t bytes) {
    ++m_sentBlocks;
    m_sentBytes += bytes;
}

void ZOR_RfsTransport::CountReceived(uint64_t bytes) {
    ++m_receivedBlocks;
    m_receivedBytes += bytes;
}

// Returns 1 only when the wait ended on the stop event, which callers treat as canceled. Without a
// stop event it returns 0 at once.
int ZOR_RfsTransport::PauseOnStop(uint32_t ms) {
    if (!m_stop) return 0;
    return m_stop->Wait(ms) == ZOR_WAIT_OBJECT ? 1 : 0;
}

// Does no harm when there is no socket, so the error paths, Open, ConnectOnce and the destructor
// call it without a test.
int ZOR_RfsTransport::Disconnect() {
    m_socket.reset();
    return 1;
}

uint16_t ZOR_RfsTransport::GetLocalPort() { return m_socket ? m_socket->GetLocalPort() : 0; }

// Repeats ConnectOnce only after a timeout; any other code ends the call at once. A retry count of
// 0 still gives one attempt, and a count of 3 gives up to three attempts with a pause after the
// first and the second. Host and port are stored because GetAgentStatus later opens its own
// connection to the same server.
int ZOR_RfsTransport::Connect(const char* host, uint16_t port, uint32_t compressionLevel, uint32_t encryptionType,
                              uint32_t connectFlags, uint32_t* err, uint32_t* agentId) {
    m_host = host ? host : "";
    m_port = port;
    uint32_t attempts = m_connectRetryCount ? m_connectRetryCount : 1;
    for (uint32_t attempt = 1;; ++attempt) {
        UpdateTickCount();
        uint32_t code = 0;
        if (ConnectOnce(compressionLevel, encryptionType, connectFlags, &code, agentId)) return 1;
        if (code != ZOR_RFS_ERR_TIMEOUT || attempt >= attempts) {
            DebugReport(ZOR_LEVEL_ERROR,
                        "ZOR_RfsTransport::Connect: cannot connect to the RFS server - %s:%u (ERR:%" PRIu32 ")",
                        m_host.c_str(), static_cast<unsigned>(m_port), code);
            ZOR_RfsSetErr(err, code);
            Disconnect();
            return 0;
        }
        if (PauseOnStop(kConnectRetryPause)) {
            ZOR_RfsSetErr(err, ZOR_RFS_ERR_CANCELED);
            Disconnect();
            return 0;
        }
    }
}

int ZOR_RfsTransport::ConnectOnce(uint32_t compressionLevel, uint32_t encryptionType, uint32_t connectFlags,
                                  uint32_t* err, uint32_t* agentId) {
    // Each attempt gets a new socket. A late reply to an earlier attempt would carry the same
    // request id, 0, and on a shared socket could be taken for the answer to this one.
    Disconnect();
    m_streamBroken = 0;
    ZOR_VirtualTcpSock* raw = ZOR_CreateTcpSock(-1);
    if (!raw) {
        ZOR_RfsSetErr(err, ZOR_RFS_ERR_INVALID);
        return 0;
    }
    m_socket = std::make_unique<ZOR_TcpSock>(raw);
    uint32_t code = 0;
    if (!m_socket->Connect(m_host.c_str(), m_port, m_connectTimeout, &code)) {
        ZOR_RfsSetErr(err, code);
        Disconnect();
        return 0;
    }
    // Requests and replies are small and each side waits for the other, so they should not be held
    // back to be gathered into larger packets.
    m_socket->SetOption(ZOR_SOCKOPT_NODELAY, 1);
    // Four 32-bit words, 16 bytes in all. No agent id is known yet, so the request goes to
    // ZOR_RFS_ANY_AGENT: ReceiveReply then accepts the id of whichever agent answers, and WaitEx
    // asks for no agent status.
    unsigned char data[16];
    ZOR_RfsPut32(data, m_replyTimeout);
    ZOR_RfsPut32(data + 4, compressionLevel);
    ZOR_RfsPut32(data + 8, encryptionType);
    ZOR_RfsPut32(data + 12, connectFlags);
    tagZOR_RFS_REPLY reply;
    uint32_t status = 0;
    if (!SendRequest(ZOR_RFS_ANY_AGENT, 0, ZOR_RFS_OP_CONNECT, data, sizeof data, kConnectWaitCount, &status, &reply)) {
        ZOR_RfsSetErr(err, status);
        Disconnect();
        return 0;
    }
    if (status != 1) {
        DebugReport(ZOR_LEVEL_ERROR, "ZOR_RfsClient::Connect: connect request rejected by the server (ERR:%" PRIu32 ")",
                    status);
        ZOR_RfsSetErr(err, status);
        Disconnect();
        return 0;
    }
    // The id comes from the header of the reply and names the agent that serves this connection.
    // Later requests need it, since ReceiveReply and ReceiveRequest can compare it.
    if (agentId) *agentId = reply.agentId;
    return 1;
}

int ZOR_RfsTransport::Open(uint16_t port, uint32_t* err) {
    Disconnect();
    ZOR_VirtualTcpSock* raw = ZOR_CreateTcpSock(-1);
    if (!raw) {
        ZOR_RfsSetErr(err, ZOR_RFS_ERR_INVALID);
        return 0;
    }
    m_socket = std::make_unique<ZOR_TcpSock>(raw);
    uint32_t code = 0;
    if (!m_socket->Listen(port, &code)) {
        ZOR_RfsSetErr(err, code);
        Disconnect();
        return 0;
    }
    return 1;
}

// Wraps the accepted socket in a new transport, which the caller owns, while this one goes on
// listening. When Accept fails or times out, *accepted stays null.
int ZOR_RfsTransport::WaitForConnect(uint32_t timeoutMs, ZOR_RfsTransport** accepted, uint32_t* err) {
    if (accepted) *accepted = nullptr;
    if (!m_socket) {
        ZOR_RfsSetErr(err, ZOR_RFS_ERR_INVALID);
        return 0;
    }
    ZOR_VirtualTcpSock* raw = nullptr;
    uint32_t code = 0;
    if (!m_socket->Accept(&raw, timeoutMs, &code)) {
        ZOR_RfsSetErr(err, code);
        return 0;
    }
    raw->SetOption(ZOR_SOCKOPT_NODELAY, 1);
    auto* transport = new (std::nothrow) ZOR_RfsTransport(new (std::nothrow) ZOR_TcpSock(raw));
    if (!transport || !transport->m_socket) {
        delete transport;
        ZOR_RfsSetErr(err, ZOR_RFS_ERR_INVALID);
        return 0;
    }
    *accepted = transport;
    return 1;
}

// Waits up to count times m_replyTimeout; the first argument is ignored. The stop event is looked
// at between waits but not before the first, so data that is already there is found even after a
// stop. Only a timeout leads to another round; other errors end the wait.
int ZOR_RfsTransport::Wait(uint32_t, uint32_t count, uint32_t* err) {
    if (!m_socket) {
        DebugReport(ZOR_LEVEL_ERROR, "ZOR_RfsTransport::Wait: transport is not connected");
        ZOR_RfsSetErr(err, ZOR_RFS_ERR_NOT_CONNECTED);
        return 0;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (i > 0 && m_stop && m_stop->IsSet()) {
            ZOR_RfsSetErr(err, ZOR_RFS_ERR_CANCELED);
            return 0;
        }
        UpdateTickCount();
        uint32_t code = 0;
        if (m_socket->WaitForData(m_replyTimeout, &code)) return 1;
        if (code != ZOR_RFS_ERR_TIMEOUT) {
            DebugReport(ZOR_LEVEL_ERROR, "ZOR_RfsTransport::Wait: wait error (ERR:%" PRIu32 ")", code);
            ZOR_RfsSetErr(err, code);
            return 0;
        }
    }
    ZOR_RfsSetErr(err, ZOR_RFS_ERR_TIMEOUT);
    return 0;
}

// Adds to Wait a check on the agent: after a timeout it asks for the agent's status and waits on
// as long as the counters move. With m_maxReplyRetry 3 and count 10 that is up to 30 waits: a
// status query follows the first and the second round of 10, and the third round ends in a
// timeout. On the server side, or with no agent id, the first timeout is final.
int ZOR_RfsTransport::WaitEx(uint32_t agentId, uint32_t timeoutNotUsed, uint32_t count, uint32_t* err) {
    tagZOR_RFS_AGENT_STATUS slots[2];
    uint32_t queries = 0;
    uint32_t pause = 0;
    for (uint32_t pass = 0;; ++pass) {
        uint32_t code = 0;
        if (Wait(timeoutNotUsed, count, &code)) return 1;
        if (code != ZOR_RFS_ERR_TIMEOUT || agentId == ZOR_RFS_ANY_AGENT || m_serverSide) {
            DebugReport(ZOR_LEVEL_ERROR, "ZOR_RfsTransport::WaitEx: Error (ERR=%" PRIu32 ", AID=%" PRIu32 ", SSD=%d)",
                        code, agentId, m_serverSide);
            ZOR_RfsSetErr(err, code);
            return 0;
        }
        ++m_replyRetryCount;
        if (pass + 1 >= m_maxReplyRetry) {
            DebugReport(ZOR_LEVEL_ERROR,
                        "ZOR_RfsTransport::WaitEx: Timeout (CRR=%" PRIu32 ", MRR=%" PRIu32 ", HCT=%" PRIu32 ")",
                        pass + 1, m_maxReplyRetry, pause);
            ZOR_RfsSetErr(err, ZOR_RFS_ERR_TIMEOUT);
            return 0;
        }
        // The first query has nothing to be compared with, so it goes out at once. Later ones
        // pause first, which gives the agent more time to move a counter.
        pause = queries == 0 ? 0 : kHungCheckPause;
        if (pause && PauseOnStop(pause)) {
            ZOR_RfsSetErr(err, ZOR_RFS_ERR_CANCELED);
            return 0;
        }
        // The two slots take turns: query 0 fills slot 0, query 1 fills slot 1 and is compared
        // with slot 0, query 2 fills slot 0 again and is compared with slot 1.
        tagZOR_RFS_AGENT_STATUS& now = slots[queries % 2];
        uint32_t statusErr = 0;
        // Whatever went wrong in the status query, the caller gets a timeout; statusErr is not
        // passed on.
        if (!GetAgentStatus(agentId, &statusErr, &now)) {
            ZOR_RfsSetErr(err, ZOR_RFS_ERR_TIMEOUT);
            return 0;
        }
        if (now.state != ZOR_STATUS_RUNNING) {
            ZOR_RfsSetErr(err, ZOR_RFS_ERR_AGENT_NOT_RUNNING);
            return 0;
        }
        if (queries > 0) {
            const tagZOR_RFS_AGENT_STATUS& before = slots[(queries + 1) % 2];
            if (before.agentId != now.agentId) {
                DebugReport(ZOR_LEVEL_ERROR, "ZOR_RfsTransport::WaitEx: agent ids are not equal");
                ZOR_RfsSetErr(err, ZOR_RFS_ERR_INVALID);
                return 0;
            }
            // A full round of Wait lies between the two queries, so counters that are all equal
            // are taken to mean that the agent did nothing in that time.
            if (SameCounters(before, now)) {
                DebugReport(ZOR_LEVEL_ERROR,
                            "ZOR_RfsTransport::WaitEx: agent hung (CRR=%" PRIu32 ", HCT=%" PRIu32
                            ", STE=%d, RB=%" PRIu64 ", SB=%" PRIu64 ", TC=%" PRIu32 ")",
                            pass + 1, pause, m_stop ? 1 : 0, now.receivedBytes, now.sentBytes, now.tickCount);
                ZOR_RfsSetErr(err, ZOR_RFS_ERR_AGENT_HUNG);
                return 0;
            }
            ++m_hungCheckCount;
        }
        ++queries;
    }
}

// Builds both kinds of message from eight 32-bit words: sum, magic, request id, agent id, word16,
// word20, flags and length. A request puts 1 in word16 and the op code in word20; a reply puts the
// op code in word16 and the status in word20. The size limit holds only when data is given, since
// a length without data is just an announcement.
int ZOR_RfsTransport::SendMessage(uint32_t magic, uint32_t requestId, uint32_t agentId, uint32_t word16,
                                  uint32_t word20, const void* data, uint32_t length, const char* who, uint32_t* err) {
    if (data && length > ZOR_RFS_MAX_INLINE) {
        DebugReport(ZOR_LEVEL_ERROR, "ZOR_RfsTransport::%s: the inline data buffer is too large", who);
        ZOR_RfsSetErr(err, ZOR_RFS_ERR_TOO_LARGE);
        return 0;
    }
    if (!m_socket) {
        ZOR_RfsSetErr(err, ZOR_RFS_ERR_NOT_CONNECTED);
        return 0;
    }
    unsigned char message[ZOR_RFS_MESSAGE_HEADER_SIZE + ZOR_RFS_MAX_INLINE];
    bool withData = data && length;
    uint32_t inlineLength = withData ? length : 0;
    ZOR_RfsPut32(message + 4, magic);
    ZOR_RfsPut32(message + 8, requestId);
    ZOR_RfsPut32(message + 12, agentId);
    ZOR_RfsPut32(message + 16, word16);
    ZOR_RfsPut32(message + 20, word20);
    ZOR_RfsPut32(message + 24, withData ? kInlineFlag : 0);
    // A request without inline data still states its length: SendBuffer announces a buffer this
    // way, with the inline flag clear. In a reply the word is the number of inline bytes.
    ZOR_RfsPut32(message + 28, magic == ZOR_RFS_REQUEST_MAGIC ? length : inlineLength);
    if (withData) memcpy(message + ZOR_RFS_MESSAGE_HEADER_SIZE, data, inlineLength);
    uint32_t total = ZOR_RFS_MESSAGE_HEADER_SIZE + inlineLength;
    // Has to come after the other words and the inline data are in place, as the sum covers them
    // all.
    ZOR_RfsPut32(message, MessageSum(message, inlineLength));
    UpdateTickCount();
    uint32_t sent = 0;
    uint32_t code = 0;
    if (!m_socket->WriteBlock(message, total, &sent, &code)) {
        DebugReport(ZOR_LEVEL_ERROR, "ZOR_RfsTransport::%s: cannot send %s message (ERR:%" PRIu32 ")", who,
                    magic == ZOR_RFS_REQUEST_MAGIC ? "request" : "reply", code);
        ZOR_RfsSetErr(err, code);
        return 0;
    }
    CountSent(total);
    return 1;
}

// statusOrErr has two meanings. When the call returns 1 it is the status the peer sent, which the
// caller must still test, as 1 stands for success; when it returns 0 it is the error code of the
// exchange itself.
int ZOR_RfsTransport::SendRequest(uint32_t agentId, uint32_t requestId, uint32_t opCode, const void* data,
                                  uint32_t length, uint32_t waitCount, uint32_t* statusOrErr, tagZOR_RFS_REPLY* reply) {
    if (!SendMessage(ZOR_RFS_REQUEST_MAGIC, requestId, agentId, 1, opCode, data, length, "SendRequest", statusOrErr))
        return 0;
    uint32_t code = 0;
    if (!ReceiveReply(agentId, requestId, waitCount, &code, reply)) {
        DebugReport(ZOR_LEVEL_ERROR, "ZOR_RfsTransport::SendRequest: receive reply error (ERR:%" PRIu32 ")", code);
        ZOR_RfsSetErr(statusOrErr, code);
        return 0;
    }
    ZOR_RfsSetErr(statusOrErr, code);
    return 1;
}

int ZOR_RfsTransport::SendReply(uint32_t agentId, uint32_t requestId, uint32_t opCode, uint32_t status,
                                const void* data, uint32_t length, uint32_t* err) {
    return SendMessage(ZOR_RFS_REPLY_MAGIC, requestId, agentId, opCode, status, data, length, "SendReply", err);
}

// Reads exactly length bytes, all of them within the message deadline.
int ZOR_RfsTransport::ReadExact(void* buf, uint32_t length, uint32_t* err) {
    if (!m_socket) {
        ZOR_RfsSetErr(err, ZOR_RFS_ERR_NOT_CONNECTED);
        return 0;
    }
    // An offset of all ones tells ReadBlock to look for no signature, so the 0 given as magic is
    // not used.
    return ReadBlock(buf, length, 0, 0xFFFFFFFFu, err);
}

// A mismatch marks the stream broken, because the start of the next message can no longer be told.
// The format must take two unsigned 32-bit values, the expected one first.
int ZOR_RfsTransport::Expect(uint32_t expected, uint32_t actual, const char* fmt) {
    if (expected == actual) return 1;
    m_streamBroken = 1;
    char text[512];
    snprintf(text, sizeof text, fmt, expected, actual);
    ZOR_REPORT(ZOR_LEVEL_WARNING, "%s", text);
    return 0;
}

// A clear inline flag ends the message at its header even if word 28 is not 0, as in a buffer
// request. The length comes from the peer, so it is tested before it sizes a read into the
// caller's fixed array. After either failure unread inline bytes may follow, hence the broken
// mark.
int ZOR_RfsTransport::ReadInline(const unsigned char* header, unsigned char* data, uint32_t* length, const char* who,
                                 uint32_t* err) {
    *length = 0;
    if (!(ZOR_RfsGet32(header + 24) & kInlineFlag)) return 1;
    uint32_t n = ZOR_RfsGet32(header + 28);
    if (n > ZOR_RFS_MAX_INLINE) {
        m_streamBroken = 1;
        DebugReport(ZOR_LEVEL_ERROR, "ZOR_RfsTransport::%s: the inline data buffer is too large", who);
        ZOR_RfsSetErr(err, ZOR_RFS_ERR_TOO_LARGE);
        return 0;
    }
    if (n && !ReadExact(data, n, err)) {
        m_streamBroken = 1;
        // The text of who also picks the word in the message, so ReceiveReply has to go on passing
        // its exact name.
        DebugReport(ZOR_LEVEL_ERROR, "ZOR_RfsTransport::%s: cannot receive RFS %s inline data", who,
                    strcmp(who, "ReceiveReply") == 0 ? "reply" : "request");
        return 0;
    }
    *length = n;
    return 1;
}

// The checks follow the order in which bytes arrive: magic, agent id and request id from the
// header, then the inline data, and the sum last because it covers both. A return of 1 means a
// well-formed reply, not a favorable one: the peer's status from word 20 is in statusOrErr.
int ZOR_RfsTransport::ReceiveReply(uint32_t agentId, uint32_t requestId, uint32_t waitCount, uint32_t* statusOrErr,
                                   tagZOR_RFS_REPLY* reply) {
    if (!WaitEx(agentId, 0, waitCount, statusOrErr)) return 0;
    unsigned char message[ZOR_RFS_MESSAGE_HEADER_SIZE + ZOR_RFS_MAX_INLINE];
    uint32_t code = 0;
    if (!ReadExact(message, ZOR_RFS_MESSAGE_HEADER_SIZE, &code)) {
        DebugReport(ZOR_LEVEL_ERROR, "ZOR_RfsTransport::ReceiveReply: cannot read reply message (ERR:%" PRIu32 ")",
                    code);
        ZOR_RfsSetErr(statusOrErr, code);
        return 0;
    }
    CountReceived(ZOR_RFS_MESSAGE_HEADER_SIZE);
    uint32_t magic = ZOR_RfsGet32(message + 4);
    if (!Expect(ZOR_RFS_REPLY_MAGIC, magic,
                "ZOR_RfsTransport::ReceiveReply: reply signature is invalid: expected %" PRIu32 ", actual %" PRIu32))
        return 0;
    uint32_t gotAgent = ZOR_RfsGet32(message + 12);
    if (agentId != ZOR_RFS_ANY_AGENT &&
        !Expect(agentId, gotAgent,
                "ZOR_RfsTransport::ReceiveReply: reply agent ID is invalid: expected %" PRIu32 ", actual %" PRIu32))
        return 0;
    uint32_t gotRequest = ZOR_RfsGet32(message + 8);
    if (!Expect(requestId, gotRequest,
                "ZOR_RfsTransport::ReceiveReply: reply request ID is invalid: expected %" PRIu32 ", actual %" PRIu32))
        return 0;
    uint32_t inlineLength = 0;
    if (!ReadInline(message, message + ZOR_RFS_MESSAGE_HEADER_SIZE, &inlineLength, "ReceiveReply", statusOrErr))
        return 0;
    if (!Expect(ZOR_RfsGet32(message), MessageSum(message, inlineLength),
                "ZOR_RfsTransport::ValidateReply: reply CRC is invalid: expected %" PRIu32 ", actual %" PRIu32))
        return 0;
    ZOR_RfsSetErr(statusOrErr, ZOR_RfsGet32(message + 20));
    if (reply) {
        reply->agentId = gotAgent;
        reply->length = inlineLength;
        memcpy(reply->data, message + ZOR_RFS_MESSAGE_HEADER_SIZE, inlineLength);
    }
    return 1;
}

// Unlike ReceiveReply this does not call WaitEx first, so the 30-second deadline of ReadBlock also
// covers the wait for the first byte. A caller that is ready to idle longer has to wait for data
// before calling.
int ZOR_RfsTransport::ReceiveRequest(uint32_t expectedAgentId, uint32_t* err, tagZOR_RFS_REQUEST* request) {
    unsigned char message[ZOR_RFS_MESSAGE_HEADER_SIZE + ZOR_RFS_MAX_INLINE];
    if (!ReadExact(message, ZOR_RFS_MESSAGE_HEADER_SIZE, err)) return 0;
    uint32_t magic = ZOR_RfsGet32(message + 4);
    if (!Expect(ZOR_RFS_REQUEST_MAGIC, magic,
                "ZOR_RfsTransport::ReceiveRequest: request signature is invalid: expected %" PRIu32
                ", actual %" PRIu32))
        return 0;
    uint32_t gotAgent = ZOR_RfsGet32(message + 12);
    if (expectedAgentId != ZOR_RFS_ANY_AGENT &&
        !Expect(expectedAgentId, gotAgent,
                "ZOR_RfsTransport::ReceiveRequest: request agent ID is invalid: expected %" PRIu32 ", actual %" PRIu32))
        return 0;
    CountReceived(ZOR_RFS_MESSAGE_HEADER_SIZE);
    uint32_t inlineLength = 0;
    if (!ReadInline(message, message + ZOR_RFS_MESSAGE_HEADER_SIZE, &inlineLength, "ReceiveRequest", err)) return 0;
    if (!Expect(ZOR_RfsGet32(message), MessageSum(message, inlineLength),
                "ZOR_RfsTransport::ReceiveRequest: request CRC is invalid: expected %" PRIu32 ", actual %" PRIu32))
        return 0;
    if (request) {
        request->agentId = gotAgent;
        request->requestId = ZOR_RfsGet32(message + 8);
        request->opCode = ZOR_RfsGet32(message + 20);
        request->flags = ZOR_RfsGet32(message + 24);
        // The length word as sent, not the number of bytes in data. For a buffer request it is the
        // size of the buffer still to come and data gets nothing, so flags must be looked at
        // before length is applied to data.
        request->length = ZOR_RfsGet32(message + 28);
        memcpy(request->data, message + ZOR_RFS_MESSAGE_HEADER_SIZE, inlineLength);
    }
    return 1;
}

// Works in four steps: the request announces the length, a first reply of 1 lets the data come,
// the buffer goes out with no message header, and a second reply tells whether it was accepted.
// Both replies carry the same ids, so only their order tells them apart. A refusal in the first
// gives ZOR_RFS_ERR_TOO_LARGE, in the second ZOR_RFS_ERR_INVALID.
int ZOR_RfsTransport::SendBuffer(uint32_t agentId, uint32_t requestId, ZOR_RfsBuffer* buffer, uint32_t* err) {
    uint32_t length = buffer->GetTransferDataLength();
    uint32_t status = 0;
    if (!SendRequest(agentId, requestId, ZOR_RFS_OP_BUFFER, nullptr, length, kBufferRequestWaitCount, &status,
                     nullptr)) {
        DebugReport(ZOR_LEVEL_ERROR, "ZOR_RfsTransport::SendBuffer: send request error (ERR:%" PRIu32 ")", status);
        ZOR_RfsSetErr(err, status);
        return 0;
    }
    if (status != 1) {
        DebugReport(ZOR_LEVEL_ERROR, "ZOR_RfsTransport::SendBuffer: request rejected by the server (ERR:%" PRIu32 ")",
                    status);
        ZOR_RfsSetErr(err, ZOR_RFS_ERR_TOO_LARGE);
        return 0;
    }
    uint32_t sent = 0;
    uint32_t code = 0;
    UpdateTickCount();
    if (!m_socket || !m_socket->WriteBlock(buffer->GetTransferBuffer(), length, &sent, &code)) {
        if (!m_socket) code = ZOR_RFS_ERR_NOT_CONNECTED;
        DebugReport(ZOR_LEVEL_ERROR, "ZOR_RfsTransport::SendBuffer: cannot send data buffer (ERR:%" PRIu32 ")", code);
        ZOR_RfsSetErr(err, code);
        return 0;
    }
    CountSent(length);
    if (!ReceiveReply(agentId, requestId, kBufferWaitCount, &status, nullptr)) {
        DebugReport(ZOR_LEVEL_ERROR, "ZOR_RfsTransport::SendBuffer: receive reply error (ERR:%" PRIu32 ")", status);
        ZOR_RfsSetErr(err, status);
        return 0;
    }
    if (status != 1) {
        DebugReport(ZOR_LEVEL_ERROR, "ZOR_RfsTransport::SendBuffer: buffer transfer failed");
        ZOR_RfsSetErr(err, ZOR_RFS_ERR_INVALID);
        return 0;
    }
    return 1;
}

// Takes the data that SendBuffer writes and sends the second of its two replies. The first, the
// go-ahead, must be out before this is called, because SendBuffer writes nothing until it has it.
// Replies with status 0 pass no err, so the caller gets the cause of the failure and not the
// result of sending the reply.
int ZOR_RfsTransport::ReceiveBuffer(uint32_t agentId, uint32_t requestId, uint32_t length, ZOR_RfsBuffer* buffer,
                                    uint32_t* err) {
    uint32_t code = 0;
    if (!WaitEx(agentId, 0, kBufferWaitCount, &code)) {
        DebugReport(ZOR_LEVEL_ERROR, "ZOR_RfsServer::ReceiveBuffer: data buffer read timeout (ERR:%" PRIu32 ")", code);
        ZOR_RfsSetErr(err, code);
        return 0;
    }
    // The length was announced by the peer: above the capacity it would overrun the buffer, and
    // below the header size there is no complete header to open. The data stays unread in the
    // socket, so the stream counts as broken.
    if (length > buffer->GetTransferBufferLength() || length < ZOR_RFS_BUFFER_HEADER_SIZE) {
        m_streamBroken = 1;
        SendReply(agentId, requestId, ZOR_RFS_OP_BUFFER, 0, nullptr, 0, nullptr);
        ZOR_RfsSetErr(err, ZOR_RFS_ERR_TOO_LARGE);
        return 0;
    }
    if (!ReadBlock(buffer->GetTransferBuffer(), length, ZOR_RFS_BUFFER_MAGIC, 0, &code)) {
        DebugReport(ZOR_LEVEL_ERROR, "ZOR_RfsServer::ReceiveBuffer: cannot read data buffer (ERR:%" PRIu32 ")", code);
        // A buffer cut short leaves the stream out of step.
        if (code != ZOR_RFS_ERR_BAD_BUFFER_MAGIC) m_streamBroken = 1;
        SendReply(agentId, requestId, ZOR_RFS_OP_BUFFER, 0, nullptr, 0, nullptr);
        ZOR_RfsSetErr(err, code);
        return 0;
    }
    CountReceived(length);
    buffer->SetTransferDataLength(length);
    // All the announced bytes have been read by now, so a buffer that Open refuses leaves the
    // stream in step and m_streamBroken is not set.
    if (!buffer->Open()) {
        DebugReport(ZOR_LEVEL_ERROR, "ZOR_RfsServer::ReceiveBuffer: error reading data buffer");
        SendReply(agentId, requestId, ZOR_RFS_OP_BUFFER, 0, nullptr, 0, nullptr);
        ZOR_RfsSetErr(err, ZOR_RFS_ERR_INVALID);
        return 0;
    }
    if (!SendReply(agentId, requestId, ZOR_RFS_OP_BUFFER, 1, nullptr, 0, &code)) {
        DebugReport(ZOR_LEVEL_ERROR, "ZOR_RfsServer::ReceiveBuffer: error sending reply message (ERR:%" PRIu32 ")",
                    code);
        ZOR_RfsSetErr(err, code);
        return 0;
    }
    return 1;
}

// Gathers the block piece by piece, since a TCP read may return fewer bytes than asked for. The
// deadline is set once, before the first piece, and each wait gets only what is left of it: if the
// first pieces took 20 seconds, the rest has 10.
int ZOR_RfsTransport::ReadBlock(void* buffer, uint32_t length, uint32_t magic, uint32_t magicOffset, uint32_t* err) {
    if (!m_socket) {
        DebugReport(ZOR_LEVEL_ERROR, "ZOR_RfsTransport::ReadBlock: socket is not connected");
        ZOR_RfsSetErr(err, ZOR_RFS_ERR_INVALID);
        return 0;
    }
    auto* p = static_cast<unsigned char*>(buffer);
    auto deadline = Clock::now() + std::chrono::milliseconds(kMessageDeadline);
    uint32_t done = 0;
    bool checked = magicOffset == 0xFFFFFFFFu;
    while (done < length) {
        uint32_t code = 0;
        if (!m_socket->WaitForData(RemainingMs(deadline), &code)) {
            ZOR_RfsSetErr(err, code ? code : ZOR_RFS_ERR_TIMEOUT);
            return 0;
        }
        uint32_t want = length - done;
        if (want > ZOR_RFS_READ_PIECE) want = ZOR_RFS_READ_PIECE;
        uint32_t got = 0;
        if (!m_socket->Receive(p + done, want, &got, &code)) {
            ZOR_RfsSetErr(err, code);
            return 0;
        }
        done += got;
        UpdateTickCount();
        // Looks at the signature as soon as its four bytes are in, so a wrong block is refused
        // without waiting for all of it: at offset 0, 3 bytes are not enough and 4 are. The sum is
        // taken in 64 bits so that a large offset cannot wrap round to a small one.
        if (!checked && done >= static_cast<uint64_t>(magicOffset) + 4) {
            checked = true;
            uint32_t actual = ZOR_RfsGet32(p + magicOffset);
            if (actual != magic) {
                m_streamBroken = 1;
                DebugReport(ZOR_LEVEL_ERROR,
                            "ZOR_RfsTransport::ReadBlock: invalid data signature: expected %X, actual %X", magic,
                            actual);
                ZOR_RfsSetErr(err, ZOR_RFS_ERR_BAD_BUFFER_MAGIC);
                return 0;
            }
        }
    }
    return 1;
}

// Needs the host and port stored by Connect; a transport made by WaitForConnect has no host and
// gets ZOR_RFS_ERR_NO_SERVER. Only a timeout is tried again, three attempts at most.
int ZOR_RfsTransport::GetAgentStatus(uint32_t agentId, uint32_t* err, tagZOR_RFS_AGENT_STATUS* status) {
    if (m_host.empty() || m_port == 0) {
        ZOR_RfsSetErr(err, ZOR_RFS_ERR_NO_SERVER);
        return 0;
    }
    uint32_t code = 0;
    for (uint32_t attempt = 0; attempt < kStatusAttempts; ++attempt) {
        if (DoGetAgentStatus(agentId, &code, status)) return 1;
        if (code != ZOR_RFS_ERR_TIMEOUT) break;
    }
    ZOR_RfsSetErr(err, code);
    return 0;
}

// Asks over a connection of its own, because the next bytes on this one belong to the reply still
// being waited for. The probe is a local object, so its connection is closed on every way out.
int ZOR_RfsTransport::DoGetAgentStatus(uint32_t agentId, uint32_t* err, tagZOR_RFS_AGENT_STATUS* status) {
    UpdateTickCount();
    if (agentId == ZOR_RFS_ANY_AGENT) {
        DebugReport(ZOR_LEVEL_ERROR, "ZOR_RfsTransport::GetAgentStatus: agent ID is invalid");
        ZOR_RfsSetErr(err, ZOR_RFS_ERR_INVALID);
        return 0;
    }
    ZOR_RfsTransport probe;
    probe.SetStopEvent(m_stop);
    probe.SetConnectTimeout(m_connectTimeout);
    probe.SetReplyTimeout(m_replyTimeout);
    probe.SetMaxReplyRetry(m_maxReplyRetry);
    probe.SetDebugMode(m_debugMode);
    uint32_t probeAgent = ZOR_RFS_ANY_AGENT;
    uint32_t code = 0;
    // While connecting, the probe uses ZOR_RFS_ANY_AGENT, which already keeps its WaitEx from
    // asking for a status. The request after that names a real agent and needs the server-side
    // flag for the same purpose; otherwise a silent server could make one probe open another.
    if (!probe.Connect(m_host.c_str(), m_port, 1, 0, m_debugMode ? 1 : 0, &code, &probeAgent)) {
        DebugReport(ZOR_LEVEL_ERROR, "ZOR_RfsTransport::GetAgentStatus: cannot connect to %s:%d (ERR:%" PRIu32 ")",
                    m_host.c_str(), static_cast<int>(m_port), code);
        ZOR_RfsSetErr(err, code);
        return 0;
    }
    // The probe never asks about its own agent: a slow probe simply times out.
    probe.SetServerSide(1);
    unsigned char asked[4];
    ZOR_RfsPut32(asked, agentId);
    tagZOR_RFS_REPLY reply;
    uint32_t result = 0;
    if (!probe.SendRequest(probeAgent, 0, ZOR_RFS_OP_AGENT_STATUS, asked, sizeof asked, kStatusWaitCount, &result,
                           &reply) ||
        result != 1) {
        DebugReport(ZOR_LEVEL_ERROR,
                    "ZOR_RfsTransport::GetAgentStatus: cannot send agent status request (ERR:%" PRIu32 ")", result);
        // A result of 0 is no error code, so it becomes ZOR_RFS_ERR_AGENT_NOT_RUNNING. Other
        // values pass unchanged, which lets GetAgentStatus recognize a timeout and try again.
        ZOR_RfsSetErr(err, result == 0 ? ZOR_RFS_ERR_AGENT_NOT_RUNNING : result);
        return 0;
    }
    if (reply.length != ZOR_RFS_AGENT_STATUS_SIZE) {
        DebugReport(ZOR_LEVEL_ERROR, "ZOR_RfsTransport::GetAgentStatus: invalid inline data length - %" PRIu32,
                    reply.length);
        ZOR_RfsSetErr(err, ZOR_RFS_ERR_INVALID);
        return 0;
    }
    if (status) ZOR_RfsDecodeAgentStatus(reply.data, status);
    return 1;
}

/*
 * Serves one client connection on its own thread. The connect request must come first; after that
 * the loop in ThreadFunc waits for requests and answers either a status query or a buffer of data
 * blocks. A buffer is received into m_input, its blocks are handled in order, and their answers
 * gather in m_output, which is sent when nearly full and at the end. A file sent in parts keeps
 * its hash state in m_requests from one buffer to the next. The thread uses these members without
 * a lock, so it must be stopped before others clear them.
 */
#include "rfs/ZOR_RfsServerAgent.h"
#include <chrono>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include "base/libixo.h"
#include "core/ZOR_Report.h"
#include "rfs/ZOR_RfsDebug.h"
#include "rfs/ZOR_RfsServer.h"
#include "rfs/ZOR_RfsWire.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kConnectWaitCount = 5;
constexpr uint32_t kConnectDataLength = 16;
constexpr uint64_t kIntermediateLength = 4;
constexpr uint32_t kIntermediateCode = 1;
// Partial SENDs kept open at once by one connection.
constexpr size_t kMaxOpenRequests = 4096;

}  // namespace

ZOR_RfsServerAgent::ZOR_RfsServerAgent(ZOR_RfsServer* server, ZOR_RfsTransport* transport)
    : m_server(server), m_transport(transport) {
    m_valid = m_valid && m_transport != nullptr;
}

ZOR_RfsServerAgent::~ZOR_RfsServerAgent() {
    // The thread uses m_requests and both buffers, so it has to be gone before they are cleared.
    Unlock(__FILE__);
    m_requests.clear();
    m_input.ClearAll();
    m_output.ClearAll();
}

void ZOR_RfsServerAgent::DebugReport(uint32_t level, const char* fmt, ...) const {
    va_list args;
    va_start(args, fmt);
    ZOR_RfsVDebugReport(m_debugMode, level, fmt, args);
    va_end(args);
}

int ZOR_RfsServerAgent::StartProcess() {
    if (IsRunning()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_RfsServerAgent::StartProcess: already running");
        return 0;
    }
    if (!m_input.Init(ZOR_RFS_BUFFER_CAPACITY, ZOR_SIGNATURE_SHA256, 1)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_RfsServerAgent::StartProcess: cannot init input buffer");
        return 0;
    }
    if (!m_output.Init(ZOR_RFS_BUFFER_CAPACITY, ZOR_SIGNATURE_SHA256, 1)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_RfsServerAgent::StartProcess: cannot init output buffer");
        return 0;
    }
    // Set before the thread starts: if it were set afterwards, it could overwrite the final status
    // of a thread that ended at once, and the server's sweep would pass the agent over.
    m_processStatus = ZOR_STATUS_RUNNING;
    if (!Lock()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_RfsServerAgent::StartProcess: cannot start process thread");
        m_processStatus = 0;
        return 0;
    }
    return 1;
}

int ZOR_RfsServerAgent::StopAll() {
    if (IsRunning()) Unlock(__FILE__);
    return 1;
}

int ZOR_RfsServerAgent::ClearAll() {
    StopAll();
    m_requests.clear();
    return 1;
}

// May run on another agent's thread, through the server, while this agent is working. The figures
// are read one after another, so they need not belong to the same moment.
int ZOR_RfsServerAgent::GetAgentStatus(tagZOR_RFS_AGENT_STATUS* status) const {
    if (!status) return 0;
    status->agentId = m_agentId;
    status->state = m_processStatus;
    status->tickCount = m_tickCount + m_transport->GetTickCount();
    status->receivedBlocks = m_transport->GetReceivedBlocks();
    status->receivedBytes = m_transport->GetReceivedBytes();
    status->sentBlocks = m_transport->GetSentBlocks();
    status->reserved = 0;
    status->sentBytes = m_transport->GetSentBytes();
    return 1;
}

// The status goes last, because the server may remove the agent as soon as it is no longer
// RUNNING.
void ZOR_RfsServerAgent::End(uint32_t status) {
    m_transport->SetStopEvent(nullptr);
    m_processStatus = status;
}

// Ends when the connect request fails, the connection is lost or stays silent too long, a message
// breaks the stream, or a stop is asked for. Other failures do not end the loop: an unknown
// opCode, for example, is reported and the next request is awaited.
uint32_t ZOR_RfsServerAgent::ThreadFunc() {
    m_transport->SetServerSide(1);
    m_transport->SetStopEvent(GetStopEvent());
    if (!ProcessConnectRequest()) {
        End(0);
        return 0;
    }
    auto lastHeard = Clock::now();
    while (Wait(0) != ZOR_WAIT_OBJECT) {
        UpdateTickCount();
        uint32_t err = 0;
        // Waits one short round per pass, so that the stop event and the idle time are checked
        // even when the client sends nothing.
        if (!m_transport->Wait(0, 1, &err)) {
            if (err != ZOR_RFS_ERR_TIMEOUT) {
                ZOR_REPORT(ZOR_LEVEL_INFO, "RFS Server Agent %" PRIu32 " Disconnected", m_agentId);
                End(0);
                return 0;
            }
            auto silent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastHeard).count();
            // With 300000 ms set, a client silent for five minutes is dropped; 0 turns the limit
            // off.
            if (m_maxIdleTime && silent >= m_maxIdleTime) {
                ZOR_REPORT(ZOR_LEVEL_WARNING, "RFS Server Agent %" PRIu32 " closed: idle for %" PRIu32 " ms", m_agentId,
                           m_maxIdleTime);
                End(0);
                return 0;
            }
            continue;
        }
        lastHeard = Clock::now();
        UpdateTickCount();
        tagZOR_RFS_REQUEST request;
        int ok = m_transport->ReceiveRequest(m_agentId, &err, &request);
        if (ok) {
            switch (request.opCode) {
            case ZOR_RFS_OP_AGENT_STATUS: ok = ProcessStatusRequest(request, &err); break;
            case ZOR_RFS_OP_BUFFER: ok = ProcessBufferRequest(request, &err); break;
            default:
                DebugReport(ZOR_LEVEL_ERROR, "ZOR_RfsServerAgent::ThreadFunc: invalid RFS request OpCode - %" PRIu32,
                            request.opCode);
                err = ZOR_RFS_ERR_NO_SERVER;
                ok = 0;
                break;
            }
        }
        if (ok) continue;
        if (err == ZOR_RFS_ERR_NOT_CONNECTED) {
            ZOR_REPORT(ZOR_LEVEL_INFO, "RFS Server Agent %" PRIu32 " Disconnected", m_agentId);
            End(0);
            return 0;
        }
        // A message that cannot be read in step leaves nothing to resynchronise on.
        if (m_transport->IsStreamBroken()) {
            ZOR_REPORT(ZOR_LEVEL_WARNING, "RFS Server Agent %" PRIu32 " closed: invalid message from the client",
                       m_agentId);
            End(0);
            return 0;
        }
    }
    End(1);
    return 0;
}

int ZOR_RfsServerAgent::ProcessConnectRequest() {
    uint32_t err = 0;
    if (!m_transport->Wait(0, kConnectWaitCount, &err)) {
        ZOR_REPORT(ZOR_LEVEL_WARNING,
                   "ZOR_RfsServerAgent::ProcessConnectRequest: connect request timeout (ERR:%" PRIu32 ")", err);
        return 0;
    }
    tagZOR_RFS_REQUEST request;
    // The client cannot know its agent id yet, so this call does not ask for m_agentId as the
    // later ones do; the reply below carries it.
    if (!m_transport->ReceiveRequest(ZOR_RFS_ANY_AGENT, &err, &request)) {
        ZOR_REPORT(ZOR_LEVEL_WARNING, "ZOR_RfsServerAgent::ProcessConnectRequest: cannot receive connect request");
        return 0;
    }
    if (request.opCode != ZOR_RFS_OP_CONNECT) {
        ZOR_REPORT(ZOR_LEVEL_WARNING, "ZOR_RfsServerAgent::ProcessConnectRequest: invalid connect request OpCode");
        return 0;
    }
    if (request.length != kConnectDataLength || !(request.flags & 0x1)) {
        ZOR_REPORT(ZOR_LEVEL_WARNING, "ZOR_RfsServerAgent::ProcessConnectRequest: invalid connect request data");
        return 0;
    }
    m_replyTimeout = ZOR_RfsGet32(request.data);
    m_compressionLevel = ZOR_RfsGet32(request.data + 4);
    m_encryptionType = ZOR_RfsGet32(request.data + 8);
    m_connectFlags = ZOR_RfsGet32(request.data + 12);
    m_debugMode = (m_connectFlags & 0x1) ? 1 : 0;
    m_transport->SetDebugMode(m_debugMode);
    if (!m_transport->SendReply(m_agentId, request.requestId, ZOR_RFS_OP_CONNECT, 1, nullptr, 0, &err)) {
        ZOR_REPORT(ZOR_LEVEL_WARNING, "ZOR_RfsServerAgent::ProcessConnectRequest: cannot send connect reply");
        return 0;
    }
    ZOR_REPORT(ZOR_LEVEL_INFO,
               "RFS Server Agent %" PRIu32 " Connected (RT=%" PRIu32 ", CL=%" PRIu32 ", ET=%" PRIu32 ", CF=%" PRIu32
               ")",
               m_agentId, m_replyTimeout, m_compressionLevel, m_encryptionType, m_connectFlags);
    return 1;
}

// Takes two steps on the wire: the request announces a length, and the data itself is received
// only after a reply of 1. A length that does not fit, or is shorter than the buffer header, gets
// a reply of 0 and no data is received.
int ZOR_RfsServerAgent::ProcessBufferRequest(const tagZOR_RFS_REQUEST& request, uint32_t* err) {
    UpdateTickCount();
    m_input.Reset();
    if (m_input.GetTransferBufferLength() < request.length || request.length < ZOR_RFS_BUFFER_HEADER_SIZE) {
        DebugReport(ZOR_LEVEL_ERROR,
                    "ZOR_RfsServerAgent::ProcessBufferRequest: insufficient buffer size: requested %" PRIu32
                    ", actual %" PRIu32,
                    request.length, m_input.GetTransferBufferLength());
        m_transport->SendReply(m_agentId, request.requestId, request.opCode, 0, nullptr, 0, nullptr);
        ZOR_RfsSetErr(err, ZOR_RFS_ERR_TOO_LARGE);
        return 0;
    }
    if (!m_transport->SendReply(m_agentId, request.requestId, request.opCode, 1, nullptr, 0, err)) return 0;
    if (!m_transport->ReceiveBuffer(m_agentId, request.requestId, request.length, &m_input, err)) return 0;
    return ProcessBuffer(err);
}

int ZOR_RfsServerAgent::ProcessStatusRequest(const tagZOR_RFS_REQUEST& request, uint32_t* err) {
    UpdateTickCount();
    tagZOR_RFS_AGENT_STATUS status;
    bool asked = (request.flags & 0x1) && request.length == 4;
    // The order matters: data is read as an agent id only once the request is known to carry 4
    // bytes. The id may name another agent, which is why the question goes through the server.
    if (!asked || !m_server->GetAgentStatus(ZOR_RfsGet32(request.data), &status)) {
        m_transport->SendReply(m_agentId, request.requestId, request.opCode, 0, nullptr, 0, nullptr);
        ZOR_RfsSetErr(err, ZOR_RFS_ERR_INVALID);
        return 0;
    }
    unsigned char data[ZOR_RFS_AGENT_STATUS_SIZE];
    ZOR_RfsEncodeAgentStatus(status, data);
    ZOR_REPORT(ZOR_LEVEL_INFO, "RFS Server Agent %" PRIu32 " Get Status: RB=%" PRIu64 ", SB=%" PRIu64 ", TC=%" PRIu32,
               status.agentId, status.receivedBytes, status.sentBytes, status.tickCount);
    return m_transport->SendReply(m_agentId, request.requestId, request.opCode, 1, data, sizeof data, err);
}

// The two block counts let ProcessPendingData tell whether more input blocks are still to be
// handled. If the last block's answer fills the output buffer, the call inside the loop sends it
// marked as last, and the forced call afterwards finds nothing to send.
int ZOR_RfsServerAgent::ProcessBuffer(uint32_t* err) {
    m_output.Reset();
    m_answeredBlocks = 0;
    m_inputBlockCount = m_input.GetBlockCount();
    for (const tagZOR_RFS_BLOCK& block : m_input.GetBlockList()) {
        UpdateTickCount();
        // The result is not checked: a block that gets no answer is still counted, so that the
        // count can reach the number of input blocks.
        ProcessDataBlock(block);
        ++m_answeredBlocks;
        if (!ProcessPendingData(0, err)) return 0;
    }
    return ProcessPendingData(1, err);
}

int ZOR_RfsServerAgent::ProcessDataBlock(const tagZOR_RFS_BLOCK& block) {
    switch (block.requestType) {
    case ZOR_RFS_REQUEST_PING: return ProcessDataBlockPing(block);
    case ZOR_RFS_REQUEST_SEND: return ProcessDataBlockSend(block);
    case ZOR_RFS_REQUEST_CPLR: return ProcessDataBlockCopyLR(block);
    case ZOR_RFS_REQUEST_CPRL: return ProcessDataBlockCopyRL(block);
    case ZOR_RFS_REQUEST_DELF: return ProcessDataBlockDelete(block);
    default: return 1;
    }
}

int ZOR_RfsServerAgent::ProcessDataBlockPing(const tagZOR_RFS_BLOCK& block) {
    void* payload = nullptr;
    uint32_t added = 0;
    uint32_t err = 0;
    // The output buffer may grant less space than asked for, so added is compared with the length
    // and a short block counts as a failure.
    if (!m_output.AddDataBlock(block.requestId, block.requestType, block.localName, block.remoteName, block.valueA, 0,
                               block.length, &payload, &added, &err) ||
        added != block.length) {
        DebugReport(ZOR_LEVEL_ERROR,
                    "ZOR_RfsServerAgent::ProcessDataBlockPing: cannot add data block (ERR:%" PRIu32 ")",
                    err ? err : ZOR_RFS_ERR_TOO_LARGE);
        return 0;
    }
    // Skipped for an empty ping, because memcpy must not be given a null pointer even for 0 bytes.
    if (added) memcpy(payload, block.data, added);
    return 1;
}

// Here valueA is the full file length. A block that holds the whole file is hashed at once; parts
// build up in a request kept under their id. A file of 250 bytes sent as 100, 100 and 50 gets the
// 4-byte code for the first two parts and the digest for the third.
int ZOR_RfsServerAgent::ProcessDataBlockSend(const tagZOR_RFS_BLOCK& block) {
    // Zero-filled, so that an empty file, which is not hashed, is answered with an empty string of
    // length 1.
    char digest[ZOR_SIGNATURE_HEX_SIZE] = {};
    auto answer = [&](uint64_t valueA, const void* data, uint32_t length) {
        void* payload = nullptr;
        uint32_t added = 0;
        uint32_t err = 0;
        if (!m_output.AddDataBlock(block.requestId, block.requestType, block.localName, block.remoteName, valueA, 0,
                                   length, &payload, &added, &err) ||
            added != length) {
            DebugReport(ZOR_LEVEL_ERROR,
                        "ZOR_RfsServerAgent::ProcessDataBlockSend: cannot add data block (ERR:%" PRIu32 ")",
                        err ? err : ZOR_RFS_ERR_TOO_LARGE);
            return 0;
        }
        memcpy(payload, data, length);
        return 1;
    };
    if (block.length == block.valueA) {
        if (block.valueA && !ZOR_CalcSigSHA256(block.data, block.length, digest, sizeof digest)) return 0;
    } else {
        ZOR_RfsServerRequest* request = nullptr;
        if (!GetRequest(block.requestId, &request)) {
            if (m_requests.size() >= kMaxOpenRequests) {
                ZOR_REPORT(ZOR_LEVEL_WARNING,
                           "RFS Server Agent %" PRIu32 ": too many open requests, block %" PRIu32 " refused", m_agentId,
                           block.requestId);
                return 0;
            }
            auto made = std::make_unique<ZOR_RfsServerRequest>(block.requestType, block.localName, block.remoteName);
            made->SetRequestId(block.requestId);
            made->SetDataLength(block.valueA);
            request = made.get();
            m_requests.emplace(block.requestId, std::move(made));
        }
        // Parts are hashed in order of arrival, so the digest matches the file only if they arrive
        // in file order.
        if (block.length && !request->UpdateDataSignature(block.data, block.length)) return 0;
        request->AddCompletedLength(block.length);
        if (request->GetCompletedLength() < request->GetDataLength()) {
            unsigned char code[4];
            ZOR_RfsPut32(code, kIntermediateCode);
            return answer(kIntermediateLength, code, sizeof code);
        }
        // The digest is copied out before the request is deleted. Deleting comes before the check
        // of built, so a failed request does not leave its entry behind.
        int built = request->BuildSigString(digest, sizeof digest);
        DeleteRequest(block.requestId);
        if (!built) return 0;
    }
    // The NUL is counted: 64 hex digits give a length of 65.
    uint32_t length = static_cast<uint32_t>(strlen(digest)) + 1;
    return answer(length, digest, length);
}

int ZOR_RfsServerAgent::ProcessDataBlockCopyLR(const tagZOR_RFS_BLOCK&) { return 1; }
int ZOR_RfsServerAgent::ProcessDataBlockCopyRL(const tagZOR_RFS_BLOCK&) { return 1; }
int ZOR_RfsServerAgent::ProcessDataBlockDelete(const tagZOR_RFS_BLOCK&) { return 1; }

int ZOR_RfsServerAgent::GetRequest(uint32_t requestId, ZOR_RfsServerRequest** request) {
    auto it = m_requests.find(requestId);
    if (it == m_requests.end()) return 0;
    *request = it->second.get();
    return 1;
}

int ZOR_RfsServerAgent::DeleteRequest(uint32_t requestId) { return m_requests.erase(requestId) ? 1 : 0; }

// Sends the gathered answers when forced or when the free space has dropped below the threshold;
// until then small answers share one buffer. After a send the buffer is reset to take the next
// answers.
int ZOR_RfsServerAgent::ProcessPendingData(int force, uint32_t* err) {
    if (m_output.GetBlockCount() == 0) return 1;
    if (!force && m_output.GetFreeSpace() >= ZOR_RFS_FULL_THRESHOLD) return 1;
    // Has to be decided before the buffer is closed and sent. With 3 input blocks, a send after
    // the second gives 2 >= 3, so it is not the last; after the third, 3 >= 3 marks it as last.
    m_output.SetLastBuffer(m_answeredBlocks >= m_inputBlockCount);
    if (!m_output.Close()) {
        DebugReport(ZOR_LEVEL_ERROR, "ZOR_RfsServerAgent::SendOutputBuffer: cannot close data buffer");
        ZOR_RfsSetErr(err, ZOR_RFS_ERR_INVALID);
        return 0;
    }
    uint32_t code = 0;
    if (!m_transport->SendBuffer(m_agentId, m_bufferRequestId++, &m_output, &code)) {
        DebugReport(ZOR_LEVEL_ERROR, "ZOR_RfsServerAgent::SendOutputBuffer: cannot send data buffer (ERR:%" PRIu32 ")",
                    code);
        ZOR_RfsSetErr(err, code);
        return 0;
    }
    if (!m_output.Reset()) {
        DebugReport(ZOR_LEVEL_ERROR, "ZOR_RfsServerAgent::SendOutputBuffer: cannot reset output buffer");
        ZOR_RfsSetErr(err, ZOR_RFS_ERR_INVALID);
        return 0;
    }
    return 1;
}

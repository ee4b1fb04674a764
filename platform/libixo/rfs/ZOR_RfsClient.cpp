/*
 * Runs a list of numbered requests against a remote agent, packing pings and file contents as data
 * blocks into one output buffer. When that buffer is nearly full, or a flush is forced, it is
 * closed and sent, and the agent's answer buffers are read before any more data goes out. Answer
 * blocks are matched to their requests by id, and the handlers for ping and send answers move a
 * request from RUNNING to READY or ERROR. Callers queue requests and connect before processing;
 * the retrying variant reconnects by itself and sends again whatever is not yet READY.
 */
#include "rfs/ZOR_RfsClient.h"
#include <chrono>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include "base/libixo.h"
#include "core/ZOR_Report.h"
#include "core/ZOR_Sync.h"
#include "os/ZOR_File.h"
#include "os/ZOR_Path.h"
#include "rfs/ZOR_RfsDebug.h"
#include "rfs/ZOR_RfsWire.h"
#include "text/ZOR_SizeText.h"

const char ZOR_RFS_PING_TEXT[ZOR_RFS_PING_LENGTH] = "RFS PING DATA RFS PING DATA RFS PING DATA RFS PING DATA";

namespace {

constexpr uint32_t kPingLength = ZOR_RFS_PING_LENGTH;
// Leaves the last byte out of the comparison. The array holds the text with its NUL, so that byte
// is zero and says nothing about the echo.
constexpr uint32_t kPingCompare = kPingLength - 1;
// Passed to the transport's WaitEx for each answer buffer; when that wait fails, the whole run
// fails.
constexpr uint32_t kAnswerWaitCount = 10;
constexpr uint32_t kReconnectPause = 1000;
// An answer to a send whose valueA equals this is an interim reply code, not the final digest.
constexpr uint64_t kIntermediateLength = 4;

// A block without a name carries NULL, which counts as equal to an empty name. The request's own
// name must not be NULL.
bool SameName(const char* fromBlock, const char* own) { return strcmp(fromBlock ? fromBlock : "", own) == 0; }

}  // namespace

// The stop event is kept as a plain pointer, so it must outlive the client. NULL is allowed: each
// use here tests it first, and the client then has no stop checks of its own and no pause before
// reconnecting.
ZOR_RfsClient::ZOR_RfsClient(ZOR_Event* stop) : m_fileOpenMode(ZOR_FILE_READ | ZOR_FILE_REGULAR), m_stop(stop) {
    m_valid = 1;
}

ZOR_RfsClient::~ZOR_RfsClient() {
    Disconnect();
    ClearRequestList();
}

void ZOR_RfsClient::DebugReport(uint32_t level, const char* fmt, ...) const {
    va_list args;
    va_start(args, fmt);
    ZOR_RfsVDebugReport(m_debugMode, level, fmt, args);
    va_end(args);
}

// Brings up the transport and then both buffers, undoing the earlier steps if a later one fails,
// so m_connected is set only when all three are usable. A second call without Disconnect is
// refused, without setting err.
int ZOR_RfsClient::Connect(const char* host, uint16_t port, uint32_t* err) {
    if (m_connected) {
        DebugReport(ZOR_LEVEL_ERROR, "ZOR_RfsClient::Connect: already connected");
        return 0;
    }
    // The settings are handed over before the transport connects, so that they already apply to
    // the connection attempt itself.
    m_transport.SetStopEvent(m_stop);
    m_transport.SetReplyTimeout(m_replyTimeout);
    m_transport.SetConnectTimeout(m_connectTimeout);
    m_transport.SetMaxReplyRetry(m_maxReplyRetry);
    m_transport.SetDebugMode(m_debugMode);
    if (!m_transport.Connect(host, port, m_compressionLevel, m_encryptionType, m_debugMode ? 1 : 0, err, &m_agentId))
        return 0;
    if (!m_input.Init(ZOR_RFS_BUFFER_CAPACITY, ZOR_SIGNATURE_SHA256, m_compressionLevel)) {
        DebugReport(ZOR_LEVEL_ERROR, "ZOR_RfsClient::Connect: cannot init input buffer");
        ZOR_RfsSetErr(err, ZOR_RFS_ERR_INVALID);
        m_transport.Disconnect();
        return 0;
    }
    if (!m_output.Init(ZOR_RFS_BUFFER_CAPACITY, ZOR_SIGNATURE_SHA256, m_compressionLevel)) {
        DebugReport(ZOR_LEVEL_ERROR, "ZOR_RfsClient::Connect: cannot init output buffer");
        ZOR_RfsSetErr(err, ZOR_RFS_ERR_INVALID);
        // The input buffer was already set up at this point; without this, the failed attempt
        // would leave it initialised although m_connected is 0 and Disconnect would skip it.
        m_input.ClearAll();
        m_transport.Disconnect();
        return 0;
    }
    // Remembered for ProcessRequestsEx, which reconnects to the same place. Disconnect leaves both
    // values alone for that reason.
    m_host = host ? host : "";
    m_port = port;
    m_connected = 1;
    return 1;
}

int ZOR_RfsClient::Disconnect() {
    if (!m_connected) return 1;
    m_transport.Disconnect();
    m_input.ClearAll();
    m_output.ClearAll();
    m_connected = 0;
    return 1;
}

// Takes ownership of a new request and files it under the next id. The pointer handed back is
// borrowed: it dangles once the request is deleted, removed as completed or cleared with the list.
// On failure it is NULL and no id is used up.
int ZOR_RfsClient::AddRequest(uint32_t type, uint32_t mode, const char* localName, const char* remoteName,
                              ZOR_RfsRequest** request) {
    if (request) *request = nullptr;
    auto made = std::make_unique<ZOR_RfsRequest>(type, mode, localName, remoteName);
    if (!made->CalcDataLength()) {
        DebugReport(ZOR_LEVEL_ERROR, "ZOR_RfsClient::AddRequest: cannot calc request data length");
        return 0;
    }
    uint32_t id = m_nextRequestId++;
    made->SetRequestId(id);
    // The running sum relies on GetDataLength giving the same value when the request is removed,
    // since the removing methods subtract it again. CalcDataLength must have run before this.
    m_requestsDataLength += made->GetDataLength();
    ZOR_RfsRequest* raw = made.get();
    m_requests.emplace(id, std::move(made));
    if (request) *request = raw;
    return 1;
}

int ZOR_RfsClient::GetRequest(uint32_t id, ZOR_RfsRequest** request) {
    auto it = m_requests.find(id);
    if (it == m_requests.end()) return 0;
    if (request) *request = it->second.get();
    return 1;
}

// Refuses an active request, because answer blocks still look it up by id and an unknown id fails
// the whole run.
int ZOR_RfsClient::DeleteRequest(uint32_t id) {
    auto it = m_requests.find(id);
    if (it == m_requests.end()) {
        DebugReport(ZOR_LEVEL_ERROR, "ZOR_RfsClient::DeleteRequest: invalid request id - %" PRIu32, id);
        return 0;
    }
    if (it->second->IsActive()) {
        DebugReport(ZOR_LEVEL_ERROR, "ZOR_RfsClient::DeleteRequest: cannot delete active request - %" PRIu32, id);
        return 0;
    }
    m_requestsDataLength -= it->second->GetDataLength();
    m_requests.erase(it);
    return 1;
}

// Drops only READY requests. Those in ERROR or still RUNNING stay, which is what lets the next run
// send them again.
int ZOR_RfsClient::RemoveCompletedRequests(uint32_t* count) {
    uint32_t removed = 0;
    for (auto it = m_requests.begin(); it != m_requests.end();) {
        if (it->second->GetStatus() != ZOR_RFS_STATUS_READY) {
            ++it;
            continue;
        }
        m_requestsDataLength -= it->second->GetDataLength();
        it = m_requests.erase(it);
        ++removed;
    }
    if (count) *count = removed;
    return 1;
}

// Frees every request, active or not, and starts the ids at 0 again. ClearAll disconnects first,
// so an answer to an old id cannot meet a new request that got the same number.
int ZOR_RfsClient::ClearRequestList() {
    m_requests.clear();
    m_requestsDataLength = 0;
    m_nextRequestId = 0;
    return 1;
}

int ZOR_RfsClient::ClearAll() {
    Disconnect();
    ClearRequestList();
    ResetStatistics();
    return 1;
}

// Repeats ProcessRequests over fresh connections until a run succeeds. Finished requests are
// removed after each run, so a retry sends only the rest. A failed reconnect ends the loop at once
// and is not retried.
int ZOR_RfsClient::ProcessRequestsEx(uint32_t* err) {
    uint32_t withoutProgress = 0;
    for (;;) {
        uint32_t code = 0;
        if (ProcessRequests(&code)) {
            RemoveCompletedRequests(nullptr);
            return 1;
        }
        ++m_processRetryCount;
        uint32_t removed = 0;
        RemoveCompletedRequests(&removed);
        // Only runs that completed nothing count, and the count is not reset by a run that did.
        // With m_maxProcessRetry at 3, failed runs removing 0, 2, 0 and 0 requests give counts 1,
        // 1, 2 and 3, so the fourth gives up.
        if (removed == 0 && ++withoutProgress >= m_maxProcessRetry) {
            ZOR_RfsSetErr(err, code);
            return 0;
        }
        // Connect refuses while m_connected is set, so the old connection must be dropped first.
        // This also discards whatever was left in the buffers.
        Disconnect();
        if (m_stop && m_stop->Wait(kReconnectPause) == ZOR_WAIT_OBJECT) {
            ZOR_RfsSetErr(err, ZOR_RFS_ERR_CANCELED);
            return 0;
        }
        // A copy, because Connect assigns m_host from the pointer it is given.
        std::string host = m_host;
        if (!Connect(host.c_str(), m_port, &code)) {
            ZOR_RfsSetErr(err, code);
            return 0;
        }
    }
}

// Makes one pass over the list. A return of 1 means the exchange worked, not that each request
// did: a request whose answer did not match is left in ERROR. The list must not lose entries
// during the loop, so the answer handlers only change statuses and removal waits until the pass is
// over.
int ZOR_RfsClient::ProcessRequests(uint32_t* err) {
    m_completedRequests = 0;
    m_errorRequests = 0;
    if (!m_connected) {
        ZOR_RfsSetErr(err, ZOR_RFS_ERR_NOT_CONNECTED);
        return 0;
    }
    // Throws away blocks left by an earlier failed run; their requests are packed again from the
    // start.
    m_output.Reset();
    for (auto& [id, request] : m_requests) {
        // Counts attempts, so a request that is sent again after a failure is counted again, while
        // the completed and error counters start from 0 in each run.
        ++m_totalRequests;
        request->SetStatus(ZOR_RFS_STATUS_RUNNING);
        auto start = std::chrono::steady_clock::now();
        uint32_t code = 0;
        if (!ProcessRequest(request.get(), &code)) {
            if (IsCriticalRequestError(request.get(), code)) {
                DebugReport(ZOR_LEVEL_ERROR,
                            "ZOR_RfsClient::ProcessRequest: Request Failed (RQ=%" PRIu32 ", ERR=%" PRIu32 ")", id,
                            code);
                ZOR_RfsSetErr(err, code);
                return 0;
            }
        }
        std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
        // For a file this covers reading and packing, plus any flushes on the way. Its last blocks
        // may go out later, outside the measured time.
        request->SetProcessTime(spent.count());
        // Looked at between requests, so the current one is finished first. Blocks still waiting
        // in m_output are not sent.
        if (m_stop && m_stop->IsSet()) {
            ZOR_RfsSetErr(err, ZOR_RFS_ERR_STOPPED);
            return 0;
        }
    }
    uint32_t code = 0;
    // Small requests may have left blocks that never reached the fill threshold; the forced flush
    // sends them and reads their answers.
    if (!ProcessPendingData(1, &code)) {
        DebugReport(ZOR_LEVEL_ERROR, "ZOR_RfsClient::ProcessRequests: Process Pending Data Error (ERR=%" PRIu32 ")",
                    code);
        ZOR_RfsSetErr(err, code);
        return 0;
    }
    return 1;
}

// Every failure ends the run. Returning 0 for some would let the loop go on with m_output as the
// failed request left it, possibly holding a block whose payload was never filled.
int ZOR_RfsClient::IsCriticalRequestError(ZOR_RfsRequest*, uint32_t) { return 1; }

int ZOR_RfsClient::ProcessRequest(ZOR_RfsRequest* request, uint32_t* err) {
    int ok = 0;
    switch (request->GetRequestType()) {
    case ZOR_RFS_REQUEST_PING: ok = ProcessRequestPing(request, err); break;
    case ZOR_RFS_REQUEST_SEND: ok = ProcessRequestSend(request, err); break;
    case ZOR_RFS_REQUEST_CPLR: return ProcessRequestCopyLR(request, err);
    case ZOR_RFS_REQUEST_CPRL: return ProcessRequestCopyRL(request, err);
    case ZOR_RFS_REQUEST_DELF: return ProcessRequestDelete(request, err);
    default: ZOR_RfsSetErr(err, ZOR_RFS_ERR_INVALID); break;
    }
    if (!ok) ++m_errorRequests;
    return ok;
}

int ZOR_RfsClient::ProcessRequestPing(ZOR_RfsRequest* request, uint32_t* err) {
    void* payload = nullptr;
    uint32_t added = 0;
    uint32_t code = 0;
    // The text must fit whole. If there is no room, AddDataBlock supplies the code; if only part
    // fits, code may still be 0 and becomes ZOR_RFS_ERR_TOO_LARGE, so the caller never sees a
    // failure with code 0.
    if (!m_output.AddDataBlock(request->GetRequestId(), ZOR_RFS_REQUEST_PING, request->GetLocalName(),
                               request->GetRemoteName(), kPingLength, 0, kPingLength, &payload, &added, &code) ||
        added != kPingLength) {
        // A block cut short would not echo the whole text: send what is there and try in a fresh buffer.
        if (code == 0) code = ZOR_RFS_ERR_TOO_LARGE;
        DebugReport(ZOR_LEVEL_ERROR, "ZOR_RfsClient::ProcessRequestPing: cannot add data block (ERR:%" PRIu32 ")",
                    code);
        ZOR_RfsSetErr(err, code);
        return 0;
    }
    memcpy(payload, ZOR_RFS_PING_TEXT, kPingLength);
    m_output.SetLastBuffer(1);
    // Forced, so a ping goes out at once, together with any blocks earlier requests left in the
    // buffer, and its answer is handled before the next request starts.
    return ProcessPendingData(1, err);
}

// Splits the file into blocks, each carrying the full size as valueA and its own position as
// valueB. If blocks of 1,000,000 bytes fit, a file of 2,500,000 gives positions 0, 1,000,000 and
// 2,000,000, the last holding 500,000. Success means the data was packed; READY comes only with
// the agent's final answer.
int ZOR_RfsClient::ProcessRequestSend(ZOR_RfsRequest* request, uint32_t* err) {
    const char* local = request->GetLocalName();
    if (!ZOR_IsFileExists(local)) {
        DebugReport(ZOR_LEVEL_ERROR, "ZOR_RfsClient::ProcessRequestSend: file does not exist - %s", local);
        ZOR_RfsSetErr(err, ZOR_ERR_FILE_NOT_FOUND);
        return 0;
    }
    ZOR_File file;
    uint32_t code = 0;
    uint64_t size = 0;
    if (!file.Open(local, m_fileOpenMode, &code) || !file.GetFileSize(&size, &code)) {
        DebugReport(ZOR_LEVEL_ERROR, "ZOR_RfsClient::ProcessRequestSend: cannot open file (ERR:%" PRIu32 ")", code);
        ZOR_RfsSetErr(err, code);
        return 0;
    }
    uint32_t id = request->GetRequestId();
    auto addBlock = [&](uint64_t pos, uint64_t remaining, void** payload, uint32_t* added) {
        // A block length has 32 bits, so with 5,368,709,120 bytes left the wish is cut to
        // 4,294,967,295. AddDataBlock then cuts it further to the room there is.
        uint32_t want = remaining > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(remaining);
        if (m_output.AddDataBlock(id, ZOR_RFS_REQUEST_SEND, local, request->GetRemoteName(), size, pos, want, payload,
                                  added, &code))
            return true;
        // The buffer is too full for even the block's header: send it and try once more.
        if (code == ZOR_RFS_ERR_NO_ROOM && m_output.GetBlockCount() > 0 && ProcessPendingData(1, &code) &&
            m_output.AddDataBlock(id, ZOR_RFS_REQUEST_SEND, local, request->GetRemoteName(), size, pos, want, payload,
                                  added, &code))
            return true;
        DebugReport(ZOR_LEVEL_ERROR, "ZOR_RfsClient::ProcessRequestSend: cannot add data block (ERR:%" PRIu32 ")",
                    code);
        return false;
    };
    // The loop below would not run for an empty file, so one block without payload is added to
    // tell the agent about it. Here added is rightly 0.
    if (size == 0) {
        void* payload = nullptr;
        uint32_t added = 0;
        if (!addBlock(0, 0, &payload, &added)) {
            ZOR_RfsSetErr(err, code);
            return 0;
        }
        return 1;
    }
    for (uint64_t pos = 0; pos < size;) {
        void* payload = nullptr;
        uint32_t added = 0;
        if (!addBlock(pos, size - pos, &payload, &added)) {
            ZOR_RfsSetErr(err, code);
            return 0;
        }
        if (added == 0) {
            // Only the header fitted: the buffer must go out before any data can.
            if (!ProcessPendingData(1, &code)) {
                ZOR_RfsSetErr(err, code);
                return 0;
            }
            // pos has not moved, so the same part is tried again in the emptied buffer.
            continue;
        }
        uint32_t done = 0;
        // The block already promises added bytes, so a short read, as when the file shrank after
        // its size was taken, is a failure. The unfilled block stays in m_output, but the run ends
        // and the next one resets the buffer.
        if (!file.Read(payload, added, &done, &code) || done != added) {
            if (code == 0) code = ZOR_ERR_READ_FILE;
            DebugReport(ZOR_LEVEL_ERROR, "ZOR_RfsClient::ProcessRequestSend: cannot read file (ERR:%" PRIu32 ")", code);
            ZOR_RfsSetErr(err, code);
            return 0;
        }
        // Not forced: the buffer goes out only when less than ZOR_RFS_FULL_THRESHOLD is free, so
        // several small files can share one. It must come after the read, since the payload is
        // written straight into the buffer.
        if (!ProcessPendingData(0, &code)) {
            ZOR_RfsSetErr(err, code);
            return 0;
        }
        pos += added;
    }
    return 1;
}

int ZOR_RfsClient::ProcessRequestCopyLR(ZOR_RfsRequest*, uint32_t*) { return 1; }
int ZOR_RfsClient::ProcessRequestCopyRL(ZOR_RfsRequest*, uint32_t*) { return 1; }
int ZOR_RfsClient::ProcessRequestDelete(ZOR_RfsRequest*, uint32_t*) { return 1; }

// Sends the output buffer and then blocks until its answers are in, so sending and receiving
// strictly alternate. With force at 0 it does nothing while at least 10240 bytes are free: 10239
// free sends, 10240 waits. An empty buffer is never sent, even when forced.
int ZOR_RfsClient::ProcessPendingData(int force, uint32_t* err) {
    if (m_output.GetBlockCount() == 0) return 1;
    if (!force && m_output.GetFreeSpace() >= ZOR_RFS_FULL_THRESHOLD) return 1;
    if (!m_output.Close()) {
        DebugReport(ZOR_LEVEL_ERROR, "ZOR_RfsClient::ProcessPendingData: cannot close data buffer");
        ZOR_RfsSetErr(err, ZOR_RFS_ERR_INVALID);
        return 0;
    }
    uint32_t code = 0;
    if (!m_transport.SendBuffer(m_agentId, m_bufferRequestId++, &m_output, &code)) {
        DebugReport(ZOR_LEVEL_ERROR, "ZOR_RfsClient::ProcessPendingData: cannot send data buffer (ERR:%" PRIu32 ")",
                    code);
        ZOR_RfsSetErr(err, code);
        return 0;
    }
    // Emptied only after a successful send and before the answers are read, so the next block
    // starts in a clear buffer. After a failed send the blocks stay until ProcessRequests resets
    // them.
    if (!m_output.Reset()) {
        DebugReport(ZOR_LEVEL_ERROR, "ZOR_RfsClient::ProcessPendingData: cannot reset output buffer");
        ZOR_RfsSetErr(err, ZOR_RFS_ERR_INVALID);
        return 0;
    }
    return ProcessIncomingBuffers(err);
}

// Reads answer buffers until one is marked as the last. For each, the agent announces a length,
// the client accepts or refuses it, and only then does the data follow. Any failure leaves the
// exchange half done, which is why ProcessRequestsEx reconnects before trying again.
int ZOR_RfsClient::ProcessIncomingBuffers(uint32_t* err) {
    for (;;) {
        // Blocks point into this buffer's plain area, so those of the previous turn must be fully
        // handled by now.
        m_input.Reset();
        uint32_t code = 0;
        if (!m_transport.WaitEx(m_agentId, 0, kAnswerWaitCount, &code)) {
            DebugReport(ZOR_LEVEL_ERROR, "ZOR_RfsClient::ProcessIncomingBuffers: reply timeout (ERR:%" PRIu32 ")",
                        code);
            ZOR_RfsSetErr(err, code);
            return 0;
        }
        tagZOR_RFS_REQUEST request;
        if (!m_transport.ReceiveRequest(m_agentId, &code, &request)) {
            DebugReport(ZOR_LEVEL_ERROR,
                        "ZOR_RfsClient::ProcessIncomingBuffers: receive request error (ERR:%" PRIu32 ")", code);
            ZOR_RfsSetErr(err, code ? code : ZOR_RFS_ERR_INVALID);
            return 0;
        }
        if (request.opCode != ZOR_RFS_OP_BUFFER) {
            DebugReport(
                ZOR_LEVEL_ERROR,
                "ZOR_RfsClient::ProcessIncomingBuffers: invalid buffer request OpCode: expected %u, actual %" PRIu32,
                ZOR_RFS_OP_BUFFER, request.opCode);
            // Answers with 0 to refuse the announcement before giving up; the result of this reply
            // is ignored because the run fails anyway.
            m_transport.SendReply(m_agentId, request.requestId, request.opCode, 0, nullptr, 0, nullptr);
            ZOR_RfsSetErr(err, ZOR_RFS_ERR_BAD_OPCODE);
            return 0;
        }
        // Checked before accepting, so that the announced data fits the transfer area. A length
        // equal to the area is accepted.
        if (request.length > m_input.GetTransferBufferLength()) {
            DebugReport(ZOR_LEVEL_ERROR,
                        "ZOR_RfsClient::ProcessIncomingBuffers: insufficient input buffer size: requested %" PRIu32
                        ", actual %" PRIu32,
                        request.length, m_input.GetTransferBufferLength());
            m_transport.SendReply(m_agentId, request.requestId, request.opCode, 0, nullptr, 0, nullptr);
            ZOR_RfsSetErr(err, ZOR_RFS_ERR_TOO_LARGE);
            return 0;
        }
        // The reply with 1 must go first: it accepts the announced buffer, which ReceiveBuffer
        // then reads.
        if (!m_transport.SendReply(m_agentId, request.requestId, ZOR_RFS_OP_BUFFER, 1, nullptr, 0, &code) ||
            !m_transport.ReceiveBuffer(m_agentId, request.requestId, request.length, &m_input, &code)) {
            DebugReport(ZOR_LEVEL_ERROR, "ZOR_RfsClient::ProcessIncomingBuffers: reply error (ERR:%" PRIu32 ")", code);
            ZOR_RfsSetErr(err, code);
            return 0;
        }
        if (!ProcessInputBuffer(err)) return 0;
        // Tested after the blocks are handled, since the last buffer carries blocks too.
        if (m_input.IsLastBuffer()) return 1;
    }
}

int ZOR_RfsClient::ProcessInputBuffer(uint32_t* err) {
    for (const tagZOR_RFS_BLOCK& block : m_input.GetBlockList()) {
        if (!ProcessInputBlock(block)) {
            ZOR_RfsSetErr(err, ZOR_RFS_ERR_INVALID);
            return 0;
        }
    }
    return 1;
}

// Returns 0 only for an unknown request id, which stops the run. The handlers return 1 even when
// an answer is bad: they mark that one request as ERROR and let the other blocks be handled. An
// unknown type is skipped.
int ZOR_RfsClient::ProcessInputBlock(const tagZOR_RFS_BLOCK& block) {
    ZOR_RfsRequest* request = nullptr;
    if (!GetRequest(block.requestId, &request)) {
        DebugReport(ZOR_LEVEL_ERROR, "ZOR_RfsClientReceiver::ProcessDataBlock: invalid request id - %" PRIu32,
                    block.requestId);
        return 0;
    }
    switch (block.requestType) {
    case ZOR_RFS_REQUEST_PING: return ProcessInputBlockPing(request, block);
    case ZOR_RFS_REQUEST_SEND: return ProcessInputBlockSend(request, block);
    case ZOR_RFS_REQUEST_CPLR: return ProcessInputBlockCopyLR(request, block);
    case ZOR_RFS_REQUEST_CPRL: return ProcessInputBlockCopyRL(request, block);
    case ZOR_RFS_REQUEST_DELF: return ProcessInputBlockDelete(request, block);
    default: return 1;
    }
}

// Guards against an answer whose id fits but which belongs to other names. On a mismatch it has
// already set ERROR, so callers just return. The who text serves only the log.
int ZOR_RfsClient::NamesMatch(ZOR_RfsRequest* request, const tagZOR_RFS_BLOCK& block, const char* who) {
    if (!SameName(block.localName, request->GetLocalName())) {
        DebugReport(ZOR_LEVEL_ERROR, "ZOR_RfsClientReceiver::%s local name mismatch", who);
        request->SetStatus(ZOR_RFS_STATUS_ERROR);
        return 0;
    }
    if (!SameName(block.remoteName, request->GetRemoteName())) {
        DebugReport(ZOR_LEVEL_ERROR, "ZOR_RfsClientReceiver::%s remote name mismatch", who);
        request->SetStatus(ZOR_RFS_STATUS_ERROR);
        return 0;
    }
    return 1;
}

// The only place that sets READY, so each call both counts the request and makes it removable by
// RemoveCompletedRequests.
int ZOR_RfsClient::Complete(ZOR_RfsRequest* request) {
    request->SetStatus(ZOR_RFS_STATUS_READY);
    ++m_completedRequests;
    return 1;
}

int ZOR_RfsClient::ProcessInputBlockPing(ZOR_RfsRequest* request, const tagZOR_RFS_BLOCK& block) {
    if (!NamesMatch(request, block, "ProcessInputBlockPing: ping")) return 1;
    // The length test must come first: an empty payload has NULL data, and a short one would be
    // read past its end.
    if (block.length < kPingCompare || memcmp(block.data, ZOR_RFS_PING_TEXT, kPingCompare) != 0) {
        DebugReport(ZOR_LEVEL_ERROR, "ZOR_RfsClientReceiver::ProcessInputBlockPing: ping data mismatch");
        request->SetStatus(ZOR_RFS_STATUS_ERROR);
        return 1;
    }
    return Complete(request);
}

// Handles two kinds of answer. An interim one only reports trouble and leaves a good request
// RUNNING; the final one carries the digest of the agent's copy, which must equal that of the
// local file before the request is complete.
int ZOR_RfsClient::ProcessInputBlockSend(ZOR_RfsRequest* request, const tagZOR_RFS_BLOCK& block) {
    if (!NamesMatch(request, block, "ProcessInputBlockSend:")) return 1;
    if (block.valueA == kIntermediateLength) {
        // A payload too short for a 32-bit code is read as 0 and so fails like any code other than
        // 1.
        uint32_t code = block.length >= 4 ? ZOR_RfsGet32(block.data) : 0;
        if (code != 1) {
            DebugReport(ZOR_LEVEL_ERROR,
                        "ZOR_RfsClientReceiver::ProcessInputBlockSend: invalid intermediate reply code - %" PRIu32,
                        code);
            request->SetStatus(ZOR_RFS_STATUS_ERROR);
        }
        return 1;
    }
    ZOR_File file;
    uint32_t code = 0;
    uint64_t size = 0;
    // Size and digest are taken from the file as it is now, so a file changed since it was sent
    // ends in ERROR.
    if (!file.Open(request->GetLocalName(), m_fileOpenMode, &code) || !file.GetFileSize(&size, &code)) {
        DebugReport(ZOR_LEVEL_ERROR, "ZOR_RfsClientReceiver::ProcessInputBlockSend: cannot get file size for - %s",
                    request->GetLocalName());
        request->SetStatus(ZOR_RFS_STATUS_ERROR);
        return 1;
    }
    file.Close();
    // An empty file has no content to compare, so the answer alone completes it and its payload is
    // not looked at.
    if (size == 0) return Complete(request);
    char digest[ZOR_SIGNATURE_HEX_SIZE] = {};
    if (!ZOR_CalcFileSigSHA256(request->GetLocalName(), 0, nullptr, &code, digest, sizeof digest)) {
        DebugReport(ZOR_LEVEL_ERROR, "ZOR_RfsClientReceiver::ProcessInputBlockSend: cannot calc local file signature");
        request->SetStatus(ZOR_RFS_STATUS_ERROR);
        return 1;
    }
    // The answer's payload is the digest text with its NUL; read no further than it goes.
    std::string answer(
        reinterpret_cast<const char*>(block.data ? block.data : reinterpret_cast<const unsigned char*>("")),
        block.data ? strnlen(reinterpret_cast<const char*>(block.data), block.length) : 0);
    // An exact text comparison, so the case of the hex digits matters. A missing payload gives an
    // empty answer, which does not match a computed digest.
    if (answer != digest) {
        DebugReport(ZOR_LEVEL_ERROR, "ZOR_RfsClientReceiver::ProcessInputBlockSend: file signature mismatch");
        request->SetStatus(ZOR_RFS_STATUS_ERROR);
        return 1;
    }
    return Complete(request);
}

int ZOR_RfsClient::ProcessInputBlockCopyLR(ZOR_RfsRequest*, const tagZOR_RFS_BLOCK&) { return 1; }
int ZOR_RfsClient::ProcessInputBlockCopyRL(ZOR_RfsRequest*, const tagZOR_RFS_BLOCK&) { return 1; }
int ZOR_RfsClient::ProcessInputBlockDelete(ZOR_RfsRequest*, const tagZOR_RFS_BLOCK&) { return 1; }

// The id is padded to four digits and the time has two decimals: id 7 with 12.5 ms prints as
// "RQ:0007" and "12.50 ms.".
void ZOR_RfsClient::ShowRequest(const ZOR_RfsRequest& r) const {
    printf("RQ:%.4" PRIu32 " %-6s %-6s %.2f ms.\n", r.GetRequestId(),
           ZOR_RfsRequest::GetRequestTypeDescr(r.GetRequestType()),
           ZOR_RfsRequest::GetRequestStatusDescr(r.GetStatus()), r.GetProcessTime());
}

void ZOR_RfsClient::ShowRequests() const {
    printf("\n%" PRIu32 " Request%s\n\n", GetRequestCount(), GetRequestCount() == 1 ? "" : "s");
    for (const auto& [id, request] : m_requests) ShowRequest(*request);
}

void ZOR_RfsClient::ShowErrorRequests() const {
    for (const auto& [id, request] : m_requests)
        if (request->GetStatus() == ZOR_RFS_STATUS_ERROR) ShowRequest(*request);
}

// The figures have different spans: the total adds up over runs until reset, while the completed
// and error counts belong to the latest run.
void ZOR_RfsClient::ShowStatistics() const {
    printf("\nRFS Client Statistics:\n\n");
    printf("Total Requests:        %" PRIu32 "\n", m_totalRequests);
    printf("Completed Requests:    %" PRIu32 "\n", m_completedRequests);
    printf("Error Requests:        %" PRIu32 "\n", m_errorRequests);
    printf("\nRFS Transport Statistics:\n\n");
    printf("Sent Blocks:           %" PRIu32 "\n", m_transport.GetSentBlocks());
    printf("Sent Bytes:            %" PRIu64 "\n", m_transport.GetSentBytes());
    printf("Received Blocks:       %" PRIu32 "\n", m_transport.GetReceivedBlocks());
    printf("Received Bytes:        %" PRIu64 "\n", m_transport.GetReceivedBytes());
    printf("Reply Retry Count:     %" PRIu32 "\n", m_transport.GetReplyRetryCount());
    printf("Hung Check Count:      %" PRIu32 "\n", m_transport.GetHungCheckCount());
    printf("\nOutput Buffer Statistics:\n\n");
    m_output.ShowStatistics();
    printf("\nInput Buffer Statistics:\n\n");
    m_input.ShowStatistics();
}

// Covers the client's and the transport's counters; the totals held inside the two buffers are not
// touched here.
void ZOR_RfsClient::ResetStatistics() {
    m_totalRequests = 0;
    m_processRetryCount = 0;
    m_completedRequests = 0;
    m_errorRequests = 0;
    m_transport.ResetStatistics();
}

// Text that does not fit is cut but still ends in NUL, and the result is 1 all the same. With size
// 10 and three requests the caller gets "TRQ=3, SD". It returns 0 only for a NULL or zero-sized
// buffer.
int ZOR_RfsClient::BuildStatusString(char* buf, uint32_t size) const {
    if (!buf || size == 0) return 0;
    char sent[64] = {};
    ZOR_FormatSize(m_output.GetTotalDataLength(), sent, sizeof sent);
    snprintf(buf, size, "TRQ=%" PRIu32 ", SDT=%s, RRC=%" PRIu32 ", HCC=%" PRIu32 ", PRC=%" PRIu32, m_totalRequests,
             sent, m_transport.GetReplyRetryCount(), m_transport.GetHungCheckCount(), m_processRetryCount);
    return 1;
}

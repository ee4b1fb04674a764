/*
 * Carries out HTTP downloads and prepared HTTP messages on a worker thread, one request after
 * another. A request is entered in m_requests under an id, then its pointer goes into m_queue;
 * ThreadFunc takes it off, connects, sends and reads according to its mode, and Finish stores the
 * result and sets its ready event. The list owns the requests while the queue holds bare pointers,
 * so a request may be deleted only when it is neither queued nor running. m_listLock guards the
 * list and the worker's status changes. m_route is the worker's own and describes the current
 * request from Connect onwards.
 */
#include "httpclient/ZOR_HttpClient.h"
#include <strings.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include "core/ZOR_Report.h"
#include "http/ZOR_HttpParser.h"
#include "os/ZOR_File.h"
#include "os/ZOR_PartFile.h"
#include "settings/ZOR_IxoConfig.h"
#include "text/ZOR_ShownName.h"

namespace {

// Progress and transfer rate of one body.
class TransferMeter {
public:
    // A total of 0 stands for an unknown or empty body: Update then sets the rate but no
    // percentage. The clock starts at construction, so the meter has to be made just before the
    // transfer it measures.
    TransferMeter(ZOR_HttpClientRequest* request, uint64_t total) : m_request(request), m_total(total) {}
    // Takes the bytes done so far, not the size of the last piece. The rate is the average since
    // the start in KiB per second: 524288 bytes after 250 ms give 512 / 0.25 = 2048.
    void Update(uint64_t done) {
        if (m_total) m_request->SetProgress(static_cast<uint32_t>(std::min<uint64_t>(done * 100 / m_total, 100)));
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - m_start).count();
        if (ms > 0) m_request->SetPerformance((double(done) / 1024.0) / (ms / 1000.0));
    }

private:
    using Clock = std::chrono::steady_clock;
    ZOR_HttpClientRequest* m_request;
    uint64_t m_total;
    Clock::time_point m_start = Clock::now();
};

// The text needs no terminating NUL, since its length is compared first and strncasecmp then reads
// no more than the prefix length.
bool StartsWithNoCase(const char* text, size_t len, const char* prefix) {
    size_t n = strlen(prefix);
    return len >= n && strncasecmp(text, prefix, n) == 0;
}

}  // namespace

ZOR_HttpClient::ZOR_HttpClient() { m_valid = m_listLock.IsValid() && m_queue.IsValid() && m_stop.IsValid(); }

// The thread is ended before ClearAll, because ClearAll passes over requests still marked as
// running and the worker would otherwise use requests being deleted.
ZOR_HttpClient::~ZOR_HttpClient() {
    if (IsRunning()) Unlock(__FILE__);
    m_status = ZOR_STATUS_STOPPED;
    ClearAll();
}

int ZOR_HttpClient::StartProcess(uint32_t maxRequests) {
    if (m_status != ZOR_STATUS_STOPPED) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_HttpClient::StartProcess: already running");
        return 0;
    }
    // Set before Lock, so that a second call is refused from here on; taken back when Lock fails.
    m_status = ZOR_STATUS_RUNNING;
    m_maxRequests = maxRequests;
    if (Lock()) return 1;
    m_status = 0;
    return 0;
}

int ZOR_HttpClient::StopAll() {
    if (m_status == ZOR_STATUS_STOPPED) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_HttpClient::StopAll: not running");
        return 0;
    }
    Unlock(__FILE__);
    m_status = ZOR_STATUS_STOPPED;
    return 1;
}

// The flags become part of the User-Agent line of RequestHead, so text that could not stand in a
// header line is refused. Null clears them; after a refusal the former flags stay in force.
int ZOR_HttpClient::SetFlags(const char* flags) {
    std::string text = flags ? flags : "";
    if (text.size() >= ZOR_NAME_SIZE || !ZOR_HttpClientRoute::IsWireText(text.c_str(), 1)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid HTTP client flags");
        return 0;
    }
    m_flags = text;
    return 1;
}

// Returns a request that is in no list yet: the caller owns it and must delete it unless Register
// succeeds. Returns null when memory or the request's own set-up fails.
ZOR_HttpClientRequest* ZOR_HttpClient::CreateRequest(uint32_t connectMode, const char* host, uint16_t port,
                                                     const char* proxyHost, uint16_t proxyPort) {
    auto* request = new (std::nothrow) ZOR_HttpClientRequest();
    if (!request || !request->IsValid()) {
        delete request;
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create HTTP Client Request object");
        return nullptr;
    }
    request->SetConnectMode(connectMode);
    request->SetHostName(host);
    request->SetPortA(port);
    request->SetProxyName(proxyHost);
    request->SetProxyPort(proxyPort);
    return request;
}

// The id is read and used under one hold of the list lock, so that two callers cannot get the same
// one. On success the list owns the request; on failure it still belongs to the caller.
int ZOR_HttpClient::Register(ZOR_HttpClientRequest* request) {
    ZOR_MutexLock lock(m_listLock);
    uint32_t id = m_requests.nextId;
    request->SetRequestId(id);
    if (lock.IsLocked() && m_requests.AddItemToTail(request, &id)) return 1;
    ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create HTTP Client Request object");
    return 0;
}

int ZOR_HttpClient::Queue(ZOR_HttpClientRequest* request) {
    // Marked before the push, because the worker may take and finish the request at once. Marking
    // it afterwards could undo the clearing in Finish, and DeleteRequest would then refuse the
    // request for good.
    request->SetQueued(1);
    if (m_queue.PushItem(request)) return 1;
    // The mark has to go first, as DeleteRequest refuses a queued request. After this failure the
    // request is gone and the caller must not touch it again.
    request->SetQueued(0);
    ZOR_REPORT(ZOR_LEVEL_ERROR, "HTTP Client request queue is full");
    DeleteRequest(request->GetRequestId());
    return 0;
}

int ZOR_HttpClient::DownloadResource(uint32_t connectMode, const char* host, uint16_t port, const char* proxyHost,
                                     uint16_t proxyPort, const char* resource, uint32_t* id) {
    return DownloadResource(connectMode, host, port, proxyHost, proxyPort, resource, nullptr, id);
}

// A null local file selects the download into memory, any other the download into that file. The
// id is stored before queuing, so it is meaningful only when the call returns 1; a full queue has
// already deleted the request it names.
int ZOR_HttpClient::DownloadResource(uint32_t connectMode, const char* host, uint16_t port, const char* proxyHost,
                                     uint16_t proxyPort, const char* resource, const char* localFile, uint32_t* id) {
    ZOR_HttpClientRequest* request = CreateRequest(connectMode, host, port, proxyHost, proxyPort);
    if (!request) return 0;
    request->SetMode(localFile ? ZOR_HTTP_MODE_FILE : ZOR_HTTP_MODE_MEMORY);
    request->SetResourceName(resource);
    if (localFile) request->SetLocalFileName(localFile);
    // Refused here already, so that the caller hears of a bad argument at once.
    ZOR_HttpClientRoute route;
    // This check needs a report of its own, since an empty name skips Resolve in the condition
    // below. The route here is a local one because m_route is in use by the worker thread.
    if (localFile && !*localFile) ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR HTTP Client: no local file name");
    if ((localFile && !*localFile) || !route.Resolve(request)) {
        delete request;
        return 0;
    }
    if (!Register(request)) {
        delete request;
        return 0;
    }
    if (id) *id = request->GetRequestId();
    return Queue(request);
}

// Lists the request without queuing it, so that the caller can still fill it in. The list owns it
// from here on: the caller gives it up through DeleteRequest and never deletes the pointer itself.
int ZOR_HttpClient::AddRequest(uint32_t connectMode, const char* host, uint16_t port, const char* proxyHost,
                               uint16_t proxyPort, ZOR_HttpClientRequest** request) {
    if (!request) return 0;
    ZOR_HttpClientRequest* created = CreateRequest(connectMode, host, port, proxyHost, proxyPort);
    if (!created) return 0;
    if (!Register(created)) {
        delete created;
        return 0;
    }
    *request = created;
    return 1;
}

// The lock is released on return, so the pointer holds only until the request is removed by
// DeleteRequest or ClearAll. With a null request pointer the call just tells whether the id is
// listed.
int ZOR_HttpClient::GetRequest(uint32_t id, ZOR_HttpClientRequest** request) {
    ZOR_MutexLock lock(m_listLock);
    auto* item = m_requests.FindById(id);
    if (!item) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid request id - %lu", static_cast<unsigned long>(id));
        return 0;
    }
    if (request) *request = item->item;
    return 1;
}

int ZOR_HttpClient::DeleteRequest(uint32_t id) {
    ZOR_MutexLock lock(m_listLock);
    auto* item = m_requests.FindById(id);
    if (!item) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid request id - %lu", static_cast<unsigned long>(id));
        return 0;
    }
    ZOR_HttpClientRequest* request = item->item;
    // Both tests are needed. Between the worker's PopItem and its setting of the running status
    // the request is in neither the queue nor work by status, but the queued mark stays set until
    // Finish and covers that gap.
    if (request->GetProcessStatus() == ZOR_STATUS_RUNNING || request->IsQueued()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "HTTP request %lu is still queued or in work", static_cast<unsigned long>(id));
        return 0;
    }
    m_requests.RemoveItem(item);
    delete request;
    return 1;
}

int ZOR_HttpClient::ClearAll() {
    // The queue is emptied first, without waiting, so that it keeps no pointers to the requests
    // deleted below.
    ZOR_HttpClientRequest* queued = nullptr;
    while (m_queue.PopItem(&queued, 0)) queued->SetQueued(0);
    ZOR_MutexLock lock(m_listLock);
    auto* item = m_requests.head;
    while (item) {
        // Read before RemoveItem, after which the item must not be used.
        auto* next = item->next;
        if (item->item->GetProcessStatus() != ZOR_STATUS_RUNNING) {
            delete item->item;
            m_requests.RemoveItem(item);
        }
        item = next;
    }
    return 1;
}

int ZOR_HttpClient::StopRequested() { return m_stop.IsSet(); }

// Waits at most 100 ms for a request, so that ThreadFunc gets to look at the stop event on an idle
// queue as well. Null means there is nothing to process this round.
ZOR_HttpClientRequest* ZOR_HttpClient::TakeNext() {
    ZOR_HttpClientRequest* request = nullptr;
    if (!m_queue.PopItem(&request, 100)) return nullptr;
    ZOR_MutexLock lock(m_listLock);
    // A request deleted by its caller after queuing it is no longer listed.
    if (!m_requests.FindByValue(request)) return nullptr;
    // Set under the same lock as the lookup, so that DeleteRequest and ClearAll cannot remove the
    // request between the two.
    request->SetProcessStatus(ZOR_STATUS_RUNNING);
    return request;
}

// A failed request that was canceled keeps that status, so its caller can tell the two apart. The
// event comes last, when status and mark are final, and still under the lock: a waiter that
// deletes the request at once is held in DeleteRequest until Set has returned.
void ZOR_HttpClient::Finish(ZOR_HttpClientRequest* request, int ok) {
    ZOR_MutexLock lock(m_listLock);
    if (ok) request->SetProcessStatus(1);
    else if (request->GetProcessStatus() != ZOR_HTTP_STATUS_CANCELED) request->SetProcessStatus(0);
    request->SetQueued(0);
    request->GetReadyEvent()->Set();
}

// The bound counts every request processed, failed ones too, and the thread ends when it is
// reached; with a bound of 0 it processes none. The stop event is looked at after each round,
// whether or not there was a request.
uint32_t ZOR_HttpClient::ThreadFunc() {
    if (StopRequested()) return 0;
    while (m_served < m_maxRequests) {
        if (ZOR_HttpClientRequest* request = TakeNext()) {
            int ok = ProcessRequest(request);
            ++m_served;
            Finish(request, ok);
        }
        if (StopRequested()) break;
    }
    return 0;
}

// The mode is checked before connecting, so that a wrong one costs no connection.
int ZOR_HttpClient::ProcessRequest(ZOR_HttpClientRequest* request) {
    uint32_t mode = request->GetMode();
    if (mode != ZOR_HTTP_MODE_MEMORY && mode != ZOR_HTTP_MODE_FILE && mode != ZOR_HTTP_MODE_POST) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid HTTP Client request mode - %lu", static_cast<unsigned long>(mode));
        return 0;
    }
    ZOR_TcpSock* socket = nullptr;
    if (!Connect(request, &socket)) return 0;
    // Closes the connection on every way out; the functions below only borrow the socket.
    std::unique_ptr<ZOR_TcpSock> owned(socket);
    if (mode == ZOR_HTTP_MODE_MEMORY) return MemDownload(socket, request);
    if (mode == ZOR_HTTP_MODE_FILE) return FileDownload(socket, request);
    return PostRequest(socket, request);
}

// Resolving the route comes first, as RequestHead and PostRequest build their lines from it later.
// Each attempt uses a fresh socket, and only a failed connect is tried again: a stop, a bad route
// or a failed socket creation ends it at once. On success the caller owns the socket.
int ZOR_HttpClient::Connect(ZOR_HttpClientRequest* request, ZOR_TcpSock** socket) {
    *socket = nullptr;
    if (!m_route.Resolve(request)) return 0;
    for (uint32_t attempt = 0; attempt < kConnectAttempts; ++attempt) {
        if (StopRequested()) return 0;
        auto* created = new (std::nothrow) ZOR_TcpSock();
        if (!created || !created->IsValid()) {
            delete created;
            ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create TCP socket");
            return 0;
        }
        uint32_t err = 0;
        if (created->Connect(m_route.GetConnectHost().c_str(), m_route.GetConnectPort(), kConnectTimeoutMs, &err)) {
            // ReceiveSome relies on Receive timing out after a short poll, so that it can look for
            // a stop long before the idle limit is reached.
            created->SetTimeouts(kPollMs, kIdleTimeoutMs);
            *socket = created;
            return 1;
        }
        delete created;
    }
    ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot connect to the HTTP %s %s port %u", m_route.IsViaProxy() ? "proxy" : "server",
               m_route.GetConnectHost().c_str(), unsigned(m_route.GetConnectPort()));
    return 0;
}

// The host and proxy lines are joined without a separator, so each must bring its own CR LF; the
// last CR LF is the empty line that ends the header. HTTP/1.0 matters here: such a request may not
// be answered in chunked coding, which the body readers do not decode.
std::string ZOR_HttpClient::RequestHead(ZOR_HttpClientRequest* request) const {
    return "GET " + m_route.TargetFor(request->GetResourceName()) + " HTTP/1.0\r\n" + m_route.HostLine() +
           "User-Agent: Quorvane HTTP Client v" + ZOR_IXO_VERSION + " WIN32 " + m_flags + "\r\n" + m_route.ProxyLine() +
           "\r\n";
}

int ZOR_HttpClient::SendAll(ZOR_TcpSock* socket, const std::string& text) {
    uint32_t sent = 0, err = 0;
    if (socket->WriteBlock(text.data(), uint32_t(text.size()), &sent, &err)) return 1;
    ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot send the HTTP request - error %lu", static_cast<unsigned long>(err));
    return 0;
}

// Returns 1 with bytes in the buffer, 0 when the peer closed, and -1 on a stop, a failure or too
// long a silence. Only -1 is reported here, since the caller alone knows whether a close is the
// normal end. The clock starts anew with each call, so it limits the silence and not the whole
// transfer.
int ZOR_HttpClient::ReceiveSome(ZOR_TcpSock* socket, char* buffer, uint32_t size, uint32_t* got) {
    auto start = std::chrono::steady_clock::now();
    for (;;) {
        if (StopRequested()) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "HTTP transfer stopped");
            return -1;
        }
        uint32_t err = 0;
        if (socket->Receive(buffer, size, got, &err)) return 1;
        if (err == ZOR_ERR_PEER_CLOSED) return 0;
        auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        if (err == ZOR_ERR_TIMEOUT && waited.count() < kIdleTimeoutMs) continue;
        if (err == ZOR_ERR_TIMEOUT)
            ZOR_REPORT(ZOR_LEVEL_ERROR, "The HTTP server sent nothing for %lu ms",
                       static_cast<unsigned long>(kIdleTimeoutMs));
        else ZOR_REPORT(ZOR_LEVEL_ERROR, "HTTP connection failed - error %lu", static_cast<unsigned long>(err));
        return -1;
    }
}

// The buffer must hold size + 1 bytes, because a NUL is put after the data on each round. The last
// read may run past the header: with a header of 300 bytes and 500 received, the 200 beyond it
// already belong to the body.
int ZOR_HttpClient::ReadHttpHeader(ZOR_TcpSock* socket, char* buffer, uint32_t size, uint32_t* headerLength,
                                   uint32_t* received) {
    *received = 0;
    for (;;) {
        if (*received >= size) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "HTTP reply header longer than %lu bytes", static_cast<unsigned long>(size));
            return 0;
        }
        uint32_t got = 0;
        int read = ReceiveSome(socket, buffer + *received, size - *received, &got);
        if (read == 0) ZOR_REPORT(ZOR_LEVEL_ERROR, "The HTTP connection closed before the reply header ended");
        if (read <= 0) return 0;
        *received += got;
        buffer[*received] = '\0';
        if (ZOR_HttpParser::IsHeaderReady(buffer, *received, headerLength)) return 1;
    }
}

// Any status but 200 is a failure, redirects included. On success the body bytes that came along
// with the header are handed over in early; the body readers must use them first, as the socket
// will not deliver them again.
int ZOR_HttpClient::ReadReply(ZOR_TcpSock* socket, ZOR_HttpClientRequest* request, std::string* early) {
    char header[kHeaderBufferSize];
    uint32_t headerLength = 0, received = 0;
    if (!ReadHttpHeader(socket, header, kHeaderBufferSize - 1, &headerLength, &received)) return 0;
    ZOR_HttpParser parser;
    if (!parser.ParseHttpHeader(header, headerLength, request)) return 0;
    if (request->GetReplyCode() != 200) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "The HTTP server answered %lu for %s",
                   static_cast<unsigned long>(request->GetReplyCode()),
                   ZOR_ShownName(request->GetResourceName()).c_str());
        return 0;
    }
    early->assign(header + headerLength, received - headerLength);
    return 1;
}

// The buffer is allocated before the body is read, so a reply that does not state its length
// cannot be taken.
int ZOR_HttpClient::ReadMemoryBody(ZOR_TcpSock* socket, ZOR_HttpClientRequest* request, const std::string& early) {
    if (!request->HasContentLength()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "HTTP reply without Content-Length");
        return 0;
    }
    if (!request->InitContentBuffer()) return 0;
    const uint32_t length = request->GetContentLength();
    char* body = request->GetContentBuffer();
    // Bytes beyond the stated length are dropped: with a length of 100 and 120 early bytes, 100
    // are copied and the loop below does not run.
    uint32_t done = static_cast<uint32_t>(std::min<size_t>(early.size(), length));
    memcpy(body, early.data(), done);
    TransferMeter meter(request, length);
    meter.Update(done);
    while (done < length) {
        uint32_t got = 0;
        int read = ReceiveSome(socket, body + done, std::min(kPieceSize, length - done), &got);
        if (read == 0)
            ZOR_REPORT(ZOR_LEVEL_ERROR, "The HTTP connection closed after %lu of %lu bytes",
                       static_cast<unsigned long>(done), static_cast<unsigned long>(length));
        if (read <= 0) return 0;
        done += got;
        meter.Update(done);
    }
    // Lets callers read the body as a string; the buffer therefore has to hold one byte more than
    // the length.
    body[length] = '\0';
    return 1;
}

int ZOR_HttpClient::MemDownload(ZOR_TcpSock* socket, ZOR_HttpClientRequest* request) {
    std::string early;
    if (!SendAll(socket, RequestHead(request)) || !ReadReply(socket, request, &early)) return 0;
    return ReadMemoryBody(socket, request, early);
}

// The part file is opened before anything is sent, so that a bad path costs no transfer. Commit is
// reached only when the whole body has arrived and each write succeeded; the other ways out leave
// without it.
int ZOR_HttpClient::FileDownload(ZOR_TcpSock* socket, ZOR_HttpClientRequest* request) {
    const std::string target = request->GetLocalFileName();
    ZOR_PartFile file(target);
    if (target.empty() || !file.Open()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR HTTP Client: Cannot create file - %s", target.c_str());
        return 0;
    }
    std::string early;
    if (!SendAll(socket, RequestHead(request)) || !ReadReply(socket, request, &early)) return 0;
    // Without a Content-Length the body runs to the end of the connection.
    const bool known = request->HasContentLength();
    const uint64_t length = known ? request->GetContentLength() : 0;
    uint64_t done = known ? std::min<uint64_t>(early.size(), length) : early.size();
    TransferMeter meter(request, length);
    bool writeOk = file.Add(early.data(), size_t(done));
    meter.Update(done);
    char piece[kPieceSize];
    while (writeOk && (!known || done < length)) {
        // With a known length no more than the rest is asked for, so the count cannot pass it:
        // with 10000 stated and 9900 done, at most 100 bytes are read.
        uint32_t want = known ? uint32_t(std::min<uint64_t>(kPieceSize, length - done)) : kPieceSize;
        uint32_t got = 0;
        int read = ReceiveSome(socket, piece, want, &got);
        if (read == 0 && !known) break;
        if (read == 0)
            ZOR_REPORT(ZOR_LEVEL_ERROR, "The HTTP connection closed after %" PRIu64 " of %" PRIu64 " bytes", done,
                       length);
        if (read <= 0) return 0;
        // The final size is stored in 32 bits, so a body of unstated length may reach 4294967295
        // bytes and no more. The test comes before the write and the addition.
        if (!known && done + got > 0xFFFFFFFFull) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "HTTP reply body too long");
            return 0;
        }
        writeOk = file.Add(piece, got);
        done += got;
        meter.Update(done);
    }
    if (!writeOk || !file.Commit()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR HTTP Client: Cannot write file - %s", target.c_str());
        return 0;
    }
    // Gives the caller the size found by counting when the reply stated none. The progress is set
    // as well, because the meter sets no percentage when its total is 0.
    request->SetContentLength(static_cast<uint32_t>(done));
    request->SetProgress(100);
    return 1;
}

// The content buffer holds a complete HTTP message. Its request line is taken apart and rebuilt
// with the target the route calls for, a Host line is added if there is none, and the proxy line
// follows; the caller's other header lines and the body go out unchanged. The reply must be a 200
// with a Content-Length.
int ZOR_HttpClient::PostRequest(ZOR_TcpSock* socket, ZOR_HttpClientRequest* request) {
    const char* raw = request->GetContentBuffer();
    const uint32_t length = request->GetContentLength();
    uint32_t headerLength = 0;
    // A NUL in the header is refused here because the checks further down take C strings and would
    // see only the part before it.
    if (!raw || length == 0 || !ZOR_HttpParser::IsHeaderReady(raw, length, &headerLength) ||
        memchr(raw, '\0', headerLength)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid HTTP request to send: no complete header");
        return 0;
    }
    // Request line: three words; then header lines, each ended by CR LF and
    // without a lone CR or LF.
    const char* lineEnd = static_cast<const char*>(memmem(raw, headerLength, "\r\n", 2));
    std::string line(raw, size_t(lineEnd - raw));
    // For "POST /a HTTP/1.0" a is 4 and b is 7, which gives "POST", "/a" and "HTTP/1.0". If a
    // space is missing, target and version stay empty and the line is found invalid.
    size_t a = line.find(' ');
    size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
    std::string method = line.substr(0, a);
    std::string target = b == std::string::npos ? "" : line.substr(a + 1, b - a - 1);
    std::string version = b == std::string::npos ? "" : line.substr(b + 1);
    bool valid = !method.empty() && !target.empty() && version.compare(0, 5, "HTTP/") == 0 &&
                 ZOR_HttpClientRoute::IsWireText(method.c_str(), 0) &&
                 ZOR_HttpClientRoute::IsWireText(target.c_str(), 0) &&
                 ZOR_HttpClientRoute::IsWireText(version.c_str(), 0);
    const char* headers = lineEnd + 2;
    // The start of the empty line that ends the header. Without any header lines it equals headers
    // and the loop is not entered: "POST /a HTTP/1.0" with its two line ends is 20 bytes long, and
    // both pointers stand at 18.
    const char* headersEnd = raw + headerLength - 2;
    bool hasHost = false;
    for (const char* p = headers; valid && p < headersEnd;) {
        const char* end = static_cast<const char*>(memmem(p, size_t(headersEnd - p), "\r\n", 2));
        if (!end) end = headersEnd;
        for (const char* c = p; c < end; ++c)
            if (*c == '\r' || *c == '\n') valid = false;
        if (StartsWithNoCase(p, size_t(end - p), "Host:")) hasHost = true;
        p = end + 2;
    }
    if (!valid) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid HTTP request to send: bad request line or header");
        return 0;
    }
    // No empty line is added here: the rest of the caller's message follows directly and brings
    // its header lines, the empty line and the body. The added lines therefore stand ahead of the
    // caller's own.
    std::string head = method + " " + m_route.TargetFor(target) + " " + version + "\r\n" +
                       (hasHost ? "" : m_route.HostLine()) + m_route.ProxyLine();
    // What remains after the old request line: of a message of 120 bytes with an 18 byte request
    // line, 102 are sent from headers on. A new head of 60 bytes makes the total 162.
    const uint64_t rest = length - uint64_t(headers - raw);
    const uint64_t total = head.size() + rest;
    TransferMeter meter(request, total);
    if (!SendAll(socket, head)) return 0;
    uint64_t sent = head.size();
    for (uint64_t offset = 0; offset < rest;) {
        uint32_t piece = uint32_t(std::min<uint64_t>(kPieceSize, rest - offset));
        uint32_t done = 0, err = 0;
        if (!socket->WriteBlock(headers + offset, piece, &done, &err)) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot send the HTTP request - error %lu", static_cast<unsigned long>(err));
            return 0;
        }
        offset += piece;
        sent += piece;
        meter.Update(sent);
        if (StopRequested()) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "HTTP transfer stopped");
            return 0;
        }
        if (request->GetCancelEvent() && request->GetCancelEvent()->IsSet()) {
            // Set before returning 0, so that Finish finds it and does not overwrite it with a
            // plain failure.
            request->SetProcessStatus(ZOR_HTTP_STATUS_CANCELED);
            ZOR_REPORT(ZOR_LEVEL_ERROR, "HTTP request canceled");
            return 0;
        }
    }
    std::string early;
    // The meter counted the sending up to 100, and the reply is measured from 0 again. The reply
    // also takes over the request's content buffer and length, so raw and headers must not be used
    // from here on.
    request->SetProgress(0);
    if (!ReadReply(socket, request, &early)) return 0;
    return ReadMemoryBody(socket, request, early);
}

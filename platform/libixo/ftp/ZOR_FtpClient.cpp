/*
 * Runs an FTP client over one control connection, with a new passive data connection for each
 * upload or download. Connect must succeed first; a transfer then goes through OpenDataConnection,
 * BeginRetrieve or BeginStore, the data and FinalReply. The count m_owed says how many server
 * replies are still due: a command that waits for its answer is sent only when it is zero, which
 * keeps replies matched to commands. Abandon settles a transfer that broke off. While a file
 * transfer runs, m_transfer names its progress object, through which the waits notice a stop
 * request.
 */
#include "ftp/ZOR_FtpClient.h"
#include <chrono>
#include <cinttypes>
#include <cstring>
#include <vector>
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_PerfCounter.h"
#include "core/ZOR_Report.h"
#include "crypto/ZOR_Cipher.h"
#include "crypto/ZOR_ProtectedFile.h"
#include "crypto/ZOR_Secret.h"
#include "net/ZOR_TcpSock.h"
#include "os/ZOR_File.h"
#include "os/ZOR_PartFile.h"
#include "text/ZOR_ShownName.h"

namespace {
// A configuration file is at most what a protected file may hold.
constexpr uint64_t kMaxConfigFile = ZOR_ProtectedFile::kMaxFileSize + 64;

// FTP ends a command at a line break, so text holding one would be read by the server as two
// commands.
bool HasLineBreak(const char* text) { return std::strpbrk(text, "\r\n") != nullptr; }

// Text up to size - 1 characters and no line break.
bool IsFieldText(const char* text, size_t size) { return text && std::strlen(text) <= size && !HasLineBreak(text); }

// Names the running transfer's progress object while a transfer runs.
class TransferScope {
public:
    // Progress must not be null where the file transfers use this, as they call it at once. The
    // destructor sets the slot to null and not to its former value, so scopes on one slot must not
    // be nested.
    TransferScope(ZOR_FtpProgress** slot, ZOR_FtpProgress* progress) : m_slot(slot) { *slot = progress; }
    ~TransferScope() { *m_slot = nullptr; }
    TransferScope(const TransferScope&) = delete;
    TransferScope& operator=(const TransferScope&) = delete;

private:
    ZOR_FtpProgress** m_slot;
};

// Gives units of 1024 bytes per second: 1048576 bytes in 500 ms is 1024 / 0.5 = 2048. No elapsed
// time gives 0 and avoids the division.
double Rate(uint64_t bytes, double elapsedMs) {
    return elapsedMs > 0 ? double(bytes) / 1024.0 / (elapsedMs * 0.001) : 0.0;
}

uint32_t Percent(uint64_t done, uint64_t total) {
    // An empty file counts as complete, which also avoids dividing by zero.
    if (total == 0) return 100;
    // The product is taken in 128 bits, since done * 100 can exceed 64. The division rounds down:
    // 3 of 8 bytes gives 37, and 100 appears only when done reaches total.
    return uint32_t(static_cast<unsigned __int128>(done) * 100 / total);
}

// A decimal number of digits only, within 64 bits.
bool ParseSize(const std::string& text, uint64_t* value) {
    // The largest 64-bit number has 20 digits, so longer text is refused even when it starts with
    // zeros.
    if (text.empty() || text.size() > 20) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        uint64_t digit = uint64_t(c - '0');
        // Tests before multiplying, so v never wraps. With v at 1844674407370955161 a next digit 5
        // fits exactly, as (max - 5) / 10 equals v; for a digit 6 the bound is one lower and the
        // text is refused.
        if (v > (UINT64_MAX - digit) / 10) return false;
        v = v * 10 + digit;
    }
    *value = v;
    return true;
}

// The reply's first line without its code and line end, for messages.
std::string FirstLine(const std::string& reply) {
    // The reply code stays at the front of the result; GetRemoteSize relies on that when it
    // searches from offset 3. Without a line end the whole reply is returned.
    size_t end = reply.find_first_of("\r\n");
    return reply.substr(0, end);
}
}  // namespace

ZOR_FtpClient::ZOR_FtpClient() : m_replyTimeout(ZOR_INFINITE) { m_valid = 1; }

// Disconnect does nothing after an unfinished login, so ReleaseControl follows in any case;
// calling it twice does no harm. The password is wiped because freeing a string does not clear its
// memory.
ZOR_FtpClient::~ZOR_FtpClient() {
    Disconnect();
    ReleaseControl();
    ZOR_SecretWipe(&m_password);
}

// Unread bytes and owed replies belong to the connection, so they go with it. If they were kept,
// the next connection would wait for replies that its server never owed.
void ZOR_FtpClient::ReleaseControl() {
    m_control.reset();
    m_reader.Clear();
    m_connected = 0;
    m_owed = 0;
}

// Waits for more of the reply within the reply time-out. During a transfer
// the wait goes in short slices, so that a stop request is seen.
int ZOR_FtpClient::WaitForReply(std::chrono::steady_clock::time_point start, uint32_t* err) {
    for (;;) {
        // Computed afresh on each pass from the common start, so the slices together stay within
        // one time-out. With a time-out of 5000 ms and 4200 ms spent, 800 ms are left; once the
        // time is used up the result is 0, not a wrapped number.
        uint32_t left = m_replyTimeout;
        if (left != ZOR_INFINITE) {
            auto spent =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
            left = uint64_t(spent.count()) >= left ? 0 : left - uint32_t(spent.count());
        }
        // Outside a file transfer there is nothing to cancel, so one wait covers all the time
        // left.
        uint32_t slice = m_transfer ? std::min(left, kDataWaitSlice) : left;
        if (m_control->WaitForData(slice, err)) return 1;
        // The order of the tests matters: without a transfer slice equals left, so the null
        // m_transfer is never reached. An equal slice also means that the last of the time was
        // just waited out.
        if (*err != ZOR_ERR_TIMEOUT || slice == left || m_transfer->IsCanceled()) return 0;
    }
}

// Takes one whole reply, from bytes already buffered if they suffice, otherwise receiving more.
// Only a complete reply lowers m_owed; after a time-out or a bad format the debt stays, and
// CatchUp deals with it before the next command.
int ZOR_FtpClient::ReadReply(std::string* reply, uint32_t* code) {
    if (!m_control) return 0;
    // The clock starts once per reply, so a server that sends it in small pieces does not extend
    // the time-out.
    auto start = std::chrono::steady_clock::now();
    for (;;) {
        ZOR_FtpReplyReader::Result result = m_reader.Take(code, reply);
        if (result == ZOR_FtpReplyReader::kReady) {
            // A reply may arrive that nobody was waiting for, so the count is tested before it is
            // lowered.
            if (m_owed) --m_owed;
            return 1;
        }
        if (result == ZOR_FtpReplyReader::kInvalid) {
            m_reader.Clear();
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_FtpClient::ReadReply: Invalid reply format.");
            return 0;
        }
        uint32_t err = ZOR_ERR_TIMEOUT;
        if (!WaitForReply(start, &err)) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_FtpClient::ReadReply: Wait Error - %" PRIu32, err);
            return 0;
        }
        char buf[4096];
        uint32_t got = 0;
        // A receive that succeeds with no bytes means that the server closed the connection;
        // without this test the loop would go on for ever.
        if (!m_control->Receive(buf, sizeof buf, &got, &err) || got == 0) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_FtpClient::ReadReply: Error receiving reply (ERR:%" PRIu32 ")", err);
            return 0;
        }
        m_reader.Feed(buf, got);
    }
}

// Takes the replies that have arrived: first those still owed (a reply that
// came after its wait ended), then any the server sent unasked, which are
// dropped. None is ever taken as the answer to the next command.
void ZOR_FtpClient::DropLateReplies() {
    uint32_t err = 0;
    // A wait of 0 only polls, so this takes what is already there and never blocks. m_control must
    // exist.
    while (m_control->WaitForData(0, &err)) {
        char buf[4096];
        uint32_t got = 0;
        if (!m_control->Receive(buf, sizeof buf, &got, &err) || got == 0) break;
        m_reader.Feed(buf, got);
    }
    for (;;) {
        uint32_t code = 0;
        std::string text;
        ZOR_FtpReplyReader::Result result = m_reader.Take(&code, &text);
        // Clearing discards the unreadable bytes, and the next line then leaves the loop without
        // lowering m_owed.
        if (result == ZOR_FtpReplyReader::kInvalid) m_reader.Clear();
        if (result != ZOR_FtpReplyReader::kReady) return;
        if (m_owed) --m_owed;
        ZOR_REPORT(ZOR_LEVEL_DEBUG, "ZOR_FtpClient::SendCommand: late reply dropped - %" PRIu32, code);
    }
}

// With wait 0 no reply is read and none is counted as owed. That suits QUIT, after which the
// connection is dropped.
int ZOR_FtpClient::SendCommand(const char* word, const char* arg, uint32_t* code, int wait) {
    std::string reply;
    return SendCommand(word, arg, code, wait ? &reply : nullptr);
}

// Returns 1 when a reply came, whatever its code; judging the code is left to the caller.
// Arguments are sent as they are, so a line break in one is refused before anything is written.
int ZOR_FtpClient::SendCommand(const char* word, const char* arg, uint32_t* code, std::string* reply) {
    if (!m_control) return 0;
    // Messages are built from shown and not from line, which keeps the password out of the
    // reports.
    bool secret = std::strcmp(word, "PASS") == 0;
    std::string shown = word;
    if (arg && !secret) shown += std::string(" ") + arg;
    std::string line = word;
    if (arg) line += std::string(" ") + arg;
    line += "\r\n";
    // The length includes the closing line end, as it was appended before this test.
    if ((arg && HasLineBreak(arg)) || line.size() > kMaxCommandLine) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_FtpClient::SendCommand: invalid argument of command %s", word);
        // The line may hold the password, so it is wiped on each way out once it is no longer
        // needed.
        ZOR_SecretWipe(&line);
        return 0;
    }
    // A reply still owed would be taken as this command's answer.
    if (reply && !CatchUp()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR,
                   "ZOR_FtpClient::SendCommand: connection out of step, an earlier reply is still owed (CMD:%s)",
                   shown.c_str());
        ZOR_SecretWipe(&line);
        return 0;
    }
    // Counted before the write: a command that fails part way may still have reached the server
    // and be answered.
    if (reply) ++m_owed;
    uint32_t sent = 0;
    uint32_t err = 0;
    int ok = m_control->WriteBlock(line.data(), uint32_t(line.size()), &sent, &err);
    ZOR_SecretWipe(&line);
    if (!ok) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_FtpClient::SendCommand: Cannot send command - %s (ERR:%" PRIu32 ")",
                   shown.c_str(), err);
        return 0;
    }
    if (!reply) return 1;
    if (!ReadReply(reply, code)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_FtpClient::SendCommand: No reply from FTP server (CMD:%s)", shown.c_str());
        return 0;
    }
    return 1;
}

// With a connection already open it returns 1 at once and ignores the arguments, so changing the
// host or user needs Disconnect first. Otherwise it opens the socket, awaits the greeting, logs in
// and sets the transfer type.
int ZOR_FtpClient::Connect(const char* host, const char* user, const char* password) {
    if (m_connected || m_control) return 1;
    if (!host || !*host || !IsFieldText(host, kMaxName) || !IsFieldText(user, kMaxName) ||
        !IsFieldText(password, kMaxName)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_FtpClient::Connect: invalid host, user or password");
        return 0;
    }
    m_host = host;
    m_user = user;
    // Wiped before the assignment, which could otherwise leave parts of an earlier password behind
    // in memory.
    ZOR_SecretWipe(&m_password);
    m_password = password;
    auto sock = std::make_unique<ZOR_TcpSock>();
    if (!sock->IsValid()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create TCP socket");
        return 0;
    }
    sock->SetOption(ZOR_SOCKOPT_NODELAY, 1);
    uint32_t err = 0;
    if (!sock->Connect(host, m_port, &err)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_FtpClient::Connect: Unable to connect to FTP server %s (ERR:%" PRIu32 ")",
                   host, err);
        return 0;
    }
    // Receiving has no time-out of its own, because ReadReply waits in WaitForReply first.
    sock->SetTimeouts(ZOR_INFINITE, m_replyTimeout);
    m_reader.Clear();
    m_control = std::move(sock);
    // The server speaks first, so this reply is due although no command was sent; ReadReply takes
    // it off again.
    m_owed = 1;  // the greeting
    // A failed login leaves no connection behind: a later Connect starts afresh.
    auto fail = [this](const char* text) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "%s", text);
        ReleaseControl();
        return 0;
    };
    std::string reply;
    uint32_t code = 0;
    if (!ReadReply(&reply, &code)) return fail("ZOR_FtpClient::Connect: No reply from FTP server (3)");
    if (code != 220) return fail("ZOR_FtpClient::Connect: FTP server is not ready");
    if (!SendCommand("USER", m_user.c_str(), &code, 1))
        return fail("ZOR_FtpClient::Connect: Unable to send USER command to FTP server");
    // 331 asks for a password. A server that answers USER with 230 has already logged the user in,
    // and PASS is not sent.
    if (code == 331) {
        if (!SendCommand("PASS", m_password.c_str(), &code, 1))
            return fail("ZOR_FtpClient::Connect: Unable to send PASS command to FTP server");
        if (code != 230) return fail("ZOR_FtpClient::Connect: Login error.");
    } else if (code != 230) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_FtpClient::Connect: Invalid FTP reply - %" PRIu32, code);
        ReleaseControl();
        return 0;
    }
    // Binary type keeps the server from converting line ends, so the byte count from SIZE can
    // match the bytes that arrive.
    if (!SendCommand("TYPE", "I", &code, 1) || code != 200)
        return fail("ZOR_FtpClient::Connect: Unable to set binary data type");
    // Set last: until here Disconnect would not send QUIT, and the failure paths drop the socket
    // themselves.
    m_connected = 1;
    return 1;
}

int ZOR_FtpClient::Disconnect() {
    if (!m_connected || !m_control) return 1;
    uint32_t code = 0;
    // The answer is not awaited, so a silent server cannot delay the disconnect.
    SendCommand("QUIT", nullptr, &code, 0);
    ReleaseControl();
    return 1;
}

// m_remoteDir changes only after the server confirms with 250, so after a failure it still names
// the last directory set.
int ZOR_FtpClient::SetRemoteDir(const char* dir) {
    uint32_t code = 0;
    if (!dir || !IsFieldText(dir, kMaxRemoteDir) || !SendCommand("CWD", dir, &code, 1) || code != 250) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_FtpClient::SetRemoteDir: Unable to set remote directory - %s",
                   dir && !HasLineBreak(dir) ? dir : "");
        return 0;
    }
    m_remoteDir = dir;
    return 1;
}

// The path is the text between the first two double quotes. A path that does not fit is cut to
// size - 1 characters and still counts as success; on failure buf holds an empty string.
int ZOR_FtpClient::GetCurrentDir(char* buf, uint32_t size) {
    if (!buf || size == 0) return 0;
    buf[0] = 0;
    std::string reply;
    uint32_t code = 0;
    if (!SendCommand("PWD", nullptr, &code, &reply) || code != 257) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_FtpClient::GetCurrentDir: Unable to get current directory");
        return 0;
    }
    std::string line = FirstLine(reply);
    size_t open = line.find('"');
    size_t close = open == std::string::npos ? std::string::npos : line.find('"', open + 1);
    if (close == std::string::npos) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_FtpClient::GetCurrentDir: invalid reply format - %s", line.c_str());
        return 0;
    }
    size_t length = std::min<size_t>(close - open - 1, size - 1);
    std::memcpy(buf, line.data() + open + 1, length);
    buf[length] = 0;
    return 1;
}

int ZOR_FtpClient::Delete(const char* remoteName) {
    uint32_t code = 0;
    if (!remoteName || !SendCommand("DELE", remoteName, &code, 1) || code != 250) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_FtpClient::Delete: Unable to delete file - %s",
                   remoteName && !HasLineBreak(remoteName) ? remoteName : "");
        return 0;
    }
    return 1;
}

// Asks the server to listen for one data connection and gets the port from its answer. *port is
// written only on success.
int ZOR_FtpClient::SetPassiveMode(uint16_t* port) {
    std::string reply;
    uint32_t code = 0;
    if (!SendCommand("PASV", nullptr, &code, &reply) || code != 227) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_FtpClient::SetPassiveMode: Unable to set passive mode");
        return 0;
    }
    // "227 Entering Passive Mode (h1,h2,h3,h4,p1,p2)": only the port is used;
    // the data connection goes to the control connection's peer.
    std::string line = FirstLine(reply);
    size_t open = line.find('(');
    size_t close = open == std::string::npos ? std::string::npos : line.find(')', open);
    uint32_t numbers[6] = {};
    size_t count = 0;
    if (close != std::string::npos) {
        std::string inner = line.substr(open + 1, close - open - 1);
        size_t pos = 0;
        while (count < 6) {
            size_t comma = inner.find(',', pos);
            std::string token = inner.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
            uint64_t value = 0;
            // ParseSize accepts digits only, so a blank or sign inside the brackets ends the scan
            // early and the count stays below 6.
            if (!ParseSize(token, &value) || value > 255) break;
            numbers[count++] = uint32_t(value);
            if (comma == std::string::npos) break;
            pos = comma + 1;
        }
    }
    // The port comes as two bytes, high one first: 19 and 137 give 19 * 256 + 137 = 5001. Port 0
    // is refused below.
    uint32_t dataPort = numbers[4] * 256 + numbers[5];
    if (count != 6 || dataPort == 0) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_FtpClient::SetPassiveMode: Unable to set passive mode");
        return 0;
    }
    *port = uint16_t(dataPort);
    return 1;
}

// Must come before RETR or STOR, since the server needs the data connection for either. op names
// the calling operation and also selects the wording of the messages. *data is set only on
// success.
int ZOR_FtpClient::OpenDataConnection(const char* op, std::unique_ptr<ZOR_TcpSock>* data) {
    bool getConfig = std::strcmp(op, "GetConfig") == 0;
    const char* end = std::strcmp(op, "PutConfig") == 0 ? "." : "";
    uint16_t port = 0;
    if (!SetPassiveMode(&port)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_FtpClient::%s: %s%s", op,
                   getConfig ? "Cannot set passive mode" : "cannot set passive mode", end);
        return 0;
    }
    auto sock = std::make_unique<ZOR_TcpSock>();
    if (!sock->IsValid()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_FtpClient::%s: %s%s", op,
                   getConfig ? "Cannot create data socket" : "cannot create data socket", end);
        return 0;
    }
    sock->SetOption(ZOR_SOCKOPT_NODELAY, 1);
    char peer[64] = "";
    // The host name is the fallback when the peer's address cannot be had. The address is
    // preferred because a name may resolve to another machine the second time.
    if (!m_control->GetPeerName(peer, sizeof peer) || !*peer) std::snprintf(peer, sizeof peer, "%s", m_host.c_str());
    uint32_t err = 0;
    if (!sock->Connect(peer, port, &err)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_FtpClient::%s: Unable to connect to FTP data port - %u (ERR:%" PRIu32 ")", op,
                   unsigned(port), err);
        return 0;
    }
    // Short time-outs make the data calls return often, and KeepWaiting then decides whether to
    // try again. They are set after Connect, so they do not shorten the connecting itself.
    sock->SetTimeouts(kDataWaitSlice, kDataWaitSlice);
    *data = std::move(sock);
    return 1;
}

// A refusal by the server returns 0 without a report, which is left to the caller; only an
// unreadable number is reported here.
int ZOR_FtpClient::GetRemoteSize(const char* remoteName, uint64_t* size) {
    std::string reply;
    uint32_t code = 0;
    if (!SendCommand("SIZE", remoteName, &code, &reply) || code != 213) return 0;
    std::string line = FirstLine(reply);
    // Offset 3 is just past the code: in "213 1024" the number starts at 4 and runs to the end of
    // the line. Text after a further blank is ignored.
    size_t start = line.find_first_not_of(' ', 3);
    size_t end = start == std::string::npos ? start : line.find(' ', start);
    if (start == std::string::npos ||
        !ParseSize(line.substr(start, end == std::string::npos ? std::string::npos : end - start), size)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_FtpClient::GetRemoteSize: invalid SIZE reply - %s", line.c_str());
        return 0;
    }
    return 1;
}

// The data connection waits in short slices, so that a stop request is seen
// while the peer is silent; the reply time-out bounds the silence.
bool ZOR_FtpClient::KeepWaiting(uint32_t err, double idleMs) const {
    // Only a time-out is worth another try; any other error ends the transfer.
    if (err != ZOR_ERR_TIMEOUT) return false;
    if (m_transfer && m_transfer->IsCanceled()) return false;
    return m_replyTimeout == ZOR_INFINITE || idleMs < double(m_replyTimeout);
}

// Here a connection closed early is a failure, unlike in ReadData, which reports it as success
// with a smaller count.
int ZOR_FtpClient::ReadBuffer(ZOR_TcpSock* sock, void* buf, uint32_t length) {
    uint32_t got = 0;
    if (!ReadData(sock, buf, length, &got)) return 0;
    if (got == length) return 1;
    ZOR_REPORT(ZOR_LEVEL_DEBUG, "ZOR_FtpClient::ReadBuffer: Sock->ReadBlock error %" PRIu32, ZOR_ERR_PEER_CLOSED);
    return 0;
}

// Returns 1 both when length bytes are in and when the peer closed first, so callers must compare
// *got with length. With length 0 nothing is written to *got, so they start it at 0.
int ZOR_FtpClient::ReadData(ZOR_TcpSock* sock, void* buf, uint32_t length, uint32_t* got) {
    char* p = static_cast<char*>(buf);
    uint32_t done = 0;
    ZOR_PerfCounter idle;
    idle.Start();
    while (done < length) {
        uint32_t piece = std::min(length - done, kNetPiece);
        uint32_t count = 0;
        uint32_t err = 0;
        int ok = sock->ReadBlock(p + done, piece, &count, &err);
        // Bytes can arrive even in a call that then times out, so they are counted before the
        // result is looked at; otherwise the next read would overwrite them.
        done += count;
        *got = done;
        // Restarted by every arrival, so the time-out limits the silence between bytes and not the
        // length of the transfer.
        if (count) idle.Start();
        if (ok) continue;
        if (err == ZOR_ERR_PEER_CLOSED) return 1;
        if (KeepWaiting(err, idle.GetTime())) continue;
        ZOR_REPORT(ZOR_LEVEL_DEBUG, "ZOR_FtpClient::ReadBuffer: Sock->ReadBlock error %" PRIu32, err);
        return 0;
    }
    return 1;
}

// Asks for one byte more than announced and succeeds only if the server closes the connection
// instead of sending it. A server that keeps it open runs into the time-out and fails.
int ZOR_FtpClient::ReadDataEnd(ZOR_TcpSock* sock, const char* op, const char* remoteName, uint64_t size) {
    char extra = 0;
    uint32_t got = 0;
    if (!ReadData(sock, &extra, 1, &got)) return 0;
    if (got == 0) return 1;
    ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_FtpClient::%s: %s - more data than the announced size %" PRIu64, op,
               ZOR_ShownName(remoteName).c_str(), size);
    return 0;
}

int ZOR_FtpClient::WriteBuffer(ZOR_TcpSock* sock, const void* buf, uint64_t length) {
    const char* p = static_cast<const char*>(buf);
    uint64_t done = 0;
    ZOR_PerfCounter idle;
    idle.Start();
    while (done < length) {
        uint32_t piece = uint32_t(std::min<uint64_t>(length - done, kNetPiece));
        uint32_t sent = 0;
        uint32_t err = 0;
        int ok = sock->Write(p + done, piece, &sent, &err);
        done += sent;
        if (sent) idle.Start();
        // A write that succeeds but takes no bytes is treated as an error, since repeating it
        // could loop without end.
        if (ok && sent) continue;
        // The part already sent is in done, so the next try goes on from there and sends nothing
        // twice.
        if (!ok && KeepWaiting(err, idle.GetTime())) continue;
        ZOR_REPORT(ZOR_LEVEL_DEBUG, "ZOR_FtpClient::WriteBuffer: DataSock->Write error %" PRIu32, err);
        return 0;
    }
    return 1;
}

int ZOR_FtpClient::GetFile(const char* localPath, const char* remoteName, uint64_t* bytes, uint32_t* percent,
                           double* rate) {
    // Wraps the three plain result variables in a progress object, so both forms of the call share
    // one implementation.
    ZOR_FtpProgressVars progress(bytes, percent, rate);
    return GetFile(localPath, remoteName, &progress);
}

int ZOR_FtpClient::PutFile(const char* localPath, const char* remoteName, uint64_t* bytes, uint32_t* percent,
                           double* rate) {
    ZOR_FtpProgressVars progress(bytes, percent, rate);
    return PutFile(localPath, remoteName, &progress);
}

// Reads exactly size bytes in pieces, checks for a stop request before each one and adds them to
// the part file. Committing that file is left to GetFile. For size 0 the loop is skipped, but the
// end of the data is still checked.
int ZOR_FtpClient::ReceiveFile(ZOR_PartFile* file, ZOR_TcpSock* data, const char* remoteName, uint64_t size,
                               ZOR_FtpProgress* progress, double* rate) {
    std::vector<char> piece(kFilePiece);
    ZOR_PerfCounter counter;
    counter.Start();
    uint64_t done = 0;
    while (done < size) {
        if (progress->IsCanceled()) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_FtpClient::GetFile: transfer canceled - %s",
                       ZOR_ShownName(remoteName).c_str());
            return 0;
        }
        uint32_t length = uint32_t(std::min<uint64_t>(size - done, kFilePiece));
        uint32_t got = 0;
        // ReadData also succeeds when the server closes early, so the count shows whether the file
        // came in short.
        if (!ReadData(data, piece.data(), length, &got) || got != length) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_FtpClient::GetFile: Unable to read remote file - %s",
                       ZOR_ShownName(remoteName).c_str());
            return 0;
        }
        // Taken before the local write, so the time of the latest write is not in the rate; those
        // of earlier pieces are.
        double elapsed = counter.GetTime();
        if (!file->Add(piece.data(), length)) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_FtpClient::GetFile: Unable to write local file - %s",
                       ZOR_ShownName(remoteName).c_str());
            return 0;
        }
        done += length;
        *rate = Rate(done, elapsed);
        progress->Update(done, Percent(done, size), *rate);
    }
    // A file that grew after SIZE, or a server that sends more than it said.
    return ReadDataEnd(data, "GetFile", remoteName, size);
}

// Order matters: the size is needed to tell a complete file from a broken one, the local file is
// opened before the data connection, and Commit comes only after the server's 226. After RETR has
// been tried, a failure before the final reply goes through Abandon.
int ZOR_FtpClient::GetFile(const char* localPath, const char* remoteName, ZOR_FtpProgress* progress) {
    // Declared first, so m_transfer is cleared on every return and the waits in Abandon and
    // FinalReply can still see a stop request.
    TransferScope scope(&m_transfer, progress);
    progress->Update(0, 0, 0.0);
    if (!localPath || !remoteName) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_FtpClient::GetFile: invalid argument");
        return 0;
    }
    uint64_t size = 0;
    if (!GetRemoteSize(remoteName, &size)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_FtpClient::GetFile: %s - remote file not found",
                   HasLineBreak(remoteName) ? "" : remoteName);
        return 0;
    }
    // The old local file stays until the whole download is in.
    ZOR_PartFile file(localPath);
    if (!file.Open()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_FtpClient::GetFile: Invalid local file name - %s",
                   ZOR_ShownName(localPath).c_str());
        return 0;
    }
    std::unique_ptr<ZOR_TcpSock> data;
    // No transfer has been started at this point, so there is no final reply to collect and a
    // plain return is enough.
    if (!OpenDataConnection("GetFile", &data)) return 0;
    if (!BeginRetrieve("GetFile", remoteName, "RETR command error")) return Abandon(&data);
    double rate = 0.0;
    if (!ReceiveFile(&file, data.get(), remoteName, size, progress, &rate)) {
        // The percentage returns to 0 on failure, so a caller does not take a broken download for
        // a finished one.
        progress->SetPercent(0);
        return Abandon(&data);
    }
    uint32_t code = 0;
    if (!FinalReply(&data, &code)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_FtpClient::GetFile: no final reply after the data - %s",
                   ZOR_ShownName(remoteName).c_str());
        progress->SetPercent(0);
        return 0;
    }
    if (code != 226) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_FtpClient::GetFile: %s - final reply error - %" PRIu32,
                   ZOR_ShownName(remoteName).c_str(), code);
        progress->SetPercent(0);
        return 0;
    }
    if (!file.Commit()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_FtpClient::GetFile: Unable to write local file - %s",
                   ZOR_ShownName(remoteName).c_str());
        progress->SetPercent(0);
        return 0;
    }
    progress->Update(size, 100, rate);
    return 1;
}

// A refusal such as 550 is the complete answer and adds nothing to m_owed. With 150 the server
// owes a second reply, which FinalReply or Abandon takes.
int ZOR_FtpClient::BeginRetrieve(const char* op, const char* remoteName, const char* errorText) {
    std::string reply;
    uint32_t code = 0;
    if (!SendCommand("RETR", remoteName, &code, &reply)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_FtpClient::%s: Unable to send RETR command.", op);
        return 0;
    }
    // Every code up to 150 opens the transfer; a 226 sent in the same packet
    // stays in the reader for FinalReply. A preliminary reply owes a final one.
    if (code < 200) ++m_owed;
    if (code > 150) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_FtpClient::%s: %s - %s - %" PRIu32, op, ZOR_ShownName(remoteName).c_str(),
                   errorText, code);
        return 0;
    }
    return 1;
}

// Closing comes first because in an upload the end of the data connection is what tells the server
// that the file is complete; waiting for the reply before that could last until the time-out.
int ZOR_FtpClient::FinalReply(std::unique_ptr<ZOR_TcpSock>* data, uint32_t* code) {
    (*data)->Close();
    data->reset();
    std::string reply;
    return ReadReply(&reply, code);
}

// The server answers a broken transfer only after it sees the data connection
// end: that reply is read here, within the reply time-out, so that it is
// never taken for a later command's. When it does not come (or the transfer
// was stopped) it stays owed: the next command waits for it once more and is
// refused while it is missing, until it arrives or the client reconnects.
int ZOR_FtpClient::Abandon(std::unique_ptr<ZOR_TcpSock>* data) {
    if (*data) (*data)->Close();
    data->reset();
    // After a stop request only replies already there are taken, so the user does not wait for the
    // server. The return value is always 0, which lets callers end with it directly.
    if (m_transfer && m_transfer->IsCanceled()) DropLateReplies();
    else CatchUp();
    return 0;
}

// Collects everything still owed, first without waiting and then within the reply time-out for
// each reply. Returns 0 when one does not come and keeps the count, so the next command tries
// again.
int ZOR_FtpClient::CatchUp() {
    DropLateReplies();
    while (m_owed) {
        std::string reply;
        uint32_t code = 0;
        if (!ReadReply(&reply, &code)) return 0;
        ZOR_REPORT(ZOR_LEVEL_DEBUG, "ZOR_FtpClient: late reply taken - %" PRIu32, code);
    }
    return 1;
}

// Announces the length, then opens the upload. op, alloText and storText only shape the messages.
int ZOR_FtpClient::BeginStore(const char* op, const char* remoteName, uint64_t length, const char* alloText,
                              const char* storText) {
    std::string reply;
    uint32_t code = 0;
    std::string count = std::to_string(length);
    if (!SendCommand("ALLO", count.c_str(), &code, &reply)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_FtpClient::%s: Unable to send ALLO command", op);
        return 0;
    }
    // 500: a server that does not know ALLO still takes the STOR.
    if (code != 200 && code != 202 && code != 500) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_FtpClient::%s: %s - %" PRIu32, op, alloText, code);
        return 0;
    }
    if (!SendCommand("STOR", remoteName, &code, &reply)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_FtpClient::%s: Unable to send STOR command.", op);
        return 0;
    }
    // Counted before the code is judged: any preliminary reply promises a final one, even when
    // this code goes on to refuse the transfer.
    if (code < 200) ++m_owed;
    if (code != 125 && code != 150) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_FtpClient::%s: %s - %s - %" PRIu32, op, ZOR_ShownName(remoteName).c_str(),
                   storText, code);
        return 0;
    }
    return 1;
}

// *sent must be 0 on entry: the loop counts up from it, and PutFile uses the final value for its
// last progress update.
int ZOR_FtpClient::SendFile(ZOR_File* file, ZOR_TcpSock* data, const char* remoteName, uint64_t size,
                            ZOR_FtpProgress* progress, uint64_t* sent, double* rate) {
    std::vector<char> piece(kFilePiece);
    ZOR_PerfCounter counter;
    counter.Start();
    while (*sent < size) {
        if (progress->IsCanceled()) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_FtpClient::PutFile: transfer canceled - %s",
                       ZOR_ShownName(remoteName).c_str());
            return 0;
        }
        uint32_t length = uint32_t(std::min<uint64_t>(size - *sent, kFilePiece));
        uint32_t got = 0;
        uint32_t err = 0;
        // A short read means that the file shrank after its size was taken. It fails here, because
        // fewer bytes than announced would make an incomplete remote file.
        if (!file->Read(piece.data(), length, &got, &err) || got != length) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_FtpClient::PutFile: Unable to read local file - %s",
                       ZOR_ShownName(remoteName).c_str());
            return 0;
        }
        if (!WriteBuffer(data, piece.data(), length)) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_FtpClient::PutFile: Unable to write remote file - %s",
                       ZOR_ShownName(remoteName).c_str());
            return 0;
        }
        *sent += length;
        *rate = Rate(*sent, counter.GetTime());
        progress->Update(*sent, Percent(*sent, size), *rate);
    }
    return 1;
}

// The size is read once and serves both ALLO and SendFile, so bytes appended to the local file
// during the upload are not sent.
int ZOR_FtpClient::PutFile(const char* localPath, const char* remoteName, ZOR_FtpProgress* progress) {
    TransferScope scope(&m_transfer, progress);
    progress->Update(0, 0, 0.0);
    if (!localPath || !remoteName) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_FtpClient::PutFile: invalid argument");
        return 0;
    }
    ZOR_File file;
    uint32_t err = 0;
    if (!file.Open(localPath, ZOR_FILE_READ | ZOR_FILE_REGULAR, &err)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_FtpClient::PutFile: Invalid local file name - %s",
                   ZOR_ShownName(localPath).c_str());
        return 0;
    }
    std::unique_ptr<ZOR_TcpSock> data;
    if (!OpenDataConnection("PutFile", &data)) return 0;
    uint64_t size = 0;
    if (!file.GetFileSize(&size, &err)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_FtpClient::PutFile: Unable to get local file size from - %s",
                   ZOR_ShownName(localPath).c_str());
        return 0;
    }
    if (!BeginStore("PutFile", remoteName, size, "ALLO command error", "STOR command error")) return Abandon(&data);
    uint64_t sent = 0;
    double rate = 0.0;
    if (!SendFile(&file, data.get(), remoteName, size, progress, &sent, &rate)) {
        progress->SetPercent(0);
        return Abandon(&data);
    }
    uint32_t code = 0;
    // A reply that never came and one other than 226 get the same report. FinalReply has already
    // closed the data connection, so Abandon is not needed.
    if (!FinalReply(&data, &code) || code != 226) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_FtpClient::PutFile: No reply from FTP server (7)");
        progress->SetPercent(0);
        return 0;
    }
    progress->Update(sent, 100, rate);
    return 1;
}

// Shared by the buffer form of PutFile and by PutConfig. Neither sets m_transfer, so such an
// upload cannot be cancelled and is limited by the reply time-out alone.
int ZOR_FtpClient::UploadBuffer(const char* op, const void* buffer, uint64_t length, const char* remoteName,
                                const char* alloText, const char* failText) {
    std::unique_ptr<ZOR_TcpSock> data;
    if (!OpenDataConnection(op, &data)) return 0;
    if (!BeginStore(op, remoteName, length, alloText, "STOR error")) return Abandon(&data);
    if (!WriteBuffer(data.get(), buffer, length)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_FtpClient::%s: Unable to upload file - %s", op,
                   ZOR_ShownName(remoteName).c_str());
        return Abandon(&data);
    }
    uint32_t code = 0;
    if (!FinalReply(&data, &code) || code != 226) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_FtpClient::%s: %s", op, failText);
        return 0;
    }
    return 1;
}

int ZOR_FtpClient::PutFile(const void* buffer, uint64_t length, const char* remoteName) {
    // An empty buffer makes an empty remote file.
    if ((!buffer && length) || !remoteName) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_FtpClient::PutFile: Invalid data buffer");
        return 0;
    }
    // A null buffer is replaced by an empty string, so pointer arithmetic in WriteBuffer never
    // starts from null.
    return UploadBuffer("PutFile", buffer ? buffer : "", length, remoteName, "ALLO command error",
                        "No reply from FTP server (6)");
}

// Downloads into memory, decrypts with key and fills config. The whole content and the final 226
// must be in before decryption starts, so config is not touched by a failed download.
int ZOR_FtpClient::GetConfig(const char* remoteName, const char* key, ZOR_ConfigObj* config) {
    if (!remoteName || !key || !config) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_FtpClient::GetConfig: invalid argument");
        return 0;
    }
    std::unique_ptr<ZOR_TcpSock> data;
    if (!OpenDataConnection("GetConfig", &data)) return 0;
    uint64_t size = 0;
    if (!GetRemoteSize(remoteName, &size)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_FtpClient::GetConfig: Cannot get file size");
        // A plain return suffices: RETR has not been sent, and the data connection closes with its
        // owner.
        return 0;
    }
    // The size comes from the server: bounded before anything is allocated.
    if (size > kMaxConfigFile) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_FtpClient::GetConfig: Cannot alloc %" PRIu64 " bytes of memory", size + 1);
        return 0;
    }
    std::vector<char> buffer(size_t(size) + 1);
    if (!BeginRetrieve("GetConfig", remoteName, "retrieve error")) return Abandon(&data);
    if (!ReadBuffer(data.get(), buffer.data(), uint32_t(size))) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_FtpClient::GetConfig: Unable to retrieve remote file - %s",
                   ZOR_ShownName(remoteName).c_str());
        return Abandon(&data);
    }
    // Extra data fails the call, as the buffer would then hold only the beginning of the file.
    if (!ReadDataEnd(data.get(), "GetConfig", remoteName, size)) return Abandon(&data);
    buffer[size_t(size)] = 0;
    uint32_t code = 0;
    if (!FinalReply(&data, &code)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_FtpClient::GetConfig: No reply from FTP server (4)");
        return 0;
    }
    if (code != 226) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_FtpClient::GetConfig: Invalid reply status (4) - %" PRIu32, code);
        return 0;
    }
    // Takes off the additional zero byte, so that ZOR_Db works on exactly the bytes received.
    buffer.resize(size_t(size));
    if (!ZOR_Db(key, &buffer)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_FtpClient::GetConfig: Unable to decrypt data buffer.");
        return 0;
    }
    uint32_t err = 0;
    if (!config->Deserialize(buffer.data(), uint32_t(buffer.size()), &err)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_FtpClient::GetConfig: Unable to deserialize config - %s",
                   ZOR_ShownName(remoteName).c_str());
        return 0;
    }
    return 1;
}

// Serializes and encrypts before any connection is opened, so a failure in either step leaves the
// remote file alone.
int ZOR_FtpClient::PutConfig(const char* remoteName, const char* key, ZOR_ConfigObj* config) {
    if (!remoteName || !key || !config) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_FtpClient::PutConfig: invalid argument");
        return 0;
    }
    std::vector<char> buffer = config->SerializeToBytes();
    if (buffer.empty()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_FtpClient::PutConfig: Unable to serialize config object.");
        return 0;
    }
    if (!ZOR_Cb(key, &buffer)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_FtpClient::PutConfig: Unable to encrypt config data.");
        return 0;
    }
    // The length comes from the buffer after encryption, which may differ from the serialized
    // size, and ALLO must announce what is really sent.
    return UploadBuffer("PutConfig", buffer.data(), buffer.size(), remoteName, "Allocate command error",
                        "No reply from FTP server (5)");
}

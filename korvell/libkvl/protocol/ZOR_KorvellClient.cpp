/*
 * Connects to a server and turns each operation of the command protocol into a request and a
 * reply. One constructor goes straight to the port; the other prefers the local socket when the
 * host is this machine, and takes the port there only after checking who holds the connection.
 * Both end in Attach, which sets up the connection the calls use. Operations from X rows run
 * through Exchange, while Login, GetTaskStatus and SetupSmtpServer build their calls by hand. They
 * share one request, one reply and one refusal text, so a call must be finished before the next
 * starts.
 */
#include "protocol/ZOR_KorvellClient.h"

#include <strings.h>
#include <algorithm>
#include <vector>
#include "core/ZOR_Report.h"
#include "net/ZOR_ListenerOwner.h"
#include "net/ZOR_LocalSocket.h"
#include "net/ZOR_ThisHost.h"
#include "os/ZOR_FileFacts.h"
#include "protocol/ZOR_KorvellFields.h"
#include "text/ZOR_OneLine.h"

namespace {
namespace Command = ZOR_KorvellFields::Command;
namespace Field = ZOR_KorvellFields;
}  // namespace

ZOR_KorvellClient::ZOR_KorvellClient(const char* host, uint16_t port, uint32_t transportValue, uint32_t* err) {
    Attach(ZOR_CreateTransport(nullptr, host, port, transportValue, err), host, port);
}

ZOR_KorvellClient::ZOR_KorvellClient(const char* host, uint16_t port, const std::string& localSocket,
                                     uint32_t transportValue, uint32_t* err) {
    // Zero stands for the client's default here, while ZOR_CreateTransport below still gets the
    // caller's value unchanged.
    uint32_t timeout = transportValue ? transportValue : ZOR_Client::kDefaultConnectTimeout;
    // A host named as this one tries the local socket before any connection.
    bool spelledLocal = IsLocalHost(host);
    if (spelledLocal && AttachLocal(host, port, localSocket, timeout)) return;
    std::unique_ptr<ZOR_VirtualTcpSock> sock(ZOR_CreateTransport(nullptr, host, port, transportValue, err));
    if (!sock) return;
    // This host is judged by the address reached, however it was spelled.
    char peer[64] = {};
    sock->GetPeerName(peer, sizeof peer);
    if (!ZOR_ThisHost::Is(peer)) {
        Attach(sock.release(), host, port);
        return;
    }
    // Reached with spelledLocal false when, say, the machine's own network name was given: only
    // the peer address showed that the local socket is worth a try. If it serves, the TCP
    // connection is dropped unused.
    if (!spelledLocal && AttachLocal(host, port, localSocket, timeout)) return;
    // No server's socket answered: the port of this host is used only when
    // a server that may be trusted took the connection; nothing is sent otherwise.
    m_connectRefusal = ConnectionRefusal(sock.get(), peer, port, localSocket);
    if (!m_connectRefusal.empty()) {
        // Attach is skipped, so m_connection stays null and each later call fails in
        // ZOR_KorvellCall::Run before anything is sent.
        if (err) *err = ZOR_ERR_ACCESS_DENIED;
        return;
    }
    Attach(sock.release(), host, port);
}

bool ZOR_KorvellClient::AttachLocal(const char* host, uint16_t port, const std::string& localSocket, uint32_t timeout) {
    if (localSocket.empty()) return false;
    uint32_t localErr = 0;
    Attach(ZOR_LocalSocket::Connect(localSocket, timeout, &localErr), host, port);
    // Attach returns nothing, so m_valid tells whether it worked; this holds because no other
    // Attach has run on the object before this one.
    m_localConnection = m_valid != 0;
    return m_localConnection;
}

std::string ZOR_KorvellClient::ConnectionRefusal(ZOR_VirtualTcpSock* sock, const std::string& address, uint16_t port,
                                                 const std::string& localSocket) {
    std::string place = (address.find(':') == std::string::npos ? address : "[" + address + "]") + ":" +
                        std::to_string(port);
    std::string why;
    // The process that took this very connection decides, and the listener
    // that holds the port must be one to trust as well.
    uid_t taker = 0;
    if (!ZOR_ListenerOwner::FindAccepted(sock->GetDescriptor(), kAcceptedTimeout, &taker, &why))
        return "No listener on " + place + " was found (" + why + "), so the login was not sent.";
    std::vector<uid_t> owners = ZOR_ListenerOwner::Find(address, port, &why);
    // Put first, so that if several owners fail the check the text names the one that took this
    // connection. A single owner that fails is enough to refuse.
    owners.insert(owners.begin(), taker);
    for (uid_t owner : owners)
        if (!ZOR_LocalSocket::IsTrustedServer(localSocket, owner))
            return "The listener on " + place + " belongs to user " + ZOR_OneLine(ZOR_GetUserNameOf(owner)) + " (uid " +
                   std::to_string(owner) + "), not to root, this user or the server's user, so the login was not sent.";
    return "";
}

bool ZOR_KorvellClient::IsLocalHost(const char* host) {
    if (!host) return true;
    for (const char* local : {"", "localhost", "127.0.0.1", "::1"})
        if (strcasecmp(host, local) == 0) return true;
    return false;
}

void ZOR_KorvellClient::Attach(ZOR_VirtualTcpSock* sock, const char* host, uint16_t port) {
    // A failed connect arrives here as null and leaves the object unconnected, so callers can pass
    // the result on unchecked.
    if (!sock) return;
    auto* trans = new ZOR_MsgTrans(sock);
    if (!trans->IsValid()) {
        ZOR_GetReportFunction("ZOR_KorvellClient", __LINE__)(ZOR_LEVEL_DEBUG, "Cannot create MsgTransport");
        delete trans;
        return;
    }
    m_connection = std::make_unique<ZOR_Client>(trans, 0);
    m_port = port;
    m_host = host ? host : "";
    m_fullName = m_host + ":" + std::to_string(port);
    m_valid = 1;
}

ZOR_KorvellClient::~ZOR_KorvellClient() = default;

// Building the call resets the shared messages and empties m_refusalReason, so the text of the
// previous refusal is gone from this point.
ZOR_KorvellCall ZOR_KorvellClient::Call(const char* command) {
    return ZOR_KorvellCall(m_connection.get(), &m_request, &m_reply, m_replyTimeout, command, &m_refusalReason);
}

namespace {

// The request part of a parameter: inputs go into the request, outputs wait.
void Send(ZOR_KorvellCall& call, const char* field, uint32_t value) { call.Param(field, value); }
// The parameter's type alone decides its direction: const char* is an input and char* an output
// buffer, just as ZOR_ConfigObj* goes in and ZOR_ConfigObj** comes out. Dropping a const in a
// command row would therefore silently turn an input into an output.
void Send(ZOR_KorvellCall& call, const char* field, const char* value) { call.Param(field, value); }
void Send(ZOR_KorvellCall& call, const char* field, ZOR_ConfigObj* obj) { call.Param(field, obj); }
void Send(ZOR_KorvellCall&, const char*, uint32_t*) {}
void Send(ZOR_KorvellCall&, const char*, char*) {}
void Send(ZOR_KorvellCall&, const char*, ZOR_ConfigObj**) {}

// The reply part: outputs are read from the reply, inputs are done.
int Receive(ZOR_KorvellCall&, const char*, uint32_t) { return 1; }
int Receive(ZOR_KorvellCall&, const char*, const char*) { return 1; }
int Receive(ZOR_KorvellCall&, const char*, ZOR_ConfigObj*) { return 1; }
int Receive(ZOR_KorvellCall& call, const char* field, uint32_t* out) { return call.Result(field, out); }
int Receive(ZOR_KorvellCall& call, const char* field, char* out) { return call.Result(field, out); }
int Receive(ZOR_KorvellCall& call, const char* field, ZOR_ConfigObj** out) { return call.Result(field, out); }

}  // namespace

// P is deduced from the member pointer alone; type_identity_t keeps the arguments out of
// deduction, so they convert to the declared parameter types and pick the matching Send and
// Receive.
template <typename... P>
int ZOR_KorvellClient::Exchange(const char* command, int (ZOR_VirtualKorvell::*)(P...),
                                const std::array<const char*, sizeof...(P)>& fields, std::type_identity_t<P>... args) {
    ZOR_KorvellCall call = Call(command);
    size_t i = 0;
    (Send(call, fields[i++], args), ...);
    if (!call.Run()) return 0;
    // Counts again from the first field, as inputs also use up an index: in GetJobStatus, Receive
    // skips jobId at 0 and reads totalTasks from the field at 1.
    i = 0;
    // Runs left to right and stops at the first missing output, so earlier outputs may be written
    // although the call returns 0. Without parameters the fold is true and the result 1.
    return (Receive(call, fields[i++], args) && ...);
}

#define ZOR_KORVELL_CALL(name, access, parameters, names, fields)             \
    int ZOR_KorvellClient::name parameters {                                  \
        return Exchange(Command::k##name, &ZOR_VirtualKorvell::name,          \
                        {ZOR_KORVELL_UNPAREN fields} ZOR_KORVELL_ARGS names); \
    }
// H rows expand to nothing here, yet the header declares them, so each needs its definition below.
#define ZOR_KORVELL_BY_HAND(name, access, parameters)
ZOR_KORVELL_COMMANDS(ZOR_KORVELL_CALL, ZOR_KORVELL_BY_HAND)
#undef ZOR_KORVELL_CALL
#undef ZOR_KORVELL_BY_HAND

int ZOR_KorvellClient::Login(const char* hostName, const char* userName, const char* password, uint32_t* loginStatus) {
    // A server on this host answers its local socket at once, or not at all.
    uint32_t timeout = m_localConnection ? std::min(m_replyTimeout, kLocalLoginTimeout) : m_replyTimeout;
    // Built directly because Call would use the full reply time-out; on the local socket the
    // smaller limit applies, 10000 ms instead of 60000, reported as "10 s".
    ZOR_KorvellCall call(m_connection.get(), &m_request, &m_reply, timeout, Command::kLogin, &m_refusalReason);
    call.Param(Field::kHostName, hostName).Param(Field::kUserName, userName).Param(Field::kPassword, password);
    if (call.Run()) return call.Result(Field::kLoginStatus, loginStatus);
    if (m_localConnection && call.TimedOut())
        m_refusalReason = "the server's local socket gave no answer within " + std::to_string(timeout / 1000) + " s";
    return 0;
}

int ZOR_KorvellClient::GetTaskStatus(uint32_t taskId, uint32_t* status, char* statusString, char* progressString) {
    ZOR_KorvellCall call = Call(Command::kGetTaskStatus);
    call.Param(Field::kTaskId, taskId);
    // Emptied before the exchange, so that a failed call or a reply without the field does not
    // leave the text of an earlier task.
    m_taskAhead.clear();
    if (!call.Run() || !call.Result(Field::kStatus, status) || !call.Result(Field::kStatusString, statusString) ||
        !call.Result(Field::kProgressString, progressString))
        return 0;
    // Only a waiting task has one, and only from a server that names it.
    m_reply.GetBody()->GetField(Field::kTaskAhead, &m_taskAhead);
    return 1;
}

int ZOR_KorvellClient::SetupSmtpServer(const char* serverName, const char* userName, const char* password,
                                       const char* sourceAddress, uint32_t port, uint32_t connectMode,
                                       uint32_t secureConnect, uint32_t doLogin, uint32_t doVerify, uint32_t* status) {
    ZOR_KorvellCall call = Call(Command::kSetupSmtpServer);
    call.Param(Field::kServerName, serverName)
        .Param(Field::kUserName, userName)
        .Param(Field::kPassword, password)
        .Param(Field::kSourceAddress, sourceAddress)
        .Param(Field::kPort, port)
        .Param(Field::kConnectMode, connectMode)
        .Param(Field::kSecureConnect, secureConnect)
        .Param(Field::kDoLogin, doLogin)
        .Param(Field::kDoVerify, doVerify);
    m_smtpSetupReason.clear();
    // This reason comes with an accepted reply and explains the status; the reason of an "ERR"
    // reply goes to m_refusalReason instead.
    if (!call.Run() || !call.Result(Field::kStatus, status)) return 0;
    // A server that names no reason sends none.
    m_reply.GetBody()->GetField(Field::kReason, &m_smtpSetupReason);
    return 1;
}

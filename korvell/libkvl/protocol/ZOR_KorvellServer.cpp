/*
 * Turns each request of a connection into a call on that connection's agent. Start registers one
 * handler per row of the command list, and Dispatch checks the login state before it lets the base
 * class run one. Rows that list their fields get a generated handler that goes through Serve;
 * Login, GetTaskStatus and SetupSmtpServer are written out below. The agent is made when the
 * connection opens, looked up by client id for each request and deleted when it closes. Login
 * first waits for a turn at a brake, then asks the agent, then tells the brake how it went,
 * because that outcome sets the delay of later answers.
 */
#include "protocol/ZOR_KorvellServer.h"

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <tuple>
#include <utility>

#include "core/ZOR_Report.h"
#include "core/ZOR_ReportCapture.h"
#include "protocol/ZOR_KorvellCommand.h"
#include "protocol/ZOR_KorvellFields.h"

namespace {
namespace Command = ZOR_KorvellFields::Command;
namespace Field = ZOR_KorvellFields;

}  // namespace

// The rows are built once, on the first call, and are never changed afterwards, so FindCommand can
// hand out pointers into the vector. Both kinds of row go through the same macro here, which puts
// the handlers written by hand in the table beside the generated ones.
const std::vector<ZOR_KorvellServer::CommandRow>& ZOR_KorvellServer::GetCommands() {
    static const std::vector<CommandRow> kRows = {
#define ZOR_KORVELL_ROW(name, access, ...) {Command::k##name, &ZOR_KorvellServer::name, ZOR_KorvellAccess::access},
        ZOR_KORVELL_COMMANDS(ZOR_KORVELL_ROW, ZOR_KORVELL_ROW)
#undef ZOR_KORVELL_ROW
    };
    return kRows;
}

const ZOR_KorvellServer::CommandRow* ZOR_KorvellServer::FindCommand(const char* name) {
    if (!name) return nullptr;
    // The first letters are compared before strcmp is called, which passes over most rows cheaply.
    // The match is exact and case counts; the empty name matches no named row, since its first
    // character is the terminator.
    for (const CommandRow& row : GetCommands())
        if (row.name[0] == name[0] && std::strcmp(row.name, name) == 0) return &row;
    return nullptr;
}

ZOR_KorvellServer::ZOR_KorvellServer(ZOR_KorvellVirtualFactory* factory, uint16_t port, uint32_t* err)
    : ZOR_Server<ZOR_KorvellServer>(port, err), m_factory(factory) {
    // Start belongs in the constructor body: by then the base has tried the port and set m_valid,
    // and both brakes are built.
    Start();
}

ZOR_KorvellServer::ZOR_KorvellServer(ZOR_KorvellVirtualFactory* factory, const char* address, uint16_t port,
                                     uint32_t* err)
    : ZOR_Server<ZOR_KorvellServer>(address, port, err), m_factory(factory) {
    Start();
}

// Connections call back into this object until they have been stopped.
ZOR_KorvellServer::~ZOR_KorvellServer() { Stop(); }

// A server whose port could not be opened still answers on its local socket
// (ListenLocal): its commands are registered all the same, and it stays invalid.
void ZOR_KorvellServer::Start() {
    // The result of opening the port is put aside and m_valid held at 0 until the setup is
    // through. If Lock fails below, the early return leaves the server invalid even though its
    // port is open; otherwise the saved value comes back, which is 0 again for a port that failed.
    const int listening = m_valid;
    m_valid = 0;
    SetOwner(this);
    SetLoginTimeout(kLoginTimeout);
    SetIdleTimeout(kIdleTimeout);
    SetLoginFrameSize(kLoginFrameSize);
    SetMaxPerAddress(kPendingPerAddress);
    for (const CommandRow& row : GetCommands()) RegisterCommand(row.name, row.handler);
    if (!Lock()) {
        ZOR_GetReportFunction("ZOR_Server", __LINE__)(ZOR_LEVEL_ERROR, "Lock error !!!");
        return;
    }
    m_valid = listening;
}

int ZOR_KorvellServer::Dispatch(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    // The capture must exist before the lookup and the handler run, because Reason() further down
    // is made from what was reported while it was in place.
    ZOR_ReportCapture reported(ZOR_LEVEL_DEBUG);
    const CommandRow* row = FindCommand(request->GetCommand());
    // A name without a row does not stop here: it goes on to the base Dispatch, which has the
    // answer to unknown commands. Only rows marked kLoggedIn are held back, so a row with another
    // access value can be served before login.
    if (row && row->access == ZOR_KorvellAccess::kLoggedIn && !client->IsAuthenticated()) {
        // The texts are reported rather than written to the reply, so they reach the Reason field
        // by the same way as the errors of a handler that failed.
        for (const char* text : kNotLoggedIn) ZOR_REPORT(ZOR_LEVEL_ERROR, "%s", text);
    } else if (ZOR_Server<ZOR_KorvellServer>::Dispatch(client, request, reply)) {
        return 1;
    }
    std::string reason = reported.Reason();
    ZOR_ConfigObj* body = reply->GetBody();
    // A Reason that the handler has already put in the reply is kept, as it is more exact than the
    // collected reports. With nothing reported, no field is added.
    if (!reason.empty() && !body->IsFieldExists(Field::kReason)) body->AddField(Field::kReason, reason.c_str(), 0);
    return 0;
}

int ZOR_KorvellServer::ConnectEvent(ZOR_Client* client) {
    // The result is not looked at: when the factory has no agent to give, the connection stays
    // open and its commands fail later, where GetAgent returns NULL.
    if (m_factory) m_factory->CreateAgent(client->GetId());
    return 1;
}

int ZOR_KorvellServer::DisconnectEvent(ZOR_Client* client) {
    if (m_factory) m_factory->DeleteAgent(client->GetId());
    return 1;
}

ZOR_VirtualKorvell* ZOR_KorvellServer::GetAgent(ZOR_Client* client) {
    // NULL stands for a server without a factory as well as for a client the factory has no agent
    // for. Handlers test for it before they call an operation.
    return m_factory ? m_factory->GetAgent(client->GetId()) : nullptr;
}

namespace {

// One parameter of an X row on the server end: Read takes an input from the
// request, Arg is what the operation gets, Keep takes a reply object into
// the handler's care once the operation has succeeded, Write answers an output.
template <typename T>
struct Slot;

// The parameter type of the agent's operation picks the slot: plain values and const text are
// inputs, pointers to be filled are outputs. The general template has no body, so a row with any
// other parameter type does not compile until a slot is written for it.
template <>
struct Slot<uint32_t> {
    uint32_t value = 0;
    int Read(ZOR_KorvellCommand& cmd, const char* field) { return cmd.Get(field, &value); }
    uint32_t Arg() { return value; }
    void Keep() {}
    int Write(ZOR_KorvellCommand&, const char*) { return 1; }
};

template <>
struct Slot<const char*> {
    // Holds the text itself, so the pointer from Arg stays good for the whole operation; the slot
    // lives until Serve has written the reply.
    std::string value;
    int Read(ZOR_KorvellCommand& cmd, const char* field) { return cmd.Get(field, &value); }
    const char* Arg() { return value.c_str(); }
    void Keep() {}
    int Write(ZOR_KorvellCommand&, const char*) { return 1; }
};

template <>
struct Slot<ZOR_ConfigObj*> {
    ZOR_ConfigObj* value = nullptr;  // stays the request's
    int Read(ZOR_KorvellCommand& cmd, const char* field) { return cmd.Get(field, &value); }
    ZOR_ConfigObj* Arg() { return value; }
    void Keep() {}
    int Write(ZOR_KorvellCommand&, const char*) { return 1; }
};

template <>
struct Slot<uint32_t*> {
    // An output asks nothing of the request, so Read succeeds without looking at it. An operation
    // that succeeds without setting the value answers 0.
    uint32_t value = 0;
    int Read(ZOR_KorvellCommand&, const char*) { return 1; }
    uint32_t* Arg() { return &value; }
    void Keep() {}
    int Write(ZOR_KorvellCommand& cmd, const char* field) { return cmd.Put(field, value); }
};

template <>
struct Slot<char*> {
    // The operation gets a bare pointer and no size, so it must keep within ZOR_NAME_SIZE bytes,
    // the terminator included. An untouched buffer answers the empty text.
    char value[ZOR_NAME_SIZE] = "";
    int Read(ZOR_KorvellCommand&, const char*) { return 1; }
    char* Arg() { return value; }
    void Keep() {}
    int Write(ZOR_KorvellCommand& cmd, const char* field) { return cmd.Put(field, value); }
};

template <>
struct Slot<ZOR_ConfigObj**> {
    ZOR_ConfigObj* value = nullptr;
    // Covers the time between the operation's success and Write: if an earlier output cannot be
    // written, the object is deleted with the slot instead of leaking.
    std::unique_ptr<ZOR_ConfigObj> owned;
    int Read(ZOR_KorvellCommand&, const char*) { return 1; }
    ZOR_ConfigObj** Arg() { return &value; }
    // Runs only after the operation returned success. What an operation leaves in value when it
    // fails is not deleted here, so a failing one must keep or release its object itself.
    void Keep() { owned.reset(value); }
    // The release happens before Attach runs, so from this call on the object is Attach's concern,
    // whatever it returns.
    int Write(ZOR_KorvellCommand& cmd, const char* field) { return cmd.Attach(field, owned.release()); }
};

// The count of an operation's parameters, for the check of the rows.
template <typename... P>
constexpr size_t Arity(int (ZOR_VirtualKorvell::*)(P...)) {
    return sizeof...(P);
}

}  // namespace

template <typename... P>
int ZOR_KorvellServer::Serve(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply, const char* command,
                             int (ZOR_VirtualKorvell::*operation)(P...),
                             const std::array<const char*, sizeof...(P)>& fields) {
    return [&]<size_t... I>(std::index_sequence<I...>)->int {
        ZOR_KorvellCommand cmd(command, request, reply);
        std::tuple<Slot<P>...> slots;
        // Inputs are read from left to right and the first failure ends the command, so the agent
        // is never called with only part of its inputs.
        if (!(std::get<I>(slots).Read(cmd, fields[I]) && ...)) return 0;
        ZOR_VirtualKorvell* agent = GetAgent(client);
        if (!agent || !(agent->*operation)(std::get<I>(slots).Arg()...)) return 0;
        (std::get<I>(slots).Keep(), ...);
        // Ok comes last and only when each output was written, so a reply that lacks a field is
        // not reported as a success.
        return (std::get<I>(slots).Write(cmd, fields[I]) && ...) && cmd.Ok();
    }
    (std::index_sequence_for<P...>{});
}

// Every parameter of a row has its field.
#define ZOR_KORVELL_CHECK(name, access, parameters, names, fields)                                                 \
    static_assert(                                                                                                 \
        std::initializer_list<const char*>{ZOR_KORVELL_UNPAREN fields}.size() == Arity(&ZOR_VirtualKorvell::name), \
        #name ": one field per parameter");
// Rows without a field list expand to nothing, both in this check and in the generated handlers
// below. Each such row therefore needs a handler body of its own in order to link.
#define ZOR_KORVELL_BY_HAND(name, access, parameters)
ZOR_KORVELL_COMMANDS(ZOR_KORVELL_CHECK, ZOR_KORVELL_BY_HAND)
#undef ZOR_KORVELL_CHECK

#define ZOR_KORVELL_HANDLER(name, access, parameters, names, fields)                            \
    int ZOR_KorvellServer::name(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) { \
        return Serve(client, request, reply, Command::k##name, &ZOR_VirtualKorvell::name,       \
                     {ZOR_KORVELL_UNPAREN fields});                                             \
    }
ZOR_KORVELL_COMMANDS(ZOR_KORVELL_HANDLER, ZOR_KORVELL_BY_HAND)
#undef ZOR_KORVELL_HANDLER
#undef ZOR_KORVELL_BY_HAND

int ZOR_KorvellServer::Login(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    std::string hostName;
    std::string userName;
    std::string password;
    uint32_t loginStatus = 0;
    ZOR_KorvellCommand cmd(Command::kLogin, request, reply);
    if (!cmd.Get(Field::kHostName, &hostName) || !cmd.Get(Field::kUserName, &userName) ||
        !cmd.GetSecret(Field::kPassword, &password))
        return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    // The old login ends here, before the wait and the comparison, so a connection that logs in
    // again and is refused does not keep its former rights. A request whose fields could not be
    // read has returned above and changes nothing.
    client->SetAuthenticated(0);
    if (!agent) return 0;
    // The password is compared only in its turn: guessing goes no faster than the brake.
    uint32_t lateMs = 0;
    if (!AwaitTurn(client, &lateMs)) {
        // The connection is marked before the pause, so the mark stands even when the pause is cut
        // short. loginStatus is still 0, and the client gets an ordinary reply saying so.
        Refused(client);
        WaitBeforeRefusal(client, kNoTurnPause);
        return cmd.Put(Field::kLoginStatus, loginStatus) && cmd.Ok();
    }
    // An operation that fails outright is neither a right nor a wrong login: the command ends
    // unauthenticated and the brake counts nothing for the address.
    if (!agent->Login(hostName.c_str(), userName.c_str(), password.c_str(), &loginStatus)) return 0;
    if (loginStatus == 1) {
        client->SetAuthenticated(1);
        LoginThrottleOf(client)->Succeeded(client->GetPeerAddress());
    } else {
        // The answer waits longer with each failure from the address.
        uint32_t failures = LoginThrottleOf(client)->Failed(client->GetPeerAddress());
        Refused(client);
        WaitBeforeRefusal(client, ZOR_KvlLoginThrottle::AnswerDelay(failures, lateMs));
    }
    return cmd.Put(Field::kLoginStatus, loginStatus) && cmd.Ok();
}

bool ZOR_KorvellServer::IsRememberedAddress(const std::string& key) { return LoginThrottle()->IsRemembered(key); }

ZOR_KvlLoginThrottle* ZOR_KorvellServer::LoginThrottleOf(ZOR_Client* client) {
    return client->IsLocal() ? &m_localThrottle : LoginThrottle();
}

bool ZOR_KorvellServer::AwaitTurn(ZOR_Client* client, uint32_t* lateMs) {
    // A login whose peer has gone already takes no place in the brake.
    if (client->WaitEnded(0) == 1) return false;
    ZOR_KvlLoginThrottle* brake = LoginThrottleOf(client);
    // The last argument tells the brake that this connection has been refused before, which ranks
    // it behind first attempts that are otherwise equal.
    uint64_t ticket = brake->Enter(client->GetPeerAddress(), client->WasLoginRefused() != 0);
    // No ticket means that the brake was full of better claims; there is nothing to leave, so the
    // login is simply refused.
    if (!ticket) return false;
    // The wait starts at 0, so the first round polls at once and a free turn costs no delay. Later
    // rounds sleep for as long as the last Poll advised.
    for (uint32_t waitMs = 0;;) {
        // A stop, a connection closed to make room, or a peer that closed or
        // reset its connection gives the turn up, uncompared.
        if (GetStopEvent()->IsSet() || client->WaitEnded(waitMs) == 1) {
            // Without this the ticket would hold its place among the waiting until the brake found
            // it stale.
            brake->Leave(ticket);
            return false;
        }
        ZOR_KvlLoginThrottle::Turn turn = brake->Poll(ticket);
        *lateMs = turn.lateMs;
        // Poll removes the ticket when it reports a final state, so this way out needs no Leave.
        if (turn.state != ZOR_KvlLoginThrottle::kWait) return turn.state == ZOR_KvlLoginThrottle::kCheck;
        waitMs = turn.waitMs;
    }
}

// The first refusal of an interval is logged at once, the rest are summed
// with their peers in the line of the interval.
void ZOR_KorvellServer::Refused(ZOR_Client* client) {
    // Read back by AwaitTurn when the same connection tries again.
    client->SetLoginRefused();
    if (CountLoginRefusal(client->GetPeerAddress()))
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Korvell Server authentication failed.");
}

// Ends early when the server stops, the connection is closed to make room
// for a newer one or its peer goes, so that a closed connection keeps no thread.
void ZOR_KorvellServer::WaitBeforeRefusal(ZOR_Client* client, uint32_t delay) {
    constexpr uint32_t kSlice = 100;
    // The delay is slept in slices so that the stop event is looked at between them: 250 ms
    // becomes 100, 100 and 50. A delay of 0 returns without waiting.
    for (uint32_t left = delay; left > 0 && !GetStopEvent()->IsSet();) {
        uint32_t slice = left < kSlice ? left : kSlice;
        if (client->WaitEnded(slice) == 1) return;
        left -= slice;
    }
}

int ZOR_KorvellServer::GetTaskStatus(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    uint32_t taskId = 0;
    uint32_t status = 0;
    // Both buffers start empty and are filled through bare pointers, so the agent must keep each
    // text within ZOR_NAME_SIZE bytes.
    char statusString[ZOR_NAME_SIZE] = "";
    char progressString[ZOR_NAME_SIZE] = "";
    ZOR_KorvellCommand cmd(Command::kGetTaskStatus, request, reply);
    if (!cmd.Get(Field::kTaskId, &taskId)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->GetTaskStatus(taskId, &status, statusString, progressString)) return 0;
    if (!cmd.Put(Field::kStatus, status) || !cmd.Put(Field::kStatusString, statusString) ||
        !cmd.Put(Field::kProgressString, progressString))
        return 0;
    // After the fields every client reads: one that knows no more passes it by.
    const char* ahead = agent->GetTaskAhead();
    // The field is optional: with NULL or an empty text it is left out and the reply still
    // succeeds.
    if (ahead && *ahead && !cmd.Put(Field::kTaskAhead, ahead)) return 0;
    return cmd.Ok();
}

int ZOR_KorvellServer::SetupSmtpServer(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    std::string serverName;
    std::string userName;
    std::string password;
    std::string sourceAddress;
    uint32_t port = 0;
    uint32_t connectMode = 0;
    uint32_t secureConnect = 0;
    uint32_t doLogin = 0;
    uint32_t doVerify = 0;
    uint32_t status = 0;
    ZOR_KorvellCommand cmd(Command::kSetupSmtpServer, request, reply);
    // The chain stops at the first field that cannot be read, so the agent sees either the whole
    // set of settings or none of it.
    if (!cmd.Get(Field::kServerName, &serverName) || !cmd.Get(Field::kUserName, &userName) ||
        !cmd.GetSecret(Field::kPassword, &password) || !cmd.Get(Field::kSourceAddress, &sourceAddress) ||
        !cmd.Get(Field::kPort, &port) || !cmd.Get(Field::kConnectMode, &connectMode) ||
        !cmd.Get(Field::kSecureConnect, &secureConnect) || !cmd.Get(Field::kDoLogin, &doLogin) ||
        !cmd.Get(Field::kDoVerify, &doVerify))
        return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->SetupSmtpServer(serverName.c_str(), userName.c_str(), password.c_str(), sourceAddress.c_str(),
                                          port, connectMode, secureConnect, doLogin, doVerify, &status))
        return 0;
    // A status other than 1 is still a command that was carried out: the reply is built as a
    // success and carries the status with the agent's reason, if it has one. Dispatch adds its own
    // Reason only to commands that return 0.
    const char* reason = status == 1 ? "" : agent->GetSmtpSetupReason();
    if (reason && *reason && !cmd.Put(Field::kReason, reason)) return 0;
    return cmd.Put(Field::kStatus, status) && cmd.Ok();
}

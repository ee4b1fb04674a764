// Server end of the command protocol: listens on the control port, gives each
// connection an agent from the factory, and routes every request by its
// command name to the handler of the same name (protocol/ZOR_KorvellCommands.h),
// which calls the agent's operation of that name and builds the reply. A
// connection counts as logged in from a successful Login until a refused one.
// A login is compared only when the login brake gives it its turn; one that
// gets none is refused without being compared, after kNoTurnPause; one whose
// peer closes or resets its connection leaves the brake at once. A command
// whose row needs a login is refused on a connection that is not logged in
// before its handler runs; every refused command's "ERR" carries the reason
// (the errors reported while it was served) in its Reason field.
#pragma once
#include <array>
#include <atomic>
#include <string>
#include <vector>
#include "command/ZOR_Server.h"
#include "protocol/ZOR_KorvellVirtualFactory.h"
#include "protocol/ZOR_KvlLoginThrottle.h"
#include "protocol/ZOR_VirtualKorvell.h"

class ZOR_KorvellServer : public ZOR_Server<ZOR_KorvellServer> {
public:
    // Limits of the connections (the host may change them, ZOR_VirtualCmdServer).
    static constexpr uint32_t kLoginTimeout = 5000;         // ms to log in
    static constexpr uint32_t kIdleTimeout = 3600000;       // ms a logged-in connection may stay silent
    static constexpr uint32_t kLoginFrameSize = 16u << 10;  // body bytes of a frame before login
    static constexpr uint32_t kPendingPerAddress = 16;      // connections of one address not logged in
    static constexpr uint32_t kNoTurnPause = 1000;          // ms before a login without a turn is refused

    // Listens on every interface, or on address; the factory is not owned.
    // When the port cannot be opened the server is not valid and GetPort()
    // is 0, but a local socket (ListenLocal) still serves its commands.
    ZOR_KorvellServer(ZOR_KorvellVirtualFactory* factory, uint16_t port, uint32_t* err);
    ZOR_KorvellServer(ZOR_KorvellVirtualFactory* factory, const char* address, uint16_t port, uint32_t* err);
    ~ZOR_KorvellServer() override;

    // One row of the command table.
    struct CommandRow {
        const char* name;
        Handler handler;
        ZOR_KorvellAccess access;
    };
    // The table, in the order of protocol/ZOR_KorvellCommands.h.
    static const std::vector<CommandRow>& GetCommands();
    // The row of that exact name, or NULL.
    static const CommandRow* FindCommand(const char* name);
    // The messages with which a connection that has not logged in is refused.
    static constexpr const char* kNotLoggedIn[] = {"Korvell Server authentication failed.",
                                                   "Please, login with a valid user name and password."};

    int Dispatch(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) override;

    // The brake of the logins; another one (the process's, shared with the
    // web console) may be set before the first connection. Not owned.
    void SetLoginThrottle(ZOR_KvlLoginThrottle* brake) { m_loginThrottle.store(brake ? brake : &m_ownThrottle); }
    ZOR_KvlLoginThrottle* LoginThrottle() { return m_loginThrottle.load(); }
    // The brake of the client's logins: the local socket's own, which no TCP
    // flood fills, or the TCP ports'.
    ZOR_KvlLoginThrottle* LoginThrottleOf(ZOR_Client* client);

    // Addresses that logged in right keep their connections against crowds.
    bool IsRememberedAddress(const std::string& key) override;
    int ConnectEvent(ZOR_Client* client) override;
    int DisconnectEvent(ZOR_Client* client) override;

    // Handlers, one per command.
#define ZOR_KORVELL_HANDLER(name, ...) int name(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    ZOR_KORVELL_COMMANDS(ZOR_KORVELL_HANDLER, ZOR_KORVELL_HANDLER)
#undef ZOR_KORVELL_HANDLER

private:
    void Start();
    ZOR_VirtualKorvell* GetAgent(ZOR_Client* client);
    // Waits for the login's turn (lateMs: how long after it, see the brake);
    // false when it gets none or the connection ends first.
    bool AwaitTurn(ZOR_Client* client, uint32_t* lateMs);
    void Refused(ZOR_Client* client);
    void WaitBeforeRefusal(ZOR_Client* client, uint32_t delay);
    // The handler of an X row: reads the inputs from their fields, calls the
    // agent's operation and answers the outputs under theirs.
    template <typename... P>
    int Serve(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply, const char* command,
              int (ZOR_VirtualKorvell::*operation)(P...), const std::array<const char*, sizeof...(P)>& fields);

    ZOR_KorvellVirtualFactory* m_factory;
    ZOR_KvlLoginThrottle m_ownThrottle;
    ZOR_KvlLoginThrottle m_localThrottle;  // the local socket's lane
    std::atomic<ZOR_KvlLoginThrottle*> m_loginThrottle{&m_ownThrottle};
};

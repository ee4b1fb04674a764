// Client end of the command protocol: one object is one connection to a
// server's control port; each operation sends one request and waits up to
// 60000 ms for its reply. One call at a time per object.
#pragma once
#include <array>
#include <memory>
#include <string>
#include <type_traits>

#include "command/ZOR_Client.h"
#include "command/ZOR_Message.h"
#include "protocol/ZOR_KorvellCall.h"
#include "protocol/ZOR_VirtualKorvell.h"

class ZOR_KorvellClient : public ZOR_VirtualKorvell {
public:
    static constexpr uint32_t kReplyTimeout = 60000;
    static constexpr uint16_t kNoPort = 65535;
    static constexpr uint32_t kLocalLoginTimeout = 10000;
    // ms for a server of this host to take the connection, whatever the connect time-out.
    static constexpr uint32_t kAcceptedTimeout = 5000;

    // transportValue goes to the transport unchanged (the connect time-out in ms);
    // *err tells why the connection could not be made.
    ZOR_KorvellClient(const char* host, uint16_t port, uint32_t transportValue, uint32_t* err);
    // The same; a host of this machine (one the connection reaches at a
    // loopback address or an address of this machine, ZOR_ThisHost, or one
    // spelled as IsLocalHost) is reached through the server's local socket at
    // localSocket when it takes the connection and its server may be trusted
    // (ZOR_LocalSocket::Connect), else through the port, but only when the
    // kernel's socket table shows that the connection was taken by a server
    // that may be trusted (ZOR_LocalSocket::IsTrustedServer), whatever
    // listens on the port by then: otherwise nothing is sent and
    // GetConnectRefusal says why. A login through the local socket waits
    // kLocalLoginTimeout for its answer.
    ZOR_KorvellClient(const char* host, uint16_t port, const std::string& localSocket, uint32_t transportValue,
                      uint32_t* err);
    ~ZOR_KorvellClient() override;
    // "", "localhost", 127.0.0.1 and ::1: names tried on the local socket first.
    static bool IsLocalHost(const char* host);
    // Connected through the local socket.
    bool IsLocalConnection() const { return m_localConnection; }
    ZOR_KorvellClient(const ZOR_KorvellClient&) = delete;
    ZOR_KorvellClient& operator=(const ZOR_KorvellClient&) = delete;

    const char* GetName() const { return m_host.c_str(); }
    const char* GetFullName() const { return m_fullName.c_str(); }
    uint16_t GetPort() const { return m_port; }

    int IsAgent() override { return 0; }
#define ZOR_KORVELL_CALL(name, access, parameters, ...) int name parameters override;
    ZOR_KORVELL_COMMANDS(ZOR_KORVELL_CALL, ZOR_KORVELL_CALL)
#undef ZOR_KORVELL_CALL
    // From the reply of the last SetupSmtpServer.
    const char* GetSmtpSetupReason() override { return m_smtpSetupReason.c_str(); }
    // From the reply of the last GetTaskStatus.
    const char* GetTaskAhead() override { return m_taskAhead.c_str(); }
    // Why the server refused the last call ("" when it answered, or named no
    // reason), or why a login on the local socket got no answer.
    const std::string& GetRefusalReason() const { return m_refusalReason; }
    // Why no connection was made to the port of this host although one
    // could have been ("" when none was refused).
    const std::string& GetConnectRefusal() const { return m_connectRefusal; }

private:
    // Takes the connected socket; valid when it is.
    void Attach(ZOR_VirtualTcpSock* sock, const char* host, uint16_t port);
    // Connects through the local socket; true when it serves.
    bool AttachLocal(const char* host, uint16_t port, const std::string& localSocket, uint32_t timeout);
    // Why the login may not go to the server that took sock at address ("" when it may).
    static std::string ConnectionRefusal(ZOR_VirtualTcpSock* sock, const std::string& address, uint16_t port,
                                         const std::string& localSocket);
    ZOR_KorvellCall Call(const char* command);
    // One call of an X row: sends the inputs under their fields, then reads
    // the outputs from theirs.
    template <typename... P>
    int Exchange(const char* command, int (ZOR_VirtualKorvell::*operation)(P...),
                 const std::array<const char*, sizeof...(P)>& fields, std::type_identity_t<P>... args);

    uint32_t m_replyTimeout = kReplyTimeout;
    ZOR_Message m_request;
    ZOR_Message m_reply;
    std::unique_ptr<ZOR_Client> m_connection;  // owns the message transport
    std::string m_host;
    std::string m_fullName;
    uint16_t m_port = kNoPort;
    bool m_localConnection = false;
    std::string m_smtpSetupReason;
    std::string m_taskAhead;
    std::string m_refusalReason;
    std::string m_connectRefusal;
};

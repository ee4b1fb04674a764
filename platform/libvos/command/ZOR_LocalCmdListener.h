// The command server's door for the administrator on this host: a thread
// that accepts connections on a Unix-domain socket (ZOR_LocalSocket) and
// hands over those whose peer is root or the server's own user; any other
// peer is closed unanswered and counted in a summary line per interval.
// Connections from here never wait behind the TCP port's.
#pragma once
#include <sys/types.h>
#include <functional>
#include <memory>
#include <string>
#include "command/ZOR_RefusalLog.h"
#include "core/ZOR_ThreadObj.h"
#include "net/ZOR_LocalSocket.h"

class ZOR_LocalCmdListener : public ZOR_ThreadObj {
public:
    static constexpr uint32_t kAcceptTimeout = 200;
    using Admit = std::function<void(std::unique_ptr<ZOR_VirtualTcpSock>)>;

    explicit ZOR_LocalCmdListener(Admit admit) : m_admit(std::move(admit)) {}
    ~ZOR_LocalCmdListener() override { Close(); }

    // Listens at path and starts the thread; 0 with the error code and a reason.
    int Open(const std::string& path, uint32_t* err, std::string* reason);
    // Ends the thread and removes the socket file.
    void Close();
    // Root and the server's own user.
    static bool IsAllowed(uid_t uid);

    uint32_t ThreadFunc() override;

private:
    Admit m_admit;
    ZOR_LocalSocket m_socket;
    ZOR_RefusalLog m_refusals{"Command server", "peer of another user on the local socket"};
};

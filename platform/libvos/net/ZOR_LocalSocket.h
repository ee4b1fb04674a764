// A listening Unix-domain stream socket in a folder that only this process's
// user may open (mode 0700, made when missing), the socket itself 0600. A
// link, a folder of another user or a file that is not a stale socket of ours
// is refused, never followed or replaced; the socket file goes with the object
// (only while it is still the one made here). Accepted connections are
// ZOR_VirtualTcpSock objects whose peer name is "local:<uid>".
#pragma once
#include <sys/types.h>
#include <string>
#include "core/ZOR_FdGuard.h"
#include "net/ZOR_VirtualTcpSock.h"

class ZOR_LocalSocket {
public:
    ZOR_LocalSocket() = default;
    ~ZOR_LocalSocket() { Close(); }
    ZOR_LocalSocket(const ZOR_LocalSocket&) = delete;
    ZOR_LocalSocket& operator=(const ZOR_LocalSocket&) = delete;

    // Listens at path ("<folder>/<name>"); 0 with the error code and a reason.
    int Listen(const std::string& path, uint32_t* err, std::string* reason);
    // 1 and a connection with its peer's user id; 0 on time-out (147) or error.
    int Accept(ZOR_VirtualTcpSock** out, uid_t* peerUid, uint32_t timeoutMs, uint32_t* err);
    // Stops listening and removes the socket file.
    void Close();

    // A connection to the socket at path, through no link for its folder, to
    // a server of root, of this user or of the owner of the folder above;
    // NULL with the error code when there is none.
    static ZOR_VirtualTcpSock* Connect(const std::string& path, uint32_t timeoutMs, uint32_t* err);
    // A server a client of the socket at path may trust: root, this user or
    // the owner of the folder above the socket's own (only the first two
    // without a path).
    static bool IsTrustedServer(const std::string& path, uid_t uid);

private:
    ZOR_FdGuard m_folder;  // the socket's folder, held open for the removal
    ZOR_FdGuard m_listener;
    std::string m_name;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};

/*
 * Serves and connects Unix-domain stream sockets, using file ownership and the kernel's peer
 * credentials to decide who is at the other end. Listen opens the socket's folder once and does
 * its later work relative to that descriptor, so checks and changes apply to the same folder even
 * if its path is renamed meanwhile. It must succeed before Accept can deliver anything, and Close
 * undoes it, using the folder, name and file identity that Listen recorded. Connect needs no
 * object and checks the server before handing out the connection.
 */
#include "net/ZOR_LocalSocket.h"
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <memory>
#include "net/ZOR_PosixTcpSock.h"

namespace {

// Callers may pass no place for the code.
void SetError(uint32_t* err, uint32_t code) {
    if (err) *err = code;
}

std::string Errno(const std::string& what) { return what + ": " + strerror(errno); }

// The path of an entry of an open folder, however long the folder's own path is.
bool AddressIn(int folder, const std::string& name, sockaddr_un* addr) {
    // The descriptor stands in for the folder's path, so only the entry's name uses up the small
    // sun_path field: "/proc/self/fd/7/ctl" is 19 characters wherever the folder lies.
    std::string path = "/proc/self/fd/" + std::to_string(folder) + "/" + name;
    // An equal length is refused too, because the terminating zero needs a byte.
    if (path.size() >= sizeof addr->sun_path) return false;
    *addr = sockaddr_un{};
    addr->sun_family = AF_UNIX;
    std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
    return true;
}

// A connected stream socket to the entry, blocking at most timeoutMs; -1 with errno.
int ConnectTo(int folder, const std::string& name, uint32_t timeoutMs) {
    sockaddr_un addr{};
    if (!AddressIn(folder, name, &addr)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    ZOR_FdGuard fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.Get() < 0) return -1;
    // On Linux the send time-out also limits a blocking connect, which waits while the server's
    // queue is full. 1500 ms becomes 1 s and 500000 us.
    if (timeoutMs != ZOR_INFINITE) {
        timeval limit{time_t(timeoutMs / 1000), suseconds_t(timeoutMs % 1000) * 1000};
        setsockopt(fd.Get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    }
    if (connect(fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return -1;
    // Switched only after connecting, because the connect above relies on blocking for its
    // time-out.
    if (fcntl(fd.Get(), F_SETFL, fcntl(fd.Get(), F_GETFL) | O_NONBLOCK) != 0) return -1;
    return fd.Release();
}

// "/run/app/ctl" gives "/run/app" and "ctl", "/ctl" gives "/" and "ctl", and a bare "ctl" gives
// "." as its folder. A path ending in a slash has an empty name.
void SplitPath(const std::string& path, std::string* folder, std::string* name) {
    size_t slash = path.rfind('/');
    *folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    *name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// A socket path's parts: the socket's folder and name, and that folder's own
// parent and name.
struct SocketPlace {
    std::string folderPath, name, parentPath, folderName;
};

SocketPlace PlaceOf(const std::string& path) {
    SocketPlace place;
    SplitPath(path, &place.folderPath, &place.name);
    // For "/run/app/ctl" the parent is "/run" and the folder's name "app". For "ctl" or "/ctl" the
    // folder's name is "." or empty, which Listen refuses.
    SplitPath(place.folderPath, &place.parentPath, &place.folderName);
    return place;
}

}  // namespace

int ZOR_LocalSocket::Listen(const std::string& path, uint32_t* err, std::string* reason) {
    Close();
    const auto [folderPath, name, parentPath, folderName] = PlaceOf(path);
    // The reason is built before the call, so errno is read before the folder is closed. m_name is
    // still empty on these paths, so a later Close removes no file.
    auto refuse = [&](const std::string& why, uint32_t code = ZOR_ERR_ACCESS_DENIED) {
        SetError(err, code);
        if (reason) *reason = why;
        m_folder.Reset();
        return 0;
    };
    if (name.empty() || folderName.empty() || folderName == "." || folderName == "..")
        return refuse("not a socket path in a folder of its own: " + path, ZOR_ERR_INVALID_PARAMETER);
    // The folder is made and opened without following a link.
    ZOR_FdGuard parent(open(parentPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (parent.Get() < 0) return refuse(Errno(parentPath), ZOR_ERR_FILE_NOT_FOUND);
    // An existing entry is accepted here because the open and the checks that follow decide
    // whether it will do.
    if (mkdirat(parent.Get(), folderName.c_str(), 0700) != 0 && errno != EEXIST) return refuse(Errno(folderPath));
    // Opened for reading and not with O_PATH, since fchmod does not work on an O_PATH descriptor.
    m_folder.Reset(openat(parent.Get(), folderName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (m_folder.Get() < 0) return refuse(Errno(folderPath));
    struct stat folder {};
    if (fstat(m_folder.Get(), &folder) != 0) return refuse(Errno(folderPath));
    if (folder.st_uid != geteuid()) return refuse(folderPath + " belongs to another user");
    // The mask includes the set-id and sticky bits, so a folder with any of these is also brought
    // to plain 0700.
    if ((folder.st_mode & 07777) != 0700 && fchmod(m_folder.Get(), 0700) != 0) return refuse(Errno(folderPath));

    // A socket left by a server of ours that is gone is replaced; anything else stays.
    struct stat old {};
    // The entry itself is examined, so a symbolic link fails the socket test even when it points
    // to a socket.
    if (fstatat(m_folder.Get(), name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISSOCK(old.st_mode) || old.st_uid != geteuid()) return refuse(path + " is not a socket of this user");
        ZOR_FdGuard probe(ConnectTo(m_folder.Get(), name, 1000));
        // Only a refused connection shows that nobody listens behind the file. A time-out, for
        // one, may come from a busy server, so the file is kept.
        if (probe.Get() >= 0 || errno != ECONNREFUSED) return refuse(path + " is in use");
        if (unlinkat(m_folder.Get(), name.c_str(), 0) != 0) return refuse(Errno(path));
    } else if (errno != ENOENT) {
        return refuse(Errno(path));
    }

    sockaddr_un addr{};
    if (!AddressIn(m_folder.Get(), name, &addr)) return refuse("socket name too long: " + name);
    m_listener.Reset(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (m_listener.Get() < 0) return refuse(Errno("socket"), ZOR_ERR_NETWORK);
    // The mode given before bind is the file's from the start, whatever the umask.
    fchmod(m_listener.Get(), 0600);
    // Binding never replaces an existing entry, so a file that appeared since the check above
    // makes this fail.
    if (bind(m_listener.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        m_listener.Reset();
        return refuse(Errno(path));
    }
    struct stat made {};
    // Listening comes last: until then connections are refused, so no client gets in before the
    // mode is set.
    if (fstatat(m_folder.Get(), name.c_str(), &made, AT_SYMLINK_NOFOLLOW) != 0 ||
        fchmodat(m_folder.Get(), name.c_str(), 0600, 0) != 0 || listen(m_listener.Get(), SOMAXCONN) != 0) {
        std::string why = Errno(path);
        m_listener.Reset();
        unlinkat(m_folder.Get(), name.c_str(), 0);
        return refuse(why, ZOR_ERR_NETWORK);
    }
    // The name is recorded only once everything has worked; together with device and inode it is
    // what entitles Close to delete the file.
    m_device = made.st_dev;
    m_inode = made.st_ino;
    m_name = name;
    return 1;
}

int ZOR_LocalSocket::Accept(ZOR_VirtualTcpSock** out, uid_t* peerUid, uint32_t timeoutMs, uint32_t* err) {
    if (!out || m_listener.Get() < 0) {
        SetError(err, ZOR_ERR_INVALID_PARAMETER);
        return 0;
    }
    pollfd p{m_listener.Get(), POLLIN, 0};
    int ready = poll(&p, 1, timeoutMs == ZOR_INFINITE ? -1 : int(timeoutMs));
    if (ready <= 0) {
        // An interrupted wait counts as a time-out, so a caller's loop simply comes round again.
        SetError(err, ready == 0 || errno == EINTR ? ZOR_ERR_TIMEOUT : ZOR_ERR_NETWORK);
        return 0;
    }
    ZOR_FdGuard fd(accept4(m_listener.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (fd.Get() < 0) {
        // The client may have gone between poll and accept4. The listener does not block, so this
        // shows up as an error here, and it is reported as a time-out because the listener itself
        // is still good.
        bool again = errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED;
        SetError(err, again ? ZOR_ERR_TIMEOUT : ZOR_ERR_NETWORK);
        return 0;
    }
    ucred cred{};
    socklen_t len = sizeof cred;
    // The kernel recorded these credentials when the client connected, so they do not rest on
    // anything the client sends.
    if (getsockopt(fd.Get(), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
        SetError(err, ZOR_ERR_NETWORK);
        return 0;
    }
    *peerUid = cred.uid;
    *out = ZOR_PosixTcpSock::Adopt(AF_UNIX, fd.Release());
    return 1;
}

void ZOR_LocalSocket::Close() {
    m_listener.Reset();
    // The folder must still be open here, so it is reset afterwards. A second Close finds neither
    // folder nor name and does nothing.
    if (m_folder.Get() >= 0 && !m_name.empty()) {
        struct stat now {};
        if (fstatat(m_folder.Get(), m_name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == m_device &&
            now.st_ino == m_inode)
            unlinkat(m_folder.Get(), m_name.c_str(), 0);
    }
    m_folder.Reset();
    m_name.clear();
}

ZOR_VirtualTcpSock* ZOR_LocalSocket::Connect(const std::string& path, uint32_t timeoutMs, uint32_t* err) {
    const auto [folderPath, name, parentPath, folderName] = PlaceOf(path);
    // The socket's own folder is never reached through a link.
    ZOR_FdGuard folder(open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    ZOR_FdGuard fd(folder.Get() < 0 ? -1 : ConnectTo(folder.Get(), name, timeoutMs));
    if (fd.Get() < 0) {
        // errno comes from opening the folder when that failed, otherwise from ConnectTo.
        SetError(err, errno == ENOENT   ? ZOR_ERR_FILE_NOT_FOUND
                      : errno == EACCES ? ZOR_ERR_ACCESS_DENIED
                                        : ZOR_ERR_NETWORK);
        return nullptr;
    }
    // The login goes only to a server of root, of this user or of the folder's owner.
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(fd.Get(), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || !IsTrustedServer(path, cred.uid)) {
        SetError(err, ZOR_ERR_ACCESS_DENIED);
        return nullptr;
    }
    return ZOR_PosixTcpSock::Adopt(AF_UNIX, fd.Release());
}

bool ZOR_LocalSocket::IsTrustedServer(const std::string& path, uid_t uid) {
    if (uid == 0 || uid == geteuid()) return true;
    if (path.empty()) return false;
    struct stat parent {};
    // For "/run/app/ctl" this is the owner of "/run". The owner of "/run/app" would prove nothing,
    // since Listen insists that a server own its socket's folder.
    return stat(PlaceOf(path).parentPath.c_str(), &parent) == 0 && uid == parent.st_uid;
}

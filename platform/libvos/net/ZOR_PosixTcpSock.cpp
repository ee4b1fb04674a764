/*
 * Runs TCP connections and listeners over one non-blocking descriptor, turning would-block results
 * into poll waits with a deadline. Connect or Listen fills the descriptor, Accept wraps a new one
 * in a second object, and Close or the destructor gives it back. Receive and Write try the system
 * call first and go to WaitFor when the kernel has nothing to give or no room; ReadBlock and
 * WriteBlock repeat them until the whole buffer is done. Calls return 1 or 0, and the optional
 * error code has a meaning after a 0. The lock covers storing, closing and shutting down the
 * descriptor, so that Shutdown may come from another thread.
 */
#include "net/ZOR_PosixTcpSock.h"
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {
using Clock = std::chrono::steady_clock;

// Callers may pass a null err when the reason does not matter to them.
void SetError(uint32_t* err, uint32_t code) {
    if (err) *err = code;
}

// Milliseconds left until the deadline of a wait of timeoutMs that began at start.
uint32_t Remaining(Clock::time_point start, uint32_t timeoutMs) {
    // An endless wait stays endless, however much time has passed.
    if (timeoutMs == ZOR_INFINITE) return ZOR_INFINITE;
    auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    // With a wait of 5000 ms, 1200 ms spent leaves 3800; at 5000 or more the answer is 0 rather
    // than a wrapped unsigned number. The steady clock keeps changes of the system time out of
    // this.
    return spent >= int64_t(timeoutMs) ? 0 : uint32_t(timeoutMs - spent);
}

// poll takes a signed int in which a negative number waits forever, so a large finite wait is cut
// to INT_MAX before the cast.
int PollTimeout(uint32_t ms) { return ms == ZOR_INFINITE ? -1 : ms > uint32_t(INT_MAX) ? INT_MAX : int(ms); }

// Both ways of learning that the peer is gone, a send on a closed connection and a reset, become
// one code. An errno without a case of its own reads as a general network error.
uint32_t NetworkError(int code) {
    switch (code) {
    case EPIPE:
    case ECONNRESET: return ZOR_ERR_PEER_CLOSED;
    case ETIMEDOUT: return ZOR_ERR_TIMEOUT;
    default: return ZOR_ERR_NETWORK;
    }
}

// Frees the getaddrinfo result on each way out of the function that holds it; a failed lookup
// leaves head null.
struct AddrInfoList {
    addrinfo* head = nullptr;
    ~AddrInfoList() {
        if (head) freeaddrinfo(head);
    }
};
}  // namespace

// The family -1 leaves the choice between IPv4 and IPv6 to Connect or Listen. Another unknown
// family gives a null pointer; otherwise the caller owns the new object.
ZOR_VirtualTcpSock* ZOR_CreateTcpSock(int family) {
    if (family != -1 && family != AF_INET && family != AF_INET6) return nullptr;
    return new ZOR_PosixTcpSock(family == -1 ? AF_UNSPEC : family);
}

ZOR_PosixTcpSock::ZOR_PosixTcpSock(int family) : m_family(family) { m_valid = 1; }

// The object owns fd from here on and closes it in its destructor. Both time-outs start as endless
// and are not taken from a listener.
ZOR_PosixTcpSock::ZOR_PosixTcpSock(int family, int fd) : m_family(family), m_fd(fd) { m_valid = 1; }

ZOR_PosixTcpSock::~ZOR_PosixTcpSock() { Close(); }

// Tries the addresses of the host in the order getaddrinfo gives them until one connects, all
// within one time limit. The object must not hold a descriptor yet; after a failure it holds none,
// so Connect can be called again.
int ZOR_PosixTcpSock::Connect(const char* host, uint16_t port, uint32_t timeoutMs, uint32_t* err) {
    if (!host || !*host || m_fd >= 0) {
        SetError(err, ZOR_ERR_INVALID_PARAMETER);
        return 0;
    }
    addrinfo hints{};
    hints.ai_family = m_family;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    char service[8];
    snprintf(service, sizeof service, "%u", unsigned(port));
    AddrInfoList list;
    if (getaddrinfo(host, service, &hints, &list.head) != 0 || !list.head) {
        SetError(err, ZOR_ERR_NETWORK);
        return 0;
    }
    // The clock starts after the name lookup, so timeoutMs covers the connection attempts and not
    // the resolver. An address that does not answer can use up the whole limit.
    auto start = Clock::now();
    uint32_t lastError = ZOR_ERR_NETWORK;
    for (addrinfo* ai = list.head; ai; ai = ai->ai_next) {
        int fd = socket(ai->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) continue;
        {
            // Stored before connect because WaitFor polls m_fd, and so that Shutdown from another
            // thread finds the socket while the connection is pending.
            std::lock_guard<std::mutex> lock(m_fdLock);
            m_fd = fd;
        }
        if (connect(fd, ai->ai_addr, ai->ai_addrlen) == 0) return 1;
        int connectError = errno;
        // A non-blocking connect normally reports EINPROGRESS and finishes later; other codes are
        // final for this address.
        if (connectError != EINPROGRESS) {
            lastError = NetworkError(connectError);
        } else if (WaitFor(POLLOUT, Remaining(start, timeoutMs), &lastError)) {
            // Writability means that the attempt has ended, not that it succeeded. SO_ERROR holds
            // the outcome, with 0 for a connection.
            int soError = 0;
            socklen_t len = sizeof soError;
            if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) == 0 && soError == 0) return 1;
            lastError = NetworkError(soError);
        }
        // Drops the failed socket before the next address gets a fresh one. If the time is used
        // up, the loop ends with the last error.
        Close();
        if (Remaining(start, timeoutMs) == 0) break;
    }
    SetError(err, lastError);
    return 0;
}

// Creates, binds and publishes one listening socket. The descriptor reaches m_fd after bind and
// listen have both succeeded; until then it is local and closed here on failure.
int ZOR_PosixTcpSock::ListenOn(int family, const void* addr, uint32_t addrLen, uint32_t* err) {
    int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        SetError(err, ZOR_ERR_NETWORK);
        return 0;
    }
    int on = 1, off = 0;
    // Must precede bind: it lets a restarted server take its port again while old connections are
    // still in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Lets the IPv6 socket take IPv4 clients too, so one listener serves both families.
    if (family == AF_INET6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    if (bind(fd, static_cast<const sockaddr*>(addr), addrLen) != 0 || listen(fd, SOMAXCONN) != 0) {
        // Saved at once, since close may overwrite errno and Listen reads it afterwards.
        int saved = errno;
        SetError(err, saved == EADDRINUSE || saved == EACCES ? ZOR_ERR_ACCESS_DENIED : ZOR_ERR_NETWORK);
        close(fd);
        errno = saved;  // the caller tells "no IPv6 here" from "port in use"
        return 0;
    }
    std::lock_guard<std::mutex> lock(m_fdLock);
    m_fd = fd;
    return 1;
}

int ZOR_PosixTcpSock::Listen(const char* address, uint16_t port, uint32_t* err) {
    if (m_fd >= 0) {
        SetError(err, ZOR_ERR_INVALID_PARAMETER);
        return 0;
    }
    // Without an address it listens on all interfaces, first with a dual-stack IPv6 socket unless
    // the object is fixed to IPv4. After a successful fallback err may still hold the code of the
    // IPv6 attempt, so the return value decides.
    if (!address || !*address) {
        if (m_family != AF_INET) {
            sockaddr_in6 any6{};
            any6.sin6_family = AF_INET6;
            any6.sin6_addr = in6addr_any;
            any6.sin6_port = htons(port);
            if (ListenOn(AF_INET6, &any6, sizeof any6, err)) return 1;
            if (m_family == AF_INET6) return 0;
            // Fall back to IPv4 only where IPv6 is missing, never when the port is taken.
            if (errno != EAFNOSUPPORT && errno != EADDRNOTAVAIL && errno != EPROTONOSUPPORT) return 0;
        }
        sockaddr_in any4{};
        any4.sin_family = AF_INET;
        any4.sin_addr.s_addr = htonl(INADDR_ANY);
        any4.sin_port = htons(port);
        return ListenOn(AF_INET, &any4, sizeof any4, err);
    }
    addrinfo hints{};
    hints.ai_family = m_family;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    char service[8];
    snprintf(service, sizeof service, "%u", unsigned(port));
    AddrInfoList list;
    if (getaddrinfo(address, service, &hints, &list.head) != 0 || !list.head) {
        SetError(err, ZOR_ERR_NETWORK);
        return 0;
    }
    // The first address that can be bound wins; if none can, err keeps the code of the last
    // attempt.
    for (addrinfo* ai = list.head; ai; ai = ai->ai_next) {
        if (ListenOn(ai->ai_family, ai->ai_addr, ai->ai_addrlen, err)) return 1;
    }
    return 0;
}

// Hands out one accepted connection, which the caller then owns. *out is written on success alone.
int ZOR_PosixTcpSock::Accept(ZOR_VirtualTcpSock** out, uint32_t timeoutMs, uint32_t* err) {
    if (!out || m_fd < 0) {
        SetError(err, ZOR_ERR_INVALID_PARAMETER);
        return 0;
    }
    auto start = Clock::now();
    for (;;) {
        if (!WaitFor(POLLIN, Remaining(start, timeoutMs), err)) return 0;
        sockaddr_storage peer{};
        socklen_t len = sizeof peer;
        int fd = accept4(m_fd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            *out = new ZOR_PosixTcpSock(peer.ss_family, fd);
            return 1;
        }
        // The client may vanish between poll and accept4. These codes concern that one connection
        // or an interrupted call, so the listener goes on waiting with the time that is left.
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED) {
            SetError(err, ZOR_ERR_NETWORK);
            return 0;
        }
        if (Remaining(start, timeoutMs) == 0) {
            SetError(err, ZOR_ERR_TIMEOUT);
            return 0;
        }
    }
}

// Needs an open descriptor, so options are set after Connect, Listen or Accept. An unknown option
// returns 0.
int ZOR_PosixTcpSock::SetOption(uint32_t option, uint32_t value) {
    if (m_fd < 0) return 0;
    int v = int(value);
    switch (option) {
    case ZOR_SOCKOPT_KEEPALIVE: {
        if (setsockopt(m_fd, SOL_SOCKET, SO_KEEPALIVE, &v, sizeof v) != 0) return 0;
        // Switching keep-alive off needs no probe times.
        if (!v) return 1;
        // A vanished peer is noticed within minutes, not hours.
        int idle = kKeepIdleSeconds, interval = kKeepIntervalSeconds, count = kKeepProbes;
        // With 60 seconds idle and 6 probes 10 seconds apart, a silent peer is given up after
        // about 60 + 6 * 10 = 120 seconds. The result rests on SO_KEEPALIVE alone; these three
        // calls are not checked.
        setsockopt(m_fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
        setsockopt(m_fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
        setsockopt(m_fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
        return 1;
    }
    case ZOR_SOCKOPT_REUSEADDR: return setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &v, sizeof v) == 0;
    case ZOR_SOCKOPT_NODELAY: return setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &v, sizeof v) == 0;
    case ZOR_SOCKOPT_RCVBUF: return setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &v, sizeof v) == 0;
    case ZOR_SOCKOPT_SNDBUF: return setsockopt(m_fd, SOL_SOCKET, SO_SNDBUF, &v, sizeof v) == 0;
    default: return 0;
    }
}

void ZOR_PosixTcpSock::SetTimeouts(uint32_t receiveMs, uint32_t sendMs) {
    m_receiveTimeout = receiveMs;
    m_sendTimeout = sendMs;
}

// The loop restarts poll after a signal with the remaining time, so repeated signals do not
// lengthen the wait.
int ZOR_PosixTcpSock::WaitFor(short events, uint32_t timeoutMs, uint32_t* err) {
    auto start = Clock::now();
    for (;;) {
        pollfd p{m_fd, events, 0};
        int n = poll(&p, 1, PollTimeout(Remaining(start, timeoutMs)));
        if (n > 0) {
            // POLLNVAL means that the number is no open descriptor, so a following call could not
            // succeed.
            if (p.revents & POLLNVAL) {
                SetError(err, ZOR_ERR_NETWORK);
                return 0;
            }
            return 1;  // readiness, hang-up or error: the next call tells which
        }
        if (n == 0) {
            SetError(err, ZOR_ERR_TIMEOUT);
            return 0;
        }
        if (errno != EINTR) {
            SetError(err, ZOR_ERR_NETWORK);
            return 0;
        }
    }
}

int ZOR_PosixTcpSock::WaitForData(uint32_t timeoutMs, uint32_t* err) {
    if (m_fd < 0) {
        SetError(err, ZOR_ERR_INVALID_PARAMETER);
        return 0;
    }
    return WaitFor(POLLIN, timeoutMs, err);
}

// Returns 0 on a time-out alone. A closed object or a failed poll counts as a hang-up, so a caller
// does not go on serving a connection it can no longer watch.
int ZOR_PosixTcpSock::WaitForHangup(uint32_t timeoutMs) {
    if (m_fd < 0) return 1;
    uint32_t err = 0;
    // A reset (POLLERR) and a shutdown of both ends (POLLHUP) come unasked.
    return WaitFor(POLLRDHUP, timeoutMs, &err) || err != ZOR_ERR_TIMEOUT;
}

// Returns as soon as some bytes are there, possibly fewer than size. The receive time-out covers
// the whole call, and a limit of 0 still takes data that has already arrived.
int ZOR_PosixTcpSock::Receive(void* buf, uint32_t size, uint32_t* received, uint32_t* err) {
    if (received) *received = 0;
    if (!buf || size == 0 || m_fd < 0) {
        SetError(err, ZOR_ERR_INVALID_PARAMETER);
        return 0;
    }
    auto start = Clock::now();
    for (;;) {
        // MSG_DONTWAIT keeps the call from blocking even if an adopted descriptor was not set
        // non-blocking.
        ssize_t n = recv(m_fd, buf, size, MSG_DONTWAIT);
        if (n > 0) {
            if (received) *received = uint32_t(n);
            return 1;
        }
        // Zero bytes for a non-zero size is the orderly end of the stream, reported as a failure
        // with its own code.
        if (n == 0) {
            SetError(err, ZOR_ERR_PEER_CLOSED);
            return 0;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            SetError(err, NetworkError(errno));
            return 0;
        }
        if (!WaitFor(POLLIN, Remaining(start, m_receiveTimeout), err)) return 0;
    }
}

// The time-out starts anew with each piece, so a slow but steady peer may take longer in total. If
// 10 bytes are asked for and the peer closes after 4, received is 4 and the result 0. A size of 0
// succeeds without touching the socket.
int ZOR_PosixTcpSock::ReadBlock(void* buf, uint32_t size, uint32_t* received, uint32_t* err) {
    uint32_t total = 0;
    auto* p = static_cast<unsigned char*>(buf);
    int ok = 1;
    while (ok && total < size) {
        uint32_t got = 0;
        ok = Receive(p + total, size - total, &got, err);
        total += got;
    }
    if (received) *received = total;
    return ok;
}

// May send fewer bytes than asked; sent tells how many the kernel took, which does not mean that
// the peer has read them.
int ZOR_PosixTcpSock::Write(const void* buf, uint32_t size, uint32_t* sent, uint32_t* err) {
    if (sent) *sent = 0;
    if ((!buf && size) || m_fd < 0) {
        SetError(err, ZOR_ERR_INVALID_PARAMETER);
        return 0;
    }
    if (size == 0) return 1;
    auto start = Clock::now();
    for (;;) {
        ssize_t n = send(m_fd, buf, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) {
            if (sent) *sent = uint32_t(n);
            return 1;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            SetError(err, NetworkError(errno));
            return 0;
        }
        if (!WaitFor(POLLOUT, Remaining(start, m_sendTimeout), err)) return 0;
    }
}

// On failure sent still counts the bytes already handed over, so the stream may have been cut in
// the middle of a block. As in ReadBlock, the time-out applies to each piece.
int ZOR_PosixTcpSock::WriteBlock(const void* buf, uint32_t size, uint32_t* sent, uint32_t* err) {
    uint32_t total = 0;
    const auto* p = static_cast<const unsigned char*>(buf);
    int ok = 1;
    while (ok && total < size) {
        uint32_t done = 0;
        ok = Write(p + total, size - total, &done, err);
        total += done;
    }
    if (sent) *sent = total;
    return ok;
}

// Ends both directions but keeps the descriptor, which wakes a thread waiting on the connection
// without freeing a number it still uses. Close is still needed.
int ZOR_PosixTcpSock::Shutdown() {
    std::lock_guard<std::mutex> lock(m_fdLock);
    if (m_fd < 0) return 0;
    return shutdown(m_fd, SHUT_RDWR) == 0;
}

// The peer reads end of stream after the data already sent, while this side can still receive its
// answer.
int ZOR_PosixTcpSock::ShutdownSend() {
    std::lock_guard<std::mutex> lock(m_fdLock);
    if (m_fd < 0) return 0;
    return shutdown(m_fd, SHUT_WR) == 0;
}

// Clearing m_fd under the same lock keeps Shutdown from reaching a number the kernel has already
// given to another file. A second call finds -1 and returns 0.
int ZOR_PosixTcpSock::Close() {
    std::lock_guard<std::mutex> lock(m_fdLock);
    if (m_fd < 0) return 0;
    close(m_fd);
    m_fd = -1;
    return 1;
}

int ZOR_PosixTcpSock::IsOpen() { return m_fd >= 0; }

// After Listen with port 0 this gives the port the kernel chose. 0 stands for a closed socket, a
// failed query or a family without ports.
uint16_t ZOR_PosixTcpSock::GetLocalPort() {
    if (m_fd < 0) return 0;
    sockaddr_storage local{};
    socklen_t len = sizeof local;
    if (getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &len) != 0) return 0;
    if (local.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port);
    if (local.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&local)->sin6_port);
    return 0;
}

int ZOR_PosixTcpSock::GetPeerName(char* buf, uint32_t size) {
    if (!buf || size == 0) return 0;
    buf[0] = '\0';
    if (m_fd < 0) return 0;
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    if (getpeername(m_fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0) return 0;
    if (peer.ss_family == AF_UNIX) {
        ucred cred{};
        socklen_t credLen = sizeof cred;
        if (getsockopt(m_fd, SOL_SOCKET, SO_PEERCRED, &cred, &credLen) != 0) return 0;
        // snprintf returns the length it needed, so a name cut to fit the buffer counts as a
        // failure.
        return snprintf(buf, size, "local:%u", unsigned(cred.uid)) < int(size);
    }
    // An IPv4 peer of the dual-stack listener reads as the IPv4 address it is.
    auto* six = reinterpret_cast<sockaddr_in6*>(&peer);
    if (peer.ss_family == AF_INET6 && IN6_IS_ADDR_V4MAPPED(&six->sin6_addr)) {
        in_addr four{};
        // In a mapped address the IPv4 part is the last 4 of the 16 bytes, hence the offset 12.
        std::memcpy(&four, six->sin6_addr.s6_addr + 12, sizeof four);
        return inet_ntop(AF_INET, &four, buf, size) != nullptr;
    }
    // NI_NUMERICHOST gives the address as digits and avoids a reverse DNS lookup that could block.
    return getnameinfo(reinterpret_cast<sockaddr*>(&peer), len, buf, size, nullptr, 0, NI_NUMERICHOST) == 0;
}

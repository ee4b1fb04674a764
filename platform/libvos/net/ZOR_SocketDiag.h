// The kernel's TCP sockets through its socket-diagnostics netlink
// (NETLINK_SOCK_DIAG): the listeners alone, or the one socket of a
// connection looked up by both of its ends. The kernel answers these from
// its hash tables, so the time does not grow with the host's connections,
// as a read of /proc/net/tcp does.
#pragma once
#include <sys/socket.h>
#include <sys/types.h>
#include <cstdint>
#include <vector>

class ZOR_SocketDiag {
public:
    struct Row {
        int family = AF_INET;       // AF_INET: 4 bytes of each address
        unsigned char local[16]{};  // the socket's own end
        uint16_t localPort = 0;
        unsigned char remote[16]{};  // its peer (all zero for a listener)
        uint16_t remotePort = 0;
        int state = 0;  // TCP state as the kernel numbers it (1 established, 10 listen)
        uid_t uid = 0;
        uint64_t inode = 0;  // 0 while no process holds the socket
    };

    // Every listening TCP socket of both families; false when the kernel does not answer.
    static bool Listeners(std::vector<Row>* rows);
    // The socket the kernel gives a segment from remote to local: the
    // connection's own, else the listener that would take it. found is
    // false when there is none; false when the kernel does not answer.
    static bool Lookup(const sockaddr_storage& local, const sockaddr_storage& remote, bool* found, Row* row);
};

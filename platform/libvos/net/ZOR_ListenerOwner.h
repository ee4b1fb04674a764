// Who listens on a TCP port of this host, from the kernel's socket table
// (/proc/net/tcp and tcp6): of the listening sockets that would take a
// connection to the given address and port, the one the kernel prefers (the
// address itself before a wildcard, IPv4 before a dual-stack IPv6 wildcard).
#pragma once
#include <sys/socket.h>
#include <sys/types.h>
#include <cstdint>
#include <string>
#include <vector>

class ZOR_ListenerOwner {
public:
    // One LISTEN row of the table.
    struct Listener {
        int family = AF_INET;         // AF_INET or AF_INET6
        unsigned char address[16]{};  // 4 bytes for AF_INET
        uint16_t port = 0;
        uid_t uid = 0;
    };

    // The owners of the listeners that take a connection to address
    // ("127.0.0.1", "::1", ...) at port, each once; none with a reason when
    // nothing listens there or the table cannot be read.
    static std::vector<uid_t> Find(const std::string& address, uint16_t port, std::string* reason);
    // The same from table rows (for a table read elsewhere).
    static std::vector<uid_t> Choose(const std::vector<Listener>& table, int family, const unsigned char* address,
                                     uint16_t port);
    // The LISTEN rows of one table file's text (family AF_INET for tcp, AF_INET6 for tcp6).
    static std::vector<Listener> Parse(const std::string& text, int family);
};

// Who listens on a TCP port of this host, from the kernel's socket table
// (/proc/net/tcp and tcp6): of the listening sockets that would take a
// connection to the given address and port, the one the kernel prefers (the
// address itself before a wildcard, IPv4 before a dual-stack IPv6 wildcard);
// and who holds the server end of a connection made from here, the row
// matched by both of its ends, whatever listens on the port by then.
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

    // One end of a connection; an IPv4 address as its IPv6-mapped form.
    struct End {
        unsigned char address[16]{};
        uint16_t port = 0;
        bool operator==(const End& o) const;
    };
    // One row of any state.
    struct Connection {
        End local, remote;
        int state = 0;
        uid_t uid = 0;
        uint64_t inode = 0;
    };
    // Every row of one table file's text.
    static std::vector<Connection> ParseConnections(const std::string& text, int family);
    // The owner of the server end of the connection from client to server:
    // its row, established and taken by a process (an inode); false while there is none.
    static bool ChooseAccepted(const std::vector<Connection>& table, const End& server, const End& client,
                               uid_t* owner);
    // The same for the connected socket fd, waiting up to timeoutMs for the
    // server to take it; false with a reason when it does not.
    static bool FindAccepted(int fd, uint32_t timeoutMs, uid_t* owner, std::string* reason);
};

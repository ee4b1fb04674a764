/*
 * Finds the user ids behind TCP sockets of this host. Both lookups ask ZOR_SocketDiag first and
 * read the text tables under /proc/net only when it gives no answer; either source is turned into
 * the same row types, so the choosing code does not depend on where a row came from. A listener is
 * picked by scoring its address against the target, an accepted connection by comparing both of
 * its ends. Reading and choosing are kept apart: the choosing functions work on rows alone, and no
 * state is held between calls.
 */
#include "net/ZOR_ListenerOwner.h"
#include <arpa/inet.h>
#include <netinet/in.h>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include "net/ZOR_SocketDiag.h"

namespace {

// The two tables print a socket's state as two hexadecimal digits. Listener rows are compared as
// text, while connection rows are converted first and compared with the number below.
constexpr const char* kListenState = "0A";
constexpr int kEstablished = 1;
// The family travels with each path because a row's text does not name it, and it decides how many
// address digits are expected.
constexpr std::pair<const char*, int> kTables[] = {{"/proc/net/tcp", AF_INET}, {"/proc/net/tcp6", AF_INET6}};

// A number of upper-case hexadecimal digits, as the kernel prints them.
bool ReadHex(const std::string& hex, uint32_t* value) {
    *value = 0;
    for (char c : hex) {
        // Lower-case digits give -1 and are refused, as is any other character.
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0) return false;
        *value = *value << 4 | uint32_t(digit);
    }
    // More than eight digits would have shifted the first ones out of the 32 bits, so the value
    // counts only when this returns true. "1F90" gives 8080.
    return !hex.empty() && hex.size() <= 8;
}

// Each 32-bit word of an address is printed in the host's byte order.
bool ReadAddress(const std::string& hex, int family, unsigned char* out) {
    size_t words = family == AF_INET ? 1 : 4;
    // The exact length is required, 8 digits for IPv4 and 32 for IPv6, so a row read with the
    // wrong family is refused instead of being half filled.
    if (hex.size() != words * 8) return false;
    for (size_t w = 0; w < words; ++w) {
        uint32_t word = 0;
        if (!ReadHex(hex.substr(w * 8, 8), &word)) return false;
        // Copying the word as it lies in memory undoes the kernel's printing and leaves network
        // byte order. On a little-endian host "0100007F" becomes the bytes 7F 00 00 01, which is
        // 127.0.0.1.
        std::memcpy(out + w * 4, &word, 4);
    }
    return true;
}

// An address of family (4 bytes for AF_INET) and a port as an end: IPv4 as its IPv6-mapped form.
ZOR_ListenerOwner::End EndOfAddress(int family, const unsigned char* address, uint16_t port) {
    ZOR_ListenerOwner::End end;
    end.port = port;
    if (family == AF_INET6) {
        std::memcpy(end.address, address, 16);
        return end;
    }
    end.address[10] = end.address[11] = 0xff;
    std::memcpy(end.address + 12, address, 4);
    return end;
}

// "ADDRESS:PORT" of a row, as an IPv6 end.
bool ReadEnd(const std::string& text, int family, ZOR_ListenerOwner::End* end) {
    size_t colon = text.find(':');
    uint32_t port = 0;
    unsigned char address[16] = {};
    // The port must be exactly four digits after the colon, so it always fits the 16 bits it is
    // cast to below.
    if (colon == std::string::npos || colon + 5 != text.size() || !ReadHex(text.substr(colon + 1), &port) ||
        !ReadAddress(text.substr(0, colon), family, address))
        return false;
    *end = EndOfAddress(family, address, uint16_t(port));
    return true;
}

// The text of both tables; false when neither can be read.
bool ReadTables(std::vector<std::pair<std::string, int>>* texts) {
    for (const auto& [path, family] : kTables) {
        std::ifstream file(path);
        // One missing table is no failure: a host without IPv6 may have no tcp6 file.
        if (!file) continue;
        std::ostringstream text;
        text << file.rdbuf();
        texts->emplace_back(text.str(), family);
    }
    return !texts->empty();
}

// The end of a socket address as a row gives it.
bool EndOf(const sockaddr_storage& address, ZOR_ListenerOwner::End* end) {
    if (address.ss_family == AF_INET) {
        const auto& four = reinterpret_cast<const sockaddr_in&>(address);
        *end = EndOfAddress(AF_INET, reinterpret_cast<const unsigned char*>(&four.sin_addr), ntohs(four.sin_port));
        return true;
    }
    // Other families have no TCP end to look for, so the caller reports that the connection has no
    // address.
    if (address.ss_family != AF_INET6) return false;
    const auto& six = reinterpret_cast<const sockaddr_in6&>(address);
    *end = EndOfAddress(AF_INET6, six.sin6_addr.s6_addr, ntohs(six.sin6_port));
    return true;
}

// Reads one listening row into *row. On false *row may be partly filled and must be dropped, as
// Parse does.
bool ReadRow(const std::string& line, int family, ZOR_ListenerOwner::Listener* row) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits;
    unsigned long uid = 0;
    // Queue sizes and timer values are each joined by a colon into one field, which puts the uid
    // eighth. The heading line has a word in that place, so the extraction fails and the line is
    // skipped without a special case.
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid)) return false;
    size_t colon = local.find(':');
    if (state != kListenState || colon == std::string::npos || colon + 5 != local.size()) return false;
    uint32_t port = 0;
    row->family = family;
    if (!ReadAddress(local.substr(0, colon), family, row->address) || !ReadHex(local.substr(colon + 1), &port))
        return false;
    row->port = uint16_t(port);
    row->uid = uid_t(uid);
    return true;
}

// How well a listener matches a connection to family/address: 0 when it takes none.
int Score(const ZOR_ListenerOwner::Listener& row, int family, const unsigned char* address) {
    // The scores only need to be ordered: 4 for the address itself, 3 for a wildcard of the same
    // family, 2 for an IPv6 wildcard that takes an IPv4 connection.
    static const unsigned char kAny[16] = {};
    static const unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (family == AF_INET && row.family == AF_INET) {
        if (std::memcmp(row.address, address, 4) == 0) return 4;
        return std::memcmp(row.address, kAny, 4) == 0 ? 3 : 0;
    }
    if (family == AF_INET) {
        // An IPv6 listener takes IPv4 as its mapped address, or as a dual-stack wildcard.
        if (std::memcmp(row.address, kMapped, 12) == 0 && std::memcmp(row.address + 12, address, 4) == 0) return 4;
        return std::memcmp(row.address, kAny, 16) == 0 ? 2 : 0;
    }
    // An IPv4 listener cannot take a connection to an IPv6 target.
    if (row.family != AF_INET6) return 0;
    if (std::memcmp(row.address, address, 16) == 0) return 4;
    return std::memcmp(row.address, kAny, 16) == 0 ? 3 : 0;
}

// A row of the kernel's diagnostics as the table's rows read.
ZOR_ListenerOwner::Connection ConnectionOf(const ZOR_SocketDiag::Row& row) {
    ZOR_ListenerOwner::Connection connection;
    connection.local = EndOfAddress(row.family, row.local, row.localPort);
    connection.remote = EndOfAddress(row.family, row.remote, row.remotePort);
    connection.state = row.state;
    connection.uid = row.uid;
    connection.inode = row.inode;
    return connection;
}

ZOR_ListenerOwner::Listener ListenerOf(const ZOR_SocketDiag::Row& row) {
    ZOR_ListenerOwner::Listener listener;
    listener.family = row.family;
    // Only four bytes are meaningful for IPv4; the others stay zero, and Score compares just the
    // four for such a row.
    std::memcpy(listener.address, row.local, row.family == AF_INET6 ? 16 : 4);
    listener.port = row.localPort;
    listener.uid = row.uid;
    return listener;
}

// The server end's row of the connection: from the kernel's diagnostics,
// else (where it does not answer) from the tables; false when neither reads.
bool ReadAccepted(const sockaddr_storage& server, const sockaddr_storage& client,
                  std::vector<ZOR_ListenerOwner::Connection>* rows) {
    bool found = false;
    ZOR_SocketDiag::Row row;
    // The server's address comes first because its row has the server as the local end. An answer
    // without a match still returns true with no rows, which tells FindAccepted to try again,
    // whereas false makes it give up.
    if (ZOR_SocketDiag::Lookup(server, client, &found, &row)) {
        if (found) rows->push_back(ConnectionOf(row));
        return true;
    }
    std::vector<std::pair<std::string, int>> texts;
    if (!ReadTables(&texts)) return false;
    for (const auto& [text, family] : texts) {
        // Both tables are joined, since the server's row may stand in either one depending on the
        // family of its listening socket.
        std::vector<ZOR_ListenerOwner::Connection> some = ZOR_ListenerOwner::ParseConnections(text, family);
        rows->insert(rows->end(), some.begin(), some.end());
    }
    return true;
}

}  // namespace

// Lines that are not complete listening rows, the heading among them, are dropped silently, so an
// empty result does not tell a bad text from one without listeners.
std::vector<ZOR_ListenerOwner::Listener> ZOR_ListenerOwner::Parse(const std::string& text, int family) {
    std::vector<Listener> rows;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        Listener row;
        if (ReadRow(line, family, &row)) rows.push_back(row);
    }
    return rows;
}

std::vector<uid_t> ZOR_ListenerOwner::Choose(const std::vector<Listener>& table, int family,
                                             const unsigned char* address, uint16_t port) {
    int best = 0;
    std::vector<uid_t> owners;
    for (const Listener& row : table) {
        int score = row.port == port ? Score(row, family, address) : 0;
        if (score == 0 || score < best) continue;
        // A better match discards the owners of weaker ones. An equal score adds to them, since
        // several sockets can share one address and port and any of them may get the connection.
        if (score > best) owners.clear();
        best = score;
        if (std::find(owners.begin(), owners.end(), row.uid) == owners.end()) owners.push_back(row.uid);
    }
    return owners;
}

// Comparing all 16 bytes is right only because both sides are in the IPv6 form that EndOfAddress
// makes.
bool ZOR_ListenerOwner::End::operator==(const End& o) const {
    return port == o.port && std::memcmp(address, o.address, 16) == 0;
}

std::vector<ZOR_ListenerOwner::Connection> ZOR_ListenerOwner::ParseConnections(const std::string& text, int family) {
    std::vector<Connection> rows;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits;
        unsigned long uid = 0, timeout = 0;
        unsigned long long inode = 0;
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode))
            continue;
        Connection row;
        uint32_t stateValue = 0;
        // Both ends must be readable, because a row with a guessed end could match the wrong
        // connection.
        if (!ReadEnd(local, family, &row.local) || !ReadEnd(remote, family, &row.remote) || state.size() != 2 ||
            !ReadHex(state, &stateValue))
            continue;
        row.state = int(stateValue);
        row.uid = uid_t(uid);
        row.inode = inode;
        rows.push_back(row);
    }
    return rows;
}

bool ZOR_ListenerOwner::ChooseAccepted(const std::vector<Connection>& table, const End& server, const End& client,
                                       uid_t* owner) {
    // A connection within one host has two rows. For a client at port 50000 and a server at 8080,
    // the client's row has 50000 as local and the server's has 8080, so the direction of this
    // comparison selects the server's.
    for (const Connection& row : table) {
        if (!(row.local == server) || !(row.remote == client)) continue;
        // Before a process takes it, or once it has let it go, the row names no owner to trust.
        if (row.state != kEstablished || row.inode == 0) return false;
        *owner = row.uid;
        return true;
    }
    return false;
}

bool ZOR_ListenerOwner::FindAccepted(int fd, uint32_t timeoutMs, uid_t* owner, std::string* reason) {
    sockaddr_storage here{}, there{};
    socklen_t hereLength = sizeof here, thereLength = sizeof there;
    End client, server;
    // Seen from fd, the own name is the client and the peer is the server; swapping them would
    // yield the owner of this process's end.
    if (fd < 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&here), &hereLength) != 0 ||
        getpeername(fd, reinterpret_cast<sockaddr*>(&there), &thereLength) != 0 || !EndOf(here, &client) ||
        !EndOf(there, &server)) {
        if (reason) *reason = "the connection has no address";
        return false;
    }
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The pauses run 1, 2, 4 and so on up to 50 ms, which answers a quick server at once without
    // loading the kernel for a slow one. The deadline is tested after a read, so even a time-out
    // of 0 looks once.
    for (auto pause = std::chrono::milliseconds(1);; pause = std::min(pause * 2, std::chrono::milliseconds(50))) {
        std::vector<Connection> rows;
        if (!ReadAccepted(there, here, &rows)) {
            if (reason) *reason = "the kernel's socket table cannot be read";
            return false;
        }
        if (ChooseAccepted(rows, server, client, owner)) return true;
        if (std::chrono::steady_clock::now() >= end) break;
        // The kernel's table offers nothing to wait on: it is read again shortly.
        std::this_thread::sleep_for(pause);
    }
    if (reason)
        *reason = "no process of this host took the connection within " + std::to_string(timeoutMs / 1000) + " s";
    return false;
}

std::vector<uid_t> ZOR_ListenerOwner::Find(const std::string& address, uint16_t port, std::string* reason) {
    unsigned char bytes[16] = {};
    // Only numeric addresses are accepted and no name is resolved. The bytes come out in network
    // order, as the rows hold them.
    int family = inet_pton(AF_INET, address.c_str(), bytes) == 1    ? AF_INET
                 : inet_pton(AF_INET6, address.c_str(), bytes) == 1 ? AF_INET6
                                                                    : AF_UNSPEC;
    if (family == AF_UNSPEC) {
        if (reason) *reason = "not an address: " + address;
        return {};
    }
    std::vector<Listener> table;
    std::vector<ZOR_SocketDiag::Row> listening;
    std::vector<std::pair<std::string, int>> texts;
    // An answer with no listeners counts as an answer, so the tables are not read in that case.
    if (ZOR_SocketDiag::Listeners(&listening)) {
        for (const ZOR_SocketDiag::Row& row : listening) table.push_back(ListenerOf(row));
    } else if (ReadTables(&texts)) {
        for (const auto& [text, rowFamily] : texts) {
            std::vector<Listener> rows = Parse(text, rowFamily);
            table.insert(table.end(), rows.begin(), rows.end());
        }
    } else {
        if (reason) *reason = "the kernel's socket table cannot be read";
        return {};
    }
    std::vector<uid_t> owners = Choose(table, family, bytes, port);
    if (owners.empty() && reason) *reason = "nothing listens there in the kernel's socket table";
    return owners;
}

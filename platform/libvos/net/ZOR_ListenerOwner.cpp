#include "net/ZOR_ListenerOwner.h"
#include <arpa/inet.h>
#include <netinet/in.h>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

constexpr const char* kListenState = "0A";
constexpr int kEstablished = 1;
constexpr std::pair<const char*, int> kTables[] = {{"/proc/net/tcp", AF_INET}, {"/proc/net/tcp6", AF_INET6}};

// A number of upper-case hexadecimal digits, as the kernel prints them.
bool ReadHex(const std::string& hex, uint32_t* value) {
    *value = 0;
    for (char c : hex) {
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0) return false;
        *value = *value << 4 | uint32_t(digit);
    }
    return !hex.empty() && hex.size() <= 8;
}

// Each 32-bit word of an address is printed in the host's byte order.
bool ReadAddress(const std::string& hex, int family, unsigned char* out) {
    size_t words = family == AF_INET ? 1 : 4;
    if (hex.size() != words * 8) return false;
    for (size_t w = 0; w < words; ++w) {
        uint32_t word = 0;
        if (!ReadHex(hex.substr(w * 8, 8), &word)) return false;
        std::memcpy(out + w * 4, &word, 4);
    }
    return true;
}

// "ADDRESS:PORT" of a row, as an IPv6 end.
bool ReadEnd(const std::string& text, int family, ZOR_ListenerOwner::End* end) {
    size_t colon = text.find(':');
    uint32_t port = 0;
    if (colon == std::string::npos || colon + 5 != text.size() || !ReadHex(text.substr(colon + 1), &port)) return false;
    end->port = uint16_t(port);
    if (family == AF_INET6) return ReadAddress(text.substr(0, colon), family, end->address);
    std::memset(end->address, 0, 10);
    end->address[10] = end->address[11] = 0xff;
    return ReadAddress(text.substr(0, colon), family, end->address + 12);
}

// The text of both tables; false when neither can be read.
bool ReadTables(std::vector<std::pair<std::string, int>>* texts) {
    for (const auto& [path, family] : kTables) {
        std::ifstream file(path);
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
        end->address[10] = end->address[11] = 0xff;
        std::memcpy(end->address + 12, &four.sin_addr, 4);
        end->port = ntohs(four.sin_port);
        return true;
    }
    if (address.ss_family != AF_INET6) return false;
    const auto& six = reinterpret_cast<const sockaddr_in6&>(address);
    std::memcpy(end->address, &six.sin6_addr, 16);
    end->port = ntohs(six.sin6_port);
    return true;
}

bool ReadRow(const std::string& line, int family, ZOR_ListenerOwner::Listener* row) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits;
    unsigned long uid = 0;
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
    if (row.family != AF_INET6) return 0;
    if (std::memcmp(row.address, address, 16) == 0) return 4;
    return std::memcmp(row.address, kAny, 16) == 0 ? 3 : 0;
}

}  // namespace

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
        if (score > best) owners.clear();
        best = score;
        if (std::find(owners.begin(), owners.end(), row.uid) == owners.end()) owners.push_back(row.uid);
    }
    return owners;
}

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
    if (fd < 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&here), &hereLength) != 0 ||
        getpeername(fd, reinterpret_cast<sockaddr*>(&there), &thereLength) != 0 || !EndOf(here, &client) ||
        !EndOf(there, &server)) {
        if (reason) *reason = "the connection has no address";
        return false;
    }
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (auto pause = std::chrono::milliseconds(1);; pause = std::min(pause * 2, std::chrono::milliseconds(50))) {
        std::vector<std::pair<std::string, int>> texts;
        if (!ReadTables(&texts)) {
            if (reason) *reason = "the kernel's socket table cannot be read";
            return false;
        }
        for (const auto& [text, family] : texts)
            if (ChooseAccepted(ParseConnections(text, family), server, client, owner)) return true;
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
    int family = inet_pton(AF_INET, address.c_str(), bytes) == 1    ? AF_INET
                 : inet_pton(AF_INET6, address.c_str(), bytes) == 1 ? AF_INET6
                                                                    : AF_UNSPEC;
    if (family == AF_UNSPEC) {
        if (reason) *reason = "not an address: " + address;
        return {};
    }
    std::vector<std::pair<std::string, int>> texts;
    if (!ReadTables(&texts)) {
        if (reason) *reason = "the kernel's socket table cannot be read";
        return {};
    }
    std::vector<Listener> table;
    for (const auto& [text, rowFamily] : texts) {
        std::vector<Listener> rows = Parse(text, rowFamily);
        table.insert(table.end(), rows.begin(), rows.end());
    }
    std::vector<uid_t> owners = Choose(table, family, bytes, port);
    if (owners.empty() && reason) *reason = "nothing listens there in the kernel's socket table";
    return owners;
}

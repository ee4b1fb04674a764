#include "net/ZOR_ListenerOwner.h"
#include <arpa/inet.h>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

constexpr const char* kListenState = "0A";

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

std::vector<uid_t> ZOR_ListenerOwner::Find(const std::string& address, uint16_t port, std::string* reason) {
    unsigned char bytes[16] = {};
    int family = inet_pton(AF_INET, address.c_str(), bytes) == 1    ? AF_INET
                 : inet_pton(AF_INET6, address.c_str(), bytes) == 1 ? AF_INET6
                                                                    : AF_UNSPEC;
    if (family == AF_UNSPEC) {
        if (reason) *reason = "not an address: " + address;
        return {};
    }
    std::vector<Listener> table;
    bool read = false;
    for (const auto& [path, rowFamily] : {std::pair{"/proc/net/tcp", AF_INET}, std::pair{"/proc/net/tcp6", AF_INET6}}) {
        std::ifstream file(path);
        if (!file) continue;
        read = true;
        std::ostringstream text;
        text << file.rdbuf();
        std::vector<Listener> rows = Parse(text.str(), rowFamily);
        table.insert(table.end(), rows.begin(), rows.end());
    }
    if (!read) {
        if (reason) *reason = "the kernel's socket table cannot be read";
        return {};
    }
    std::vector<uid_t> owners = Choose(table, family, bytes, port);
    if (owners.empty() && reason) *reason = "nothing listens there in the kernel's socket table";
    return owners;
}

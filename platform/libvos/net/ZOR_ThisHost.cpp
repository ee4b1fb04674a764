/*
 * Tells whether a numeric address belongs to this machine. Both the given address and those of the
 * interfaces are brought to one 16-byte form, so that IPv4 and its IPv6-mapped spelling compare
 * equal. Loopback is settled first, without asking for the interface list.
 */
#include "net/ZOR_ThisHost.h"
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <cstring>
#include <memory>

namespace {

// The address as 16 bytes, an IPv4 one in its IPv6-mapped form.
bool ReadAddress(const std::string& text, in6_addr* out) {
    in_addr four{};
    if (inet_pton(AF_INET, text.c_str(), &four) == 1) {
        std::memset(out, 0, sizeof *out);
        // The mapped form ::ffff:a.b.c.d: ten zero bytes, two of 0xff, then the four of the IPv4
        // address.
        out->s6_addr[10] = out->s6_addr[11] = 0xff;
        std::memcpy(out->s6_addr + 12, &four, 4);
        return true;
    }
    // inet_pton takes no zone, so "fe80::1%eth0" is read as "fe80::1"; without a "%" the whole
    // text is kept.
    std::string bare = text.substr(0, text.find('%'));
    return inet_pton(AF_INET6, bare.c_str(), out) == 1;
}

bool IsLoopback(const in6_addr& address) {
    return IN6_IS_ADDR_LOOPBACK(&address) || (IN6_IS_ADDR_V4MAPPED(&address) && address.s6_addr[12] == 127);
}

bool SameAddress(const in6_addr& address, const sockaddr* interface) {
    // getifaddrs lists interfaces without an address too, with a null pointer here.
    if (!interface) return false;
    in6_addr mine{};
    if (interface->sa_family == AF_INET) {
        mine.s6_addr[10] = mine.s6_addr[11] = 0xff;
        std::memcpy(mine.s6_addr + 12, &reinterpret_cast<const sockaddr_in*>(interface)->sin_addr, 4);
    } else if (interface->sa_family == AF_INET6) {
        mine = reinterpret_cast<const sockaddr_in6*>(interface)->sin6_addr;
    } else {
        return false;
    }
    return std::memcmp(&mine, &address, sizeof mine) == 0;
}

}  // namespace

bool ZOR_ThisHost::Is(const std::string& address) {
    in6_addr bytes{};
    if (!ReadAddress(address, &bytes)) return false;
    if (IsLoopback(bytes)) return true;
    ifaddrs* list = nullptr;
    // Without the list the answer is no, not an error.
    if (getifaddrs(&list) != 0) return false;
    std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> owned(list, freeifaddrs);
    for (const ifaddrs* it = list; it; it = it->ifa_next)
        if (SameAddress(bytes, it->ifa_addr)) return true;
    return false;
}

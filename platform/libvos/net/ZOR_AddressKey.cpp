/*
 * Reduces an IP address to a key shared by its group: an IPv6 text is parsed, its last eight bytes
 * are cleared and the result is printed with its prefix length. Text that does not parse as IPv6
 * comes back unchanged.
 */
#include "net/ZOR_AddressKey.h"
#include <arpa/inet.h>
#include <netinet/in.h>
#include <cstring>

std::string ZOR_AddressKey::Of(const std::string& address) {
    in6_addr six{};
    if (inet_pton(AF_INET6, address.c_str(), &six) != 1) return address;
    char text[INET6_ADDRSTRLEN] = {};
    if (IN6_IS_ADDR_V4MAPPED(&six)) {
        in_addr four{};
        // The IPv4 address is the last 4 of the 16 bytes, already in network order.
        std::memcpy(&four, six.s6_addr + 12, sizeof four);
        return inet_ntop(AF_INET, &four, text, sizeof text) ? text : address;
    }
    std::memset(six.s6_addr + 8, 0, 8);
    if (!inet_ntop(AF_INET6, &six, text, sizeof text)) return address;
    return std::string(text) + "/64";
}

// The address of a peer as limits count it: an IPv6 address by its /64
// ("2001:db8:1:2::/64"), as one host holds a whole /64; an IPv6-mapped
// IPv4 address as the IPv4 address; anything else as it is.
#pragma once
#include <string>

class ZOR_AddressKey {
public:
    static std::string Of(const std::string& address);
};

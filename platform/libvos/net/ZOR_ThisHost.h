// Whether an address is one of this machine's own: any loopback address
// (127.0.0.0/8, ::1, their IPv6-mapped forms) or an address of one of its
// interfaces, whatever name or spelling led to it.
#pragma once
#include <string>

class ZOR_ThisHost {
public:
    // address: numeric, as a connected socket names its peer.
    static bool Is(const std::string& address);
};

// The catalogue of network protocols the protocols monitor lists: the rows of
// "<host root>/proc/net/protocols". Name = the protocol column; service flags
// = one bit per y/n method column, in column order (bit 0 for the first);
// address family and socket type from a fixed table by name; version 2,
// provider flags and security scheme 0. The ever-changing counts (sockets,
// memory, pressure) are not read.
#pragma once
#include <string>
#include <vector>
#include "core/ZOR_Types.h"

struct tagZOR_PROTOCOL_INFO {
    std::string name;
    uint32_t serviceFlags = 0;
    uint32_t providerFlags = 0;
    uint32_t version = 2;
    uint32_t addressFamily = 0;
    uint32_t socketType = 0;
    uint32_t securityScheme = 0;
};

class ZOR_ProtocolCatalog {
public:
    // The rows in file order; empty on a host without the file.
    static std::vector<tagZOR_PROTOCOL_INFO> Read();
    static std::vector<tagZOR_PROTOCOL_INFO> Parse(const std::string& text);
    // Address family and socket type of a protocol name; 0 and 0 when unknown.
    static void LookupFamily(const std::string& name, uint32_t* family, uint32_t* socketType);
};

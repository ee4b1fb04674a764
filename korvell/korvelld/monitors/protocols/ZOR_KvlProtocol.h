// One entry of the network-protocol catalogue.
#pragma once
#include <string>
#include "core/ZOR_Object.h"
#include "core/ZOR_Types.h"

class ZOR_ConfigObj;

class ZOR_KvlProtocol : public ZOR_Object {
public:
    static constexpr size_t kMaxName = 255;  // bytes, cut on a character boundary

    ZOR_KvlProtocol() { m_valid = 1; }

    void SetName(const std::string& name);
    int Serialize(ZOR_ConfigObj* obj);
    // Each field present replaces the value; missing ones keep theirs.
    int Deserialize(ZOR_ConfigObj* obj);

    uint32_t Id = ZOR_INVALID_ID;
    std::string Name;
    uint32_t ServiceFlags = 0;
    uint32_t ProviderFlags = 0;
    uint32_t Version = 0;
    uint32_t AddressFamily = 0;
    uint32_t SocketType = 0;
    uint32_t SecurityScheme = 0;
};

// Seam through which the product model asks whether a registry key exists.
// The default probe asks the registry key store (ZOR_Registry).
#pragma once
#include "core/ZOR_Types.h"

class ZOR_KvlRegistryProbe {
public:
    // 1 when the key path exists under the root (0 HKLM .. 4 HKUS).
    using KeyProbe = int (*)(uint32_t root, const char* path);

    // NULL restores the default probe (the registry key store).
    static void SetKeyProbe(KeyProbe probe);
    static int IsKeyExists(uint32_t root, const char* path);
};

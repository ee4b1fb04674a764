// One installed software package: a subkey of the uninstall key that has
// both a display name and an uninstall string.
#pragma once
#include <string>
#include "core/ZOR_Object.h"
#include "core/ZOR_Types.h"

class ZOR_ConfigObj;

class ZOR_KvlSft : public ZOR_Object {
public:
    static constexpr size_t kMaxName = 255;  // Name and DisplayName, in bytes
    static constexpr size_t kMaxUninstallString = 4095;

    ZOR_KvlSft() { m_valid = 1; }

    // Texts longer than their fields are cut on a character boundary.
    void SetTexts(const std::string& name, const std::string& displayName, const std::string& uninstallString);
    int Serialize(ZOR_ConfigObj* obj);
    // Each field present replaces the value; missing ones keep theirs.
    int Deserialize(ZOR_ConfigObj* obj);

    uint32_t Id = ZOR_INVALID_ID;
    std::string Name;
    std::string DisplayName;
    std::string UninstallString;
};

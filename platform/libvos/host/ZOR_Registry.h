// One open key of the registry key store. Opening reads the key's values and
// subkeys at once; enumeration walks that snapshot, writes go to the store
// and refresh it. Keys live in the file store (ZOR_RegistryStore), except the
// package view under HKLM (ZOR_UninstallView), which is read-only. Every call
// returns a ZOR_REG_* result code: 0, 2 not found, 5 access denied, 87 bad
// argument, 234 more data, 259 no more items.
#pragma once
#include <string>
#include <vector>
#include "core/ZOR_Object.h"
#include "host/ZOR_RegData.h"

class ZOR_Registry : public ZOR_Object {
public:
    ZOR_Registry() { m_valid = 1; }
    ~ZOR_Registry() override = default;
    ZOR_Registry(const ZOR_Registry&) = delete;
    ZOR_Registry& operator=(const ZOR_Registry&) = delete;

    // path below the root, components separated by "\\"; "" is the root itself.
    uint32_t Open(uint32_t root, const char* path);
    // A key below an open key.
    uint32_t Open(const ZOR_Registry& parent, const char* subPath);
    // Opens the key, creating it and its missing parents first.
    uint32_t Create(uint32_t root, const char* path);
    void Close();
    int IsOpen() const { return m_open ? 1 : 0; }

    uint32_t QueryInfo(tagZOR_REG_KEY_INFO* info) const;
    // Subkeys sorted by name without case; values in stored order.
    uint32_t EnumKey(uint32_t index, std::string* name, time_t* lastWrite) const;
    uint32_t EnumValue(uint32_t index, tagZOR_REG_VALUE* value) const;
    // "" or NULL is the default value; 2 when the value does not exist.
    uint32_t QueryValue(const char* name, tagZOR_REG_VALUE* value) const;
    // Into a caller's buffer: 234 with the needed size when it is too small.
    uint32_t QueryValue(const char* name, uint32_t* type, void* buf, uint32_t* size) const;
    uint32_t SetValue(const char* name, uint32_t type, const void* data, uint32_t size);
    uint32_t DeleteValue(const char* name);

    time_t GetLastWriteTime() const { return m_data.lastWrite; }
    uint32_t GetRoot() const { return m_root; }
    // The key's path with the stored case of every name.
    std::string GetPath() const;

    // Deletes a key that has no subkeys (5 while it has some).
    static uint32_t DeleteKey(uint32_t root, const char* path);
    static int IsKeyExists(uint32_t root, const char* path);

private:
    uint32_t Load(uint32_t root, const std::vector<std::string>& parts, bool create);
    const tagZOR_REG_VALUE* FindValue(const char* name) const;
    uint32_t Refresh();

    bool m_open = false;
    bool m_readOnly = false;
    uint32_t m_root = ZOR_INVALID_ID;
    std::vector<std::string> m_parts;  // stored names, root excluded
    tagZOR_REG_KEY_DATA m_data;
};

// File backend of the registry key store: a folder per root key under
// "<host root>/var/lib/korvell/registry", a folder per key named by the key
// (escaped), and in each key folder the file ".key" with the key's last-write
// time and values. Readers take a shared lock, writers an exclusive one on
// the root's ".lock"; every key file is replaced atomically (temp + rename).
#pragma once
#include <functional>
#include <string>
#include <vector>
#include "core/ZOR_Object.h"
#include "host/ZOR_RegData.h"

class ZOR_RegistryStore : public ZOR_Object {
public:
    explicit ZOR_RegistryStore(uint32_t root);  // valid for the five roots

    // "<host root>/var/lib/korvell/registry"
    static std::string GetStoreFolder();

    // Each takes the key's path components, matched without case; realNames
    // receives the stored names (with their case).
    uint32_t Read(const std::vector<std::string>& parts, std::vector<std::string>* realNames,
                  tagZOR_REG_KEY_DATA* data);
    // Creates the missing keys of the path.
    uint32_t Create(const std::vector<std::string>& parts, std::vector<std::string>* realNames);
    // Replaces a value of the same name (without case) or appends it.
    uint32_t SetValue(const std::vector<std::string>& parts, const tagZOR_REG_VALUE& value);
    uint32_t DeleteValue(const std::vector<std::string>& parts, const std::string& name);
    // Fails with 5 while the key has subkeys, and for the root itself.
    uint32_t DeleteKey(const std::vector<std::string>& parts);

    static std::string EncodeName(const std::string& name);
    static std::string DecodeName(const std::string& fileName);

private:
    uint32_t Resolve(const std::vector<std::string>& parts, std::string* dir, std::vector<std::string>* realNames);
    uint32_t FindChild(const std::string& dir, const std::string& name, std::string* childDir, std::string* realName);
    uint32_t ReadKeyDir(const std::string& dir, tagZOR_REG_KEY_DATA* data);
    static int ReadKeyFile(const std::string& dir, tagZOR_REG_KEY_DATA* data);
    static uint32_t WriteKeyFile(const std::string& dir, const tagZOR_REG_KEY_DATA& data);
    uint32_t TouchKey(const std::string& dir);
    uint32_t PrepareRoot();
    // Runs change on the folder of an existing key under the write lock.
    uint32_t ChangeKey(const std::vector<std::string>& parts,
                       const std::function<uint32_t(const std::string& dir)>& change);
    std::string LockPath() const { return m_rootDir + "/.lock"; }

    uint32_t m_root;
    std::string m_rootDir;
};

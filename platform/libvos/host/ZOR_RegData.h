// Codes and records of the registry key store: roots, value types, the
// result codes the callers test for, and a key's contents.
#pragma once
#include <ctime>
#include <string>
#include <vector>
#include "core/ZOR_Types.h"

// Root keys
constexpr uint32_t ZOR_HKLM = 0;  // HKEY_LOCAL_MACHINE
constexpr uint32_t ZOR_HKCR = 1;  // HKEY_CLASSES_ROOT
constexpr uint32_t ZOR_HKCC = 2;  // HKEY_CURRENT_CONFIG
constexpr uint32_t ZOR_HKCU = 3;  // HKEY_CURRENT_USER (one store per user)
constexpr uint32_t ZOR_HKUS = 4;  // HKEY_USERS
constexpr uint32_t ZOR_REG_ROOT_COUNT = 5;

// Value types
constexpr uint32_t ZOR_REG_NONE = 0;
constexpr uint32_t ZOR_REG_SZ = 1;
constexpr uint32_t ZOR_REG_EXPAND_SZ = 2;
constexpr uint32_t ZOR_REG_BINARY = 3;
constexpr uint32_t ZOR_REG_DWORD = 4;
constexpr uint32_t ZOR_REG_MULTI_SZ = 7;
constexpr uint32_t ZOR_REG_QWORD = 11;

// Results of the key operations
constexpr uint32_t ZOR_REG_OK = 0;
constexpr uint32_t ZOR_REG_NOT_FOUND = 2;
constexpr uint32_t ZOR_REG_ACCESS_DENIED = 5;
constexpr uint32_t ZOR_REG_INVALID_PARAM = 87;
constexpr uint32_t ZOR_REG_MORE_DATA = 234;
constexpr uint32_t ZOR_REG_NO_MORE_ITEMS = 259;

struct tagZOR_REG_VALUE {
    std::string name;  // "" is the key's default value
    uint32_t type = ZOR_REG_NONE;
    std::vector<unsigned char> data;
};

struct tagZOR_REG_SUBKEY {
    std::string name;
    time_t lastWrite = 0;
};

// One key as read: its own last-write time, its values in stored order and
// its direct subkeys sorted by name without case.
struct tagZOR_REG_KEY_DATA {
    time_t lastWrite = 0;
    std::vector<tagZOR_REG_VALUE> values;
    std::vector<tagZOR_REG_SUBKEY> subkeys;
    // The subkeys' own contents, in the order of subkeys, for sources that
    // read a whole tree at once (the package view); empty otherwise.
    std::vector<tagZOR_REG_KEY_DATA> subkeyData;
};

struct tagZOR_REG_KEY_INFO {
    uint32_t subKeys = 0;
    uint32_t maxSubKeyLen = 0;
    uint32_t values = 0;
    uint32_t maxValueNameLen = 0;
    uint32_t maxValueLen = 0;
    time_t lastWrite = 0;
};

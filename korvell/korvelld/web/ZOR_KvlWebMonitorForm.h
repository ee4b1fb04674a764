// The posted settings form of one monitor: every field of the monitor's kind
// is read and checked first (Read), and only a form without a fault is
// written into the monitor (Apply). A field that is absent leaves its
// setting as it is; the change-type boxes and the enable box are read as
// ticked or not. A list (folders, excluded folders, extensions) may come in
// several fields, "mdirs", "mdirs_1", "mdirs_2", ..., read as one.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>
#include "core/ZOR_Types.h"

class ZOR_ConfigObj;
class ZOR_HttpRequest;
class ZOR_KvlMonitor;

struct tagKVL_CHANGE_TYPE {
    uint32_t value;
    const char* label;  // %s: "Drivers" or "Services" for the services monitor
};

class ZOR_KvlWebMonitorForm {
public:
    // The change-type boxes of a monitor kind; none for an unknown kind.
    static const tagKVL_CHANGE_TYPE* ChangeTypes(uint32_t monitorType, size_t* count);
    static uint32_t GetFlags(ZOR_KvlMonitor* monitor);
    static void SetFlags(ZOR_KvlMonitor* monitor, uint32_t flags);

    // False with the text of the first fault; nothing is changed either way.
    bool Read(ZOR_HttpRequest* request, ZOR_KvlMonitor* monitor, std::string* error);
    // Writes what Read took into the same monitor (the caller holds its lock between).
    void Apply(ZOR_KvlMonitor* monitor) const;

private:
    struct Key {
        std::optional<uint32_t> root;
        std::optional<std::string> path;
    };

    // A field whose value held a NUL would arrive cut short: refused.
    static bool CheckNul(ZOR_HttpRequest* request, std::string* error);
    bool ReadFim(ZOR_ConfigObj* form, std::string* error);
    bool ReadReg(ZOR_ConfigObj* form, ZOR_KvlMonitor* monitor, std::string* error);
    bool ReadFlags(ZOR_ConfigObj* form, uint32_t type, std::string* error);

    int m_enabled = 0;
    uint32_t m_flags = 0;
    std::optional<uint32_t> m_perfMode;
    std::optional<uint32_t> m_mode;
    std::optional<uint32_t> m_fileTypes;
    std::optional<uint32_t> m_signature;
    std::optional<uint32_t> m_maxChange;
    std::optional<int> m_useMaxChange;
    std::optional<std::vector<std::string>> m_dirs;
    std::optional<std::vector<std::string>> m_excludes;
    std::optional<std::vector<std::string>> m_extensions;
    std::vector<Key> m_keys;
};

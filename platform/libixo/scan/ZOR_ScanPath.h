// Paths of the entries a scan walks.
#pragma once
#include <string>

// name inside dir: one '/' between them, a separator that ends dir dropped
// ("/" stays the root).
inline std::string ZOR_ScanJoinPath(const std::string& dir, const std::string& name) {
    std::string path = dir;
    if (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
    if (path != "/") path += '/';
    return path + name;
}

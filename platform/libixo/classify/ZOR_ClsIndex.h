// Lookup in the name indexes of modules and class groups.
#pragma once
#include <string>
#include <unordered_map>

// 1, with *out when it is given, for the entry of that name; 0 for none and
// for a NULL name.
template <class T>
int ZOR_ClsFindIndexed(const std::unordered_map<std::string, T*>& index, const char* name, T** out) {
    if (!name) return 0;
    auto it = index.find(name);
    if (it == index.end()) return 0;
    if (out) *out = it->second;
    return 1;
}

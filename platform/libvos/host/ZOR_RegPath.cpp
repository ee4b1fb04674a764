/*
 * Splits, joins and compares key paths and names as plain text, without looking at any store.
 * Splitting and joining again gives a tidy path: "\A\\B\" becomes "A\B".
 */
#include "host/ZOR_RegPath.h"
#include <strings.h>
#include "host/ZOR_RegData.h"

std::vector<std::string> ZOR_SplitRegPath(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string ZOR_JoinRegPath(const std::vector<std::string>& parts, size_t count) {
    std::string path;
    // A count past the end is cut to the parts there are; a smaller one gives the path of an
    // ancestor.
    for (size_t i = 0; i < count && i < parts.size(); ++i) {
        if (i) path += '\\';
        path += parts[i];
    }
    return path;
}

int ZOR_RegNameEqual(const std::string& a, const std::string& b) {
    // strcasecmp stops at a NUL byte, so the sizes are compared as well.
    return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0 ? 1 : 0;
}

bool ZOR_RegNameLess(const std::string& a, const std::string& b) {
    int c = strcasecmp(a.c_str(), b.c_str());
    if (c != 0) return c < 0;
    // Names that differ only in case still get a fixed order: "ABC" before "abc".
    return a < b;
}

const char* ZOR_GetRegRootName(uint32_t root) {
    switch (root) {
    case ZOR_HKLM: return "HKLM";
    case ZOR_HKCR: return "HKCR";
    case ZOR_HKCC: return "HKCC";
    case ZOR_HKCU: return "HKCU";
    case ZOR_HKUS: return "HKUS";
    default: return "INV";
    }
}

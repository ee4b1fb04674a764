// Registry path helpers: key paths split at "\\", names compared without case.
#pragma once
#include <string>
#include <vector>
#include "core/ZOR_Types.h"

// The components of a key path; empty components (doubled, leading or
// trailing backslashes) are dropped.
std::vector<std::string> ZOR_SplitRegPath(const std::string& path);
std::string ZOR_JoinRegPath(const std::vector<std::string>& parts, size_t count);
// ASCII comparison without case, as key and value names are matched.
int ZOR_RegNameEqual(const std::string& a, const std::string& b);
// Sort order of subkeys: without case, then byte order.
bool ZOR_RegNameLess(const std::string& a, const std::string& b);
// Short root names "HKLM", "HKCR", "HKCC", "HKCU", "HKUS"; "INV" otherwise.
const char* ZOR_GetRegRootName(uint32_t root);

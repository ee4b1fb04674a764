// The classes whose rules are being prepared, outermost first. A category rule
// prepares the classes of its category one level deeper; a class already on
// the chain (a category that, through its own rules, names itself) and chains
// deeper than kMaxDepth are refused, so preparing a module always ends. The
// chain travels in the params object of the rules' Init, as "CategoryChain".
#pragma once
#include <string>
#include "core/ZOR_Types.h"

class ZOR_ConfigObj;

class ZOR_ClsCategoryChain {
public:
    static constexpr uint32_t kMaxDepth = 8;

    // The chain that params carries (none: empty).
    explicit ZOR_ClsCategoryChain(ZOR_ConfigObj* params);

    uint32_t GetDepth() const { return m_depth; }
    bool Contains(const char* moduleName, const char* className) const;
    // The params for preparing a class of a module one level deeper.
    int Extend(const char* moduleName, const char* className, ZOR_ConfigObj* params) const;

private:
    static std::string Entry(const char* moduleName, const char* className);

    std::string m_text;  // entries, each ended by '\n'
    uint32_t m_depth = 0;
};

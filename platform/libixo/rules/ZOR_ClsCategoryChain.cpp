/*
 * Carries the chain as one text field of the params object: the constructor reads it, Contains
 * searches it and Extend writes it back one entry longer.
 */
#include "rules/ZOR_ClsCategoryChain.h"
#include <algorithm>
#include "config/ZOR_ConfigObj.h"

namespace {
constexpr const char* kChainField = "CategoryChain";
}

ZOR_ClsCategoryChain::ZOR_ClsCategoryChain(ZOR_ConfigObj* params) {
    if (!params || !params->GetField(kChainField, &m_text)) return;
    m_depth = static_cast<uint32_t>(std::count(m_text.begin(), m_text.end(), '\n'));
}

std::string ZOR_ClsCategoryChain::Entry(const char* moduleName, const char* className) {
    return std::string(moduleName ? moduleName : "") + '\x04' + (className ? className : "") + '\n';
}

bool ZOR_ClsCategoryChain::Contains(const char* moduleName, const char* className) const {
    // The newline in front ties the match to the start of an entry, so module "b" is not found
    // inside an entry for "ab".
    return ("\n" + m_text).find("\n" + Entry(moduleName, className)) != std::string::npos;
}

int ZOR_ClsCategoryChain::Extend(const char* moduleName, const char* className, ZOR_ConfigObj* params) const {
    if (!params) return 0;
    params->DeleteField(kChainField);
    return params->AddField(kChainField, m_text + Entry(moduleName, className));
}

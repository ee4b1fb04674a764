/*
 * Resolves a uid and gid pair to its owner text once, caches the plain and the encoded form side
 * by side, and compares learned owners with current ones.
 */
#include "monitors/fim/ZOR_KvlFimOwners.h"
#include <cstring>
#include "os/ZOR_Directory.h"
#include "text/ZOR_StringStor.h"

const ZOR_KvlFimOwners::tagNAMES& ZOR_KvlFimOwners::Find(uint32_t uid, uint32_t gid) {
    const uint64_t key = (static_cast<uint64_t>(uid) << 32) | gid;
    auto it = m_names.find(key);
    if (it != m_names.end()) return it->second;
    tagNAMES names;
    names.text = ZOR_GetOwnerText(uid, gid);
    names.encoded = ZOR_EncodeToken(names.text);
    return m_names.emplace(key, std::move(names)).first->second;
}

int ZOR_KvlFimOwners::IsChanged(const char* learned, const std::string& current) {
    if (!learned) return 0;
    if (strchr(learned, ':')) return current != learned ? 1 : 0;
    // Learned "root" against current "root:wheel": only the 4 characters before the colon are
    // compared, so nothing changed.
    return current.compare(0, current.find(':'), learned) != 0 ? 1 : 0;
}

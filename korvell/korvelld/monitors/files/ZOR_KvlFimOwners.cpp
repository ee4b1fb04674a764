/*
 * Turns a uid and gid into owner text once per pair, keeping the plain and the encoded form in a
 * map, and compares learned owners with current ones by name or by id.
 */
#include "monitors/files/ZOR_KvlFimOwners.h"
#include <cstring>
#include <string_view>
#include "os/ZOR_Directory.h"
#include "text/ZOR_StringStor.h"

const ZOR_KvlFimOwners::tagNAMES& ZOR_KvlFimOwners::Find(uint32_t uid, uint32_t gid) {
    // The uid fills the upper half, so uid 1 with gid 2 and uid 2 with gid 1 get different keys.
    const uint64_t key = (static_cast<uint64_t>(uid) << 32) | gid;
    auto it = m_names.find(key);
    if (it != m_names.end()) return it->second;
    tagNAMES names;
    names.text = ZOR_GetOwnerText(uid, gid);
    names.encoded = ZOR_EncodeToken(names.text);
    // Growth of an unordered_map does not move its elements, so references handed out earlier stay
    // good.
    return m_names.emplace(key, std::move(names)).first->second;
}

namespace {

// One name of an owner: a learned "Unknown" stood for any id without a name.
bool IsSameName(std::string_view learned, std::string_view current) {
    if (learned == current) return true;
    return learned == "Unknown" && !current.empty() && current[0] == '#';
}

}  // namespace

int ZOR_KvlFimOwners::IsChanged(const char* learned, const std::string& current) {
    if (!learned) return 0;
    const std::string_view was(learned), now(current);
    const size_t wasColon = was.find(':'), nowColon = now.find(':');
    if (!IsSameName(was.substr(0, wasColon), now.substr(0, nowColon))) return 1;
    // "root" learned against "root:adm" is unchanged, while "root:wheel" against "root:adm" is a
    // change.
    if (wasColon == std::string_view::npos) return 0;
    const std::string_view nowGroup = nowColon == std::string_view::npos ? std::string_view()
                                                                         : now.substr(nowColon + 1);
    return IsSameName(was.substr(wasColon + 1), nowGroup) ? 0 : 1;
}

int ZOR_KvlFimOwners::IsIdChanged(const char* learned, uint32_t learnedUid, uint32_t learnedGid, uint32_t uid,
                                  uint32_t gid) {
    if (!learned) return 0;
    if (uid != learnedUid) return 1;
    // The gid counts only when the learned text has a group part.
    return strchr(learned, ':') && gid != learnedGid ? 1 : 0;
}

/*
 * Gives access to one registry key through a snapshot held in memory. Load fills the snapshot,
 * either from the read-only uninstall view or from the key store, and the query and enumeration
 * methods answer from it alone. Changes go to the store first and then reload the snapshot through
 * Refresh. What others change in the store stays unseen until the key is loaded again.
 */
#include "host/ZOR_Registry.h"
#include <algorithm>
#include <cstring>
#include "host/ZOR_RegPath.h"
#include "host/ZOR_RegistryStore.h"
#include "host/ZOR_UninstallView.h"

// Shared by opening, creating and refreshing. The members are filled only after everything has
// succeeded, so after an error the object is closed, even if it held a key before.
uint32_t ZOR_Registry::Load(uint32_t root, const std::vector<std::string>& parts, bool create) {
    // This empties m_parts, so parts must not be a reference to it.
    Close();
    if (root >= ZOR_REG_ROOT_COUNT) return ZOR_REG_INVALID_PARAM;
    std::vector<std::string> names;
    tagZOR_REG_KEY_DATA data;
    uint32_t rc;
    // The depth is the number of leading parts that make up the view's own path; 0 means the key
    // belongs to the store.
    size_t viewDepth = ZOR_UninstallView::MatchPrefix(root, parts);
    if (viewDepth) {
        std::vector<std::string> rest(parts.begin() + long(viewDepth), parts.end());
        rc = ZOR_UninstallView::Read(rest, &names, &data);
        // Creating a key that already exists in the view simply opens it; only a missing one is
        // refused.
        if (rc == ZOR_REG_NOT_FOUND && create) rc = ZOR_REG_ACCESS_DENIED;  // nothing is created in the view
        if (rc != ZOR_REG_OK) return rc;
        // The view is asked with a path relative to itself, so its prefix goes back in front and
        // GetPath shows the path from the root.
        std::vector<std::string> prefix = ZOR_SplitRegPath(ZOR_UninstallView::kKeyPath);
        names.insert(names.begin(), prefix.begin(), prefix.end());
        m_readOnly = true;
    } else {
        ZOR_RegistryStore store(root);
        // Creating is followed by a read, so a new key has its snapshot too. If the creation fails
        // nothing is read and its code is returned.
        rc = create ? store.Create(parts, &names) : ZOR_REG_OK;
        if (rc == ZOR_REG_OK) rc = store.Read(parts, &names, &data);
        if (rc != ZOR_REG_OK) return rc;
        m_readOnly = false;
    }
    m_root = root;
    m_parts = std::move(names);
    m_data = std::move(data);
    m_open = true;
    return ZOR_REG_OK;
}

uint32_t ZOR_Registry::Open(uint32_t root, const char* path) {
    return Load(root, ZOR_SplitRegPath(path ? path : ""), false);
}

uint32_t ZOR_Registry::Open(const ZOR_Registry& parent, const char* subPath) {
    if (!parent.m_open) return ZOR_REG_INVALID_PARAM;
    std::vector<std::string> sub = ZOR_SplitRegPath(subPath ? subPath : "");
    // A subkey of a tree read at once is taken from the parent's snapshot.
    if (sub.size() == 1 && !parent.m_data.subkeyData.empty()) {
        // subkeys and subkeyData run in parallel, so one index serves both; the second bound
        // guards against a shorter data list.
        for (size_t i = 0; i < parent.m_data.subkeys.size() && i < parent.m_data.subkeyData.size(); ++i) {
            if (!ZOR_RegNameEqual(parent.m_data.subkeys[i].name, sub[0])) continue;
            tagZOR_REG_KEY_DATA data = parent.m_data.subkeyData[i];
            std::vector<std::string> parts = parent.m_parts;
            // Takes the stored spelling of the name, not the caller's, so GetPath shows the key as
            // it is listed.
            parts.push_back(parent.m_data.subkeys[i].name);
            Close();
            m_root = parent.m_root;
            m_parts = std::move(parts);
            m_data = std::move(data);
            m_readOnly = parent.m_readOnly;
            m_open = true;
            return ZOR_REG_OK;
        }
        // A tree read at once is taken as complete: a name missing from it is not looked up in the
        // source again.
        return ZOR_REG_NOT_FOUND;
    }
    // Reached for paths of several parts and for parents without subkey data. An empty subpath
    // also ends here and loads the parent's own key afresh.
    std::vector<std::string> parts = parent.m_parts;
    parts.insert(parts.end(), sub.begin(), sub.end());
    return Load(parent.m_root, parts, false);
}

uint32_t ZOR_Registry::Create(uint32_t root, const char* path) {
    return Load(root, ZOR_SplitRegPath(path ? path : ""), true);
}

void ZOR_Registry::Close() {
    m_open = false;
    m_readOnly = false;
    m_root = ZOR_INVALID_ID;
    m_parts.clear();
    m_data = tagZOR_REG_KEY_DATA();
}

std::string ZOR_Registry::GetPath() const { return ZOR_JoinRegPath(m_parts, m_parts.size()); }

uint32_t ZOR_Registry::QueryInfo(tagZOR_REG_KEY_INFO* info) const {
    // Lengths are in bytes, names without a terminating NUL. A key without values or subkeys gives
    // 0 for the respective counts and lengths.
    if (!m_open || !info) return ZOR_REG_INVALID_PARAM;
    *info = tagZOR_REG_KEY_INFO();
    info->subKeys = uint32_t(m_data.subkeys.size());
    info->values = uint32_t(m_data.values.size());
    info->lastWrite = m_data.lastWrite;
    for (const auto& s : m_data.subkeys) info->maxSubKeyLen = std::max(info->maxSubKeyLen, uint32_t(s.name.size()));
    for (const auto& v : m_data.values) {
        info->maxValueNameLen = std::max(info->maxValueNameLen, uint32_t(v.name.size()));
        info->maxValueLen = std::max(info->maxValueLen, uint32_t(v.data.size()));
    }
    return ZOR_REG_OK;
}

uint32_t ZOR_Registry::EnumKey(uint32_t index, std::string* name, time_t* lastWrite) const {
    if (!m_open) return ZOR_REG_INVALID_PARAM;
    // Callers count up from 0 until this code comes back. Either output may be null.
    if (index >= m_data.subkeys.size()) return ZOR_REG_NO_MORE_ITEMS;
    if (name) *name = m_data.subkeys[index].name;
    if (lastWrite) *lastWrite = m_data.subkeys[index].lastWrite;
    return ZOR_REG_OK;
}

// An index holds only for the present snapshot. SetValue and DeleteValue reload the key, so
// positions may shift in a loop that changes values.
uint32_t ZOR_Registry::EnumValue(uint32_t index, tagZOR_REG_VALUE* value) const {
    if (!m_open) return ZOR_REG_INVALID_PARAM;
    if (index >= m_data.values.size()) return ZOR_REG_NO_MORE_ITEMS;
    if (value) *value = m_data.values[index];
    return ZOR_REG_OK;
}

// A null name means the default value. The pointer leads into m_data and is valid only until the
// key is closed or loaded again.
const tagZOR_REG_VALUE* ZOR_Registry::FindValue(const char* name) const {
    std::string wanted = name ? name : "";
    for (const auto& v : m_data.values)
        if (ZOR_RegNameEqual(v.name, wanted)) return &v;
    return nullptr;
}

uint32_t ZOR_Registry::QueryValue(const char* name, tagZOR_REG_VALUE* value) const {
    if (!m_open) return ZOR_REG_INVALID_PARAM;
    const tagZOR_REG_VALUE* v = FindValue(name);
    if (!v) return ZOR_REG_NOT_FOUND;
    if (value) *value = *v;
    return ZOR_REG_OK;
}

// Copies into a caller's buffer, with *size as its capacity on entry and the value's length on
// return. The type is set as soon as the value is found, so it is filled in even when the buffer
// is too small.
uint32_t ZOR_Registry::QueryValue(const char* name, uint32_t* type, void* buf, uint32_t* size) const {
    if (!m_open) return ZOR_REG_INVALID_PARAM;
    const tagZOR_REG_VALUE* v = FindValue(name);
    if (!v) return ZOR_REG_NOT_FOUND;
    if (type) *type = v->type;
    // Without a size only existence and type can be asked for; a buffer of unknown capacity is
    // refused.
    if (!size) return buf ? ZOR_REG_INVALID_PARAM : ZOR_REG_OK;
    uint32_t need = uint32_t(v->data.size());
    if (!buf) {
        *size = need;
        return ZOR_REG_OK;
    }
    // Nothing is copied in part: a 10-byte value with *size 4 returns ZOR_REG_MORE_DATA and sets
    // *size to 10, so the caller can retry with enough room.
    if (*size < need) {
        *size = need;
        return ZOR_REG_MORE_DATA;
    }
    // An empty vector may have a null data pointer, which memcpy must not be given even for 0
    // bytes.
    if (need) memcpy(buf, v->data.data(), need);
    *size = need;
    return ZOR_REG_OK;
}

uint32_t ZOR_Registry::Refresh() {
    // The copy is needed because Load closes the object, and so clears m_parts, before it uses the
    // path. If the key has gone in the meantime, the object ends up closed.
    std::vector<std::string> parts = m_parts;
    return Load(m_root, parts, false);
}

uint32_t ZOR_Registry::SetValue(const char* name, uint32_t type, const void* data, uint32_t size) {
    // Null data is allowed for a value of size 0, which is stored empty.
    if (!m_open || (size && !data)) return ZOR_REG_INVALID_PARAM;
    if (m_readOnly) return ZOR_REG_ACCESS_DENIED;
    tagZOR_REG_VALUE value;
    value.name = name ? name : "";
    value.type = type;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    if (size) value.data.assign(bytes, bytes + size);
    ZOR_RegistryStore store(m_root);
    uint32_t rc = store.SetValue(m_parts, value);
    if (rc != ZOR_REG_OK) return rc;
    // The value is already in the store here, so an error from the reload does not mean that it
    // was not written.
    return Refresh();
}

uint32_t ZOR_Registry::DeleteValue(const char* name) {
    if (!m_open) return ZOR_REG_INVALID_PARAM;
    if (m_readOnly) return ZOR_REG_ACCESS_DENIED;
    ZOR_RegistryStore store(m_root);
    // A null name addresses the default value, as in FindValue.
    uint32_t rc = store.DeleteValue(m_parts, name ? name : "");
    if (rc != ZOR_REG_OK) return rc;
    return Refresh();
}

uint32_t ZOR_Registry::DeleteKey(uint32_t root, const char* path) {
    if (root >= ZOR_REG_ROOT_COUNT) return ZOR_REG_INVALID_PARAM;
    std::vector<std::string> parts = ZOR_SplitRegPath(path ? path : "");
    // Refuses keys inside the view before any store is opened.
    if (ZOR_UninstallView::MatchPrefix(root, parts)) return ZOR_REG_ACCESS_DENIED;
    ZOR_RegistryStore store(root);
    // Works on the store only: an object that has this key open keeps its old snapshot until it is
    // refreshed.
    return store.DeleteKey(parts);
}

int ZOR_Registry::IsKeyExists(uint32_t root, const char* path) {
    ZOR_Registry key;
    // Any failure counts as absent, not only ZOR_REG_NOT_FOUND. Nothing is created by asking.
    return key.Open(root, path) == ZOR_REG_OK ? 1 : 0;
}

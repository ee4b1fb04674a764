/*
 * Builds, searches, stores and reloads a tree of named groups that point at classes held
 * elsewhere. Counting, listing and saving recurse into the subgroups, while the path builders
 * climb the parent links. m_classes keeps the order and m_classIndex the names, so AddClass,
 * DeleteClass and ClearAll change both together. Loading clears the group first and resolves class
 * names through m_module, so the module's classes must exist before its groups are read.
 */
#include "classify/ZOR_ClsClassGroup.h"
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "classify/ZOR_ClsClass.h"
#include "classify/ZOR_ClsIndex.h"
#include "classify/ZOR_ClsModule.h"
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_Report.h"
#include "formats/ZOR_XmlElement.h"
#include "text/ZOR_Token.h"
#include "xml/ZOR_XmlExporter.h"

namespace {

bool SameName(const char* a, const char* b) { return a && b && strcmp(a, b) == 0; }

}  // namespace

ZOR_ClsClassGroup::ZOR_ClsClassGroup(ZOR_ClsModule* module, ZOR_ClsClassGroup* parent)
    : m_parent(parent), m_module(module) {
    m_valid = 1;
}

ZOR_ClsClassGroup::~ZOR_ClsClassGroup() { ClearAll(); }

void ZOR_ClsClassGroup::SetGroupName(const char* name) {
    // A null name becomes an empty one, and a long name is cut to ZOR_NAME_SIZE - 1 characters.
    m_name = name ? name : "";
    if (m_name.size() >= ZOR_NAME_SIZE) m_name.resize(ZOR_NAME_SIZE - 1);
}

// Counts the parents above this group, so a top-level group has depth 0. The methods that create
// subgroups refuse when Depth() + 1 reaches kMaxDepth: a group at depth 62 may get children at 63,
// but one at 63 may not, which allows 64 levels.
uint32_t ZOR_ClsClassGroup::Depth() const {
    uint32_t depth = 0;
    for (const ZOR_ClsClassGroup* g = m_parent; g; g = g->m_parent) ++depth;
    return depth;
}

// Counts references, not distinct classes: a class that sits in this group and in one subgroup
// adds 2.
uint32_t ZOR_ClsClassGroup::GetTotalClassCount() const {
    uint32_t total = GetClassCount();
    for (const auto& g : m_groups) total += g->GetTotalClassCount();
    return total;
}

// Drops the references without deleting the classes, and destroys the subgroups with all below
// them. The name, the id and m_nextGroupId stay, so subgroups added after a clear continue the
// numbering.
int ZOR_ClsClassGroup::ClearAll() {
    m_classIndex.clear();
    m_classes.clear();
    m_groups.clear();
    return 1;
}

ZOR_ClsClassGroup* ZOR_ClsClassGroup::AppendGroup(std::unique_ptr<ZOR_ClsClassGroup> group) {
    group->SetGroupId(m_nextGroupId++);
    m_groups.push_back(std::move(group));
    return m_groups.back().get();
}

// Asking for a name that is already there succeeds and hands back the existing subgroup, unlike
// ZOR_ClsModule::AddGroup, which refuses duplicates.
int ZOR_ClsClassGroup::AddGroup(const char* name, ZOR_ClsClassGroup** group) {
    if (!name || !*name) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid group name");
        return 0;
    }
    ZOR_ClsClassGroup* found = nullptr;
    if (GetGroup(name, &found)) {
        if (group) *group = found;
        return 1;
    }
    if (Depth() + 1 >= kMaxDepth) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create ZOR_ClsClassGroup");
        return 0;
    }
    auto made = std::make_unique<ZOR_ClsClassGroup>(m_module, this);
    made->SetGroupName(name);
    ZOR_ClsClassGroup* added = AppendGroup(std::move(made));
    if (group) *group = added;
    return 1;
}

int ZOR_ClsClassGroup::DeleteGroup(const char* name) {
    if (!name) return 0;
    auto it = std::find_if(m_groups.begin(), m_groups.end(), [&](const auto& g) { return g->m_name == name; });
    if (it == m_groups.end()) return 0;
    m_groups.erase(it);
    return 1;
}

int ZOR_ClsClassGroup::GetGroup(const char* name, ZOR_ClsClassGroup** group) const {
    if (!name) return 0;
    for (const auto& g : m_groups) {
        if (g->m_name != name) continue;
        if (group) *group = g.get();
        return 1;
    }
    return 0;
}

int ZOR_ClsClassGroup::AddClass(ZOR_ClsClass* cls) {
    if (!cls) return 0;
    const char* name = cls->GetClassName();
    if (!name) {
        m_classes.push_back(cls);  // no name: never found by name
        return 1;
    }
    // The index decides: the list grows only when the name was new, which keeps the two in step. A
    // repeated name still returns 1, and the first reference stays.
    if (m_classIndex.emplace(name, cls).second) m_classes.push_back(cls);
    return 1;
}

int ZOR_ClsClassGroup::DeleteClass(const char* name) {
    if (!name || !m_classIndex.erase(name)) return 1;
    auto it = std::find_if(m_classes.begin(), m_classes.end(),
                           [&](ZOR_ClsClass* c) { return SameName(c->GetClassName(), name); });
    if (it != m_classes.end()) m_classes.erase(it);
    return 1;
}

int ZOR_ClsClassGroup::GetClass(const char* name, ZOR_ClsClass** cls) const {
    return ZOR_ClsFindIndexed(m_classIndex, name, cls);
}

// Searches the whole subtree, where GetClass looks at this group alone.
int ZOR_ClsClassGroup::FindClass(const char* name) const {
    for (const auto& g : m_groups)
        if (g->FindClass(name)) return 1;
    return GetClass(name, nullptr);
}

// Each group adds at most 1, because the index holds a name once. A class in this group and in two
// subgroups gives 3.
uint32_t ZOR_ClsClassGroup::CalcClassRefCount(const char* name) const {
    uint32_t count = GetClass(name, nullptr) ? 1 : 0;
    for (const auto& g : m_groups) count += g->CalcClassRefCount(name);
    return count;
}

int ZOR_ClsClassGroup::GetClassGroups(ZOR_ClsClass* cls, std::vector<ZOR_ClsClassGroup*>* out) {
    if (!cls || !out) return 0;
    for (const auto& g : m_groups) g->GetClassGroups(cls, out);
    // Matched by name and not by pointer; a class without a name is in no index and so is never
    // reported. Subgroups come before the group that holds them.
    if (GetClass(cls->GetClassName(), nullptr)) out->push_back(this);
    return 1;
}

int ZOR_ClsClassGroup::BuildClassList(std::vector<ZOR_ClsClass*>* out) const {
    if (!out) return 0;
    for (const auto& g : m_groups) g->BuildClassList(out);
    out->insert(out->end(), m_classes.begin(), m_classes.end());
    return 1;
}

int ZOR_ClsClassGroup::BuildPath(char* buf, uint32_t size, uint32_t* len,
                                 std::string (*piece)(const ZOR_ClsClassGroup&)) const {
    std::vector<const ZOR_ClsClassGroup*> chain;
    for (const ZOR_ClsClassGroup* g = this; g; g = g->m_parent) chain.push_back(g);
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) path += piece(**it);
    // The length is that of the full path without terminator, even when the text is cut or buf is
    // null, so a caller can ask for the size first. With "/A/B" and size 4, buf gets "/A/" and len
    // is 4.
    if (len) *len = static_cast<uint32_t>(path.size());
    if (buf && size) {
        size_t n = std::min<size_t>(path.size(), size - 1);  // cut, never past the buffer
        memcpy(buf, path.data(), n);
        buf[n] = '\0';
    }
    return 1;
}

int ZOR_ClsClassGroup::BuildFullPath(char* buf, uint32_t size, uint32_t* len) const {
    return BuildPath(buf, size, len, [](const ZOR_ClsClassGroup& g) { return "/" + g.m_name; });
}

// Character 4 is the separator that ZOR_ClsModule::BuildClassList splits on, so this result can be
// passed there as the group path.
int ZOR_ClsClassGroup::BuildFullName(char* buf, uint32_t size, uint32_t* len) const {
    return BuildPath(buf, size, len, [](const ZOR_ClsClassGroup& g) { return std::string(1, '\x04') + g.m_name; });
}

// Gives for instance "/0/2" for the subgroup with id 2 in the top-level group with id 0.
int ZOR_ClsClassGroup::BuildFullId(char* buf, uint32_t size, uint32_t* len) const {
    return BuildPath(buf, size, len, [](const ZOR_ClsClassGroup& g) { return "/" + std::to_string(g.m_groupId); });
}

int ZOR_ClsClassGroup::BuildFullFilePath(char* buf, uint32_t size, uint32_t* len) const {
    return BuildPath(buf, size, len, [](const ZOR_ClsClassGroup& g) { return "\\" + g.m_name; });
}

// Follows a path of ids one step per call, starting at pos; when no step is left, the answer is
// this group itself with no class. On 0 neither output is written.
int ZOR_ClsClassGroup::GetCategoryById(const char* idPath, uint32_t pos, ZOR_ClsClassGroup** group,
                                       ZOR_ClsClass** cls) {
    char token[64] = {};
    uint32_t at = pos;
    if (!idPath || !ZOR_GetToken(idPath, &at, '/', token, sizeof token) || !*token) {
        if (group) *group = this;
        if (cls) *cls = nullptr;
        return 1;
    }
    char* end = nullptr;
    unsigned long id = strtoul(token, &end, 10);
    // The whole token must be a number: "12a" stops at the a and is refused.
    if (*end) return 0;
    // Subgroup and class ids come from separate counters and may be equal; the subgroup then wins.
    // If its own search fails, the classes here are not tried.
    for (const auto& g : m_groups)
        if (g->m_groupId == id) return g->GetCategoryById(idPath, at, group, cls);
    for (ZOR_ClsClass* c : m_classes) {
        if (c->GetClassId() != id) continue;
        if (group) *group = this;
        if (cls) *cls = c;
        return 1;
    }
    return 0;
}

// Empty lists are left out, and the readers accept a missing list. The id is not written: on
// loading, AppendGroup numbers the subgroups anew in stored order, so siblings 0 and 2 come back
// as 0 and 1 in a fresh group.
int ZOR_ClsClassGroup::Serialize(ZOR_ConfigObj* obj) {
    if (!obj || !obj->AddField("Name", m_name.c_str())) return 0;
    if (!m_groups.empty() && !SerializeGroupList(obj)) return 0;
    if (!m_classes.empty() && !SerializeClassList(obj)) return 0;
    return 1;
}

std::vector<ZOR_XmlElement*> ZOR_ClsClassGroup::ChildElements(ZOR_XmlElement* elem, const char* name) {
    std::vector<ZOR_XmlElement*> out;
    ZOR_XmlElement* child = nullptr;
    for (uint32_t i = 0; elem && elem->GetElementByPos(i, &child); ++i)
        if (child->GetName() && strcmp(child->GetName(), name) == 0) out.push_back(child);
    return out;
}

int ZOR_ClsClassGroup::SerializeGroups(const std::vector<std::unique_ptr<ZOR_ClsClassGroup>>& groups,
                                       ZOR_ConfigObj* obj, const char* owner) {
    ZOR_ConfigObj* list = obj->AddConfigObj("GroupList");
    if (!list) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "%s::SerializeGroupList: unable to create Group list", owner);
        return 0;
    }
    for (const auto& g : groups) {
        ZOR_ConfigObj* child = list->AddConfigObj(g->m_name.c_str());
        if (!child) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "%s::SerializeGroupList: unable to create Group object", owner);
            return 0;
        }
        if (!g->Serialize(child)) return 0;
    }
    return 1;
}

int ZOR_ClsClassGroup::SerializeGroupList(ZOR_ConfigObj* obj) {
    return SerializeGroups(m_groups, obj, "ZOR_ClsClassGroup");
}

int ZOR_ClsClassGroup::SerializeClassList(ZOR_ConfigObj* obj) {
    ZOR_ConfigObj* list = obj->AddConfigObj("ClassList");
    if (!list) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_ClsClassGroup::SerializeClassList: unable to create Class list");
        return 0;
    }
    for (ZOR_ClsClass* c : m_classes)
        if (!list->AddField(c->GetClassName(), "")) return 0;
    return 1;
}

// A null obj leaves the group cleared and returns 0. A missing name is not an error here: the
// caller falls back on the name of the stored entry.
int ZOR_ClsClassGroup::Deserialize(ZOR_ConfigObj* obj) {
    ClearAll();
    if (!obj) return 0;
    std::string name;
    obj->GetField("Name", &name);
    SetGroupName(name.c_str());
    return DeserializeGroupList(obj) && DeserializeClassList(obj);
}

int ZOR_ClsClassGroup::DeserializeGroupList(ZOR_ConfigObj* obj) {
    ZOR_ConfigObj* list = nullptr;
    if (!obj->GetField("GroupList", &list)) return 1;
    // Walked by link: reading the n-th field of a list is linear.
    for (ZOR_Field* field = list->GetFieldList()->GetHead(); field; field = field->next) {
        if (field->GetKind() != ZOR_FIELD_OBJECT) continue;
        if (Depth() + 1 >= kMaxDepth) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create group object");
            return 0;
        }
        // The parent is set before the subgroup reads its own content, since the depth check
        // further down counts parent links. It is appended once it has been read in full, so a
        // failed one is destroyed here while earlier siblings remain.
        auto group = std::make_unique<ZOR_ClsClassGroup>(m_module, this);
        if (!group->Deserialize(static_cast<ZOR_ConfigObj*>(field))) return 0;
        if (group->m_name.empty() && field->GetName()) group->SetGroupName(field->GetName());
        AppendGroup(std::move(group));
    }
    return 1;
}

int ZOR_ClsClassGroup::DeserializeClassList(ZOR_ConfigObj* obj) {
    ZOR_ConfigObj* list = nullptr;
    if (!obj->GetField("ClassList", &list)) return 1;
    // Walked by link: reading the n-th field of a list is linear.
    for (ZOR_Field* field = list->GetFieldList()->GetHead(); field; field = field->next) {
        ZOR_ClsClass* cls = nullptr;
        if (!field->GetName() || !m_module || !m_module->GetClass(field->GetName(), &cls)) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_ClsClassGroup::DeserializeClassList: invalid class name - %s",
                       field->GetName() ? field->GetName() : "");
            // An unknown class is reported and passed over, and the load goes on;
            // ImportXmlClassList fails in that case.
            continue;
        }
        AddClass(cls);
    }
    return 1;
}

int ZOR_ClsClassGroup::ImportXml(ZOR_XmlElement* elem) {
    ClearAll();
    return ImportXmlGroupList(elem) && ImportXmlClassList(elem);
}

int ZOR_ClsClassGroup::ImportXmlGroupList(ZOR_XmlElement* elem) {
    for (ZOR_XmlElement* child : ChildElements(elem, "GROUP")) {
        const char* name = child->GetAttribute("NAME");
        if (!name || !*name) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "Group %s: Subgroup name is missing", "");
            return 0;
        }
        if (Depth() + 1 >= kMaxDepth) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create group object");
            return 0;
        }
        auto group = std::make_unique<ZOR_ClsClassGroup>(m_module, this);
        if (!group->ImportXml(child)) return 0;
        group->SetGroupName(name);
        AppendGroup(std::move(group));
    }
    return 1;
}

int ZOR_ClsClassGroup::ImportXmlClassList(ZOR_XmlElement* elem) {
    for (ZOR_XmlElement* child : ChildElements(elem, "CLASS")) {
        const char* name = child->GetValue();
        if (!name || !*name) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "Group %s: Class name is missing", m_name.c_str());
            return 0;
        }
        ZOR_ClsClass* cls = nullptr;
        if (!m_module || !m_module->GetClass(name, &cls)) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "Group %s: Invalid class name - %s", m_name.c_str(), name);
            return 0;
        }
        AddClass(cls);
    }
    return 1;
}

int ZOR_ClsClassGroup::ExportXml(uint32_t indent, ZOR_XmlExporter* exporter) {
    if (!exporter->AddString(indent, "<group name='%s'>", m_name.c_str())) return 0;
    for (const auto& g : m_groups)
        if (!g->ExportXml(indent + 1, exporter)) return 0;
    for (ZOR_ClsClass* c : m_classes)
        if (!exporter->AddString(indent + 1, "<class>%s</class>", c->GetClassName() ? c->GetClassName() : "")) return 0;
    return exporter->AddString(indent, "</group>");
}

int ZOR_ClsClassGroup::Validate() const {
    // Both characters separate the pieces in BuildFullPath and BuildFullFilePath, so a name
    // holding one would read as two levels. The first bad name in the subtree ends the check.
    if (m_name.find_first_of("/\\") != std::string::npos) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid character in group name - %s", m_name.c_str());
        return 0;
    }
    for (const auto& g : m_groups)
        if (!g->Validate()) return 0;
    return 1;
}

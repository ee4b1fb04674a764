/*
 * Holds a set of classes and a tree of groups over them, loads and saves both, and assigns files
 * to classes. Load reads one of two file formats into the same lists and, outside manual mode,
 * sets m_master, which automatic classification needs. DoClassify then tries the rules of the
 * stored classes in manual mode, or derives a class name from the file in the automatic ones,
 * creating classes as needed. m_classes and m_groups own their objects; the indexes and m_master
 * are plain pointers to them. During classification m_lock guards the lookup and creation of
 * classes.
 */
#include "classify/ZOR_ClsModule.h"
#include <algorithm>
#include <cctype>
#include <cstring>
#include "classify/ZOR_ClsClass.h"
#include "classify/ZOR_ClsClassGroup.h"
#include "classify/ZOR_ClsIndex.h"
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_Report.h"
#include "formats/ZOR_XmlElement.h"
#include "formats/ZOR_XmlFile.h"
#include "formats/ZOR_XmlParser.h"
#include "os/ZOR_Directory.h"
#include "os/ZOR_Path.h"
#include "rules/ZOR_ClsCategoryChain.h"
#include "scan/ZOR_FileTask.h"
#include "settings/ZOR_IxoConfig.h"
#include "settings/ZOR_IxoConfigUser.h"
#include "text/ZOR_Token.h"
#include "xml/ZOR_XmlExporter.h"

namespace {

constexpr size_t kExtensionInName = 16;
constexpr const char* kUnknownGroup = "Unknown Files";
constexpr const char* kModuleRoot = "QzvClsModule";

// The extension as a class name takes: at most 16 characters, a to z in capitals.
std::string NameExtension(const char* ext) {
    std::string out = ext ? ext : "";
    if (out.size() > kExtensionInName) out.resize(kExtensionInName);
    // Done by range so that the locale has no say; other bytes stay as they are.
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

}  // namespace

ZOR_ClsModule::ZOR_ClsModule(ZOR_IxoConfigUser* user) : m_user(user), m_factory(ZOR_RULE_FACTORY_ALL) {
    ZOR_ClsModuleInfo::m_valid = 1;
}

ZOR_ClsModule::~ZOR_ClsModule() { ClearAll(); }

int ZOR_ClsModule::ClearAll() {
    // m_master points to one of m_groups and the groups hold plain pointers to the classes, so
    // users go before what they point at. The id counters can restart because nothing numbered is
    // left. The fields of ZOR_ClsModuleInfo are not touched.
    m_master = nullptr;
    m_groupIndex.clear();
    m_classIndex.clear();
    m_groups.clear();
    m_classes.clear();
    m_rulesPrepared = false;
    m_nextGroupId = 0;
    m_nextClassId = 0;
    return 1;
}

// Picks the reader by extension, in upper or lower case. A missing or unsupported extension leaves
// the module as it was, while a reader that fails midway through the content leaves what it had
// read so far.
int ZOR_ClsModule::Load(const char* path) {
    char ext[ZOR_NAME_SIZE] = {};
    if (!path || !ZOR_GetExtension(path, ext, sizeof ext) || !*ext) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid CLS Plugin file - %s", path ? path : "");
        return 0;
    }
    for (char* c = ext; *c; ++c)
        if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
    int ok = 0;
    if (strcmp(ext, "QZV") == 0) {
        ok = LoadQzv(path);
    } else if (strcmp(ext, "XML") == 0) {
        ok = LoadXml(path);
    } else {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Unsupported CLS plugin format - %s", ext);
        return 0;
    }
    if (!ok) return 0;
    SetFileName(path);
    if (GetMode() == ZOR_CLS_MODE_MANUAL) return 1;
    // Comes after the reader, since reading clears m_master. A stored group with the module's name
    // is taken up again; otherwise an empty one is made, to receive the classes that
    // DoClassifyAuto creates.
    if (!GetGroup(GetModuleName(), &m_master) && !AddGroup(GetModuleName(), &m_master)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create master group - %s", GetModuleName());
        return 0;
    }
    return 1;
}

// Module files are read like any protected configuration file: regular files
// only, never through a link, sizes and nesting bounded by the reader.
int ZOR_ClsModule::LoadQzv(const char* path) {
    ZOR_ConfigObj obj(kModuleRoot);
    uint32_t err = 0;
    if (!obj.Load(path, ZOR_GetDck(), &err)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Error loading plugin file - %s", path);
        return 0;
    }
    return Deserialize(&obj);
}

int ZOR_ClsModule::LoadXml(const char* path) {
    ZOR_XmlParser parser(1, 1);
    ZOR_XmlFile file;
    if (!parser.LoadXmlFile(path, &file)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Error loading plugin file - %s", path);
        return 0;
    }
    ZOR_XmlElement* root = nullptr;
    if (!file.GetElement("PLUGIN", &root)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Error loading plugin file - %s", path);
        ZOR_REPORT(ZOR_LEVEL_ERROR, "XML plugin definition is missing.");
        return 0;
    }
    return ImportXml(root);
}

int ZOR_ClsModule::Save(const char* path, uint32_t mode) {
    if (!Export(path, mode)) return 0;
    SetFileName(path);
    return 1;
}

int ZOR_ClsModule::Export(const char* path, uint32_t mode) {
    ZOR_ConfigObj obj(kModuleRoot);
    if (!Serialize(&obj)) return 0;
    uint32_t err = 0;
    return obj.Save(path, ZOR_GetDck(), &err, mode);
}

int ZOR_ClsModule::ExportXml(ZOR_IxoConfig* config, const char* path) {
    ZOR_XmlExporter exporter(config ? config->GetProductType() : 0);
    if (!ExportXml(&exporter)) return 0;
    return exporter.SaveFile(path);
}

int ZOR_ClsModule::ExportXml(ZOR_XmlExporter* exporter) {
    if (!exporter) return 0;
    exporter->AddString(0, "<plugin name='%s'>", GetModuleName());
    // An automatic module keeps its mode (form 2: the mode without the file).
    ZOR_ClsModuleInfo::ExportXml(0, exporter, GetMode() == ZOR_CLS_MODE_MANUAL ? 0 : 2);
    for (const auto& c : m_classes)
        if (!c->ExportXml(1, exporter)) return 0;
    exporter->AddString(0, "%s", "");
    for (const auto& g : m_groups)
        if (!g->ExportXml(1, exporter)) return 0;
    exporter->AddString(0, "%s", "");
    return exporter->AddString(0, "</plugin>");
}

int ZOR_ClsModule::Serialize(ZOR_ConfigObj* obj) {
    if (!ZOR_ClsModuleInfo::Serialize(obj)) return 0;
    if (!m_groups.empty() && !SerializeGroupList(obj)) return 0;
    if (!m_classes.empty() && !SerializeClassList(obj)) return 0;
    return 1;
}

int ZOR_ClsModule::SerializeGroupList(ZOR_ConfigObj* obj) {
    return ZOR_ClsClassGroup::SerializeGroups(m_groups, obj, "ZOR_ClsModule");
}

int ZOR_ClsModule::SerializeClassList(ZOR_ConfigObj* obj) {
    ZOR_ConfigObj* list = obj->AddConfigObj("ClassList");
    if (!list) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_ClsModule::SerializeClassList: unable to create Class list");
        return 0;
    }
    for (const auto& c : m_classes) {
        ZOR_ConfigObj* child = list->AddConfigObj(c->GetClassName());
        if (!child) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_ClsModule::SerializeClassList: unable to create Class object");
            return 0;
        }
        if (!c->Serialize(child)) return 0;
    }
    return 1;
}

int ZOR_ClsModule::Deserialize(ZOR_ConfigObj* obj) {
    ClearAll();
    if (!ZOR_ClsModuleInfo::Deserialize(obj, 1)) return 0;
    // Classes come first: a group's class list is resolved through GetClass, and read the other
    // way round each reference would be reported as invalid and skipped.
    return DeserializeClassList(obj) && DeserializeGroupList(obj);
}

int ZOR_ClsModule::DeserializeClassList(ZOR_ConfigObj* obj) {
    ZOR_ConfigObj* list = nullptr;
    if (!obj->GetField("ClassList", &list)) return 1;
    // Walked by link: reading the n-th field of a list is linear.
    for (ZOR_Field* field = list->GetFieldList()->GetHead(); field; field = field->next) {
        if (field->GetKind() != ZOR_FIELD_OBJECT) continue;
        ZOR_ClsClass* cls = nullptr;
        // Added under its entry name before it is read, so an empty or repeated entry name fails
        // the load at once.
        if (!AddClass(field->GetName(), &cls)) return 0;
        // Reading may give the class another name, so Rekey moves the index entry. If either step
        // fails, the half-read class is taken out and the load ends; classes read earlier stay.
        if (!cls->Deserialize(static_cast<ZOR_ConfigObj*>(field), &m_factory) || !Rekey(cls, field->GetName())) {
            Drop(cls);
            return 0;
        }
    }
    return 1;
}

int ZOR_ClsModule::DeserializeGroupList(ZOR_ConfigObj* obj) {
    ZOR_ConfigObj* list = nullptr;
    if (!obj->GetField("GroupList", &list)) return 1;
    // Walked by link: reading the n-th field of a list is linear.
    for (ZOR_Field* field = list->GetFieldList()->GetHead(); field; field = field->next) {
        if (field->GetKind() != ZOR_FIELD_OBJECT) continue;
        ZOR_ClsClassGroup* group = nullptr;
        if (!AddGroup(field->GetName(), &group)) return 0;
        // A copy is needed, since Deserialize replaces the group's name. It is taken from the
        // group and not from the field because AddGroup indexes the name as cut by SetGroupName.
        std::string key = group->GetGroupName();
        if (!group->Deserialize(static_cast<ZOR_ConfigObj*>(field))) {
            Drop(group, key);
            return 0;
        }
        if (!*group->GetGroupName()) group->SetGroupName(key.c_str());
        if (!Rekey(group, key)) {
            Drop(group, key);
            return 0;
        }
    }
    return 1;
}

// A class or group read from its stored form may name itself otherwise than
// its entry there: the index follows the name, which must stay unique.
bool ZOR_ClsModule::Rekey(ZOR_ClsClass* cls, const char* key) {
    const char* name = cls->GetClassName();
    if (name && strcmp(name, key) == 0) return true;
    // The old key goes first. Suppose entry A names itself B while B exists: A is erased, B cannot
    // be inserted, and the class is left with no index entry, so the caller must drop it after a
    // false return. A class without a name fails the same way.
    m_classIndex.erase(key);
    if (name && m_classIndex.emplace(name, cls).second) return true;
    ZOR_REPORT(ZOR_LEVEL_ERROR, "Duplicate class name - %s", name ? name : "");
    return false;
}

bool ZOR_ClsModule::Rekey(ZOR_ClsClassGroup* group, const std::string& key) {
    if (key == group->GetGroupName()) return true;
    m_groupIndex.erase(key);
    if (m_groupIndex.emplace(group->GetGroupName(), group).second) return true;
    ZOR_REPORT(ZOR_LEVEL_ERROR, "Duplicate class group - %s", group->GetGroupName());
    return false;
}

void ZOR_ClsModule::Drop(ZOR_ClsClass* cls) {
    // Searched by pointer, since after a failed Rekey no key may lead to this class any more. The
    // object is destroyed below, so the caller must not use cls afterwards.
    for (auto it = m_classIndex.begin(); it != m_classIndex.end(); ++it) {
        if (it->second != cls) continue;
        m_classIndex.erase(it);
        break;
    }
    std::erase_if(m_classes, [&](const auto& c) { return c.get() == cls; });
}

void ZOR_ClsModule::Drop(ZOR_ClsClassGroup* group, const std::string& key) {
    auto it = m_groupIndex.find(key);
    if (it != m_groupIndex.end() && it->second == group) m_groupIndex.erase(it);
    std::erase_if(m_groups, [&](const auto& g) { return g.get() == group; });
}

int ZOR_ClsModule::ImportXml(ZOR_XmlElement* elem) {
    ClearAll();
    if (!ZOR_ClsModuleInfo::ImportXml(elem)) return 0;
    // As in Deserialize, classes are read first, whatever the order in the file, because a group's
    // ImportXmlClassList fails on a class name the module does not know.
    return ImportXmlClassList(elem) && ImportXmlGroupList(elem);
}

int ZOR_ClsModule::ImportXmlClassList(ZOR_XmlElement* elem) {
    for (ZOR_XmlElement* child : ZOR_ClsClassGroup::ChildElements(elem, "CLASS")) {
        const char* name = child->GetAttribute("NAME");
        if (!name || !*name) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "Class name is missing");
            return 0;
        }
        ZOR_ClsClass* cls = nullptr;
        if (!AddClass(name, &cls)) return 0;
        if (!cls->ImportXml(child, &m_factory)) {
            DeleteClass(name);
            ZOR_REPORT(ZOR_LEVEL_ERROR, "Error loading class - %s", name);
            return 0;
        }
    }
    return 1;
}

int ZOR_ClsModule::ImportXmlGroupList(ZOR_XmlElement* elem) {
    for (ZOR_XmlElement* child : ZOR_ClsClassGroup::ChildElements(elem, "GROUP")) {
        const char* name = child->GetAttribute("NAME");
        if (!name || !*name) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "Group name is missing");
            return 0;
        }
        ZOR_ClsClassGroup* group = nullptr;
        if (!AddGroup(name, &group)) return 0;
        if (!group->ImportXml(child)) {
            DeleteGroup(name);
            return 0;
        }
        group->SetGroupName(name);
    }
    return 1;
}

int ZOR_ClsModule::Validate() {
    if (!ZOR_ClsModuleInfo::Validate()) return 0;
    // Manual mode classifies by stored classes, so it needs at least one class and one group. The
    // automatic modes may start with none, since they create classes while files are classified.
    if (GetMode() == ZOR_CLS_MODE_MANUAL) {
        if (m_classes.empty()) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "No classes defined in plugin - %s", GetModuleName());
            return 0;
        }
        if (m_groups.empty()) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "No class groups defined in plugin - %s", GetModuleName());
            return 0;
        }
    }
    for (const auto& c : m_classes)
        if (!c->Validate()) return 0;
    for (const auto& g : m_groups)
        if (!g->Validate()) return 0;
    return 1;
}

// Shared by AddClass and FindOrAddClass. It takes no lock, and neither does GetClass, because
// FindOrAddClass calls both while holding m_lock, which cannot be taken twice.
ZOR_ClsClass* ZOR_ClsModule::NewClass(const char* name) {
    if (!name || !*name) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid class name");
        return nullptr;
    }
    if (GetClass(name, nullptr)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Duplicate class name - %s", name);
        return nullptr;
    }
    auto made = std::make_unique<ZOR_ClsClass>(m_user);
    made->SetClassName(name);
    made->SetClassId(m_nextClassId++);
    ZOR_ClsClass* cls = made.get();
    m_classIndex.emplace(name, cls);
    m_classes.push_back(std::move(made));
    return cls;
}

int ZOR_ClsModule::AddClass(const char* name, ZOR_ClsClass** cls) {
    ZOR_ClsClass* made = NewClass(name);
    if (!made) return 0;
    // Makes the next manual classification run PrepareRules again, over all classes.
    m_rulesPrepared = false;
    if (cls) *cls = made;
    return 1;
}

// An unknown name gives 0, unlike in ZOR_ClsClassGroup::DeleteClass. m_nextClassId is not wound
// back, so the id is not given out again before ClearAll.
int ZOR_ClsModule::DeleteClass(const char* name) {
    if (!name || !*name || !m_classIndex.erase(name)) return 0;
    auto it = std::find_if(m_classes.begin(), m_classes.end(),
                           [&](const auto& c) { return c->GetClassName() && strcmp(c->GetClassName(), name) == 0; });
    if (it != m_classes.end()) m_classes.erase(it);
    return 1;
}

int ZOR_ClsModule::GetClass(const char* name, ZOR_ClsClass** cls) const {
    return ZOR_ClsFindIndexed(m_classIndex, name, cls);
}

int ZOR_ClsModule::AddGroup(const char* name, ZOR_ClsClassGroup** group) {
    if (!name || !*name) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid Group name");
        return 0;
    }
    auto made = std::make_unique<ZOR_ClsClassGroup>(this, nullptr);
    made->SetGroupName(name);
    // Checked with the name the group ended up with and not the one passed in: two long names
    // alike in their first ZOR_NAME_SIZE - 1 characters become the same name and must count as
    // duplicates.
    if (GetGroup(made->GetGroupName(), nullptr)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Duplicate class group - %s", name);
        return 0;
    }
    made->SetGroupId(m_nextGroupId++);
    if (group) *group = made.get();
    m_groupIndex.emplace(made->GetGroupName(), made.get());
    m_groups.push_back(std::move(made));
    return 1;
}

int ZOR_ClsModule::DeleteGroup(const char* name) {
    if (!name || !*name) return 0;
    auto found = m_groupIndex.find(name);
    if (found == m_groupIndex.end()) return 0;
    ZOR_ClsClassGroup* group = found->second;
    m_groupIndex.erase(found);
    // m_master does not own the group, so it is cleared before the group is destroyed;
    // DoClassifyAuto then reports a missing master group.
    if (m_master == group) m_master = nullptr;
    auto it = std::find_if(m_groups.begin(), m_groups.end(), [&](const auto& g) { return g.get() == group; });
    if (it != m_groups.end()) m_groups.erase(it);
    return 1;
}

int ZOR_ClsModule::GetGroup(const char* name, ZOR_ClsClassGroup** group) const {
    return ZOR_ClsFindIndexed(m_groupIndex, name, group);
}

// One class that fails to prepare does not stop the others, but makes the result 0. The flag is
// set in either case, so the work is not repeated for each file; AddClass clears it.
// DoClassifyManual calls this with m_lock held.
int ZOR_ClsModule::PrepareRules() {
    ZOR_IxoConfig* cfg = m_user ? m_user->GetProductConfig() : nullptr;
    int ok = 1;
    for (const auto& c : m_classes) {
        // Each class is the first link of the chain its category rules extend.
        ZOR_ConfigObj params("Params");
        ZOR_ClsCategoryChain(nullptr).Extend(GetModuleName(), c->GetClassName(), &params);
        if (!c->Prepare(cfg, m_user, &params)) ok = 0;
    }
    m_rulesPrepared = true;
    return ok;
}

int ZOR_ClsModule::DoClassify(ZOR_FileTask* task, ZOR_Event* cancel, std::vector<ZOR_ClsClass*>* result) {
    return GetMode() == ZOR_CLS_MODE_MANUAL ? DoClassifyManual(task, cancel, result)
                                            : DoClassifyAuto(task, cancel, result);
}

ZOR_ClsClass* ZOR_ClsModule::FindOrAddClass(const std::string& name, uint32_t type, ZOR_ClsClassGroup* group,
                                            const char* failure) {
    // Lookup and creation share one lock, so two threads that meet the same new name get one class
    // between them. A class that already exists is returned as it is: type and group apply to a
    // new one alone. failure is a format string that takes the name as its %s.
    std::lock_guard<std::mutex> lock(m_lock);
    ZOR_ClsClass* cls = nullptr;
    if (GetClass(name.c_str(), &cls)) return cls;
    // A class made here has no rules to prepare.
    cls = NewClass(name.c_str());
    if (!cls) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, failure, name.c_str());
        return nullptr;
    }
    cls->SetClassType(type);
    if (group) group->AddClass(cls);
    return cls;
}

int ZOR_ClsModule::DoClassifyManual(ZOR_FileTask* task, ZOR_Event* cancel, std::vector<ZOR_ClsClass*>* result) {
    if (!task || !result) return 0;
    // A match count of 0 counts as 1. With a count of 2 and classes A, B and C that all match, A
    // and B are reported and C is not evaluated.
    uint32_t wanted = GetMatchCount() ? GetMatchCount() : 1;
    uint32_t matched = 0;
    // The class list is read without the lock: classes are only added under it, never removed while classifying.
    size_t count;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_rulesPrepared) PrepareRules();
        count = m_classes.size();
    }
    for (size_t i = 0; i < count && matched < wanted; ++i) {
        ZOR_ClsClass* cls;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // Another thread may add a class and make the vector move its storage, so the element
            // is read under the lock. The class itself does not move, and Evaluate runs unlocked
            // so that threads do not wait for each other's rules.
            cls = m_classes[i].get();
        }
        // The type test passes over the classes made below for unknown files.
        if (cls->GetClassType() != ZOR_CLS_CLASS_RULES || !cls->Evaluate(task, cancel)) continue;
        result->push_back(cls);
        ++matched;
    }
    if (matched) return 1;
    // No class matched, so the file goes to a class named after its extension: "pdf" gives
    // "Unknown Files (PDF)", and no extension gives "Unknown Files (NOEXT)". If the module has no
    // group for them, the class belongs to no group.
    std::string ext = NameExtension(task->GetFileExt());
    std::string name = "Unknown Files (" + (ext.empty() ? std::string("NOEXT") : ext) + ")";
    ZOR_ClsClassGroup* unknown = nullptr;
    GetGroup(kUnknownGroup, &unknown);
    ZOR_ClsClass* cls = FindOrAddClass(name, ZOR_CLS_CLASS_UNCLAIMED, unknown,
                                       "Cannot create unknown files class - %s");
    if (!cls) return 0;
    result->push_back(cls);
    return 1;
}

int ZOR_ClsModule::DoClassifyAuto(ZOR_FileTask* task, ZOR_Event*, std::vector<ZOR_ClsClass*>* result) {
    // Load sets the master group, and ClearAll or DeleteGroup takes it away.
    if (!m_master) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_ClsModule::DoClassifyAuto: master group is not set");
        return 0;
    }
    char buf[ZOR_NAME_SIZE] = {};
    if (!task || !result || !GenerateClassName(task, buf, sizeof buf)) return 0;
    // Leading blanks are skipped so that "  Bob" and "Bob" share one class. A name of blanks alone
    // is an error.
    const char* name = buf;
    while (*name == ' ' || *name == '\t') ++name;
    if (!*name) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_ClsModule::DoClassifyAuto: cannot generate class name for file - %s",
                   task->GetFileName());
        return 0;
    }
    ZOR_ClsClass* cls = FindOrAddClass(name, ZOR_CLS_CLASS_RULES, m_master, "Cannot create class - %s");
    if (!cls) return 0;
    result->push_back(cls);
    return 1;
}

int ZOR_ClsModule::GenerateClassName(ZOR_FileTask* task, char* name, uint32_t size) {
    switch (GetMode()) {
    case ZOR_CLS_MODE_AUTO_EXTENSION: return GenerateClassNameByExtension(task, name, size);
    case ZOR_CLS_MODE_AUTO_USER: return GenerateClassNameByUser(task, name, size);
    default:
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_ClsModule::GenerateClassName: invalid classification mode - %u", GetMode());
        return 0;
    }
}

int ZOR_ClsModule::GenerateClassNameByExtension(ZOR_FileTask* task, char* name, uint32_t size) {
    std::string ext = NameExtension(task->GetFileExt());
    // "docx" gives "DOCX Files" and no extension gives "NOEXT Files". Files whose extensions
    // differ in case alone share a class.
    snprintf(name, size, "%s Files", ext.empty() ? "NOEXT" : ext.c_str());
    return 1;
}

int ZOR_ClsModule::GenerateClassNameByUser(ZOR_FileTask* task, char* name, uint32_t size) {
    // A file whose user cannot be found is not an error: such files gather in the class "Unknown".
    if (!ZOR_GetFileUser(task->GetFullName(), name, size)) snprintf(name, size, "%s", "Unknown");
    return 1;
}

int ZOR_ClsModule::BuildClassList(const char* groupPath, const char* className, std::vector<ZOR_ClsClass*>* out) {
    if (!out) return 0;
    if (!groupPath || !*groupPath) {
        ZOR_ClsClass* cls = nullptr;
        if (!GetClass(className, &cls)) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid class name - %s", className ? className : "");
            return 0;
        }
        out->push_back(cls);
        return 1;
    }
    std::vector<std::string> names;
    std::string path = groupPath, token;
    size_t pos = 0;
    // Empty pieces are dropped, so the leading separator that BuildFullName writes does no harm. A
    // path of Docs and Legal, each preceded by character 4, gives those two names.
    while (ZOR_GetToken(path, &pos, '\x04', token))
        if (!token.empty()) names.push_back(token);
    if (names.empty()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Class group name is missing.");
        return 0;
    }
    ZOR_ClsClassGroup* group = nullptr;
    if (!GetGroup(names[0].c_str(), &group)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid group name - %s", names[0].c_str());
        return 0;
    }
    for (size_t i = 1; i < names.size(); ++i) {
        if (!group->GetGroup(names[i].c_str(), &group)) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid subgroup name - %s", names[i].c_str());
            return 0;
        }
    }
    // Without a class name the whole subtree is listed, and a class in several of its groups
    // appears several times. With one, the class must be in the last group of the path itself; its
    // subgroups are not searched.
    if (!className || !*className) return group->BuildClassList(out);
    ZOR_ClsClass* cls = nullptr;
    if (!group->GetClass(className, &cls)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid class name - %s", className);
        return 0;
    }
    out->push_back(cls);
    return 1;
}

int ZOR_ClsModule::GetCategoryById(const char* idPath, uint32_t pos, ZOR_ClsClassGroup** group, ZOR_ClsClass** cls) {
    char token[64] = {};
    uint32_t at = pos;
    // An empty path fails here, while in a group it means the group itself. With "0/2" the group
    // with id 0 is found here and looks for 2 among its subgroups, then its classes.
    if (!idPath || !ZOR_GetToken(idPath, &at, '/', token, sizeof token) || !*token) return 0;
    char* end = nullptr;
    unsigned long id = strtoul(token, &end, 10);
    if (*end) return 0;
    for (const auto& g : m_groups)
        if (g->GetGroupId() == id) return g->GetCategoryById(idPath, at, group, cls);
    return 0;
}

uint32_t ZOR_ClsModule::CalcClassRefCount(const char* className) const {
    uint32_t count = 0;
    // Counts the groups at all levels that refer to the class; 0 means that it sits in none.
    for (const auto& g : m_groups) count += g->CalcClassRefCount(className);
    return count;
}

int ZOR_ClsModule::GetClassGroups(ZOR_ClsClass* cls, std::vector<ZOR_ClsClassGroup*>* out) {
    for (const auto& g : m_groups) g->GetClassGroups(cls, out);
    return 1;
}

// A class may sit under several top-level groups; the first in list order is named. Without a hit
// buf is left unwritten.
int ZOR_ClsModule::GetTopLevelGroupName(const char* className, char* buf, uint32_t size) const {
    for (const auto& g : m_groups) {
        if (!g->FindClass(className)) continue;
        snprintf(buf, size, "%s", g->GetGroupName());
        return 1;
    }
    return 0;
}

int ZOR_ClsModule::BuildCategoryClassList(const char* groupPath, const char* className,
                                          std::vector<ZOR_ClsCategoryClass*>* out) {
    // Collected apart because a vector of one pointer type cannot be passed for a vector of
    // another; insert converts the pointers one by one. On failure out stays unchanged.
    std::vector<ZOR_ClsClass*> classes;
    if (!BuildClassList(groupPath, className, &classes)) return 0;
    out->insert(out->end(), classes.begin(), classes.end());
    return 1;
}

int ZOR_ClsModule::GetCategoryClasses(std::vector<ZOR_ClsCategoryClass*>* out) {
    for (const auto& c : m_classes) out->push_back(c.get());
    return 1;
}

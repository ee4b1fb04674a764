/*
 * Decides whether a file belongs to a category by evaluating the classes of a classification
 * module. Init loads a private module, picks the classes named by group and class, and prepares
 * them; DoProcess then walks that list for each file. The list borrows its pointers from the
 * module, so both are replaced and released together. Group paths are kept with a separator before
 * each level and turned into slashes only in XML. Changing the names does not change the loaded
 * classes until Init runs again.
 */
#include "rules/ZOR_SearchRuleClass.h"
#include <cstdio>
#include <cstring>
#include <iterator>
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_Report.h"
#include "formats/ZOR_XmlElement.h"
#include "rules/ZOR_ClsCategoryChain.h"
#include "rules/ZOR_ClsCategoryClass.h"
#include "rules/ZOR_ClsCategoryLookup.h"
#include "rules/ZOR_ClsCategoryModule.h"
#include "settings/ZOR_IxoConfigUser.h"
#include "text/ZOR_Token.h"
#include "xml/ZOR_XmlExporter.h"
#include "xml/ZOR_XmlImporter.h"

namespace {

const uint32_t kOperators[] = {ZOR_OP_EQ, ZOR_OP_NE};
constexpr const char* kUnknownFiles = "Unknown Files";

std::string Cut(const char* text) {
    // strnlen stops at the limit, so 300 characters become 255, and null becomes an empty name.
    return std::string(text ? text : "", text ? strnlen(text, ZOR_CATEGORY_NAME_MAX) : 0);
}

// "A/B" of the stored path 0x04 A 0x04 B.
std::string GroupText(const std::string& path) {
    std::string text;
    size_t pos = 0;
    std::string level;
    while (ZOR_GetToken(path, &pos, ZOR_GROUP_SEPARATOR, level)) {
        if (!text.empty()) text += '/';
        text += level;
    }
    return text;
}

// One child element's text into a 255-character name; a longer one is refused.
int ReadName(ZOR_XmlElement* element, const char* name, bool required, std::string* out) {
    ZOR_XmlElement* child = nullptr;
    // The length is checked ahead of the read so that an overlong name gets an error stating the
    // limit. The buffer below holds exactly 255 characters and the terminator.
    if (element->GetElement(name, &child) && strlen(child->GetValue()) > ZOR_CATEGORY_NAME_MAX) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Rule %s: %s is longer than %u characters.", element->GetName(), name,
                   ZOR_CATEGORY_NAME_MAX);
        return 0;
    }
    char buf[ZOR_CATEGORY_NAME_MAX + 1] = "";
    ZOR_XmlImporter importer;
    if (!importer.GetStringValue(element, name, required ? nullptr : "", buf, sizeof buf)) return 0;
    *out = buf;
    return 1;
}

}  // namespace

ZOR_SearchRuleClass::ZOR_SearchRuleClass() = default;
// Defined here, where ZOR_ClsCategoryModule is complete; the header only forward declares it, and
// unique_ptr needs the full type to delete it.
ZOR_SearchRuleClass::~ZOR_SearchRuleClass() { Release(); }

void ZOR_SearchRuleClass::Release() {
    // The pointers go first, because they refer to objects that belong to the module.
    m_classes.clear();
    m_module.reset();
}

void ZOR_SearchRuleClass::SetNames(const char* module, const char* group, const char* cls, const char* display) {
    m_moduleName = Cut(module);
    m_groupName = Cut(group);
    m_className = Cut(cls);
    m_displayName = Cut(display);
}

// The whole group text "Unknown Files", or that one level as XML stores it.
bool ZOR_SearchRuleClass::IsUnknownFilesCategory() const {
    // A class name always means a real class, even when the group is called "Unknown Files".
    if (!m_className.empty()) return false;
    return m_groupName == kUnknownFiles || m_groupName == std::string(1, ZOR_GROUP_SEPARATOR) + kUnknownFiles;
}

int ZOR_SearchRuleClass::BuildDescription(ZOR_IxoConfigUser*, char* buf, uint32_t len) {
    if (!buf || !len) return 0;
    snprintf(buf, len, "%sCategorized As - %s", m_operator ? "Not " : "", m_displayName.c_str());
    return 1;
}

int ZOR_SearchRuleClass::Init(ZOR_IxoConfig* cfg, ZOR_IxoConfigUser* user, ZOR_ConfigObj* params) {
    // The previous state is dropped before anything can fail, so a failed Init leaves no module,
    // no classes and no catch-all mode. The new module and list stay in locals until every class
    // is prepared.
    Release();
    m_catchAll = 0;
    ZOR_ClsCategoryLookup* lookup = user ? user->GetCategoryLookup() : nullptr;
    std::unique_ptr<ZOR_ClsCategoryModule> module(lookup ? lookup->CreateCategoryModule(user) : nullptr);
    if (!module) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create classification plugin");
        return 0;
    }
    std::string path;
    if (!lookup->FindModuleFile(m_moduleName.c_str(), &path)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid plugin name - %s", m_moduleName.c_str());
        return 0;
    }
    if (!module->Load(path.c_str())) return 0;
    std::vector<ZOR_ClsCategoryClass*> classes;
    // The catch-all needs the whole module, since a file is unknown only after the module's rule
    // classes have all declined it. Other categories need just the classes that the group and
    // class names select.
    bool catchAll = IsUnknownFilesCategory();
    if (catchAll) {
        if (!module->GetCategoryClasses(&classes)) return 0;
    } else if (!module->BuildCategoryClassList(m_groupName.c_str(), m_className.c_str(), &classes)) {
        return 0;
    }
    if (!PrepareClasses(classes, cfg, user, params)) return 0;
    // Moving the unique_ptr changes the owner and not the address of the module, so the class
    // pointers gathered above stay valid.
    m_module = std::move(module);
    m_classes = std::move(classes);
    m_catchAll = catchAll ? 1 : 0;
    return 1;
}

// The classes of the category are prepared one level deeper on the chain of
// classes being prepared; a class already on it would prepare itself for ever.
int ZOR_SearchRuleClass::PrepareClasses(const std::vector<ZOR_ClsCategoryClass*>& classes, ZOR_IxoConfig* cfg,
                                        ZOR_IxoConfigUser* user, ZOR_ConfigObj* params) const {
    // The chain travels in params from the rule that caused this preparation, which is how nested
    // category rules learn their depth and their ancestors.
    ZOR_ClsCategoryChain chain(params);
    if (chain.GetDepth() >= ZOR_ClsCategoryChain::kMaxDepth) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Category rules of plugin %s nested too deep", m_moduleName.c_str());
        return 0;
    }
    for (ZOR_ClsCategoryClass* cls : classes) {
        // If a rule of class A names class B and a rule of B names A, the second visit to A finds
        // it on the chain and stops here.
        if (chain.Contains(m_moduleName.c_str(), cls->GetClassName())) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "Class %s of plugin %s refers to itself through a category rule",
                       cls->GetClassName() ? cls->GetClassName() : "", m_moduleName.c_str());
            return 0;
        }
        // Each class gets its own extended copy of the chain. Siblings therefore do not see each
        // other, and two of them may refer to the same third class without being taken for a loop.
        ZOR_ConfigObj deeper("Params");
        if (!chain.Extend(m_moduleName.c_str(), cls->GetClassName(), &deeper)) return 0;
        if (!cls->Prepare(cfg, user, &deeper)) return 0;
    }
    return 1;
}

int ZOR_SearchRuleClass::Serialize(ZOR_ConfigObj* obj) {
    if (!ZOR_SearchRule::Serialize(obj)) return 0;
    // The operator is written only when it is not zero; Deserialize then keeps the value the rule
    // already has.
    if (m_operator) obj->AddField("Op", m_operator);
    obj->AddField("ModuleName", m_moduleName.c_str());
    obj->AddField("GroupName", m_groupName.c_str());
    obj->AddField("ClassName", m_className.c_str());
    obj->AddField("DisplayName", m_displayName.c_str());
    return 1;
}

int ZOR_SearchRuleClass::Deserialize(ZOR_ConfigObj* obj) {
    if (!ZOR_SearchRule::Deserialize(obj)) return 0;
    obj->GetField("Op", &m_operator);
    const char* keys[] = {"ModuleName", "GroupName", "ClassName", "DisplayName"};
    std::string* fields[] = {&m_moduleName, &m_groupName, &m_className, &m_displayName};
    // keys and fields run in parallel, so their order must stay the same. A missing field keeps
    // its current text, and a stored one is cut to the limit that ImportXml enforces with an
    // error.
    for (size_t i = 0; i < std::size(keys); ++i) {
        std::string text;
        if (obj->GetField(keys[i], &text)) *fields[i] = Cut(text.c_str());
    }
    return 1;
}

int ZOR_SearchRuleClass::ImportXml(ZOR_XmlElement* element) {
    if (!element) return 0;
    m_operator = ZOR_OP_EQ;
    m_moduleName.clear();
    m_groupName.clear();
    m_className.clear();
    m_displayName.clear();
    if (!ReadOperator(element, kOperators, std::size(kOperators), &m_operator)) return 0;
    // The names are read into locals and stored only after all the checks, so a refused element
    // leaves the rule's four names empty.
    std::string module, display, group, cls;
    if (!ReadName(element, "PLUGIN", true, &module) || !ReadName(element, "DISPLAY", false, &display) ||
        !ReadName(element, "GROUP", false, &group) || !ReadName(element, "CLASS", false, &cls))
        return 0;
    std::string path, level, last;
    size_t pos = 0;
    // "A/B" becomes 0x04 A 0x04 B, and last ends as "B", the default display name for a rule
    // without a class.
    while (ZOR_GetToken(group, &pos, '/', level)) {
        path += ZOR_GROUP_SEPARATOR;
        path += level;
        last = level;
    }
    // Checked again after the conversion, because the leading separator can add a character: a
    // 255-character group with no slash in front grows to 256.
    if (path.size() > ZOR_CATEGORY_NAME_MAX) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Rule %s: group path is longer than %u characters.", element->GetName(),
                   ZOR_CATEGORY_NAME_MAX);
        return 0;
    }
    if (path.empty() && cls.empty()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "File category group name and class name are missing.");
        ZOR_REPORT(ZOR_LEVEL_ERROR, "At least one of them should be specified.");
        return 0;
    }
    // The display name falls back to the class, or else to the deepest group level, so the
    // description has something to show.
    if (display.empty()) display = cls.empty() ? last : cls;
    m_moduleName = module;
    m_groupName = path;
    m_className = cls;
    m_displayName = display;
    return 1;
}

int ZOR_SearchRuleClass::ExportXml(uint32_t indent, ZOR_XmlExporter* exporter) {
    if (!exporter) return 0;
    if (!exporter->AddString(indent, "<category op='%s'>", GetOpDescriptorEx(m_operator ? ZOR_OP_NE : ZOR_OP_EQ)))
        return 0;
    // Empty parts are left out. The first failed write ends the export, leaving the element
    // unclosed.
    if (!m_moduleName.empty() && !exporter->AddString(indent + 1, "<plugin>%s</plugin>", m_moduleName.c_str()))
        return 0;
    if (!m_groupName.empty() && !exporter->AddString(indent + 1, "<group>%s</group>", GroupText(m_groupName).c_str()))
        return 0;
    if (!m_className.empty() && !exporter->AddString(indent + 1, "<class>%s</class>", m_className.c_str())) return 0;
    if (!m_displayName.empty() && !exporter->AddString(indent + 1, "<display>%s</display>", m_displayName.c_str()))
        return 0;
    return exporter->AddString(indent, "</category>");
}

bool ZOR_SearchRuleClass::InCategory(ZOR_FileTask* task, ZOR_Event* cancel, bool* canceled) const {
    // One class that accepts the file is enough, so the walk ends at the first. Cancellation is
    // looked at before each class because a single evaluation may be long.
    for (ZOR_ClsCategoryClass* cls : m_classes) {
        if (IsCanceled(cancel)) {
            *canceled = true;
            return false;
        }
        if (cls->Evaluate(task, cancel)) return true;
    }
    return false;
}

bool ZOR_SearchRuleClass::Unclaimed(ZOR_FileTask* task, ZOR_Event* cancel, bool* canceled) const {
    for (ZOR_ClsCategoryClass* cls : m_classes) {
        if (IsCanceled(cancel)) {
            *canceled = true;
            return false;
        }
        // Only classes of the rules type can claim a file here; classes of other types are passed
        // over without being evaluated. If none claims it, or the list is empty, the file is
        // unknown.
        if (cls->GetClassType() == ZOR_CLS_CLASS_RULES && cls->Evaluate(task, cancel)) return false;
    }
    return true;
}

int ZOR_SearchRuleClass::DoProcess(ZOR_FileTask* task, ZOR_Event* cancel, tagZOR_SEARCH_RESULT* result) {
    SetMatch(result, false);
    bool canceled = false;
    bool belongs = m_catchAll ? Unclaimed(task, cancel, &canceled) : InCategory(task, cancel, &canceled);
    // The event is tested once more because it may be set during the last Evaluate. Without this,
    // an interrupted "false" would be negated by NE, or taken as unclaimed by the catch-all, and
    // reported as a match.
    if (canceled || IsCanceled(cancel)) return 1;
    SetMatch(result, m_operator == ZOR_OP_EQ ? belongs : !belongs);
    return 1;
}

// Adds no flags of its own to the caller's set.
void ZOR_SearchRuleClass::GetFileInfoFlags(uint32_t*) {}

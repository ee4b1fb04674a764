/*
 * Keeps a register of module headers and brings new modules into the user's plugin folder.
 * ImportModule loads a module file, saves it under the user's product directory and registers its
 * header through AddModule, which copies the header and leaves the source with the caller. Entries
 * are found by exact, case-sensitive name with a linear search. AddModule refuses a name already
 * present, and Append gives each entry its id.
 */
#include "classify/ZOR_ClsModuleList.h"
#include <sys/stat.h>
#include <cstring>
#include <filesystem>
#include "base/libixo.h"
#include "classify/ZOR_ClsModule.h"
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_Report.h"
#include "os/ZOR_Path.h"
#include "settings/ZOR_IxoConfig.h"

namespace {

// Creates one level only, so the parent must exist; ImportModule therefore makes the product
// folder before the plugins folder. Something of that name that is not a folder gives false. A new
// folder is open to its owner alone.
bool MakeFolder(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    return mkdir(path.c_str(), 0700) == 0;
}

}  // namespace

// Numbering restarts at 0, so an id held from before the call may then name another module.
int ZOR_ClsModuleList::ClearAll() {
    m_modules.clear();
    m_nextId = 0;
    return 1;
}

void ZOR_ClsModuleList::Append(std::unique_ptr<ZOR_ClsModuleInfo> info) {
    info->SetModuleId(m_nextId++);
    m_modules.push_back(std::move(info));
}

// Status and module id are not part of the copy: the entry starts with the default status and gets
// its id from Append.
int ZOR_ClsModuleList::AddModule(ZOR_ClsModuleInfo* module) {
    if (!module) return 0;
    if (IsModuleExists(module->GetModuleName())) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "%s - already exists", module->GetModuleName());
        return 0;
    }
    auto info = std::make_unique<ZOR_ClsModuleInfo>();
    if (!info->SetContent(module)) return 0;
    Append(std::move(info));
    return 1;
}

// The duplicate test comes before the save, so a module already registered under that name does
// not get its file overwritten.
int ZOR_ClsModuleList::ImportModule(ZOR_IxoConfig* config, ZOR_IxoConfigUser* user, const char* path) {
    ZOR_ClsModule module(user);
    if (!module.Load(path)) return 0;
    if (IsModuleExists(module.GetModuleName())) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "%s - already exists", module.GetModuleName());
        return 0;
    }
    // The module name becomes a file name: it must be one, never a path.
    if (!module.ZOR_ClsModuleInfo::Validate()) return 0;
    std::string userDir = ZOR_GetUserDir();
    if (userDir.empty()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot get user directory");
        return 0;
    }
    // Without a configuration, product type 200 decides the folder name.
    std::string product = userDir + "/" + ZOR_GetProductName(config ? config->GetProductType() : 200);
    if (!MakeFolder(product)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create product directory - %s", product.c_str());
        return 0;
    }
    std::string plugins = product + "/plugins";
    if (!MakeFolder(plugins)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create plugins directory - %s", plugins.c_str());
        return 0;
    }
    std::string target = plugins + "/" + module.GetModuleName() + ".qzv";
    if (!module.Save(target.c_str())) return 0;
    // Undoes the save, so a module that could not be registered leaves no file in the plugin
    // folder. The error code overload keeps a failed removal from throwing.
    if (!AddModule(&module)) {
        std::error_code ec;
        std::filesystem::remove(target, ec);
        return 0;
    }
    return 1;
}

// Removes the entry only; the module file stays on disk. Pointers obtained from GetModule for this
// entry become invalid.
int ZOR_ClsModuleList::DeleteModule(const char* name) {
    if (!name) return 0;
    for (auto it = m_modules.begin(); it != m_modules.end(); ++it) {
        if (strcmp((*it)->GetModuleName(), name) != 0) continue;
        m_modules.erase(it);
        return 1;
    }
    return 0;
}

// The pointer handed out still belongs to the list. IsModuleExists passes null for module to ask
// only whether the name is there.
int ZOR_ClsModuleList::GetModule(const char* name, ZOR_ClsModuleInfo** module) const {
    if (!name) return 0;
    for (const auto& m : m_modules) {
        if (strcmp(m->GetModuleName(), name) != 0) continue;
        if (module) *module = m.get();
        return 1;
    }
    return 0;
}

int ZOR_ClsModuleList::Serialize(ZOR_ConfigObj* obj) {
    ZOR_ConfigObj* list = obj ? obj->AddConfigObj("ModuleList") : nullptr;
    if (!list) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_ClsModuleList::SerializeModuleInfoList: unable to create ModuleInfo list");
        return 0;
    }
    for (const auto& m : m_modules) {
        // Each header becomes a child object named after its module.
        ZOR_ConfigObj* child = list->AddConfigObj(m->GetModuleName());
        if (!child) {
            ZOR_REPORT(ZOR_LEVEL_ERROR,
                       "ZOR_ClsModuleList::SerializeModuleInfoList: unable to create ModuleInfo object");
            return 0;
        }
        if (!m->Serialize(child)) return 0;
    }
    return 1;
}

// Replaces the present content. A missing list counts as an empty one and succeeds. Ids are not
// stored, so entries are numbered again: after a deletion left ids 0 and 2, a reload gives 0 and
// 1.
int ZOR_ClsModuleList::Deserialize(ZOR_ConfigObj* obj) {
    ClearAll();
    ZOR_ConfigObj* list = nullptr;
    if (!obj || !obj->GetField("ModuleList", &list)) return 1;
    // Walked by link: reading the n-th field of a list is linear.
    for (ZOR_Field* field = list->GetFieldList()->GetHead(); field; field = field->next) {
        if (field->GetKind() != ZOR_FIELD_OBJECT) continue;
        auto info = std::make_unique<ZOR_ClsModuleInfo>();
        if (!info->Deserialize(static_cast<ZOR_ConfigObj*>(field), 0)) return 0;
        Append(std::move(info));
    }
    return 1;
}

ZOR_ClsCategoryModule* ZOR_ClsModuleList::CreateCategoryModule(ZOR_IxoConfigUser* user) {
    // The caller owns the new module; null comes back when memory for the object itself runs out.
    return new (std::nothrow) ZOR_ClsModule(user);
}

// Gives the path recorded in the header without testing that the file exists.
int ZOR_ClsModuleList::FindModuleFile(const char* moduleName, std::string* path) {
    ZOR_ClsModuleInfo* info = nullptr;
    if (!GetModule(moduleName, &info)) return 0;
    if (path) *path = info->GetFileName();
    return 1;
}

// The classification plug-ins of the user configuration: the register in the
// configuration file, the fourteen default modules of the product's root
// folder, and the user's own modules.
#include <sys/stat.h>
#include <algorithm>
#include <cstring>
#include <memory>
#include "base/libixo.h"
#include "classify/ZOR_ClsModule.h"
#include "classify/ZOR_ClsModuleList.h"
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_Report.h"
#include "os/ZOR_DirList.h"
#include "os/ZOR_Path.h"
#include "settings/ZOR_IxoConfig.h"
#include "settings/ZOR_IxoConfigUser.h"
#include "text/ZOR_ShownName.h"

namespace {

constexpr size_t kPluginNameMax = 63;
constexpr const char* kCustomIcon = "quor_plugin_16px.png";

const tagZOR_PLUGIN_INFO kDefaultPlugins[] = {
    {"Default File Classification Plugin", "plugin_16px.png"},
    {"Extension-Based Classification Plugin", "plugin_16px.png"},
    {"Simple File Classification Plugin", "plugin_16px.png"},
    {"User-Based Classification Plugin", "user_16px.png"},
    {"Modification Time Classification Plugin", "time_16px.png"},
    {"Creation Time Classification Plugin", "time_16px.png"},
    {"Access Time Classification Plugin", "time_16px.png"},
    {"Size-Based Classification Plugin", "size_16px.png"},
    {"Movies and Video Files", "video_16px.png"},
    {"Hidden Movies and Video Files", "video_16px.png"},
    {"Music and Audio Files", "music_16px.png"},
    {"Hidden Music and Audio Files", "music_16px.png"},
    {"Pictures and Image Files", "image_16px.png"},
    {"Hidden Pictures and Image Files", "image_16px.png"},
};

// A plug-in name is a file name, never a path.
bool IsPlainName(const char* name) {
    if (!name || !*name || strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return false;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
        if (*p < 0x20 || *p == 0x7F || *p == '/' || *p == '\\') return false;
    return true;
}

bool EnsureFolder(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    return mkdir(path.c_str(), 0700) == 0;
}

}  // namespace

int ZOR_IxoConfigUser::SerializePluginList(ZOR_ConfigObj* obj) { return m_plugins->Serialize(obj); }

// A register that cannot be read is built again from the module files; when
// even that fails, everything else still loads and the next start tries again.
int ZOR_IxoConfigUser::DeserializePluginList(ZOR_ConfigObj* obj, int* repaired) {
    if (m_plugins->Deserialize(obj) && m_plugins->GetCount() > 0) return 1;
    if (InitDefaultPlugins()) {
        *repaired = 1;
        return 1;
    }
    ZOR_REPORT(ZOR_LEVEL_INFO, "Cannot init default plugins");
    return 1;
}

int ZOR_IxoConfigUser::GetDefaultPlugins(std::vector<tagZOR_PLUGIN_INFO>* list) {
    if (!list) return 0;
    list->clear();
    for (const tagZOR_PLUGIN_INFO& p : kDefaultPlugins)
        if (!AddDefaultPlugin(list, p.name.c_str(), p.icon.c_str())) return 0;
    return 1;
}

int ZOR_IxoConfigUser::AddDefaultPlugin(std::vector<tagZOR_PLUGIN_INFO>* list, const char* name, const char* icon) {
    if (!list || !name) return 0;
    std::string n(name, strnlen(name, kPluginNameMax));
    if (std::any_of(list->begin(), list->end(), [&](const tagZOR_PLUGIN_INFO& p) { return p.name == n; })) return 1;
    list->push_back(tagZOR_PLUGIN_INFO{n, std::string(icon ? icon : "", icon ? strnlen(icon, kPluginNameMax) : 0)});
    return 1;
}

int ZOR_IxoConfigUser::ClearDefaultPlugins(std::vector<tagZOR_PLUGIN_INFO>* list) {
    if (list) list->clear();
    return 1;
}

int ZOR_IxoConfigUser::RegisterPlugin(const char* name, const char* icon, int isDefault) {
    if (!IsPlainName(name)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid plugin name - %s", ZOR_ShownName(name).c_str());
        return 0;
    }
    std::string folder;
    if (isDefault) {
        folder = std::string(m_productConfig ? m_productConfig->GetRootDir() : "") + "/plugins";
    } else {
        std::string user = ZOR_GetUserDir();
        if (user.empty()) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot get user directory");
            return 0;
        }
        std::string product = user + "/" + ZOR_GetProductName(GetProductType());
        if (!EnsureFolder(product)) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create product directory - %s", product.c_str());
            return 0;
        }
        folder = product + "/plugins";
        if (!EnsureFolder(folder)) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create plugins directory - %s", ZOR_ShownName(folder).c_str());
            return 0;
        }
    }
    std::string path = ZOR_NormalizePath(folder + "/" + name + ".qzv");
    // Read only a regular file of the folder itself: never through a link.
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    ZOR_ClsModule module(this);
    if (!module.Load(path.c_str()) || !module.Validate()) return 1;  // skipped
    module.SetIconName(icon);
    module.SetFileName(path.c_str());
    return m_plugins->AddModule(&module);
}

// The register is built again from the default modules of the root folder;
// the user's own registrations stay, whatever becomes of the defaults: each
// is read again from the user's folder, or else kept as it was.
int ZOR_IxoConfigUser::InitDefaultPlugins() {
    std::vector<tagZOR_PLUGIN_INFO> defaults;
    GetDefaultPlugins(&defaults);
    std::vector<std::string> custom;
    GetCustomPlugins(&defaults, &custom);
    std::vector<std::unique_ptr<ZOR_ClsModuleInfo>> kept;
    for (const std::string& name : custom) {
        ZOR_ClsModuleInfo* info = nullptr;
        auto copy = std::make_unique<ZOR_ClsModuleInfo>();
        if (m_plugins->GetModule(name.c_str(), &info) && copy->SetContent(info)) kept.push_back(std::move(copy));
    }
    m_plugins->ClearAll();
    for (const tagZOR_PLUGIN_INFO& p : defaults) RegisterPlugin(p.name.c_str(), p.icon.c_str(), 1);
    int registered = m_plugins->GetCount() > 0;
    const bool allDefaults = m_plugins->GetCount() >= defaults.size();
    ReregisterCustomPlugins(&custom);
    for (const auto& info : kept)
        if (!m_plugins->IsModuleExists(info->GetModuleName())) m_plugins->AddModule(info.get());
    // An empty register is rebuilt at every start anyway; one that lacks a
    // default module must say so, so that a later start registers it.
    m_defaultPluginsMissing = !allDefaults && m_plugins->GetCount() > 0;
    return registered;
}

int ZOR_IxoConfigUser::GetUnregisteredPlugins(std::vector<std::string>* out) {
    if (!out || !m_productConfig) return 0;
    std::string folder = ZOR_NormalizePath(std::string(m_productConfig->GetRootDir()) + "/plugins");
    std::vector<tagZOR_DIR_ENTRY> entries;
    if (!ZOR_ListDirectory(folder, entries) || entries.empty()) return 0;
    for (const tagZOR_DIR_ENTRY& e : entries) {
        if (e.type != ZOR_ENTRY_FILE || e.name.size() < 4) continue;
        std::string ext = e.name.substr(e.name.size() - 4);
        std::transform(ext.begin(), ext.end(), ext.begin(), ::toupper);
        if (ext != ".QZV") continue;
        char name[ZOR_NAME_SIZE] = {};
        ZOR_ExtractName(e.name.c_str(), name, sizeof name);
        if (!m_plugins->IsModuleExists(name)) out->push_back(name);
    }
    return 1;
}

int ZOR_IxoConfigUser::GetCustomPlugins(const std::vector<tagZOR_PLUGIN_INFO>* defaults,
                                        std::vector<std::string>* out) {
    if (!defaults || !out) return 0;
    for (const auto& m : m_plugins->GetModules()) {
        std::string name = m->GetModuleName();
        if (std::none_of(defaults->begin(), defaults->end(),
                         [&](const tagZOR_PLUGIN_INFO& p) { return p.name == name; }))
            out->push_back(name);
    }
    return 1;
}

int ZOR_IxoConfigUser::ReregisterCustomPlugins(const std::vector<std::string>* names) {
    if (!names) return 0;
    for (const std::string& n : *names) RegisterPlugin(n.c_str(), kCustomIcon, 0);
    return 1;
}

// A module file of the root folder that the register lacks (a product update)
// rebuilds the register; the custom modules are registered again by it.
int ZOR_IxoConfigUser::ValidatePlugins() {
    std::vector<std::string> unregistered;
    if (!GetUnregisteredPlugins(&unregistered)) return 1;  // no module files to register (yet)
    if (unregistered.empty()) {
        m_defaultPluginsMissing = 0;
        return 1;
    }
    return InitDefaultPlugins();
}

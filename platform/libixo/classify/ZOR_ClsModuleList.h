// The register of a user's classification modules: one copy of each
// module's header under its name, module ids from 0 never reused. Whoever
// needs a module's classes loads the file its header names.
#pragma once
#include <memory>
#include <string>
#include <vector>
#include "classify/ZOR_ClsModuleInfo.h"
#include "core/ZOR_Object.h"
#include "rules/ZOR_ClsCategoryLookup.h"

class ZOR_ConfigObj;
class ZOR_IxoConfig;
class ZOR_IxoConfigUser;

class ZOR_ClsModuleList : public ZOR_Object, public ZOR_ClsCategoryLookup {
public:
    ZOR_ClsModuleList() { m_valid = 1; }

    int ClearAll();
    int AddModule(ZOR_ClsModuleInfo* module);
    int ImportModule(ZOR_IxoConfig* config, ZOR_IxoConfigUser* user, const char* path);
    int DeleteModule(const char* name);
    int GetModule(const char* name, ZOR_ClsModuleInfo** module) const;
    int IsModuleExists(const char* name) const { return GetModule(name, nullptr); }
    const std::vector<std::unique_ptr<ZOR_ClsModuleInfo>>& GetModules() const { return m_modules; }
    uint32_t GetCount() const { return static_cast<uint32_t>(m_modules.size()); }

    int Serialize(ZOR_ConfigObj* obj);
    int Deserialize(ZOR_ConfigObj* obj);

    // The category rule's view.
    ZOR_ClsCategoryModule* CreateCategoryModule(ZOR_IxoConfigUser* user) override;
    int FindModuleFile(const char* moduleName, std::string* path) override;

private:
    void Append(std::unique_ptr<ZOR_ClsModuleInfo> info);

    std::vector<std::unique_ptr<ZOR_ClsModuleInfo>> m_modules;
    uint32_t m_nextId = 0;
};

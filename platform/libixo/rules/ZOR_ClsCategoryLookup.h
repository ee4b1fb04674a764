// The register of classification modules as the category rule sees it: the
// user configuration's module list implements it. The rule asks for a new
// module object, finds the file of the module registered under a name
// (exact comparison) and loads it.
#pragma once
#include <string>

class ZOR_ClsCategoryModule;
class ZOR_IxoConfigUser;

class ZOR_ClsCategoryLookup {
public:
    virtual ~ZOR_ClsCategoryLookup() = default;
    // A new empty module for the user configuration; NULL when it cannot be made.
    virtual ZOR_ClsCategoryModule* CreateCategoryModule(ZOR_IxoConfigUser* user) = 0;
    // 1 and the module's file when a module is registered under exactly that name.
    virtual int FindModuleFile(const char* moduleName, std::string* path) = 0;
};

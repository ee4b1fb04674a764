// What the category rule needs of a loaded classification module: loading its
// file and the classes that make up a category. The rule owns the module.
#pragma once
#include <vector>
#include "core/ZOR_Object.h"
#include "core/ZOR_Types.h"

class ZOR_ClsCategoryClass;

class ZOR_ClsCategoryModule : public ZOR_Object {
public:
    // Loads the module file; reports its own failures.
    virtual int Load(const char* path) = 0;
    // The classes of a category: with an empty group path the class of that
    // name; otherwise the group reached by the path (levels each preceded by
    // the byte 0x04) and, with an empty class name, every class of it and its
    // subgroups, else its class of that name. 0 (reported) when any is missing.
    virtual int BuildCategoryClassList(const char* groupPath, const char* className,
                                       std::vector<ZOR_ClsCategoryClass*>* out) = 0;
    // Every class of the module, in class-list order.
    virtual int GetCategoryClasses(std::vector<ZOR_ClsCategoryClass*>* out) = 0;
};

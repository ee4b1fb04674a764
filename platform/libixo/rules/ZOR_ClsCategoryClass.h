// What the category rule needs of one class of a classification module: its
// name and type, the preparation of its rule tree and the evaluation of that
// tree on a file.
#pragma once
#include "core/ZOR_Types.h"

class ZOR_ConfigObj;
class ZOR_Event;
class ZOR_FileTask;
class ZOR_IxoConfig;
class ZOR_IxoConfigUser;

// Class types: 1 a class whose rules classification evaluates, 0 a class
// made for files that no class claimed.
constexpr uint32_t ZOR_CLS_CLASS_UNCLAIMED = 0;
constexpr uint32_t ZOR_CLS_CLASS_RULES = 1;

class ZOR_ClsCategoryClass {
public:
    virtual ~ZOR_ClsCategoryClass() = default;
    virtual const char* GetClassName() const = 0;
    // Prepares the rule tree for evaluation (Init of every rule); params is
    // handed to each rule (the category chain, ZOR_ClsCategoryChain). 0 when
    // a rule cannot be prepared: the class then claims no file.
    virtual int Prepare(ZOR_IxoConfig* cfg, ZOR_IxoConfigUser* user, ZOR_ConfigObj* params) = 0;
    // 1 only when the evaluation succeeded and the file belongs to the class.
    virtual int Evaluate(ZOR_FileTask* task, ZOR_Event* cancel) = 0;
    virtual uint32_t GetClassType() const = 0;
};

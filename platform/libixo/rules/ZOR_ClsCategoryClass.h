// What the category rule needs of one class of a classification module: its
// type and the evaluation of its rule tree on a file.
#pragma once
#include "ZOR_Types.h"

class ZOR_Event;
class ZOR_FileTask;

// Class types: 1 a class whose rules classification evaluates, 0 a class
// made for files that no class claimed.
constexpr uint32_t ZOR_CLS_CLASS_UNCLAIMED = 0;
constexpr uint32_t ZOR_CLS_CLASS_RULES = 1;

class ZOR_ClsCategoryClass {
public:
    virtual ~ZOR_ClsCategoryClass() = default;
    // 1 only when the evaluation succeeded and the file belongs to the class.
    virtual int Evaluate(ZOR_FileTask* task, ZOR_Event* cancel) = 0;
    virtual uint32_t GetClassType() const = 0;
};

// One service or kernel driver as the service control manager describes it.
// An empty text stands for "none" and is written as "NA".
#pragma once
#include <string>
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_Object.h"
#include "core/ZOR_Types.h"

class ZOR_KvlDrv : public ZOR_Object {
public:
    ZOR_KvlDrv();

    // Fills a child object of the list's serialised form.
    int Serialize(ZOR_ConfigObj* obj);
    // Missing numbers keep their value; a missing, empty or "NA" text is none.
    int Deserialize(ZOR_ConfigObj* obj);
    // "NA" for none.
    static const char* TextOrNA(const std::string& text) { return text.empty() ? "NA" : text.c_str(); }

    uint32_t Id = ZOR_INVALID_ID;
    uint32_t Type = ZOR_INVALID_ID;
    uint32_t State = ZOR_INVALID_ID;
    uint32_t StartType = ZOR_INVALID_ID;
    uint32_t ErrorControl = ZOR_INVALID_ID;
    std::string Name;
    std::string DisplayName;
    std::string BinaryPath;
    std::string LoadOrderGroup;
    std::string ServiceStartName;
    ZOR_ConfigObj Dependencies{"Dependencies"};
    // A kernel driver learned before its dependencies came from "modules.dep"
    // holds the modules that used it instead: they are not compared.
    bool DependenciesKnown = true;
};

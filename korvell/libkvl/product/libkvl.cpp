#include "product/libkvl.h"
#include <cstdio>
#include <cstring>
#include "core/ZOR_Report.h"
#include "formats/ZOR_XmlFile.h"
#include "formats/ZOR_XmlParser.h"

namespace {

struct ActionTypeRow {
    const char* name;
    const char* valueLabel;
};

constexpr ActionTypeRow kActionTypes[KVL_ACTION_COUNT] = {
    {"EMAIL-HTML", "Destination E-Mail Address"},
    {"EMAIL-TEXT", "Destination E-Mail Address"},
    {"EVENT-LOG-ERROR", "System Event Log Error"},
    {"EVENT-LOG-WARNING", "System Event Log Warning"},
    {"EVENT-LOG-MESSAGE", "System Event Log Message"},
    {"REPORT-HTML", "Report File or Directory"},
    {"REPORT-TEXT", "Report File or Directory"},
    {"REPORT-CSV", "Report File or Directory"},
    {"REPORT-XML", "Report File or Directory"},
    {"REPORT-PDF", "Report File or Directory"},
    {"REPORT-SQL", "SQL Database"},
};

constexpr const char* kInvalid = "INV";

}  // namespace

const char* ZOR_KvlGetActionTypeName(uint32_t type) {
    return type < KVL_ACTION_COUNT ? kActionTypes[type].name : kInvalid;
}

const char* ZOR_KvlGetActionValueDescription(uint32_t type) {
    return type < KVL_ACTION_COUNT ? kActionTypes[type].valueLabel : kInvalid;
}

uint32_t ZOR_KvlGetActionType(const char* name) {
    if (!name) return KVL_INVALID_TYPE;
    for (uint32_t type = 0; type < KVL_ACTION_COUNT; ++type)
        if (strcmp(name, kActionTypes[type].name) == 0) return type;
    return KVL_INVALID_TYPE;
}

int ZOR_KvlGetXmlFileType(const char* path, uint32_t* type) {
    ZOR_XmlParser parser(1, 1);
    ZOR_XmlFile file;
    if (!path || !parser.LoadXmlFile(path, &file)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Error loading XML file - %s", path ? path : "");
        return 0;
    }
    ZOR_XmlElement* root = nullptr;
    if (!file.GetRootElement(&root) || !root) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid Korvell monitor XML file.");
        return 0;
    }
    uint32_t found = ZOR_KvlGetMonitorType(root->GetName());
    if (found == KVL_INVALID_TYPE) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid Korvell monitor type - %s", root->GetName());
        return 0;
    }
    if (type) *type = found;
    return 1;
}

int ZOR_KvlGetStateFilePath(const char* dataDir, uint32_t monitorId, std::string* path) {
    if (!dataDir || !*dataDir || !path) return 0;
    char name[32];
    snprintf(name, sizeof(name), "%.6" PRIu32 ".bin", monitorId);
    std::string result = dataDir;
    if (result.back() != '/') result += '/';
    result += name;
    *path = result;
    return 1;
}

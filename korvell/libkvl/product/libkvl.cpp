/*
 * Tells which monitor kind an XML file holds, judged by the name of its root element, and builds
 * the path of a monitor's state file. Both functions return 1 or 0 and write their output on
 * success alone.
 */
#include "product/libkvl.h"
#include <cstdio>
#include "core/ZOR_Report.h"
#include "formats/ZOR_XmlFile.h"
#include "formats/ZOR_XmlParser.h"
#include "text/ZOR_ShownName.h"

int ZOR_KvlGetXmlFileType(const char* path, uint32_t* type) {
    ZOR_XmlParser parser(1, 1);
    ZOR_XmlFile file;
    if (!path || !parser.LoadXmlFile(path, &file)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Error loading XML file - %s", ZOR_ShownName(path).c_str());
        return 0;
    }
    ZOR_XmlElement* root = nullptr;
    if (!file.GetRootElement(&root) || !root) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid Korvell monitor XML file.");
        return 0;
    }
    uint32_t found = ZOR_KvlGetMonitorType(root->GetName());
    if (found == KVL_INVALID_TYPE) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid Korvell monitor type - %s", ZOR_ShownName(root->GetName()).c_str());
        return 0;
    }
    if (type) *type = found;
    return 1;
}

int ZOR_KvlGetStateFilePath(const char* dataDir, uint32_t monitorId, std::string* path) {
    if (!dataDir || !*dataDir || !path) return 0;
    char name[32];
    // Id 42 gives "000042.bin"; the largest id has ten digits, so the name takes at most 15 bytes
    // with its end.
    snprintf(name, sizeof(name), "%.6" PRIu32 ".bin", monitorId);
    std::string result = dataDir;
    if (result.back() != '/') result += '/';
    result += name;
    *path = result;
    return 1;
}

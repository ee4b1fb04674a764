// The formats a report is written in, one row each: the output type that the
// reporter takes, the report-file action that saves it, the name shown to
// users, the file extension, the place in the web console's export picker
// and the writer. A new format is a writer class
// and a row here. The native report file (KVL_REPORT_FILE) and the database
// (KVL_REPORT_SQL, KVL_ACTION_REPORT_SQL) are outputs of their own, not rows.
#pragma once
#include <span>
#include <vector>
#include "core/ZOR_Types.h"

class ZOR_KvlReport;
class ZOR_KvlReporter;
class ZOR_StringList;

struct tagKVL_REPORT_FORMAT {
    uint32_t outputType;    // KVL_REPORT_*
    uint32_t actionType;    // KVL_ACTION_REPORT_*; KVL_INVALID_TYPE when no action saves it
    const char* name;       // "Excel CSV Report"
    const char* extension;  // "csv", without the dot
    uint32_t webOrder;      // place in the web console's export picker, from 0
    // Writes the report to a file; 1 on success.
    int (*exportFile)(ZOR_KvlReporter* reporter, ZOR_KvlReport* report, const char* path);
    // Writes it into lines; nullptr for a format that is a file only.
    int (*exportList)(ZOR_KvlReporter* reporter, ZOR_KvlReport* report, ZOR_StringList* list);
};

class ZOR_KvlReportFormats {
public:
    // Every row, in output-type order.
    static std::span<const tagKVL_REPORT_FORMAT> All();
    // nullptr when no row has it.
    static const tagKVL_REPORT_FORMAT* FindByOutputType(uint32_t outputType);
    static const tagKVL_REPORT_FORMAT* FindByActionType(uint32_t actionType);
    // The extension without the dot, in any case.
    static const tagKVL_REPORT_FORMAT* FindByExtension(const char* extension);
    // Every row, in the web console's order.
    static std::vector<const tagKVL_REPORT_FORMAT*> WebOrder();
};

// The formats a report is written in, one row each: the output type that the
// reporter takes, the report-file action that saves it (its type code, type
// name and description), the name shown to users, the file extension, the
// place in the web console's export picker and the writer. Every list of
// formats or of report-file actions reads these rows.
//
// Adding a format: a writer class (report/ZOR_KvlReporter<Name>.*), and here
// its include and a row with the next free output type and action type (the
// codes are kept in configuration files and on the wire and never change).
// KVL_ACTION_COUNT (product/ZOR_KvlTypes.h) grows by one as well: the action
// codes are listed below these rows, which it cannot read; the build fails
// until the two agree. A name for the codes (KVL_REPORT_*, KVL_ACTION_REPORT_*)
// is only needed where code names the format.
//
// The native report file (KVL_REPORT_FILE) and the database (KVL_REPORT_SQL,
// KVL_ACTION_REPORT_SQL) are outputs of their own, not rows.
#pragma once
#include <span>
#include <string>
#include <string_view>
#include <vector>
#include "core/ZOR_Types.h"
#include "product/ZOR_KvlTypes.h"
#include "report/ZOR_KvlReporterCsv.h"
#include "report/ZOR_KvlReporterHtml.h"
#include "report/ZOR_KvlReporterPdf.h"
#include "report/ZOR_KvlReporterText.h"
#include "report/ZOR_KvlReporterXml.h"

class ZOR_KvlReport;
class ZOR_KvlReporter;
class ZOR_StringList;

struct tagKVL_REPORT_FORMAT {
    uint32_t outputType;            // the reporter's output type (KVL_REPORT_*)
    uint32_t actionType;            // the report-file action's type; KVL_INVALID_TYPE when no action saves it
    const char* actionName;         // the action's type name: "REPORT-CSV"
    const char* actionDescription;  // the action in lists, of its value: "Save CSV Report To: %s"
    const char* name;               // "Excel CSV Report"
    const char* extension;          // "csv", without the dot
    uint32_t webOrder;              // place in the web console's export picker, from 0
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
    // The pickers' entry of the format: "Save Excel CSV Report File".
    static std::string SaveLabel(const tagKVL_REPORT_FORMAT& format);

    // A row of a writer that writes files and lines.
    template <class Writer>
    static constexpr tagKVL_REPORT_FORMAT Row(uint32_t outputType, uint32_t actionType, const char* actionName,
                                              const char* actionDescription, const char* name, const char* extension,
                                              uint32_t webOrder) {
        return {outputType, actionType, actionName,          actionDescription,  name,
                extension,  webOrder,   &ExportFile<Writer>, &ExportList<Writer>};
    }
    // A row of a writer that writes files only.
    template <class Writer>
    static constexpr tagKVL_REPORT_FORMAT FileRow(uint32_t outputType, uint32_t actionType, const char* actionName,
                                                  const char* actionDescription, const char* name,
                                                  const char* extension, uint32_t webOrder) {
        return {outputType, actionType,          actionName, actionDescription, name, extension,
                webOrder,   &ExportFile<Writer>, nullptr};
    }

private:
    template <class Writer>
    static int ExportFile(ZOR_KvlReporter* reporter, ZOR_KvlReport* report, const char* path) {
        return Writer(reporter).ExportFile(report, path);
    }
    template <class Writer>
    static int ExportList(ZOR_KvlReporter* reporter, ZOR_KvlReport* report, ZOR_StringList* list) {
        return Writer(reporter).ExportList(report, list);
    }
};

// The rows, in output-type order.
inline constexpr tagKVL_REPORT_FORMAT KVL_REPORT_FORMATS[] = {
    ZOR_KvlReportFormats::Row<ZOR_KvlReporterHtml>(0, 5, "REPORT-HTML", "Save HTML Report To: %s", "HTML Report",
                                                   "html", 2),
    ZOR_KvlReportFormats::Row<ZOR_KvlReporterText>(1, 6, "REPORT-TEXT", "Save Text Report To: %s", "Text Report", "txt",
                                                   3),
    ZOR_KvlReportFormats::Row<ZOR_KvlReporterCsv>(2, 7, "REPORT-CSV", "Save CSV Report To: %s", "Excel CSV Report",
                                                  "csv", 4),
    ZOR_KvlReportFormats::Row<ZOR_KvlReporterXml>(5, 8, "REPORT-XML", "Save XML Report To: %s", "XML Report", "xml", 1),
    // The PDF writer lays out pages: it writes files only.
    ZOR_KvlReportFormats::FileRow<ZOR_KvlReporterPdf>(6, 9, "REPORT-PDF", "Save PDF Report To: %s", "PDF Report", "pdf",
                                                      0),
};

#include "report/ZOR_KvlReportFormats.h"
#include <strings.h>
#include <iterator>
#include "product/ZOR_KvlTypes.h"
#include "report/ZOR_KvlReporter.h"
#include "report/ZOR_KvlReporterCsv.h"
#include "report/ZOR_KvlReporterHtml.h"
#include "report/ZOR_KvlReporterPdf.h"
#include "report/ZOR_KvlReporterText.h"
#include "report/ZOR_KvlReporterXml.h"

namespace {

template <class Writer>
int ExportFile(ZOR_KvlReporter* reporter, ZOR_KvlReport* report, const char* path) {
    return Writer(reporter).ExportFile(report, path);
}

template <class Writer>
int ExportList(ZOR_KvlReporter* reporter, ZOR_KvlReport* report, ZOR_StringList* list) {
    return Writer(reporter).ExportList(report, list);
}

template <class Writer>
constexpr tagKVL_REPORT_FORMAT Row(uint32_t outputType, uint32_t actionType, const char* name, const char* extension,
                                   uint32_t webOrder) {
    return {outputType, actionType, name, extension, webOrder, ExportFile<Writer>, ExportList<Writer>};
}

constexpr tagKVL_REPORT_FORMAT kFormats[] = {
    Row<ZOR_KvlReporterHtml>(KVL_REPORT_HTML, KVL_ACTION_REPORT_HTML, "HTML Report", "html", 2),
    Row<ZOR_KvlReporterText>(KVL_REPORT_TEXT, KVL_ACTION_REPORT_TEXT, "Text Report", "txt", 3),
    Row<ZOR_KvlReporterCsv>(KVL_REPORT_CSV, KVL_ACTION_REPORT_CSV, "Excel CSV Report", "csv", 4),
    Row<ZOR_KvlReporterXml>(KVL_REPORT_XML, KVL_ACTION_REPORT_XML, "XML Report", "xml", 1),
    // The PDF writer lays out pages: it writes files only.
    {KVL_REPORT_PDF, KVL_ACTION_REPORT_PDF, "PDF Report", "pdf", 0, ExportFile<ZOR_KvlReporterPdf>, nullptr},
};

template <class Match>
const tagKVL_REPORT_FORMAT* Find(Match match) {
    for (const tagKVL_REPORT_FORMAT& format : kFormats)
        if (match(format)) return &format;
    return nullptr;
}

}  // namespace

std::span<const tagKVL_REPORT_FORMAT> ZOR_KvlReportFormats::All() { return kFormats; }

const tagKVL_REPORT_FORMAT* ZOR_KvlReportFormats::FindByOutputType(uint32_t outputType) {
    return Find([outputType](const tagKVL_REPORT_FORMAT& f) { return f.outputType == outputType; });
}

const tagKVL_REPORT_FORMAT* ZOR_KvlReportFormats::FindByActionType(uint32_t actionType) {
    if (actionType == KVL_INVALID_TYPE) return nullptr;
    return Find([actionType](const tagKVL_REPORT_FORMAT& f) { return f.actionType == actionType; });
}

const tagKVL_REPORT_FORMAT* ZOR_KvlReportFormats::FindByExtension(const char* extension) {
    if (!extension) return nullptr;
    return Find([extension](const tagKVL_REPORT_FORMAT& f) { return strcasecmp(f.extension, extension) == 0; });
}

std::vector<const tagKVL_REPORT_FORMAT*> ZOR_KvlReportFormats::WebOrder() {
    std::vector<const tagKVL_REPORT_FORMAT*> formats(std::size(kFormats));
    for (const tagKVL_REPORT_FORMAT& format : kFormats) formats[format.webOrder] = &format;
    return formats;
}

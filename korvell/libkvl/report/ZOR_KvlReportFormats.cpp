/*
 * Answers lookups in the constexpr table KVL_REPORT_FORMATS and checks that table while compiling.
 * The finders return pointers to its rows, which last for the whole program and are not to be
 * freed. The static assertions reject a table with clashing rows, which is what lets a finder stop
 * at the first match and WebOrder use webOrder as an index without a range test.
 */
#include "report/ZOR_KvlReportFormats.h"
#include <strings.h>
#include <iterator>
#include "report/ZOR_KvlReporter.h"

namespace {

template <class Match>
constexpr const tagKVL_REPORT_FORMAT* Find(Match match) {
    for (const tagKVL_REPORT_FORMAT& format : KVL_REPORT_FORMATS)
        if (match(format)) return &format;
    return nullptr;
}

constexpr const tagKVL_REPORT_FORMAT* FindOutput(uint32_t outputType) {
    return Find([outputType](const tagKVL_REPORT_FORMAT& f) { return f.outputType == outputType; });
}

// Each output type, action type, action name, extension and web place once;
// never the native file's or the database's codes.
constexpr bool RowsAreDistinct() {
    // Each row is tested alone, then against the rows after it, so a pair is compared once.
    constexpr size_t count = std::size(KVL_REPORT_FORMATS);
    for (size_t i = 0; i < count; ++i) {
        const tagKVL_REPORT_FORMAT& a = KVL_REPORT_FORMATS[i];
        if (a.outputType == KVL_REPORT_FILE || a.outputType == KVL_REPORT_SQL) return false;
        // Places below count that are also distinct fill 0 to count - 1 without a gap, as 2, 3, 4,
        // 1, 0 do for the five rows.
        if (a.actionType == KVL_ACTION_REPORT_SQL || a.webOrder >= count) return false;
        // A row has both an action type and an action name, or neither.
        if ((a.actionType == KVL_INVALID_TYPE) != (a.actionName == nullptr)) return false;
        for (size_t j = i + 1; j < count; ++j) {
            const tagKVL_REPORT_FORMAT& b = KVL_REPORT_FORMATS[j];
            if (a.outputType == b.outputType || a.webOrder == b.webOrder) return false;
            // The string_view compares characters; two plain pointers would be compared by
            // address.
            if (std::string_view(a.extension) == b.extension) return false;
            // Rows without an action all carry KVL_INVALID_TYPE, so that value may repeat.
            if (a.actionType != KVL_INVALID_TYPE && a.actionType == b.actionType) return false;
            if (a.actionName && b.actionName && std::string_view(a.actionName) == b.actionName) return false;
        }
    }
    return true;
}
static_assert(RowsAreDistinct(), "a report format row repeats a code, a name or a web place");

// The codes that code names are the rows' codes.
constexpr bool Names(uint32_t outputType, uint32_t actionType) {
    // An output type without a row gives false, so removing a named format also stops the build.
    for (const tagKVL_REPORT_FORMAT& format : KVL_REPORT_FORMATS)
        if (format.outputType == outputType) return format.actionType == actionType;
    return false;
}
static_assert(Names(KVL_REPORT_HTML, KVL_ACTION_REPORT_HTML) && Names(KVL_REPORT_TEXT, KVL_ACTION_REPORT_TEXT) &&
                  Names(KVL_REPORT_CSV, KVL_ACTION_REPORT_CSV) && Names(KVL_REPORT_XML, KVL_ACTION_REPORT_XML) &&
                  Names(KVL_REPORT_PDF, KVL_ACTION_REPORT_PDF),
              "a named report code differs from its row");

}  // namespace

std::span<const tagKVL_REPORT_FORMAT> ZOR_KvlReportFormats::All() { return KVL_REPORT_FORMATS; }

const tagKVL_REPORT_FORMAT* ZOR_KvlReportFormats::FindByOutputType(uint32_t outputType) {
    return FindOutput(outputType);
}

const tagKVL_REPORT_FORMAT* ZOR_KvlReportFormats::FindByActionType(uint32_t actionType) {
    // Without this test the invalid type would match a row that has no action.
    if (actionType == KVL_INVALID_TYPE) return nullptr;
    return Find([actionType](const tagKVL_REPORT_FORMAT& f) { return f.actionType == actionType; });
}

const tagKVL_REPORT_FORMAT* ZOR_KvlReportFormats::FindByExtension(const char* extension) {
    if (!extension) return nullptr;
    // A leading dot is not skipped: "CSV" finds the row, ".csv" does not.
    return Find([extension](const tagKVL_REPORT_FORMAT& f) { return strcasecmp(f.extension, extension) == 0; });
}

std::vector<const tagKVL_REPORT_FORMAT*> ZOR_KvlReportFormats::WebOrder() {
    // The vector starts with one null per row, and the distinct places make the loop fill each
    // slot once: PDF, XML, HTML, text, CSV.
    std::vector<const tagKVL_REPORT_FORMAT*> formats(std::size(KVL_REPORT_FORMATS));
    for (const tagKVL_REPORT_FORMAT& format : KVL_REPORT_FORMATS) formats[format.webOrder] = &format;
    return formats;
}

std::string ZOR_KvlReportFormats::SaveLabel(const tagKVL_REPORT_FORMAT& format) {
    return std::string("Save ") + format.name + " File";
}

/*
 * Joins the kinds listed here with the report formats' rows into one table, built at compile time
 * and indexed by action code. The static_assert establishes that each code has exactly one row,
 * which is what lets BuildKinds place rows by code and lets Find replace a search with a bounds
 * check. Names are looked up by comparing row after row. On a miss the class methods return null,
 * while the free functions return "INV" or KVL_INVALID_TYPE.
 */
#include "model/ZOR_KvlActionKinds.h"
#include <array>
#include <cstring>
#include <iterator>
#include <string_view>
#include "product/libkvl.h"
#include "report/ZOR_KvlReportFormats.h"

namespace {

// The kinds that save no report file.
constexpr tagKVL_ACTION_KIND kOthers[] = {
    {KVL_ACTION_EMAIL_HTML, "EMAIL-HTML", "Destination E-Mail Address", "Send HTML Notification To: %s"},
    {KVL_ACTION_EMAIL_TEXT, "EMAIL-TEXT", "Destination E-Mail Address", "Send Text Notification To: %s"},
    {KVL_ACTION_EVENT_LOG_ERROR, "EVENT-LOG-ERROR", "System Event Log Error", "Send Error to System Event Log: %s"},
    {KVL_ACTION_EVENT_LOG_WARNING, "EVENT-LOG-WARNING", "System Event Log Warning",
     "Send Warning to System Event Log: %s"},
    {KVL_ACTION_EVENT_LOG_MESSAGE, "EVENT-LOG-MESSAGE", "System Event Log Message",
     "Send Message to System Event Log: %s"},
    // The database description has no place for the value.
    {KVL_ACTION_REPORT_SQL, "REPORT-SQL", "SQL Database", "Save Report to SQL Database"},
};

constexpr const char* kReportFileLabel = "Report File or Directory";
constexpr const char* kInvalid = "INV";

// Every code below KVL_ACTION_COUNT is one row, of the kinds above or of the
// formats, and every name is one kind's.
constexpr bool EachCodeOnce() {
    // The total is compared because the loop below looks only at codes under KVL_ACTION_COUNT: a
    // row with a higher code would pass it unnoticed, but makes the total too large.
    size_t rows = std::size(kOthers);
    for (const tagKVL_REPORT_FORMAT& format : KVL_REPORT_FORMATS)
        if (format.actionType != KVL_INVALID_TYPE) ++rows;
    if (rows != KVL_ACTION_COUNT) return false;
    for (uint32_t type = 0; type < KVL_ACTION_COUNT; ++type) {
        // A code without a row ends at 0 and a code used twice at 2; both stop the build.
        size_t found = 0;
        for (const tagKVL_ACTION_KIND& kind : kOthers)
            if (kind.type == type) ++found;
        for (const tagKVL_REPORT_FORMAT& format : KVL_REPORT_FORMATS)
            if (format.actionType == type) ++found;
        if (found != 1) return false;
    }
    // string_view compares the texts during compilation, which strcmp cannot do; formats with a
    // null action name are passed over first.
    for (const tagKVL_ACTION_KIND& kind : kOthers)
        for (const tagKVL_REPORT_FORMAT& format : KVL_REPORT_FORMATS)
            if (format.actionName && std::string_view(kind.name) == format.actionName) return false;
    return true;
}
static_assert(EachCodeOnce(), "the action codes below KVL_ACTION_COUNT are not each one kind or one format row");

constexpr std::array<tagKVL_ACTION_KIND, KVL_ACTION_COUNT> BuildKinds() {
    // The slots start out zeroed, with null texts, and the two loops together fill each of them.
    std::array<tagKVL_ACTION_KIND, KVL_ACTION_COUNT> kinds{};
    for (const tagKVL_ACTION_KIND& kind : kOthers) kinds[kind.type] = kind;
    for (const tagKVL_REPORT_FORMAT& format : KVL_REPORT_FORMATS)
        if (format.actionType != KVL_INVALID_TYPE)
            kinds[format.actionType] = {format.actionType, format.actionName, kReportFileLabel,
                                        format.actionDescription};
    return kinds;
}

constexpr std::array<tagKVL_ACTION_KIND, KVL_ACTION_COUNT> kKinds = BuildKinds();

// A text of the code's row; "INV" outside the table.
const char* KindText(uint32_t type, const char* tagKVL_ACTION_KIND::*text) {
    // The pointer to member picks the text, so the name and label look-ups share this one range
    // check.
    return type < kKinds.size() ? kKinds[type].*text : kInvalid;
}

}  // namespace

std::span<const tagKVL_ACTION_KIND> ZOR_KvlActionKinds::All() { return kKinds; }

const tagKVL_ACTION_KIND* ZOR_KvlActionKinds::Find(uint32_t type) {
    // The row lies in a constant table, so the pointer stays valid for the whole run and must not
    // be deleted.
    return type < kKinds.size() ? &kKinds[type] : nullptr;
}

const tagKVL_ACTION_KIND* ZOR_KvlActionKinds::FindName(const char* name) {
    if (!name) return nullptr;
    for (const tagKVL_ACTION_KIND& kind : kKinds)
        if (strcmp(name, kind.name) == 0) return &kind;
    return nullptr;
}

// The product library's action look-ups read the rows.

const char* ZOR_KvlGetActionTypeName(uint32_t type) { return KindText(type, &tagKVL_ACTION_KIND::name); }

const char* ZOR_KvlGetActionValueDescription(uint32_t type) { return KindText(type, &tagKVL_ACTION_KIND::valueLabel); }

uint32_t ZOR_KvlGetActionType(const char* name) {
    const tagKVL_ACTION_KIND* kind = ZOR_KvlActionKinds::FindName(name);
    // A null name ends here too, as FindName returns null for it.
    return kind ? kind->type : KVL_INVALID_TYPE;
}

/*
 * Builds a journal line from a record; each level at or above ZOR_LEVEL_ERROR shares "<3>", and an
 * unlisted one gets "<7>".
 */
#include "server/ZOR_JournalLine.h"
#include "log/ZOR_LogLine.h"

namespace {

std::string Priority(uint32_t level) {
    if (level >= ZOR_LEVEL_ERROR) return "<3>";
    if (level == ZOR_LEVEL_WARNING) return "<4>";
    if (level == ZOR_LEVEL_INFO) return "<6>";
    return "<7>";
}

}  // namespace

std::string ZOR_JournalLine(const tagZOR_ERROR_DESCR& record) {
    return Priority(record.level) + ZOR_LogLineText(record) + "\n";
}

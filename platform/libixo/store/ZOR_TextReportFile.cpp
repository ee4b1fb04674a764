/*
 * Joins the lines in memory, writes them to a new file in one call and commits it, reporting a
 * failed step as 0 with its kind in *failure when the caller passed one.
 */
#include "store/ZOR_TextReportFile.h"
#include "os/ZOR_NewFile.h"

namespace {
int Failed(ZOR_TextReportFile::tagFAILURE what, ZOR_TextReportFile::tagFAILURE* failure) {
    if (failure) *failure = what;
    return 0;
}
}  // namespace

int ZOR_TextReportFile::Save(const std::string& path, const std::vector<std::string>& lines, tagFAILURE* failure) {
    if (failure) *failure = kNone;
    if (path.empty()) return Failed(kCreate, failure);
    ZOR_NewFile file(path, "");
    // Mode 0600 lets only the owner read and write the report.
    if (!file.Create(0600)) return Failed(kCreate, failure);
    std::string text;
    for (const std::string& line : lines) text += line + '\n';
    return file.Write(text.data(), text.size()) && file.Commit() ? 1 : Failed(kWrite, failure);
}

/*
 * Writes a change report as plain text lines. WriteHeader gives the title and one line per summary
 * field; WriteChanges gives one line per change, up to GetMaxChange. Texts from the report go
 * through Text or Name before they are joined, so the tabs that split the columns are added only
 * after escaping.
 */
#include "report/ZOR_KvlReporterText.h"
#include "report/ZOR_KvlEscape.h"
#include "report/ZOR_KvlReport.h"
#include "text/ZOR_ShownName.h"

namespace {
// Each name and value stays on its line, and reads unlike any other.
std::string Text(const char* text) { return ZOR_KvlEscape::Shown(text); }
std::string Text(const std::string& text) { return ZOR_KvlEscape::Shown(text); }
// A name or value of a change also where a blank ends it (text/ZOR_ShownName.h).
std::string Name(const char* name) { return ZOR_ShownName(name); }
}  // namespace

int ZOR_KvlReporterText::WriteHeader(ZOR_KvlReport* report) {
    if (!WriteLine(Text(report->GetReportTitle())) || !WriteLine("") || !WriteLine("Summary:") || !WriteLine(""))
        return 0;
    for (ZOR_Field* f = report->GetResults()->GetFieldList()->GetHead(); f; f = f->next)
        if (!WriteLine(Text(f->GetName()) + ":\t" + Name(f->GetValue()))) return 0;
    return WriteLine("");
}

int ZOR_KvlReporterText::WriteChanges(ZOR_KvlReport* report) {
    tagKVL_CHANGE_LIST* list = report->GetChangeList();
    // With no changes the section title is left out as well, and that counts as success.
    if (list->count == 0) return 1;
    if (!WriteLine("System Changes:") || !WriteLine("")) return 0;
    uint32_t done = 0;
    for (tagKVL_CHANGE* c = list->first; c && done < GetMaxChange(); c = c->next) {
        if (!CheckStop()) return 1;
        std::string line = Name(c->MonitorName) + "\t" + Text(ZOR_KvlReport::DescribeEntry(c)) + "\t" +
                           Name(c->ObjectName);
        // REF and VAL appear together or not at all.
        if (c->ExpectedValue && c->ActualValue)
            line += "\tREF: " + Name(c->ExpectedValue) + "\tVAL: " + Name(c->ActualValue);
        if (!WriteLine(line)) return 0;
        AdvanceProgress(++done, list->count);
    }
    return 1;
}

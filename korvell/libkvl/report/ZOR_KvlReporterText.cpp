#include "report/ZOR_KvlReporterText.h"
#include "report/ZOR_KvlEscape.h"
#include "report/ZOR_KvlReport.h"

namespace {
// Each name and value stays on its line, and reads unlike any other.
std::string Text(const char* text) { return ZOR_KvlEscape::Shown(text); }
std::string Text(const std::string& text) { return ZOR_KvlEscape::Shown(text); }
}  // namespace

int ZOR_KvlReporterText::WriteHeader(ZOR_KvlReport* report) {
    if (!WriteLine(Text(report->GetReportTitle())) || !WriteLine("") || !WriteLine("Summary:") || !WriteLine(""))
        return 0;
    for (ZOR_Field* f = report->GetResults()->GetFieldList()->GetHead(); f; f = f->next)
        if (!WriteLine(Text(f->GetName()) + ":\t" + Text(f->GetValue()))) return 0;
    return WriteLine("");
}

int ZOR_KvlReporterText::WriteChanges(ZOR_KvlReport* report) {
    tagKVL_CHANGE_LIST* list = report->GetChangeList();
    if (list->count == 0) return 1;
    if (!WriteLine("System Changes:") || !WriteLine("")) return 0;
    uint32_t done = 0;
    for (tagKVL_CHANGE* c = list->first; c && done < GetMaxChange(); c = c->next) {
        if (!CheckStop()) return 1;
        std::string line = Text(c->MonitorName) + "\t" + Text(ZOR_KvlReport::DescribeEntry(c)) + "\t" +
                           Text(c->ObjectName);
        if (c->ExpectedValue && c->ActualValue)
            line += "\tREF: " + Text(c->ExpectedValue) + "\tVAL: " + Text(c->ActualValue);
        if (!WriteLine(line)) return 0;
        AdvanceProgress(++done, list->count);
    }
    return 1;
}

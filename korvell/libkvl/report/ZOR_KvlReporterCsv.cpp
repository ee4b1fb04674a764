/*
 * Writes a change report as comma-separated lines. WriteHeader puts out the title, the summary
 * fields and a blank line; WriteChanges then puts out one line per change, up to GetMaxChange.
 * Texts taken from the report go through CsvShown one field at a time, before the joining commas
 * are added.
 */
#include "report/ZOR_KvlReporterCsv.h"
#include "report/ZOR_KvlEscape.h"
#include "report/ZOR_KvlReport.h"

int ZOR_KvlReporterCsv::WriteHeader(ZOR_KvlReport* report) {
    if (!WriteLine(ZOR_KvlEscape::CsvShown(report->GetReportTitle())) || !WriteLine("") || !WriteLine("Summary:") ||
        !WriteLine(""))
        return 0;
    for (ZOR_Field* f = report->GetResults()->GetFieldList()->GetHead(); f; f = f->next)
        if (!WriteLine(ZOR_KvlEscape::CsvShown(f->GetName()) + "," + ZOR_KvlEscape::CsvShown(f->GetValue()))) return 0;
    return WriteLine("");
}

int ZOR_KvlReporterCsv::WriteChanges(ZOR_KvlReport* report) {
    if (!WriteLine("System Changes:") || !WriteLine("")) return 0;
    tagKVL_CHANGE_LIST* list = report->GetChangeList();
    uint32_t done = 0;
    for (tagKVL_CHANGE* c = list->first; c && done < GetMaxChange(); c = c->next) {
        if (!CheckStop()) return 1;
        std::string entry = ZOR_KvlReport::DescribeEntry(c);
        std::string line = ZOR_KvlEscape::CsvShown(c->MonitorName) + "," + ZOR_KvlEscape::CsvShown(entry) + "," +
                           ZOR_KvlEscape::CsvShown(c->ObjectName);
        // Two more fields follow only when both pointers are set, so a line has either three or
        // five fields.
        if (c->ExpectedValue && c->ActualValue)
            line += "," + ZOR_KvlEscape::CsvShown(c->ExpectedValue) + "," + ZOR_KvlEscape::CsvShown(c->ActualValue);
        if (!WriteLine(line)) return 0;
        AdvanceProgress(++done, list->count);
    }
    return 1;
}

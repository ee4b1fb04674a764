/*
 * Writes a change report as one XML document. WriteHeader opens the report element and fills the
 * summary; WriteChanges adds the changes and closes the report element at its end, so the document
 * is complete only when both have run in that order. Field values pass through XmlShown, while the
 * tag names of the summary are made from the field names by SummaryTag.
 */
#include "report/ZOR_KvlReporterXml.h"
#include "report/ZOR_KvlEscape.h"
#include "report/ZOR_KvlReport.h"

namespace {

constexpr const char* kProductVersion = "1.7.18";

// "Test Name" -> "test-name"
std::string SummaryTag(const char* name) {
    std::string tag = name ? name : "";
    for (char& c : tag) {
        // Only ASCII capitals and blanks change, whatever the locale.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        else if (c == ' ') c = '-';
    }
    return tag;
}

}  // namespace

int ZOR_KvlReporterXml::WriteHeader(ZOR_KvlReport* report) {
    if (!WriteLine("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") ||
        !WriteLine(std::string("<!-- Korvell v") + kProductVersion + " -->") || !WriteLine("") ||
        !WriteLine("<report>") || !WriteLine("") || !WriteLine("<summary>"))
        return 0;
    for (ZOR_Field* f = report->GetResults()->GetFieldList()->GetHead(); f; f = f->next) {
        std::string tag = SummaryTag(f->GetName());
        if (!WriteLine("\t<" + tag + ">" + ZOR_KvlEscape::XmlShown(f->GetValue()) + "</" + tag + ">")) return 0;
    }
    return WriteLine("</summary>") && WriteLine("");
}

int ZOR_KvlReporterXml::WriteChanges(ZOR_KvlReport* report) {
    if (!WriteLine("") || !WriteLine("<changes>") || !WriteLine("")) return 0;
    tagKVL_CHANGE_LIST* list = report->GetChangeList();
    uint32_t done = 0;
    // Goes through the list without the limit of GetMaxChange.
    for (tagKVL_CHANGE* c = list->first; c; c = c->next) {
        // Each change takes one line with the same elements in the same order, reference and value
        // included.
        std::string line = "\t<change type='" + std::to_string(c->ChangeType) + "'><monitor>" +
                           ZOR_KvlEscape::XmlShown(c->MonitorName) + "</monitor><description>" +
                           ZOR_KvlEscape::XmlShown(c->Description) + "</description><reference>" +
                           ZOR_KvlEscape::XmlShown(c->ExpectedValue) + "</reference><value>" +
                           ZOR_KvlEscape::XmlShown(c->ActualValue) + "</value><name>" +
                           ZOR_KvlEscape::XmlShown(c->ObjectName) + "</name></change>";
        if (!WriteLine(line)) return 0;
        AdvanceProgress(++done, list->count);
        if (!CheckStop()) return 1;
    }
    return WriteLine("") && WriteLine("</changes>") && WriteLine("") && WriteLine("</report>");
}

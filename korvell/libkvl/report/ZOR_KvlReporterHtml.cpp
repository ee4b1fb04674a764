/*
 * Turns a change report into one HTML page with its style sheet inside. WriteHeader writes the
 * head, opens the body and adds the summary table; WriteChanges adds the table of changes and
 * closes the page through WriteTail, so the two have to run in that order. The change type links
 * both halves: WriteHead makes one style rule per type bit, and each change row names the class of
 * its type to get a coloured square. A failed write ends the method with 0.
 */
#include "report/ZOR_KvlReporterHtml.h"
#include "report/ZOR_KvlEscape.h"
#include "report/ZOR_KvlReport.h"

namespace {

const char* const kRed = "background: #FFB0B0; border: 1px solid #B05050;";
const char* const kYellow = "background: #FFFFC0; border: 1px solid #C0B090;";
const char* const kOrange = "background: #FFD0B0; border: 1px solid #A06020;";
const char* const kBlue = "background: #C0E0F0; border: 1px solid #6080A0;";

// Gives the style for one change type bit, ending in a semicolon so that WriteHead can append the
// size of the square directly. The switch compares whole values, so it expects a single bit.
const char* ColourOf(uint32_t bit) {
    switch (bit) {
    case 1: return kRed;
    case 2:
    case 8:
    case 16:
    case 64: return kYellow;
    case 32: return kBlue;
    default: return kOrange;  // 4, 128, 256, 512, 1024
    }
}

// The class name has to match the rules from WriteHead: type 32 gives class c32, which the rule
// for "td.c32 div" paints blue.
std::string CellClass(uint32_t changeType) { return "<tr><td class='c" + std::to_string(changeType) + "'>"; }

}  // namespace

int ZOR_KvlReporterHtml::WriteHeader(ZOR_KvlReport* report) { return WriteHead(report) && WriteSummary(report); }

int ZOR_KvlReporterHtml::WriteHead(ZOR_KvlReport* report) {
    bool changes = report->GetEntryCount() > 0;  // changes or failed tasks
    const char* lines[] = {
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" \"http://www.w3.org/TR/html4/loose.dtd\">",
        "<html>",
        "<head>",
    };
    for (const char* line : lines)
        if (!WriteLine(line)) return 0;
    if (!WriteLine("<title>" + ZOR_KvlEscape::Html(report->GetReportTitle()) + "</title>")) return 0;
    // Report texts are UTF-8 on this platform.
    const std::string style[] = {
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">",
        "<style type=\"text/css\"><!--",
        "body { margin: 0; padding: 0; background-color: #FFFFFF; font-family: verdana, arial; font-size: 0.75em; }",
        "td { font-size: 12px; }",
        "th { font-size: 12px; }",
        "a { color: #305070; font-weight: bold;}",
        "div.caption { width: 800px; font-size: 1.1em; font-weight: bold; margin-top: 20px; margin-bottom: 10px;}",
        std::string("table.summary { width: 360px; border: 1px solid ") + (changes ? "#D0C0A0" : "#B0D0B0") +
            "; background: " + (changes ? "#FFFFE0" : "#F0FFF0") + "; margin-bottom: 10px;}",
        // Names and values keep their blanks as written.
        "table.summary td { padding: 2px 20px; text-align: left; white-space: pre-wrap;}",
        "table.changes { width: 1180px; border: 1px solid #c0c0c0; background: #ffffff; margin-bottom: 10px;}",
        "table.changes th { padding: 6px 2px; color: #202020; background: #f0f0f0; text-align: left;}",
        "table.changes td { padding: 2px; color: #202020; text-align: left; vertical-align: top; "
        "overflow-wrap: anywhere; white-space: pre-wrap; }",
        // A long value in one column never squeezes the other to a few letters a line.
        "table.changes th.description { min-width: 300px; }",
        "table.changes th.name { min-width: 400px; }",
    };
    for (const std::string& line : style)
        if (!WriteLine(line)) return 0;
    // Shifting left runs through 1, 2, 4 and so on to 1024, which makes eleven rules, td.c1 to
    // td.c1024.
    for (uint32_t bit = 1; bit <= 1024; bit <<= 1) {
        std::string rule = "td.c" + std::to_string(bit) + " div { " + ColourOf(bit) + " width: 12px; height: 12px; }";
        if (!WriteLine(rule)) return 0;
    }
    // Ends the comment opened after the style tag. Body and center stay open here because
    // WriteTail closes them.
    return WriteLine("--></style>") && WriteLine("</head>") && WriteLine("<body>") && WriteLine("<center>");
}

int ZOR_KvlReporterHtml::WriteSummary(ZOR_KvlReport* report) {
    // Joined first and escaped once as a whole, so neither part may be escaped beforehand, or its
    // entities would show as text.
    std::string caption = std::string(report->GetReportTitle()) + " - " + report->BuildSummaryText();
    if (!WriteLine("<div class='caption'>" + ZOR_KvlEscape::Html(caption) + "</div>")) return 0;
    if (!WriteLine("<table class='summary' border=0 margin=0 padding=0 cellpadding=0 cellspacing=0>")) return 0;
    ZOR_FieldList* fields = report->GetResults()->GetFieldList();
    for (ZOR_Field* f = fields->GetHead(); f; f = f->next) {
        std::string style;
        // Head is tested before tail, so with a single field the row gets the top padding only;
        // rows in between get no style.
        if (f == fields->GetHead()) style = " style='padding-top: 10px;'";
        else if (f == fields->GetTail()) style = " style='padding-bottom: 10px;'";
        std::string row = "<tr><td" + style + ">" + ZOR_KvlEscape::Html(f->GetName()) + ":</td><td" + style + ">" +
                          ZOR_KvlEscape::HtmlShown(f->GetValue()) + "</td></tr>";
        if (!WriteLine(row)) return 0;
    }
    return WriteLine("<tr><td></td><td></td></tr>") && WriteLine("</table>");
}

int ZOR_KvlReporterHtml::WriteChanges(ZOR_KvlReport* report) {
    tagKVL_CHANGE_LIST* list = report->GetChangeList();
    // Without changes there is no table, but the tail must still be written to close the tags left
    // open by WriteHead.
    if (list->count == 0) return WriteTail();
    if (!WriteLine("<div class='caption'>System Configuration Changes</div>") ||
        !WriteLine("<table class='changes' border=0 margin=0 padding=0 cellpadding=0 cellspacing=0>") ||
        !WriteLine("<tr><th width='20px'></th><th width=140>Monitor</th><th class='description'>Description</th>"
                   "<th class='name'>Name</th></tr>") ||
        !WriteLine("<tr><td></td></tr>"))
        return 0;
    uint32_t done = 0;
    for (tagKVL_CHANGE* c = list->first; c && done < GetMaxChange(); c = c->next) {
        if (!CheckStop()) return 1;
        // The first cell holds an empty div: its colour and its 12 by 12 pixel size come from the
        // class rule alone.
        std::string row = CellClass(c->ChangeType) + "<center><div></div></center></td><td>" +
                          ZOR_KvlEscape::HtmlShown(c->MonitorName) + "</td><td>" +
                          ZOR_KvlEscape::HtmlShown(ZOR_KvlReport::DescribeEntry(c));
        // Both pointers must be set; otherwise the cell ends after the description.
        if (c->ExpectedValue && c->ActualValue)
            row += "<br>REF: " + ZOR_KvlEscape::HtmlShown(c->ExpectedValue) +
                   "<br>VAL: " + ZOR_KvlEscape::HtmlShown(c->ActualValue);
        row += "</td><td>" + ZOR_KvlEscape::HtmlShown(c->ObjectName) + "</td></tr>";
        if (!WriteLine(row)) return 0;
        AdvanceProgress(++done, list->count);
    }
    return WriteLine("<tr><td></td></tr>") && WriteLine("</table>") && WriteTail();
}

int ZOR_KvlReporterHtml::WriteTail() { return WriteLine("</center>") && WriteLine("</body>") && WriteLine("</html>"); }

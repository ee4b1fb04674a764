/*
 * Builds a change report as a PDF document in memory and then saves it to a file. ExportFile sets
 * up the document, lets WriteSummary add the property table and, if the report has entries,
 * WriteChanges the table of changes, and only then creates the output file. Both table writers go
 * through OpenTable, AddRow and CloseTable, which keep the order header, rows, close. A stop
 * request travels back through the stopped flag, since WriteChanges itself still returns 1 for it
 * if the table closes.
 */
#include "report/ZOR_KvlReporterPdf.h"
#include <string>
#include <vector>
#include "base/libixo.h"
#include "core/ZOR_DateTime.h"
#include "core/ZOR_Report.h"
#include "formats/ZOR_GZFile.h"
#include "formats/ZOR_PdfDocument.h"
#include "formats/ZOR_PdfTable.h"
#include "report/ZOR_KvlEscape.h"
#include "report/ZOR_KvlOutputFile.h"
#include "report/ZOR_KvlReport.h"
#include "report/ZOR_KvlReporter.h"
#include "settings/ZOR_IxoConfig.h"
#include "text/ZOR_ShownName.h"

namespace {

constexpr uint32_t kHeaderHeight = 18;

// Names and values are shown whole (a cell wraps them) and one line each.
// A blank that ends a name or value shows as its escape (text/ZOR_ShownName.h).
std::string Shown(const char* text) { return ZOR_ShownName(text); }

struct Column {
    const char* name;
    uint32_t width;
};

// Adds the columns between opening and closing the header; a failure at any step returns 0 and
// leaves the table as it stands.
int OpenTable(ZOR_PdfTable* table, const Column* columns, size_t count) {
    if (!table->OpenHeader(kHeaderHeight)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot open PDF table header.");
        return 0;
    }
    for (size_t i = 0; i < count; ++i)
        if (!table->AddColumn(columns[i].name, columns[i].width)) return 0;
    if (!table->CloseHeader()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot close PDF table header.");
        return 0;
    }
    return 1;
}

int AddRow(ZOR_PdfTable* table, const std::string* cells, size_t count) {
    if (!table->OpenRow()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot open PDF table row.");
        return 0;
    }
    for (size_t i = 0; i < count; ++i)
        if (!table->AddDataText(cells[i].c_str())) return 0;
    if (!table->CloseRow()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot close PDF table row.");
        return 0;
    }
    return 1;
}

int CloseTable(ZOR_PdfTable* table) {
    if (table->Close()) return 1;
    ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot close PDF table.");
    return 0;
}

// Writes bytes, in their gzip form when compress, to the new file of output.
int WriteOut(const std::vector<char>& bytes, bool compress, ZOR_KvlOutputFile* output) {
    if (!compress) return output->Write(bytes.data(), bytes.size());
    ZOR_GZFile gz;
    // The gzip writer opens the temporary path of output by itself, so output->Write is not used
    // on this branch.
    if (!gz.Open(output->GetTempPath(), 1)) return 0;
    int ok = bytes.empty() || gz.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // Close comes first in the test so that it also runs after a failed write; the result is 1
    // only if both succeeded.
    return gz.Close() && ok ? 1 : 0;
}

}  // namespace

int ZOR_KvlReporterPdf::ExportFile(ZOR_KvlReport* report, const char* path) {
    if (!report || !path || !*path) return 0;
    ZOR_PdfDocument doc;
    char date[64] = {};
    ZOR_GetDateString(date, sizeof date);
    doc.SetTitle(report->GetReportTitle());
    doc.SetDate(date);
    // m_reporter may be null: the document then gets no product name or link, no progress is
    // reported, a stop is not looked for and the file is not compressed.
    ZOR_IxoConfig* config = m_reporter ? m_reporter->GetConfig() : nullptr;
    if (config) {
        doc.SetProductName(ZOR_GetProductName(config->GetProductType()));
        doc.SetProductLink(config->GetProductPageUrl());
    }
    if (!doc.Init(ZOR_PDF_LANDSCAPE)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot init PDF document.");
        return 0;
    }
    if (!WriteSummary(&doc, report)) return 0;
    int stopped = 0;
    if (report->GetEntryCount() && !WriteChanges(&doc, report, &stopped)) return 0;
    if (stopped) return 0;  // an incomplete document is not saved

    // The document is made in memory and written to the new file itself, never to a path opened again.
    ZOR_KvlOutputFile output(path);
    std::vector<char> bytes;
    // The chain ends at the first failure, so the bytes are written only once the document was
    // saved to memory, and Commit is called only after all three steps succeeded.
    int saved = output.Create() && doc.SaveTo(&bytes) &&
                WriteOut(bytes, m_reporter && m_reporter->GetCompress(), &output);
    if (!saved || !output.Commit()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot save PDF document - %s", ZOR_ShownName(path).c_str());
        return 0;
    }
    return 1;
}

int ZOR_KvlReporterPdf::WriteSummary(ZOR_PdfDocument* doc, ZOR_KvlReport* report) {
    ZOR_PdfTable table(doc, report->GetReportTitle());
    const Column columns[] = {{"Property", 140}, {"Value", 160}};
    if (!OpenTable(&table, columns, 2)) return 0;
    for (ZOR_Field* f = report->GetResults()->GetFieldList()->GetHead(); f; f = f->next) {
        const std::string cells[] = {Shown(f->GetName()), Shown(f->GetValue())};
        if (!AddRow(&table, cells, 2)) return 0;
    }
    return CloseTable(&table);
}

int ZOR_KvlReporterPdf::WriteChanges(ZOR_PdfDocument* doc, ZOR_KvlReport* report, int* stopped) {
    ZOR_PdfTable table(doc, "Detected System Changes");
    const Column columns[] = {{"Monitor", 100}, {"Description", 200}, {"Name", 0}, {"Reference", 120}, {"Value", 120}};
    if (!OpenTable(&table, columns, 5)) return 0;
    tagKVL_CHANGE_LIST* list = report->GetChangeList();
    uint32_t done = 0;
    for (tagKVL_CHANGE* c = list->first; c; c = c->next) {
        // The last two cells stay empty unless both values exist, because each row passes five
        // cells to match the five columns.
        bool both = c->ExpectedValue && c->ActualValue;
        const std::string cells[] = {Shown(c->MonitorName), Shown(ZOR_KvlReport::DescribeEntry(c).c_str()),
                                     Shown(c->ObjectName), both ? Shown(c->ExpectedValue) : "",
                                     both ? Shown(c->ActualValue) : ""};
        if (!AddRow(&table, cells, 5)) return 0;
        if (m_reporter) {
            // Widened to 64 bits because done * 100 would overflow 32 bits from 42,949,673 changes
            // on. Change 3 of 8 gives 300 / 8, so 37 percent.
            m_reporter->SetProgress(static_cast<uint32_t>(uint64_t(++done) * 100 / list->count));
            if (m_reporter->IsStopRequested()) {
                *stopped = 1;
                // Leaves the loop, not the method, so that the table is still closed.
                break;
            }
        }
    }
    return CloseTable(&table);
}

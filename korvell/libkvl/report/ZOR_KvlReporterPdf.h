// Report writer for PDF files: the summary table and, when there are changes, the
// table of detected changes. Files only, never compressed.
#pragma once
#include "core/ZOR_Object.h"

class ZOR_KvlReport;
class ZOR_KvlReporter;
class ZOR_PdfDocument;

class ZOR_KvlReporterPdf : public ZOR_Object {
public:
    explicit ZOR_KvlReporterPdf(ZOR_KvlReporter* reporter) : m_reporter(reporter) { m_valid = 1; }

    int ExportFile(ZOR_KvlReport* report, const char* path);

private:
    int WriteSummary(ZOR_PdfDocument* doc, ZOR_KvlReport* report);
    int WriteChanges(ZOR_PdfDocument* doc, ZOR_KvlReport* report, int* stopped);

    ZOR_KvlReporter* m_reporter;
};

// Report writer for a self-contained HTML page: head, summary, changes and tail; every text is
// escaped for HTML.
#pragma once
#include "report/ZOR_KvlReporterBase.h"

class ZOR_KvlReporterHtml : public ZOR_KvlReporterBase {
public:
    explicit ZOR_KvlReporterHtml(ZOR_KvlReporter* reporter) : ZOR_KvlReporterBase(reporter) {}

protected:
    int WriteHeader(ZOR_KvlReport* report) override;
    int WriteChanges(ZOR_KvlReport* report) override;

private:
    int WriteHead(ZOR_KvlReport* report);
    int WriteSummary(ZOR_KvlReport* report);
    int WriteTail();
};

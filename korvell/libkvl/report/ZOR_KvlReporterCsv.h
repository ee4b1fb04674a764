// Report writer for comma-separated text as RFC 4180 has it: the header with the summary, then one line
// per change; fields are separated by a comma alone, and fields holding a comma, a quote or a line break
// are quoted.
#pragma once
#include "report/ZOR_KvlReporterBase.h"

class ZOR_KvlReporterCsv : public ZOR_KvlReporterBase {
public:
    explicit ZOR_KvlReporterCsv(ZOR_KvlReporter* reporter) : ZOR_KvlReporterBase(reporter) {}

protected:
    int WriteHeader(ZOR_KvlReport* report) override;
    int WriteChanges(ZOR_KvlReport* report) override;
};

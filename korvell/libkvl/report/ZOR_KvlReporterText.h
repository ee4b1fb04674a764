// Report writer for plain text: the header with the summary, then one TAB-separated line per change.
#pragma once
#include "report/ZOR_KvlReporterBase.h"

class ZOR_KvlReporterText : public ZOR_KvlReporterBase {
public:
    explicit ZOR_KvlReporterText(ZOR_KvlReporter* reporter) : ZOR_KvlReporterBase(reporter) {}

protected:
    int WriteHeader(ZOR_KvlReport* report) override;
    int WriteChanges(ZOR_KvlReport* report) override;
};

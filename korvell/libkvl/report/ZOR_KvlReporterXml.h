// Report writer for an XML document: the summary and the changes; every text is escaped for XML.
#pragma once
#include "report/ZOR_KvlReporterBase.h"

class ZOR_KvlReporterXml : public ZOR_KvlReporterBase {
public:
    explicit ZOR_KvlReporterXml(ZOR_KvlReporter* reporter) : ZOR_KvlReporterBase(reporter) {}

protected:
    int WriteHeader(ZOR_KvlReport* report) override;
    int WriteChanges(ZOR_KvlReport* report) override;
};

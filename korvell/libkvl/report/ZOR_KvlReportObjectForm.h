// The configuration-object form of a report: "State" with the header and
// "ChangeList" with one object per entry. A report too large for one reply
// goes in parts: the header and the entries that fit, then the next ones.
#pragma once
#include <cstdint>

class ZOR_ConfigObj;
class ZOR_KvlReport;
class ZOR_KvlReporter;

class ZOR_KvlReportObjectForm {
public:
    explicit ZOR_KvlReportObjectForm(ZOR_KvlReport* report) : m_report(report) {}

    int Serialize(ZOR_ConfigObj* obj, ZOR_KvlReporter* reporter);
    int Deserialize(ZOR_ConfigObj* obj, ZOR_KvlReporter* reporter);
    int SerializePart(ZOR_ConfigObj* obj, uint32_t first, uint64_t maxBytes, uint32_t* sent);
    int AppendPart(ZOR_ConfigObj* obj);
    // About the bytes of the object form on the wire (the frame's body).
    static uint64_t WireSize(const ZOR_KvlReport& report);

private:
    int WriteEntries(ZOR_ConfigObj* list, uint32_t first = 0, uint64_t maxBytes = UINT64_MAX, uint32_t* sent = nullptr);
    int ReadEntries(ZOR_ConfigObj* list);

    ZOR_KvlReport* m_report;
};

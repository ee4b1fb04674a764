// Adds the changes of one verify to a report under the monitor's type and
// name; a change that cannot be added is reported with the list's message.
#pragma once
#include <string>
#include "core/ZOR_Types.h"

class ZOR_KvlMonitor;
class ZOR_KvlReport;

class ZOR_KvlChangeAdder {
public:
    // failure: the whole message, e.g. "ZOR_KvlDrvList::Verify: cannot add change to the report".
    ZOR_KvlChangeAdder(ZOR_KvlMonitor* monitor, ZOR_KvlReport* report, const char* failure);

    int Add(uint32_t changeType, const std::string& description, const char* expected, const char* actual,
            const std::string& object);
    // A contents change with both numbers in decimal, when they differ.
    int AddNumber(const std::string& description, uint32_t learned, uint32_t now, const std::string& object);
    // A contents change with both texts, when they differ.
    int AddText(const std::string& description, const std::string& learned, const std::string& now,
                const std::string& object);

private:
    ZOR_KvlMonitor* m_monitor;
    ZOR_KvlReport* m_report;
    const char* m_failure;
};

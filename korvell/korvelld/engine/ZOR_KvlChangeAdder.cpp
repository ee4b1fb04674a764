/*
 * Builds report entries from pairs of learned and current values. Both typed variants return early
 * on equal pairs and pass the rest through Add, which fills in the monitor's type and name and
 * logs a refusal.
 */
#include "engine/ZOR_KvlChangeAdder.h"
#include "core/ZOR_Report.h"
#include "model/ZOR_KvlMonitor.h"
#include "product/ZOR_KvlTypes.h"
#include "report/ZOR_KvlReport.h"

// Only the pointers are kept, so the monitor, the report and the message text must outlive this
// object.
ZOR_KvlChangeAdder::ZOR_KvlChangeAdder(ZOR_KvlMonitor* monitor, ZOR_KvlReport* report, const char* failure)
    : m_monitor(monitor), m_report(report), m_failure(failure) {}

int ZOR_KvlChangeAdder::Add(uint32_t changeType, const std::string& description, const char* expected,
                            const char* actual, const std::string& object) {
    if (m_report->AddChange(m_monitor->GetType(), m_monitor->GetName(), changeType, description.c_str(), expected,
                            actual, object.c_str()))
        return 1;
    ZOR_REPORT(ZOR_LEVEL_ERROR, "%s", m_failure);
    return 0;
}

int ZOR_KvlChangeAdder::AddNumber(const std::string& description, uint32_t learned, uint32_t now,
                                  const std::string& object) {
    // 1 also means that nothing had to be added; 0 comes only from a failed append.
    if (learned == now) return 1;
    return Add(KVL_CHANGE_CONTENTS, description, std::to_string(learned).c_str(), std::to_string(now).c_str(), object);
}

int ZOR_KvlChangeAdder::AddText(const std::string& description, const std::string& learned, const std::string& now,
                                const std::string& object) {
    if (learned == now) return 1;
    return Add(KVL_CHANGE_CONTENTS, description, learned.c_str(), now.c_str(), object);
}

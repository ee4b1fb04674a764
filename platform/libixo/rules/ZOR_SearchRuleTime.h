// ATIME, CTIME, MTIME: the age of a file date counted back from today, in
// days, weeks, months (30 days) or years (365 days).
#pragma once
#include "rules/ZOR_SearchRule.h"

// The unit is kept as one of these codes, not as a number of days, so a count means nothing
// without it: 2 is two days with ZOR_TIME_DAYS and 60 days with ZOR_TIME_MONTHS.
constexpr uint32_t ZOR_TIME_DAYS = 0;
constexpr uint32_t ZOR_TIME_WEEKS = 1;
constexpr uint32_t ZOR_TIME_MONTHS = 2;
constexpr uint32_t ZOR_TIME_YEARS = 3;

class ZOR_SearchRuleTime : public ZOR_SearchRule {
public:
    ZOR_SearchRuleTime() = default;

    uint32_t GetOperator() const { return m_operator; }
    // Stored unchecked, like the counts and the unit below; a value outside the known codes is not
    // refused here.
    void SetOperator(uint32_t op) { m_operator = op; }
    uint32_t GetCount1() const { return m_count1; }
    void SetCount1(uint32_t count) { m_count1 = count; }
    uint32_t GetCount2() const { return m_count2; }
    void SetCount2(uint32_t count) { m_count2 = count; }
    uint32_t GetUnits() const { return m_units; }
    void SetUnits(uint32_t units) { m_units = units; }

    int BuildDescription(ZOR_IxoConfigUser* user, char* buf, uint32_t len) override;
    int Serialize(ZOR_ConfigObj* obj) override;
    int Deserialize(ZOR_ConfigObj* obj) override;
    int ImportXml(ZOR_XmlElement* element) override;
    int ExportXml(uint32_t indent, ZOR_XmlExporter* exporter) override;
    int DoProcess(ZOR_FileTask* task, ZOR_Event* cancel, tagZOR_SEARCH_RESULT* result) override;
    void GetFileInfoFlags(uint32_t* flags) override;

private:
    uint32_t m_operator = ZOR_OP_EQ;
    uint32_t m_count1 = 0;
    uint32_t m_count2 = 0;
    // One unit serves both counts, so a rule cannot mix, say, days and weeks.
    uint32_t m_units = ZOR_TIME_DAYS;
};

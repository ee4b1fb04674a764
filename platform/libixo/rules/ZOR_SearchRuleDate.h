// ADATE, CDATE, MDATE: a file date (day only) against one or two calendar dates.
#pragma once
#include <string>
#include "core/ZOR_DateTime.h"
#include "rules/ZOR_SearchRule.h"

class ZOR_SearchRuleDate : public ZOR_SearchRule {
public:
    ZOR_SearchRuleDate() = default;

    uint32_t GetOperator() const { return m_operator; }
    // Does not parse anything. After a switch from a single date to IN or NI, Init must run again
    // so that the second date is read.
    void SetOperator(uint32_t op) { m_operator = op; }
    const char* GetDateText1() const { return m_text1.c_str(); }
    const char* GetDateText2() const { return m_text2.c_str(); }
    // YYYY-MM-DD texts; parsed (and checked) by Init.
    void SetDateTexts(const char* date1, const char* date2);

    int BuildDescription(ZOR_IxoConfigUser* user, char* buf, uint32_t len) override;
    using ZOR_SearchRule::Init;
    int Init(ZOR_IxoConfig* cfg, ZOR_IxoConfigUser* user, ZOR_ConfigObj* params) override;
    int Serialize(ZOR_ConfigObj* obj) override;
    int Deserialize(ZOR_ConfigObj* obj) override;
    int ImportXml(ZOR_XmlElement* element) override;
    int ExportXml(uint32_t indent, ZOR_XmlExporter* exporter) override;
    int DoProcess(ZOR_FileTask* task, ZOR_Event* cancel, tagZOR_SEARCH_RESULT* result) override;
    void GetFileInfoFlags(uint32_t* flags) override;

private:
    int ParseDates();
    // Leaves both outputs untouched when it fails.
    static int ParseDate(const std::string& text, tagZOR_DATE* date, uint32_t* dayNumber);

    uint32_t m_operator = ZOR_OP_EQ;
    std::string m_text1;  // at most 11 characters
    std::string m_text2;
    // The calendar fields serve the description only.
    tagZOR_DATE m_date1{};
    tagZOR_DATE m_date2{};
    // The same dates as year * 10000 + month * 100 + day, which DoProcess compares. m_day2 has
    // meaning only for a range and stays 0 until a range has been parsed.
    uint32_t m_day1 = 0;
    uint32_t m_day2 = 0;
};

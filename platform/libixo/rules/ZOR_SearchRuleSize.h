// SIZE: the file size in bytes, KBytes, MBytes or GBytes against one bound or a range.
#pragma once
#include "rules/ZOR_SearchRule.h"

constexpr uint32_t ZOR_SIZE_BYTES = 0;
constexpr uint32_t ZOR_SIZE_KBYTES = 1;
constexpr uint32_t ZOR_SIZE_MBYTES = 2;
constexpr uint32_t ZOR_SIZE_GBYTES = 3;

class ZOR_SearchRuleSize : public ZOR_SearchRule {
public:
    ZOR_SearchRuleSize() = default;

    uint32_t GetOperator() const { return m_operator; }
    void SetOperator(uint32_t op) { m_operator = op; }
    uint32_t GetUnits() const { return m_units; }
    void SetUnits(uint32_t units) { m_units = units; }
    uint64_t GetSize1() const { return m_size1; }
    void SetSize1(uint64_t size) { m_size1 = size; }
    uint64_t GetSize2() const { return m_size2; }
    void SetSize2(uint64_t size) { m_size2 = size; }

    // Comparison of the numeric operators 0 to 7 ("IN"/"NI" inclusive of both
    // bounds); -1 for another operator.
    static int CompareNumber(uint32_t op, double value, double bound1, double bound2);

    int BuildDescription(ZOR_IxoConfigUser* user, char* buf, uint32_t len) override;
    int Serialize(ZOR_ConfigObj* obj) override;
    int Deserialize(ZOR_ConfigObj* obj) override;
    int ImportXml(ZOR_XmlElement* element) override;
    int ExportXml(uint32_t indent, ZOR_XmlExporter* exporter) override;
    int DoProcess(ZOR_FileTask* task, ZOR_Event* cancel, tagZOR_SEARCH_RESULT* result) override;
    void GetFileInfoFlags(uint32_t* flags) override;

private:
    uint32_t m_operator = ZOR_OP_EQ;
    uint32_t m_units = ZOR_SIZE_BYTES;
    uint64_t m_size1 = 0;
    uint64_t m_size2 = 0;
};

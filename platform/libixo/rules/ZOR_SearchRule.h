// Base of every search rule: a condition on one file described by a
// ZOR_FileTask, stored as configuration objects and as XML. Rules form trees
// through ZOR_SearchRuleList. Evaluation keeps no state in the rule, so one
// prepared tree may be evaluated from several threads at once.
#pragma once
#include <string>
#include "core/ZOR_Object.h"
#include "core/ZOR_Types.h"

class ZOR_ConfigObj;
class ZOR_Event;
class ZOR_FileTask;
class ZOR_IxoConfig;
class ZOR_IxoConfigUser;
class ZOR_SearchRuleList;
class ZOR_XmlElement;
class ZOR_XmlExporter;

// Match codes of tagZOR_SEARCH_RESULT
constexpr uint32_t ZOR_SEARCH_MATCH = 1;
constexpr uint32_t ZOR_SEARCH_NO_MATCH = 2;

struct tagZOR_SEARCH_RESULT {
    uint32_t match = ZOR_SEARCH_NO_MATCH;
};

// Rule types (the factory registers each kind under its type name).
using ZOR_SEARCH_RULE_TYPE = uint32_t;
constexpr ZOR_SEARCH_RULE_TYPE ZOR_RULE_RULES = 0;
constexpr ZOR_SEARCH_RULE_TYPE ZOR_RULE_NAME = 1;
constexpr ZOR_SEARCH_RULE_TYPE ZOR_RULE_PATH = 2;
constexpr ZOR_SEARCH_RULE_TYPE ZOR_RULE_FULLNAME = 3;
constexpr ZOR_SEARCH_RULE_TYPE ZOR_RULE_DIRNAME = 4;
constexpr ZOR_SEARCH_RULE_TYPE ZOR_RULE_NAMEONLY = 5;
constexpr ZOR_SEARCH_RULE_TYPE ZOR_RULE_EXTENSION = 6;
constexpr ZOR_SEARCH_RULE_TYPE ZOR_RULE_SIZE = 7;
constexpr ZOR_SEARCH_RULE_TYPE ZOR_RULE_ATIME = 8;
constexpr ZOR_SEARCH_RULE_TYPE ZOR_RULE_CTIME = 9;
constexpr ZOR_SEARCH_RULE_TYPE ZOR_RULE_MTIME = 10;
constexpr ZOR_SEARCH_RULE_TYPE ZOR_RULE_ATTR = 11;
constexpr ZOR_SEARCH_RULE_TYPE ZOR_RULE_PATTERN = 12;
constexpr ZOR_SEARCH_RULE_TYPE ZOR_RULE_TEXT = 13;
constexpr ZOR_SEARCH_RULE_TYPE ZOR_RULE_CATEGORY = 14;
constexpr ZOR_SEARCH_RULE_TYPE ZOR_RULE_ADATE = 15;
constexpr ZOR_SEARCH_RULE_TYPE ZOR_RULE_CDATE = 16;
constexpr ZOR_SEARCH_RULE_TYPE ZOR_RULE_MDATE = 17;
constexpr ZOR_SEARCH_RULE_TYPE ZOR_RULE_EXIF = 18;
constexpr ZOR_SEARCH_RULE_TYPE ZOR_RULE_USER = 21;

// Operators
using ZOR_SEARCH_RULE_OP = uint32_t;
constexpr ZOR_SEARCH_RULE_OP ZOR_OP_EQ = 0;
constexpr ZOR_SEARCH_RULE_OP ZOR_OP_LT = 1;
constexpr ZOR_SEARCH_RULE_OP ZOR_OP_GT = 2;
constexpr ZOR_SEARCH_RULE_OP ZOR_OP_LE = 3;
constexpr ZOR_SEARCH_RULE_OP ZOR_OP_GE = 4;
constexpr ZOR_SEARCH_RULE_OP ZOR_OP_IN = 5;
constexpr ZOR_SEARCH_RULE_OP ZOR_OP_NI = 6;
constexpr ZOR_SEARCH_RULE_OP ZOR_OP_NE = 7;
constexpr ZOR_SEARCH_RULE_OP ZOR_OP_BW = 8;
constexpr ZOR_SEARCH_RULE_OP ZOR_OP_NB = 9;
constexpr ZOR_SEARCH_RULE_OP ZOR_OP_CS = 10;
constexpr ZOR_SEARCH_RULE_OP ZOR_OP_NC = 11;
constexpr ZOR_SEARCH_RULE_OP ZOR_OP_EW = 12;
constexpr ZOR_SEARCH_RULE_OP ZOR_OP_NS = 13;
constexpr ZOR_SEARCH_RULE_OP ZOR_OP_TODAY = 14;
constexpr ZOR_SEARCH_RULE_OP ZOR_OP_WEEK = 15;
constexpr ZOR_SEARCH_RULE_OP ZOR_OP_MONTH = 16;
constexpr ZOR_SEARCH_RULE_OP ZOR_OP_YEAR = 17;
constexpr ZOR_SEARCH_RULE_OP ZOR_OP_FUTURE = 18;
constexpr ZOR_SEARCH_RULE_OP ZOR_OP_REGEX = 19;
constexpr ZOR_SEARCH_RULE_OP ZOR_OP_WILDCARD = 20;

// Facts a rule needs collected into the task before it is evaluated.
constexpr uint32_t ZOR_FILE_INFO_SIZE = 0x1;
constexpr uint32_t ZOR_FILE_INFO_ATTRIBUTES = 0x2;
constexpr uint32_t ZOR_FILE_INFO_ACCESS_DATE = 0x4;
constexpr uint32_t ZOR_FILE_INFO_CREATION_DATE = 0x8;
constexpr uint32_t ZOR_FILE_INFO_MODIFICATION_DATE = 0x10;

// Bounds of stored rule trees (both forms come from outside).
constexpr uint32_t ZOR_RULE_MAX_DEPTH = 32;    // nested lists below a root
constexpr uint32_t ZOR_RULE_MAX_RULES = 4096;  // direct rules of one list
constexpr uint32_t ZOR_RULE_MAX_VALUE = 4095;  // bytes of a rule's text value

class ZOR_SearchRule : public ZOR_Object {
public:
    ZOR_SearchRule();
    ~ZOR_SearchRule() override = default;
    ZOR_SearchRule(const ZOR_SearchRule&) = delete;
    ZOR_SearchRule& operator=(const ZOR_SearchRule&) = delete;

    virtual int BuildDescription(ZOR_IxoConfigUser* user, char* buf, uint32_t len);
    virtual int BuildRuleDescriptor(char* buf, uint32_t len);
    // The parent's full id, then "/<id>"; the length written goes to outLen.
    virtual int BuildFullId(char* buf, uint32_t len, uint32_t* outLen);
    virtual int GetRuleById(const char* fullId, uint32_t pos, ZOR_SearchRule** rule);
    virtual int Init(ZOR_IxoConfig* cfg, ZOR_IxoConfigUser* user, ZOR_ConfigObj* params);
    virtual int Init(const char* text);
    virtual int Serialize(ZOR_ConfigObj* obj);
    virtual int Deserialize(ZOR_ConfigObj* obj);
    virtual int ImportXml(ZOR_XmlElement* element);
    virtual int ExportXml(uint32_t indent, ZOR_XmlExporter* exporter);
    virtual int DoProcess(ZOR_FileTask* task, ZOR_Event* cancel, tagZOR_SEARCH_RESULT* result) = 0;
    virtual void GetFileInfoFlags(uint32_t* flags) = 0;

    ZOR_SearchRuleList* GetParent() const { return m_parent; }
    void SetParent(ZOR_SearchRuleList* parent) { m_parent = parent; }
    uint32_t GetRuleId() const { return m_ruleId; }
    void SetRuleId(uint32_t id) { m_ruleId = id; }
    uint32_t GetRuleType() const { return m_ruleType; }
    void SetRuleType(uint32_t type) { m_ruleType = type; }
    const char* GetRuleName() const { return m_ruleName.c_str(); }
    void SetRuleName(const char* name);  // cut to 63 characters
    int ClearAll() { return 1; }

    static int IsNotOperator(uint32_t op);
    static const char* GetOpDescriptor(uint32_t op);    // "Equals", ...
    static const char* GetOpDescriptorEx(uint32_t op);  // "EQ", ...

protected:
    // Comparison of the text operators: EQ/NE whole text, BW/NB start, CS/NC
    // anywhere, EW/NS end. 1 holds, 0 fails, -1 an operator of another kind.
    static int CompareText(uint32_t op, const std::string& subject, const std::string& value);
    static void ToUpper(std::string& text);  // ASCII a-z only
    // The rule's text value of an element: its text, required and bounded;
    // 0 with the message when it is missing or too long.
    static int ReadElementText(ZOR_XmlElement* element, std::string* out);
    // The attribute "OP", when present and not empty, must be the XML word of
    // one of the accepted codes (compared exactly); absent leaves *op.
    static int ReadOperator(ZOR_XmlElement* element, const uint32_t* accepted, size_t count, uint32_t* op);
    // A stored text value: absent leaves *value; longer than the bound fails.
    static int ReadStoredValue(ZOR_ConfigObj* obj, const char* key, std::string* value, int* present);
    // The text value and operator of an element (the shape of the kinds with
    // one text value); *op keeps the kind's default when "OP" is absent.
    static int ImportValue(ZOR_XmlElement* element, const uint32_t* accepted, size_t count, uint32_t* op,
                           std::string* value);
    // One line: "<e>value</e>" for the default operator, else "<e op='WORD'>value</e>".
    int ExportValue(uint32_t indent, ZOR_XmlExporter* exporter, uint32_t op, uint32_t defaultOp,
                    const std::string& value) const;
    // "WORD(n)" or, for a range, "WORD(n...m)": the word (upper-cased) must be
    // one of words, its index goes to *unit. 1 read, -1 an unknown word (not
    // reported), 0 a syntax error (reported).
    static int ParseAmount(ZOR_XmlElement* element, const std::string& text, const char* const* words, size_t wordCount,
                           bool range, uint32_t* unit, uint64_t* first, uint64_t* second, std::string* word);
    // The element name of the XML form: the rule name in lower case.
    std::string GetElementName() const;
    // A cancel event that is signalled (tested without waiting).
    static int IsCanceled(ZOR_Event* cancel);
    static void SetMatch(tagZOR_SEARCH_RESULT* result, bool match);

private:
    std::string m_ruleName;
    uint32_t m_ruleId = 0;
    uint32_t m_ruleType = 0;
    ZOR_SearchRuleList* m_parent = nullptr;
};

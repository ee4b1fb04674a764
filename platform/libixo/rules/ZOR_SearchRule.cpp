/*
 * Provides the defaults and shared helpers from which the concrete search rules are built. A rule
 * read from XML goes through ImportValue or ParseAmount, one read from a configuration object
 * through Deserialize and ReadStoredValue; ExportValue and Serialize write the two forms. The
 * operator table links the numeric codes to their XML words in both directions. The default Init,
 * ImportXml and ExportXml do nothing and report success, so a kind overrides only what it needs.
 */
#include "rules/ZOR_SearchRule.h"
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_Report.h"
#include "core/ZOR_Sync.h"
#include "formats/ZOR_XmlElement.h"
#include "rules/ZOR_SearchRuleList.h"
#include "text/ZOR_Token.h"
#include "xml/ZOR_XmlExporter.h"

namespace {

struct OpText {
    const char* word;
    const char* text;
};

// Indexed by operator code, so the order must follow the ZOR_OP constants. The empty pair holds
// place 18, ZOR_OP_FUTURE; without it REGEX would move from 19 to 18. Its empty word can never be
// read from XML, because ReadOperator treats an empty attribute as absent.
const OpText kOperators[] = {
    {"EQ", "Equals"},
    {"LT", "Less Than"},
    {"GT", "Greater Than"},
    {"LE", "Less or Equal"},
    {"GE", "Greater or Equal"},
    {"IN", "In Range"},
    {"NI", "Not In Range"},
    {"NE", "Not Equal"},
    {"BW", "Begins With"},
    {"NB", "Not Begin With"},
    {"CS", "Contains"},
    {"NC", "Not Contain"},
    {"EW", "Ends With"},
    {"NS", "Not End With"},
    {"TODAY", "Today"},
    {"WEEK", "During This Week"},
    {"MONTH", "During This Month"},
    {"YEAR", "During This Year"},
    {"", ""},
    {"REGEX", "RegEx"},
    {"WILDCARD", "Wildcard"},
};
constexpr uint32_t kOperatorCount = sizeof kOperators / sizeof kOperators[0];

// An empty part matches every text, here and in EndsWith.
bool StartsWith(const std::string& text, const std::string& part) {
    return text.size() >= part.size() && text.compare(0, part.size(), part) == 0;
}

// The size test must come first, as it keeps the subtraction from wrapping below zero.
bool EndsWith(const std::string& text, const std::string& part) {
    return text.size() >= part.size() && text.compare(text.size() - part.size(), part.size(), part) == 0;
}

}  // namespace

ZOR_SearchRule::ZOR_SearchRule() { m_valid = 1; }

int ZOR_SearchRule::BuildDescription(ZOR_IxoConfigUser*, char* buf, uint32_t len) {
    if (buf && len) snprintf(buf, len, "%s", "No description available");
    return 1;
}

int ZOR_SearchRule::BuildRuleDescriptor(char*, uint32_t) { return 1; }

// The parent writes its id first and reports the length in used. If it wrote "/3" and this id is
// 12, buf becomes "/3/12" and outLen 5. When the text does not fit, the result is 0, outLen is
// untouched and buf may hold a cut id.
int ZOR_SearchRule::BuildFullId(char* buf, uint32_t len, uint32_t* outLen) {
    if (!buf || !len) return 0;
    uint32_t used = 0;
    buf[0] = '\0';
    if (m_parent && !m_parent->BuildFullId(buf, len, &used)) return 0;
    // Keeps len - used from wrapping around in the next call.
    if (used >= len) return 0;
    int n = snprintf(buf + used, len - used, "/%u", m_ruleId);
    if (n < 0 || uint32_t(n) >= len - used) return 0;
    if (outLen) *outLen = used + uint32_t(n);
    return 1;
}

// A single rule ends the search: the id and position are ignored and the rule answers with itself.
int ZOR_SearchRule::GetRuleById(const char*, uint32_t, ZOR_SearchRule** rule) {
    if (rule) *rule = this;
    return 1;
}

int ZOR_SearchRule::Init(ZOR_IxoConfig*, ZOR_IxoConfigUser*, ZOR_ConfigObj*) { return 1; }
int ZOR_SearchRule::Init(const char*) { return 1; }

int ZOR_SearchRule::Serialize(ZOR_ConfigObj* obj) {
    if (!obj) return 0;
    obj->AddField("Name", m_ruleName.c_str());
    obj->AddField("RuleType", m_ruleType);
    return 1;
}

int ZOR_SearchRule::Deserialize(ZOR_ConfigObj* obj) {
    if (!obj) return 0;
    std::string name;
    // Without a stored name the current one stays.
    if (obj->GetField("Name", &name)) SetRuleName(name.c_str());
    obj->GetField("RuleType", &m_ruleType);
    return 1;
}

int ZOR_SearchRule::ImportXml(ZOR_XmlElement*) { return 1; }
int ZOR_SearchRule::ExportXml(uint32_t, ZOR_XmlExporter*) { return 1; }

// strnlen reads at most 63 bytes, so a longer name is cut; a null name clears it.
void ZOR_SearchRule::SetRuleName(const char* name) {
    m_ruleName.assign(name ? name : "", name ? strnlen(name, 63) : 0);
}

// CompareText does not negate, so this tells a caller when to reverse its result.
int ZOR_SearchRule::IsNotOperator(uint32_t op) {
    return op == ZOR_OP_NI || op == ZOR_OP_NE || op == ZOR_OP_NB || op == ZOR_OP_NC || op == ZOR_OP_NS;
}

const char* ZOR_SearchRule::GetOpDescriptor(uint32_t op) { return op < kOperatorCount ? kOperators[op].text : ""; }
const char* ZOR_SearchRule::GetOpDescriptorEx(uint32_t op) { return op < kOperatorCount ? kOperators[op].word : ""; }

// Both operators of a pair give the same answer: for NE, equal texts return 1. Reversing it, and
// handling -1 before that, is left to the caller.
int ZOR_SearchRule::CompareText(uint32_t op, const std::string& subject, const std::string& value) {
    switch (op) {
    case ZOR_OP_EQ:
    case ZOR_OP_NE: return subject == value;
    case ZOR_OP_BW:
    case ZOR_OP_NB: return StartsWith(subject, value);
    case ZOR_OP_CS:
    case ZOR_OP_NC: return subject.find(value) != std::string::npos;
    case ZOR_OP_EW:
    case ZOR_OP_NS: return EndsWith(subject, value);
    default: return -1;
    }
}

void ZOR_SearchRule::ToUpper(std::string& text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

// On failure out keeps its old content.
int ZOR_SearchRule::ReadElementText(ZOR_XmlElement* element, std::string* out) {
    if (!element || !out) return 0;
    const char* text = element->GetValue();
    if (!text || !*text) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Rule %s: rule value is missing.", element->GetName());
        return 0;
    }
    size_t len = strlen(text);
    if (len > ZOR_RULE_MAX_VALUE) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Rule %s: rule value is too long (%zu bytes).", element->GetName(), len);
        return 0;
    }
    out->assign(text, len);
    return 1;
}

int ZOR_SearchRule::ReadOperator(ZOR_XmlElement* element, const uint32_t* accepted, size_t count, uint32_t* op) {
    const char* word = element ? element->GetAttribute("OP") : nullptr;
    if (!word || !*word) return 1;
    for (size_t i = 0; i < count; ++i) {
        if (strcmp(word, GetOpDescriptorEx(accepted[i])) == 0) {
            *op = accepted[i];
            return 1;
        }
    }
    ZOR_REPORT(ZOR_LEVEL_ERROR, "Unsupported operator type - %s", word);
    return 0;
}

// An absent value is also a success, so only present tells the two cases apart. obj must not be
// null.
int ZOR_SearchRule::ReadStoredValue(ZOR_ConfigObj* obj, const char* key, std::string* value, int* present) {
    if (present) *present = 0;
    std::string text;
    if (!obj->GetField(key, &text)) return 1;
    if (text.size() > ZOR_RULE_MAX_VALUE) {
        const char* name = obj->GetField("Name");
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Rule %s: stored value is too long (%zu bytes).", name ? name : "", text.size());
        return 0;
    }
    *value = std::move(text);
    if (present) *present = 1;
    return 1;
}

int ZOR_SearchRule::ImportValue(ZOR_XmlElement* element, const uint32_t* accepted, size_t count, uint32_t* op,
                                std::string* value) {
    // The text waits in a local so that a bad operator leaves the caller's value unchanged.
    std::string text;
    if (!ReadElementText(element, &text)) return 0;
    if (!ReadOperator(element, accepted, count, op)) return 0;
    *value = std::move(text);
    return 1;
}

int ZOR_SearchRule::ExportValue(uint32_t indent, ZOR_XmlExporter* exporter, uint32_t op, uint32_t defaultOp,
                                const std::string& value) const {
    if (!exporter) return 0;
    std::string element = GetElementName();
    const char* e = element.c_str();
    // The omitted operator is read back as whatever *op held before ImportValue, so defaultOp must
    // be that same code.
    if (op == defaultOp) return exporter->AddString(indent, "<%s>%s</%s>", e, value.c_str(), e);
    return exporter->AddString(indent, "<%s op='%s'>%s</%s>", e, GetOpDescriptorEx(op), value.c_str(), e);
}

// With words SIZE and AGE, the range "age(2...5)" gives word "AGE", unit 1, first 2 and second 5.
// word is set in every case, which lets the caller name an unknown one; the numbers and unit are
// written only on success.
int ZOR_SearchRule::ParseAmount(ZOR_XmlElement* element, const std::string& text, const char* const* words,
                                size_t wordCount, bool range, uint32_t* unit, uint64_t* first, uint64_t* second,
                                std::string* word) {
    size_t open = text.find('(');
    *word = text.substr(0, open);
    ToUpper(*word);
    uint32_t index = 0;
    while (index < wordCount && *word != words[index]) ++index;
    if (index == wordCount) return -1;
    auto number = [](const std::string& token, uint64_t* out) {
        // Twenty digits is the length of the largest 64-bit value, 18446744073709551615; a larger
        // number of that length is caught by ERANGE. The digit test is needed because strtoull
        // itself accepts signs and leading spaces.
        if (token.empty() || token.size() > 20 || token.find_first_not_of("0123456789") != std::string::npos)
            return false;
        errno = 0;
        unsigned long long value = strtoull(token.c_str(), nullptr, 10);
        if (errno == ERANGE) return false;
        *out = value;
        return true;
    };
    // Without a parenthesis the scan starts at the end of the text, finds no number and ends as a
    // syntax error.
    size_t pos = open == std::string::npos ? text.size() : open;
    std::string token;
    uint64_t n1 = 0, n2 = 0;
    bool ok = ZOR_GetToken(text, &pos, "(). ", token) && number(token, &n1);
    if (ok && range) ok = ZOR_GetToken(text, &pos, "(). ", token) && number(token, &n2);
    if (!ok) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Rule %s: syntax error in the rule value.", element ? element->GetName() : "");
        return 0;
    }
    *unit = index;
    *first = n1;
    if (range) *second = n2;
    return 1;
}

std::string ZOR_SearchRule::GetElementName() const {
    std::string name = m_ruleName;
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return name;
}

// A null event means that the evaluation cannot be canceled.
int ZOR_SearchRule::IsCanceled(ZOR_Event* cancel) { return cancel && cancel->IsSet(); }

void ZOR_SearchRule::SetMatch(tagZOR_SEARCH_RESULT* result, bool match) {
    if (result) result->match = match ? ZOR_SEARCH_MATCH : ZOR_SEARCH_NO_MATCH;
}

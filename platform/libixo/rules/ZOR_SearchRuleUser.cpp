/*
 * Matches a file by its owner's name without regard to ASCII case. Both sides are folded to upper
 * case: the rule text in SetValue, which Deserialize and ImportXml go through, and the owner in
 * DoProcess just before the comparison. An empty value makes description and export fail, while
 * DoProcess merely finds no match.
 */
#include "rules/ZOR_SearchRuleUser.h"
#include <cstdio>
#include <iterator>
#include <string>
#include "core/ZOR_Report.h"
#include "os/ZOR_Directory.h"
#include "scan/ZOR_FileTask.h"

namespace {
const uint32_t kOperators[] = {ZOR_OP_EQ, ZOR_OP_NE, ZOR_OP_BW, ZOR_OP_NB, ZOR_OP_CS, ZOR_OP_NC, ZOR_OP_EW, ZOR_OP_NS};
}  // namespace

void ZOR_SearchRuleUser::SetValue(const char* value) {
    // Copied before the base class stores anything, so Deserialize can pass GetValue() itself.
    // Null becomes an empty value.
    std::string upper = value ? value : "";
    ToUpper(upper);
    ZOR_SearchRuleName::SetValue(upper.c_str());
}

int ZOR_SearchRuleUser::BuildDescription(ZOR_IxoConfigUser*, char* buf, uint32_t len) {
    if (!buf || !len) return 0;
    buf[0] = '\0';
    if (!*GetValue()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SearchRuleUser::BuildDescription: invalid rule value");
        return 0;
    }
    snprintf(buf, len, "User Name %s: '%s'", GetOpDescriptor(GetOperator()), GetValue());
    return 1;
}

int ZOR_SearchRuleUser::Init(ZOR_IxoConfig*, ZOR_IxoConfigUser*, ZOR_ConfigObj*) { return 1; }

// The name rule's reader, with the value always upper-cased.
int ZOR_SearchRuleUser::Deserialize(ZOR_ConfigObj* obj) {
    if (!ZOR_SearchRuleName::Deserialize(obj)) return 0;
    // Stores the value once more through this class's SetValue; a loaded "root" left as it is
    // could not equal the upper-cased owner "ROOT".
    SetValue(GetValue());
    return 1;
}

int ZOR_SearchRuleUser::ImportXml(ZOR_XmlElement* element) {
    uint32_t op = ZOR_OP_EQ;
    std::string text;
    if (!ImportValue(element, kOperators, std::size(kOperators), &op, &text)) return 0;
    SetOperator(op);
    SetValue(text.c_str());
    return 1;
}

int ZOR_SearchRuleUser::ExportXml(uint32_t indent, ZOR_XmlExporter* exporter) {
    if (!*GetValue()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SearchRuleUser::ExportXml: invalid rule value");
        return 0;
    }
    return ExportValue(indent, exporter, GetOperator(), ZOR_OP_EQ, GetValue());
}

int ZOR_SearchRuleUser::DoProcess(ZOR_FileTask* task, ZOR_Event*, tagZOR_SEARCH_RESULT* result) {
    // Cleared first, so each early return below leaves "no match".
    SetMatch(result, false);
    if (!task) return 0;
    // A rule without a value matches nothing.
    std::string value = GetValue();
    if (value.empty()) return 1;
    std::string subject = task->GetUserNameA();
    if (subject.empty()) {
        char owner[ZOR_NAME_SIZE];
        // A failed owner lookup becomes "UNKNOWN" after the folding, and a rule can match that
        // word.
        subject = ZOR_GetFileUser(task->GetFullName(), owner, sizeof owner) ? owner : "Unknown";
    }
    ToUpper(subject);
    int holds = CompareText(GetOperator(), subject, value);
    if (holds < 0) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SearchRuleUser: Unsupported operator - %u", GetOperator());
        return 1;
    }
    // CompareText gives the positive test; with a not operator a result of 1 therefore ends as no
    // match.
    SetMatch(result, IsNotOperator(GetOperator()) ? !holds : holds);
    return 1;
}

/*
 * Keeps a class name and its rule tree together, and moves both in and out of configuration
 * objects and XML. Loading replaces the tree and marks it as read, Prepare then makes it ready or
 * marks it failed, and Evaluate refuses a failed tree. Storage and matching of rules are delegated
 * to the rule list.
 */
#include "classify/ZOR_ClsClass.h"
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_Report.h"
#include "formats/ZOR_XmlElement.h"
#include "xml/ZOR_XmlExporter.h"

ZOR_ClsClass::ZOR_ClsClass(ZOR_IxoConfigUser*) { m_valid = 1; }

void ZOR_ClsClass::SetClassName(const char* name) {
    // A null or empty name clears the flag, which makes GetClassName return null and Validate
    // fail.
    m_hasName = name && *name;
    m_name = m_hasName ? name : "";
}

int ZOR_ClsClass::Prepare(ZOR_IxoConfig* cfg, ZOR_IxoConfigUser* user, ZOR_ConfigObj* params) {
    if (!m_rules.Init(cfg, user, params)) {
        m_rulesState = RulesState::kFailed;
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Unable to init class %s", m_name.c_str());
        return 0;
    }
    m_rulesState = RulesState::kPrepared;
    return 1;
}

int ZOR_ClsClass::Evaluate(ZOR_FileTask* task, ZOR_Event* cancel) {
    if (m_rulesState == RulesState::kFailed) return 0;
    return m_rules.Evaluate(task, cancel);
}

int ZOR_ClsClass::Serialize(ZOR_ConfigObj* obj) {
    if (!obj || !obj->AddField("Name", m_name.c_str())) return 0;
    return m_rules.Serialize(obj);
}

int ZOR_ClsClass::Deserialize(ZOR_ConfigObj* obj, ZOR_SearchRuleFactory* factory) {
    m_rules.ClearAll();
    // New rules cancel the outcome of an earlier Prepare, so it must be called again. If the name
    // is missing, the tree stays empty and the old name remains.
    m_rulesState = RulesState::kRead;
    std::string name;
    if (!obj || !obj->GetField("Name", &name)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_ClsClass::Deserialize: class name is missing");
        return 0;
    }
    SetClassName(name.c_str());
    return m_rules.Deserialize(obj, factory);
}

int ZOR_ClsClass::ImportXml(ZOR_XmlElement* elem, ZOR_SearchRuleFactory* factory) {
    m_rules.ClearAll();
    m_rulesState = RulesState::kRead;
    ZOR_XmlElement* rules = nullptr;
    // Reads only the rules; the class name is left as it was.
    if (!elem || !elem->GetElement("RULES", &rules)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "%s: File classification rules are missing.", m_name.c_str());
        return 0;
    }
    return m_rules.ImportXml(rules, factory);
}

int ZOR_ClsClass::ExportXml(uint32_t indent, ZOR_XmlExporter* exporter) {
    if (!exporter->AddString(indent, "<class name='%s'>", m_name.c_str())) return 0;
    if (!m_rules.ExportXml(indent + 1, exporter)) return 0;
    return exporter->AddString(indent, "</class>");
}

int ZOR_ClsClass::Validate() const {
    if (!m_hasName) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Class name is empty");
        return 0;
    }
    // Both kinds of path separator are rejected.
    if (m_name.find_first_of("/\\") != std::string::npos) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid character in class name - %s", m_name.c_str());
        return 0;
    }
    return 1;
}

// Helpers of the search-rule tests: rules read from XML snippets and written
// back, tasks over real files, evaluation of one rule.
#pragma once
#include <fstream>
#include <memory>
#include <string>
#include "formats/ZOR_XmlFile.h"
#include "formats/ZOR_XmlParser.h"
#include "harnesses/FileTaskFill.h"
#include "rules/ZOR_SearchRuleFactory.h"
#include "rules/ZOR_SearchRuleList.h"
#include "scan/ZOR_FileTask.h"
#include "xml/ZOR_XmlExporter.h"

// A rule tree read from the XML of one "rules" element (names folded to upper
// case, as the product reads its files); NULL when the import fails.
inline std::unique_ptr<ZOR_SearchRuleList> RulesFromXml(const std::string& xml) {
    ZOR_XmlParser parser(1, 1);
    ZOR_XmlFile file;
    if (!parser.LoadXmlData(xml.data(), xml.size(), &file)) return nullptr;
    ZOR_XmlElement* root = nullptr;
    if (!file.GetRootElement(&root)) return nullptr;
    ZOR_SearchRuleFactory factory(0);
    auto list = std::make_unique<ZOR_SearchRuleList>();
    if (!list->ImportXml(root, &factory)) return nullptr;
    return list;
}

// The one rule of "<rules>snippet</rules>"; the list keeps it.
struct ImportedRule {
    std::unique_ptr<ZOR_SearchRuleList> list;
    ZOR_SearchRule* rule = nullptr;
    explicit operator bool() const { return rule != nullptr; }
};
inline ImportedRule RuleFromXml(const std::string& snippet) {
    ImportedRule out;
    out.list = RulesFromXml("<rules>" + snippet + "</rules>");
    if (out.list && out.list->GetRuleCount() == 1) out.rule = out.list->GetRuleList()[0].get();
    return out;
}

// The lines the rule exports at the level, joined; "" when the export fails.
inline std::string ExportedText(ZOR_SearchRule* rule, uint32_t level = 0) {
    ZOR_XmlExporter xml(200);
    const uint32_t first = xml.GetLineCount();
    if (!rule->ExportXml(level, &xml)) return "";
    std::string text;
    for (uint32_t i = first; i < xml.GetLineCount(); ++i) text += xml.GetLine(i);
    return text;
}

// A rule of the kind, made by the factory (caller owns it).
template <typename T>
std::unique_ptr<T> MakeRule(const char* name) {
    ZOR_SearchRuleFactory factory(0);
    return std::unique_ptr<T>(static_cast<T*>(factory.CreateRule(name)));
}

// 1 match, 2 no match, 0 the evaluation failed.
inline uint32_t RunRule(ZOR_SearchRule* rule, ZOR_FileTask* task, ZOR_Event* cancel = nullptr) {
    tagZOR_SEARCH_RESULT result;
    result.match = 0;
    if (!rule->DoProcess(task, cancel, &result)) return 0;
    return result.match;
}

// A task named like path (nothing on disk), with an owner and a size.
inline ZOR_FileTask NamedTask(const std::string& path, uint64_t size = 0) {
    ZOR_FileTask task(1);
    task.SetFullName(path.c_str());
    size_t slash = path.rfind('/');
    task.SetFileName(slash == std::string::npos ? path.c_str() : path.c_str() + slash + 1);
    task.SetDirName(slash == std::string::npos ? "" : path.substr(0, slash).c_str());
    task.ExtractFileExtension();
    task.SetSize(size);
    return task;
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

/*
 * Converts one action to and from its configuration-object and XML forms, decides whether a report
 * sets it off and writes its description for display. Copies take the configuration-object route:
 * Clone creates an empty action, and SetContents serializes the source and deserializes the result
 * into the target. A new member must therefore be added to both Serialize and Deserialize, or
 * copies lose it. The XML form carries no action id, so an imported action keeps the id it already
 * had.
 */
#include "model/ZOR_KvlAction.h"
#include <cstdio>
#include <memory>
#include <new>
#include <vector>
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_Report.h"
#include "formats/ZOR_XmlElement.h"
#include "model/ZOR_KvlActionKinds.h"
#include "product/libkvl.h"
#include "report/ZOR_KvlReport.h"
#include "text/ZOR_ShownName.h"
#include "xml/ZOR_XmlExporter.h"
#include "xml/ZOR_XmlImporter.h"

namespace {

// The action names in code order, for the XML reader.
std::vector<tagZOR_XML_ENUM> ActionTypeTable() {
    std::vector<tagZOR_XML_ENUM> table;
    for (const tagKVL_ACTION_KIND& kind : ZOR_KvlActionKinds::All()) table.push_back({kind.type, kind.name});
    // The reader is handed a bare pointer without a row count, so the null name marks the end of
    // the table.
    table.push_back({0, nullptr});
    return table;
}

}  // namespace

void ZOR_KvlAction::SetActionValue(const char* value) {
    m_value = value ? value : "";
    // Longer values are cut, not refused; 4095 bytes also fill the buffer in ImportXml exactly,
    // leaving room for its closing zero.
    if (m_value.size() > kMaxValue) m_value.resize(kMaxValue);
}

// With a trigger of 3, two changes give 0 and three give 1; a trigger of 0 fires even without
// changes.
int ZOR_KvlAction::IsTriggered(uint32_t changeCount) const { return (m_enabled && changeCount >= m_trigger) ? 1 : 0; }

int ZOR_KvlAction::IsTriggered(ZOR_KvlReport* report) {
    if (!report) return 0;
    if (m_enabled && report->GetFailedTaskCount() > 0) return 1;
    return IsTriggered(report->GetChangeCount());
}

int ZOR_KvlAction::BuildDescription(char* buf, uint32_t size) {
    if (!buf || !size) return 0;
    // An unknown type then leaves the caller an empty string, not old buffer contents.
    buf[0] = '\0';
    const tagKVL_ACTION_KIND* kind = ZOR_KvlActionKinds::Find(m_type);
    if (!kind) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid action type - %" PRIu32, m_type);
        return 0;
    }
    // The database description has no place for the value; the extra argument is unused.
    snprintf(buf, size, kind->description, ZOR_ShownName(m_value).c_str());
    // A text longer than the buffer is cut by snprintf to size - 1 bytes and still counts as
    // success.
    return 1;
}

ZOR_KvlAction* ZOR_KvlAction::Clone() {
    std::unique_ptr<ZOR_KvlAction> copy(new (std::nothrow) ZOR_KvlAction());
    if (!copy || !copy->IsValid()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlAction::Clone: Cannot create action object");
        return nullptr;
    }
    if (!copy->SetContents(this)) return nullptr;
    return copy.release();
}

int ZOR_KvlAction::SetContents(ZOR_KvlAction* src) {
    if (!src) return 0;
    if (src == this) return 1;
    ZOR_ConfigObj obj("Action");
    if (!src->Serialize(&obj)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlAction::SetContents: cannot serialize action object");
        return 0;
    }
    // The action id is among the fields, so the target takes over the source's id as well.
    if (!Deserialize(&obj)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlAction::SetContents: cannot deserialize action object");
        return 0;
    }
    return 1;
}

int ZOR_KvlAction::Serialize(ZOR_ConfigObj* obj) {
    if (!obj) return 0;
    obj->Clear();
    obj->AddField("ActionId", m_actionId, 0);
    obj->AddField("Enabled", int32_t(m_enabled), 0);
    obj->AddField("Trigger", m_trigger, 0);
    obj->AddField("Type", m_type, 0);
    obj->AddField("Value", m_value.c_str(), 0);
    return 1;
}

int ZOR_KvlAction::Deserialize(ZOR_ConfigObj* obj) {
    if (!obj) return 0;
    obj->GetField("ActionId", &m_actionId);
    int32_t enabled = 0;
    if (obj->GetField("Enabled", &enabled)) m_enabled = enabled;
    obj->GetField("Trigger", &m_trigger);
    obj->GetField("Type", &m_type);
    std::string value;
    if (obj->GetField("Value", &value)) SetActionValue(value.c_str());
    return 1;
}

int ZOR_KvlAction::ExportXml(uint32_t indent, ZOR_XmlExporter* exporter) {
    if (!exporter) return 0;
    exporter->AddString(indent, "<action enable='%" PRIu32 "' trigger='%" PRIu32 "' type='%s'>%s</action>",
                        uint32_t(m_enabled), m_trigger, ZOR_KvlGetActionTypeName(m_type), m_value.c_str());
    return 1;
}

int ZOR_KvlAction::ImportXml(ZOR_XmlElement* element) {
    if (!element) return 0;
    ZOR_XmlImporter importer;
    static const std::vector<tagZOR_XML_ENUM> kTypes = ActionTypeTable();
    // Everything is read into locals first, so an element refused at any property leaves the
    // action unchanged.
    int enabled = 0;
    uint32_t trigger = 1;
    uint32_t type = KVL_INVALID_TYPE;
    std::vector<char> value(kMaxValue + 1, '\0');
    if (!importer.GetBoolProperty(element, "ENABLE", 0, &enabled)) return 0;
    if (!importer.GetNumProperty(element, "TRIGGER", uint32_t(1), &trigger)) return 0;
    if (!importer.GetEnumProperty(element, "TYPE", kTypes.data(), KVL_INVALID_TYPE, &type, 1)) return 0;
    if (!importer.GetStringValue(element, "", value.data(), uint32_t(value.size()))) return 0;
    m_enabled = enabled;
    m_trigger = trigger;
    m_type = type;
    SetActionValue(value.data());
    return 1;
}

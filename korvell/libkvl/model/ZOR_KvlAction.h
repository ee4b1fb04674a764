// One configured action for finished job reports: its type, destination,
// trigger count and enabled flag, its configuration-object and XML forms.
#pragma once
#include <string>
#include "core/ZOR_Object.h"
#include "core/ZOR_Types.h"
#include "product/ZOR_KvlTypes.h"

class ZOR_ConfigObj;
class ZOR_KvlReport;
class ZOR_XmlElement;
class ZOR_XmlExporter;

class ZOR_KvlAction : public ZOR_Object {
public:
    ZOR_KvlAction() { m_valid = 1; }
    ZOR_KvlAction(const ZOR_KvlAction&) = delete;
    ZOR_KvlAction& operator=(const ZOR_KvlAction&) = delete;

    uint32_t GetActionId() const { return m_actionId; }
    void SetActionId(uint32_t id) { m_actionId = id; }
    uint32_t GetActionTrigger() const { return m_trigger; }
    void SetActionTrigger(uint32_t trigger) { m_trigger = trigger; }
    uint32_t GetActionType() const { return m_type; }
    void SetActionType(uint32_t type) { m_type = type; }
    int IsEnabled() const { return m_enabled; }
    void SetEnabled(int enabled) { m_enabled = enabled; }
    const char* GetActionValue() const { return m_value.c_str(); }
    void SetActionValue(const char* value);

    // 1 when enabled and the report holds at least Trigger changes (failed
    // tasks are not changes), or names a failed task: a failure is always told.
    int IsTriggered(ZOR_KvlReport* report);
    int IsTriggered(uint32_t changeCount) const;
    // The kind's description of the value, the value escaped as messages show names.
    int BuildDescription(char* buf, uint32_t size);
    ZOR_KvlAction* Clone();
    int SetContents(ZOR_KvlAction* src);
    int Serialize(ZOR_ConfigObj* obj);
    int Deserialize(ZOR_ConfigObj* obj);
    int ExportXml(uint32_t indent, ZOR_XmlExporter* exporter);
    int ImportXml(ZOR_XmlElement* element);
    int Validate() { return 1; }

private:
    static constexpr size_t kMaxValue = 4095;

    uint32_t m_actionId = ZOR_INVALID_ID;
    int m_enabled = 1;
    uint32_t m_trigger = 1;
    uint32_t m_type = KVL_ACTION_EMAIL_HTML;
    std::string m_value;
};

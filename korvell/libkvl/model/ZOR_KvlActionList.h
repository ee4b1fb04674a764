// The actions of the user configuration, in the order added, with their
// configuration-object and XML forms. The list owns its actions.
#pragma once
#include "core/ZOR_List.h"
#include "model/ZOR_KvlAction.h"
#include "model/ZOR_KvlIdCounter.h"

class ZOR_KvlActionList : public ZOR_List<ZOR_KvlAction*> {
public:
    ZOR_KvlActionList() = default;
    ~ZOR_KvlActionList() override;

    // Creates an action with the defaults; it stays owned by the list.
    [[nodiscard]] int AddAction(ZOR_KvlAction** action);
    // Appends an action that the caller created; on success the list owns it.
    [[nodiscard]] int AddAction(ZOR_KvlAction* action);
    int GetAction(uint32_t id, ZOR_KvlAction** action);
    [[nodiscard]] int DeleteAction(uint32_t id);
    uint32_t GetEnabledActions() const;
    int Validate();
    // Deletes every action and restarts the ids at 0; ActionsMode stays.
    int ClearAll();
    int Serialize(ZOR_ConfigObj* obj);
    int Deserialize(ZOR_ConfigObj* obj);
    int SerializeList(ZOR_ConfigObj* obj);
    int DeserializeList(ZOR_ConfigObj* obj);
    int ExportXml(uint32_t indent, ZOR_XmlExporter* exporter);
    int ImportXml(ZOR_XmlElement* element);

    uint32_t GetActionsMode() const { return m_actionsMode; }
    void SetActionsMode(uint32_t mode) { m_actionsMode = mode; }
    uint32_t GetNextActionId() const { return m_ids.Next(); }
    // Ids once given are never given again: the next id stays at least next.
    void KeepNextId(uint32_t next) { m_ids.Raise(next); }
    // A list read from a client that replaces stored: ids are the server's
    // (see ZOR_KvlIdCounter::KeepIdsOf).
    void KeepIdsOf(const ZOR_KvlActionList& stored);
    // A list read from a file an older server wrote: no two actions share an
    // id. The number of actions given new ids.
    uint32_t SeparateSharedIds();

private:
    static void SetId(ZOR_KvlAction* action, uint32_t id) { action->SetActionId(id); }

    uint32_t m_actionsMode = 0;
    ZOR_KvlIdCounter m_ids;
};

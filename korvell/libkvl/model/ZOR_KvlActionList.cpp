/*
 * Keeps the actions with their ids and reads and writes the whole list as a configuration object
 * or as XML. Actions that are created or imported from XML take a fresh id from m_ids, while those
 * read from a configuration object keep their stored id, which is then reported to the counter.
 * Both readers empty the list first and stop at the first bad entry, so a failed read leaves the
 * entries before it in place. The list's items hold plain pointers, so the code here deletes the
 * actions itself whenever items are dropped.
 */
#include "model/ZOR_KvlActionList.h"
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_Report.h"
#include "formats/ZOR_XmlElement.h"
#include "text/ZOR_ShownName.h"
#include "xml/ZOR_XmlExporter.h"

ZOR_KvlActionList::~ZOR_KvlActionList() {
    // The loop frees only the actions; the items, still needed for their next pointers, go with
    // Clear afterwards.
    for (Item* it = head; it; it = it->next) delete it->item;
    Clear();
}

int ZOR_KvlActionList::AddAction(ZOR_KvlAction* action) {
    if (!action) return 0;
    uint32_t id = ZOR_INVALID_ID;
    // The id is taken before the append, and nothing hands it back if the append fails, so a gap
    // in the ids is normal.
    if (!m_ids.Take(&id)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "No action ID is left: every ID up to %" PRIu32 " was given.", ZOR_INVALID_ID - 1);
        return 0;
    }
    if (!AddItemToTail(action, id)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlActionList::AddAction: cannot add action to the action list.");
        return 0;
    }
    // Set only after the append, so a refused action keeps its earlier id and still belongs to the
    // caller.
    action->SetActionId(id);
    return 1;
}

void ZOR_KvlActionList::KeepIdsOf(const ZOR_KvlActionList& stored) {
    // An id is held twice, in the list's item and in the action itself; SetId is passed along for
    // the second one.
    ZOR_KvlIdCounter::KeepIdsOf(this, &m_ids, stored, stored.m_ids, &SetId);
}

uint32_t ZOR_KvlActionList::SeparateSharedIds() { return ZOR_KvlIdCounter::SeparateSharedIds(this, &m_ids, &SetId); }

int ZOR_KvlActionList::AddAction(ZOR_KvlAction** action) {
    std::unique_ptr<ZOR_KvlAction> created(new (std::nothrow) ZOR_KvlAction());
    if (!created || !created->IsValid()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlActionList::AddAction: Cannot create action object.");
        return 0;
    }
    // Until this succeeds the unique_ptr owns the action and frees it on failure; afterwards
    // release leaves it to the list.
    if (!AddAction(created.get())) return 0;
    if (action) *action = created.get();
    created.release();
    return 1;
}

int ZOR_KvlActionList::GetAction(uint32_t id, ZOR_KvlAction** action) {
    Item* it = FindById(id);
    if (!it) return 0;
    if (action) *action = it->item;
    return 1;
}

int ZOR_KvlActionList::DeleteAction(uint32_t id) {
    Item* it = FindById(id);
    if (!it) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid action id - %" PRIu32, id);
        return 0;
    }
    // The pointer is fetched first because the item must not be read after RemoveItem.
    ZOR_KvlAction* action = it->item;
    RemoveItem(it);
    delete action;
    return 1;
}

uint32_t ZOR_KvlActionList::GetEnabledActions() const {
    uint32_t enabled = 0;
    for (Item* it = head; it; it = it->next)
        if (it->item->IsEnabled()) ++enabled;
    return enabled;
}

int ZOR_KvlActionList::Validate() {
    for (Item* it = head; it; it = it->next) it->item->Validate();
    return 1;
}

int ZOR_KvlActionList::ClearAll() {
    for (Item* it = head; it; it = it->next) delete it->item;
    Clear();
    m_ids.Reset();
    return 1;
}

int ZOR_KvlActionList::Serialize(ZOR_ConfigObj* obj) {
    if (!obj) return 0;
    obj->AddField("ActionsMode", m_actionsMode, 0);
    // ActionsMode stays beside this nested object, so the nested one holds nothing but actions, as
    // DeserializeList expects.
    ZOR_ConfigObj* list = obj->AddConfigObj("ActionList");
    if (!list) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlActionList::Serialize: cannot create action list object");
        return 0;
    }
    return SerializeList(list);
}

int ZOR_KvlActionList::SerializeList(ZOR_ConfigObj* obj) {
    if (!obj) return 0;
    for (Item* it = head; it; it = it->next) {
        // Ten digits and the closing zero fit. An action with id 7 gets a child named "7", but
        // reading takes the id from its ActionId field, not from this name.
        char name[16];
        snprintf(name, sizeof(name), "%" PRIu32, it->item->GetActionId());
        ZOR_ConfigObj* child = obj->AddConfigObj(name);
        if (!child) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlActionList::SerializeList: cannot create action object");
            return 0;
        }
        if (!it->item->Serialize(child)) return 0;
    }
    return 1;
}

int ZOR_KvlActionList::Deserialize(ZOR_ConfigObj* obj) {
    if (!obj) return 0;
    obj->GetField("ActionsMode", &m_actionsMode);
    ZOR_ConfigObj* list = nullptr;
    // Failing here leaves the present actions alone, since only DeserializeList empties the list.
    if (!obj->GetField("ActionList", &list) || !list) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlActionList::Deserialize: action list is missing");
        return 0;
    }
    return DeserializeList(list);
}

int ZOR_KvlActionList::DeserializeList(ZOR_ConfigObj* obj) {
    ClearAll();
    if (!obj) return 0;
    for (ZOR_Field* field = obj->GetFieldList()->GetHead(); field; field = field->next) {
        // This check has to come before the static_cast below, which is valid only for object
        // fields.
        if (field->GetKind() != ZOR_FIELD_OBJECT) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlActionList::DeserializeList: invalid action object - %s",
                       ZOR_ShownName(field->GetName()).c_str());
            return 0;
        }
        std::unique_ptr<ZOR_KvlAction> action(new (std::nothrow) ZOR_KvlAction());
        if (!action || !action->IsValid()) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlActionList::DeserializeList: cannot create action object");
            return 0;
        }
        if (!action->Deserialize(static_cast<ZOR_ConfigObj*>(field))) return 0;
        uint32_t id = action->GetActionId();
        if (!AddItemToTail(action.get(), id)) return 0;
        action.release();
        // ClearAll restarted the counter, so each id read must be held again or a later AddAction
        // could give it to a second action.
        m_ids.Hold(id);
    }
    return 1;
}

int ZOR_KvlActionList::ExportXml(uint32_t indent, ZOR_XmlExporter* exporter) {
    if (!exporter) return 0;
    exporter->AddString(indent, "<actions>");
    for (Item* it = head; it; it = it->next) it->item->ExportXml(indent + 1, exporter);
    exporter->AddString(indent, "</actions>");
    return 1;
}

int ZOR_KvlActionList::ImportXml(ZOR_XmlElement* element) {
    if (!element) return 0;
    ClearAll();
    ZOR_XmlElement* child = nullptr;
    for (uint32_t pos = 0; element->GetElementByPos(pos, &child); ++pos) {
        // Export writes the tag in lower case, so this relies on the element tree holding names in
        // upper case.
        if (strcmp(child->GetName(), "ACTION") != 0) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlActionList::ImportXml: invalid action element - %s",
                       ZOR_ShownName(child->GetName()).c_str());
            return 0;
        }
        // The action joins the list with its defaults before its properties are read; if they are
        // refused, it remains there as the last entry.
        ZOR_KvlAction* action = nullptr;
        if (!AddAction(&action) || !action->ImportXml(child)) return 0;
    }
    return 1;
}

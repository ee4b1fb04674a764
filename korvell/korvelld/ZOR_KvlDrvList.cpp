/*
 * Keeps a list of driver and service records, fills it from the service control manager, stores it
 * in a config object, and compares it with a second list. Scan adds its records through AddDrv,
 * which gives them new ids, while Deserialize appends stored records under the ids they had; both
 * then update the id counter. Verify treats its own list as the learned state, looks up each
 * record by name in the current list and removes it there, so that what remains is new. The
 * current list is therefore used up by the comparison. Scan and Verify poll a stop event and
 * return success when it ends them early.
 */
#include "ZOR_KvlDrvList.h"
#include <memory>
#include <new>
#include <string>
#include <vector>
#include "ZOR_ConfigObj.h"
#include "ZOR_KvlMonitorDrv.h"
#include "ZOR_KvlPause.h"
#include "ZOR_KvlReport.h"
#include "ZOR_KvlTypes.h"
#include "ZOR_Report.h"
#include "ZOR_ServiceManager.h"

namespace {

// Adds the changes of one verify with the monitor's type and name.
class DrvChanges {
public:
    DrvChanges(ZOR_KvlMonitorDrv* monitor, ZOR_KvlReport* report) : m_monitor(monitor), m_report(report) {}

    // The type and name of the monitor go into each entry. The values expected and actual are null
    // where there is no pair to show, as for missing or new records.
    int Add(uint32_t changeType, const std::string& description, const char* expected, const char* actual,
            const std::string& object) {
        if (m_report->AddChange(m_monitor->GetType(), m_monitor->GetName(), changeType, description.c_str(),
                                expected, actual, object.c_str()))
            return 1;
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlDrvList::Verify: cannot add change to the report");
        return 0;
    }
    // Equal numbers return 1 without an entry, so callers can chain these calls and treat 0 as a
    // failed report only. A change from 2 to 3 is entered with the texts 2 and 3.
    int AddNumber(const std::string& description, uint32_t learned, uint32_t now, const std::string& object) {
        if (learned == now) return 1;
        return Add(KVL_CHANGE_CONTENTS, description, std::to_string(learned).c_str(), std::to_string(now).c_str(),
                   object);
    }
    int AddText(const std::string& description, const std::string& learned, const std::string& now,
                const std::string& object) {
        // Both texts go through TextOrNA before they are compared, so two values that it turns
        // into the same text count as unchanged.
        std::string a = ZOR_KvlDrv::TextOrNA(learned), b = ZOR_KvlDrv::TextOrNA(now);
        if (a == b) return 1;
        return Add(KVL_CHANGE_CONTENTS, description, a.c_str(), b.c_str(), object);
    }

private:
    // Neither pointer is owned; both must outlive this object, which lives only for one Verify
    // call.
    ZOR_KvlMonitorDrv* m_monitor;
    ZOR_KvlReport* m_report;
};

}  // namespace

// Null names are stored as empty strings. If drv is given, it receives the new record, which still
// belongs to the list; it is not touched on failure.
int ZOR_KvlDrvList::AddDrv(const char* name, const char* displayName, uint32_t type, uint32_t state,
                           ZOR_KvlDrv** drv) {
    std::unique_ptr<ZOR_KvlDrv> record(new (std::nothrow) ZOR_KvlDrv());
    if (!record || !record->IsValid()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlDrvList::AddDrv: Cannot create DRV object");
        return 0;
    }
    record->Name = name ? name : "";
    record->DisplayName = displayName ? displayName : "";
    record->Type = type;
    record->State = state;
    uint32_t id = GetNextId();
    record->Id = id;
    // Until this succeeds the unique_ptr owns the record and frees it on return. TakeNextId and
    // release come only afterwards, so a failed append neither uses up an id nor leaks the record.
    if (!Append(record.get(), id, record->Name.c_str())) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlDrvList::AddDrv: Cannot create DRV object");
        return 0;
    }
    TakeNextId();
    if (drv) *drv = record.get();
    record.release();
    return 1;
}

int ZOR_KvlDrvList::DeleteDrv(const char* name) {
    Item* it = FindItem(name);
    if (!it) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlDrvList::DeleteDrv: Invalid DRV name - %s", name ? name : "");
        return 0;
    }
    return RemoveRecord(it);
}

int ZOR_KvlDrvList::DeleteDrv(uint32_t id) {
    Item* it = FindById(id);
    if (!it) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlDrvList::DeleteDrv: Invalid DRV ID - %ld", static_cast<long>(id));
        return 0;
    }
    return RemoveRecord(it);
}

// A name that is not found returns 0 without a report, unlike DeleteDrv. With a null drv this is a
// plain test for existence.
int ZOR_KvlDrvList::GetDrv(const char* name, ZOR_KvlDrv** drv) {
    ZOR_KvlDrv* found = Find(name);
    if (!found) return 0;
    if (drv) *drv = found;
    return 1;
}

// Replaces the content of obj with one child object per record, in list order. A failure midway
// returns 0 and leaves the children added so far.
int ZOR_KvlDrvList::Serialize(ZOR_ConfigObj* obj) {
    if (!obj) return 0;
    obj->Clear();
    for (Item* it = head; it; it = it->next) {
        ZOR_ConfigObj* child = new (std::nothrow) ZOR_ConfigObj(ZOR_KvlDrv::TextOrNA(it->item->Name), obj);
        if (!child) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create DRV config object");
            return 0;
        }
        it->item->Serialize(child);
        // The child passes to obj only when this succeeds; on failure it is still ours and must be
        // deleted here.
        if (!obj->AddField(child, 0, 1)) {
            delete child;
            ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create DRV config object");
            return 0;
        }
    }
    return 1;
}

// The old records go first, so a null obj gives an empty list and counts as success. A failure
// partway leaves the records read up to then.
int ZOR_KvlDrvList::Deserialize(ZOR_ConfigObj* obj) {
    ClearAll();
    if (!obj) return 1;
    for (ZOR_Field* f = obj->GetFieldList()->GetHead(); f; f = f->next) {
        // The cast below is valid only for object fields, so other kinds are skipped.
        if (f->GetKind() != ZOR_FIELD_OBJECT) continue;
        std::unique_ptr<ZOR_KvlDrv> record(new (std::nothrow) ZOR_KvlDrv());
        if (!record || !record->IsValid()) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlDrvList::AddDrv: Cannot create DRV object");
            return 0;
        }
        // Must come before Append, which needs the stored id and name.
        record->Deserialize(static_cast<ZOR_ConfigObj*>(f));
        if (!Append(record.get(), record->Id, ZOR_KvlDrv::TextOrNA(record->Name))) return 0;
        // Tells the id counter about the stored id, so that a later AddDrv does not hand it out
        // again.
        RaiseNextId(record->Id);
        record.release();
    }
    return 1;
}

// Adds to the list without clearing it first. A stop returns 1 with the records read so far, so
// the result alone does not tell a complete scan from a partial one.
int ZOR_KvlDrvList::Scan(uint32_t serviceType, ZOR_Event* stopEvent, uint32_t pause) {
    ZOR_ServiceManager manager;
    if (!manager.IsValid()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlDrvList::Scan: Unable connect to the service control manager");
        return 0;
    }
    std::vector<tagZOR_SERVICE_INFO> entries;
    if (!manager.EnumServices(serviceType, &entries)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlDrvList::Scan: cannot enumerate system services (ERR:%lu)", 0ul);
        return 0;
    }
    for (const tagZOR_SERVICE_INFO& entry : entries) {
        ZOR_KvlDrv* drv = nullptr;
        if (!AddDrv(entry.name.c_str(), entry.displayName.c_str(), entry.type, entry.state, &drv)) return 0;
        tagZOR_SERVICE_INFO config;
        if (!manager.QueryServiceConfig(entry.name, &config)) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlDrvList::Scan: cannot query config for service - %s",
                       entry.name.c_str());
            // The record stays in the list with its name, type and state; only the configuration
            // fields keep their initial values.
            continue;
        }
        drv->StartType = config.startType;
        drv->ErrorControl = config.errorControl;
        drv->BinaryPath = config.binaryPath;
        drv->LoadOrderGroup = config.loadOrderGroup;
        drv->ServiceStartName = config.startName;
        drv->Dependencies.Clear();
        for (const std::string& dep : config.dependencies) drv->Dependencies.AddField(dep.c_str(), "");
        // Asked only after the record is filled, so a stop does not cut one off halfway.
        if (ZOR_KvlIsStopping(stopEvent, pause)) return 1;
    }
    return 1;
}

// With A and B learned and B and C current, A is reported missing, B is compared and removed from
// current, and C is reported as unexpected. Returns 0 for a null argument or when an entry cannot
// be added; found differences still return 1. The list in current must not be this list, because
// its items are removed during the walk.
int ZOR_KvlDrvList::Verify(ZOR_KvlDrvList* current, ZOR_KvlMonitorDrv* monitor, ZOR_Event* stopEvent,
                           uint32_t pause, ZOR_KvlReport* report, uint32_t* /*changes*/) {
    if (!current || !monitor || !report) return 0;
    const std::string kind = monitor->GetMode() == KVL_DRV_MODE_DRIVERS ? "Kernel Driver" : "System Service";
    const uint32_t flags = monitor->GetMonitorFlags();
    DrvChanges changes(monitor, report);

    for (Item* it = head; it; it = it->next) {
        if (ZOR_KvlIsStopping(stopEvent, pause)) break;
        ZOR_KvlDrv* learned = it->item;
        std::string object = ZOR_KvlDrv::TextOrNA(learned->Name);
        Item* match = current->FindItem(object.c_str());
        if (!match) {
            if ((flags & KVL_CHANGE_MISSING) &&
                !changes.Add(KVL_CHANGE_MISSING, kind + " is Missing", nullptr, nullptr, object))
                return 0;
            continue;
        }
        ZOR_KvlDrv* now = match->item;
        // The general fields are compared in two places so that entries come out as type, state,
        // start type, then the rest. State and start type have flags of their own, but their
        // entries are still recorded as KVL_CHANGE_CONTENTS.
        bool general = flags & KVL_CHANGE_CONTENTS;
        if (general && !changes.AddNumber(kind + " Type Changed", learned->Type, now->Type, object)) return 0;
        if ((flags & KVL_CHANGE_STATE) && !changes.AddNumber(kind + " State Changed", learned->State, now->State, object))
            return 0;
        if ((flags & KVL_CHANGE_START_TYPE) &&
            !changes.AddNumber(kind + " Start Type Changed", learned->StartType, now->StartType, object))
            return 0;
        if (general) {
            if (!changes.AddNumber(kind + " Error Control Changed", learned->ErrorControl, now->ErrorControl, object) ||
                !changes.AddText(kind + " Display Name Changed", learned->DisplayName, now->DisplayName, object) ||
                !changes.AddText(kind + " Binary Path Changed", learned->BinaryPath, now->BinaryPath, object) ||
                !changes.AddText(kind + " Load Order Group Changed", learned->LoadOrderGroup, now->LoadOrderGroup,
                                 object) ||
                !changes.AddText(kind + " Start Name Changed", learned->ServiceStartName, now->ServiceStartName,
                                 object))
                return 0;
            // Reported without old and new texts, since the lists are compared as a whole.
            if (!learned->Dependencies.IsEqual(&now->Dependencies) &&
                !changes.Add(KVL_CHANGE_CONTENTS, kind + " Dependencies Changed", nullptr, nullptr, object))
                return 0;
        }
        // Must be the last use of the match, as now points into it. It happens for unchanged
        // records too; otherwise they would be reported as unexpected below.
        current->RemoveRecord(match);
    }

    if (!(flags & KVL_CHANGE_NEW)) return 1;
    const std::string unexpected = "Unexpected " + kind + " Detected";
    // Only records without a learned counterpart are left here. The stop is asked again before
    // each entry, so after a stopped comparison the unmatched rest is not reported as new while
    // the stop still holds.
    for (Item* it = current->head; it; it = it->next) {
        if (ZOR_KvlIsStopping(stopEvent, pause)) return 1;
        if (!changes.Add(KVL_CHANGE_NEW, unexpected, nullptr, nullptr, ZOR_KvlDrv::TextOrNA(it->item->Name)))
            return 0;
    }
    return 1;
}

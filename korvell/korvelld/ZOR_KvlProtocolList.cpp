/*
 * Keeps the network protocols of a system as named records, fills them from the protocol catalog
 * or from a configuration object, and reports how two such lists differ. Scan builds the current
 * list through AddProtocol, while Deserialize restores a learned list with the ids it was saved
 * with. Verify is called on the learned list and uses up the current one, so the current list
 * cannot be used for a second comparison.
 */
#include "ZOR_KvlProtocolList.h"
#include <memory>
#include <new>
#include <string>
#include "ZOR_ConfigObj.h"
#include "ZOR_KvlMonitorPrt.h"
#include "ZOR_KvlPause.h"
#include "ZOR_KvlReport.h"
#include "ZOR_KvlTypes.h"
#include "ZOR_ProtocolCatalog.h"
#include "ZOR_Report.h"

namespace {

int AddPrtChange(ZOR_KvlMonitorPrt* monitor, ZOR_KvlReport* report, uint32_t changeType, const char* description,
                 const char* expected, const char* actual, const std::string& object) {
    if (report->AddChange(monitor->GetType(), monitor->GetName(), changeType, description, expected, actual,
                          object.c_str()))
        return 1;
    ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlProtocolList::Verify: cannot add change to the report");
    return 0;
}

}  // namespace

int ZOR_KvlProtocolList::AddProtocol(const char* name, ZOR_KvlProtocol** protocol) {
    std::unique_ptr<ZOR_KvlProtocol> record(new (std::nothrow) ZOR_KvlProtocol());
    if (!record || !record->IsValid()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlProtocolList::AddProtocol: Cannot create Protocol object");
        return 0;
    }
    record->SetName(name ? name : "");
    record->Id = GetNextId();
    // The id is taken from the counter only after the append worked, so a failed call leaves no
    // gap. Until release below, the unique_ptr still owns the record and frees it on the early
    // return.
    if (!Append(record.get(), record->Id, record->Name.c_str())) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlProtocolList::AddProtocol: Cannot create Protocol object");
        return 0;
    }
    TakeNextId();
    if (protocol) *protocol = record.get();
    record.release();
    return 1;
}

int ZOR_KvlProtocolList::DeleteProtocol(const char* name) {
    Item* it = FindItem(name);
    if (!it) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlProtocolList::DeleteProtocol: Invalid Protocol name - %s",
                   name ? name : "");
        return 0;
    }
    return RemoveRecord(it);
}

int ZOR_KvlProtocolList::DeleteProtocol(uint32_t id) {
    Item* it = FindById(id);
    if (!it) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlProtocolList::DeleteProtocol: Invalid Protocol ID - %ld",
                   static_cast<long>(id));
        return 0;
    }
    return RemoveRecord(it);
}

int ZOR_KvlProtocolList::GetProtocol(const char* name, ZOR_KvlProtocol** protocol) {
    ZOR_KvlProtocol* found = Find(name);
    if (!found) return 0;
    if (protocol) *protocol = found;
    return 1;
}

int ZOR_KvlProtocolList::Serialize(ZOR_ConfigObj* obj) {
    if (!obj) return 0;
    // Old fields go first, so that saving twice into the same object does not pile up records.
    obj->Clear();
    for (Item* it = head; it; it = it->next) {
        ZOR_ConfigObj* child = new (std::nothrow) ZOR_ConfigObj(it->item->Name.c_str(), obj);
        if (!child) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlProtocolList::Serialize: cannot create Protocol config object");
            return 0;
        }
        it->item->Serialize(child);
        if (!obj->AddField(child, 0, 1)) {
            // The config object has not taken the child over when AddField fails, so it is freed
            // here.
            delete child;
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlProtocolList::Serialize: cannot create Protocol config object");
            return 0;
        }
    }
    return 1;
}

int ZOR_KvlProtocolList::Deserialize(ZOR_ConfigObj* obj) {
    // The list is emptied before the null test: a null object therefore gives an empty list and
    // success, not the old contents.
    ClearAll();
    if (!obj) return 1;
    for (ZOR_Field* f = obj->GetFieldList()->GetHead(); f; f = f->next) {
        if (f->GetKind() != ZOR_FIELD_OBJECT) continue;
        std::unique_ptr<ZOR_KvlProtocol> record(new (std::nothrow) ZOR_KvlProtocol());
        if (!record) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlProtocolList::AddProtocol: Cannot create Protocol object");
            return 0;
        }
        record->Deserialize(static_cast<ZOR_ConfigObj*>(f));
        if (!Append(record.get(), record->Id, record->Name.c_str())) return 0;
        // Keeps later ids clear of the loaded ones: after ids 0 and 4 the next new record gets 5.
        RaiseNextId(record->Id);
        record.release();
    }
    return 1;
}

int ZOR_KvlProtocolList::Scan(ZOR_Event* stopEvent, uint32_t pause) {
    ClearAll();
    for (const tagZOR_PROTOCOL_INFO& entry : ZOR_ProtocolCatalog::Read()) {
        // The probe puts the name into the form SetName stores, which is also the form AddProtocol
        // uses as the key. Looking up the raw catalog name could miss a duplicate if the two forms
        // differ.
        ZOR_KvlProtocol probe;
        probe.SetName(entry.name);
        if (IsProtocolExists(probe.Name.c_str())) continue;  // the first entry of a name is kept
        ZOR_KvlProtocol* protocol = nullptr;
        if (!AddProtocol(entry.name.c_str(), &protocol)) return 0;
        protocol->ServiceFlags = entry.serviceFlags;
        protocol->ProviderFlags = entry.providerFlags;
        protocol->Version = entry.version;
        protocol->AddressFamily = entry.addressFamily;
        protocol->SocketType = entry.socketType;
        protocol->SecurityScheme = entry.securityScheme;
        // A stopped scan returns 1 with a partial list, so the caller has to test the stop event
        // before it relies on the contents.
        if (ZOR_KvlIsStopping(stopEvent, pause)) return 1;
    }
    return 1;
}

// Matches the records by name and removes each match from current, so that what is left there at
// the end is new. With A and B learned and B and C current, A is missing, B is compared and C is
// unexpected. The monitor flags choose which of the three kinds get reported.
int ZOR_KvlProtocolList::Verify(ZOR_KvlProtocolList* current, ZOR_KvlMonitorPrt* monitor, ZOR_Event* stopEvent,
                                uint32_t pause, ZOR_KvlReport* report, uint32_t* /*changes*/) {
    if (!current || !monitor || !report) return 0;
    const uint32_t flags = monitor->GetMonitorFlags();
    for (Item* it = head; it; it = it->next) {
        // Leaving the loop here leaves unvisited records in current; the stop test in the last
        // loop keeps them from being reported as new while the event stays set.
        if (ZOR_KvlIsStopping(stopEvent, pause)) break;
        ZOR_KvlProtocol* learned = it->item;
        // Append stores no key for an empty name, so such a record cannot be looked up and counts
        // as missing.
        Item* match = learned->Name.empty() ? nullptr : current->FindItem(learned->Name.c_str());
        if (!match) {
            if ((flags & KVL_CHANGE_MISSING) && !AddPrtChange(monitor, report, KVL_CHANGE_MISSING,
                                                              "Network Protocol is Missing", nullptr, nullptr,
                                                              learned->Name))
                return 0;
            continue;
        }
        ZOR_KvlProtocol* now = match->item;
        if (flags & KVL_CHANGE_CONTENTS) {
            const struct {
                const char* description;
                uint32_t learned, now;
            } checks[] = {
                {"Network Protocol Service Flags Changed", learned->ServiceFlags, now->ServiceFlags},
                {"Network Protocol Provider Flags Changed", learned->ProviderFlags, now->ProviderFlags},
                {"Network Protocol Version Changed", learned->Version, now->Version},
                {"Network Protocol Address Family Changed", learned->AddressFamily, now->AddressFamily},
                {"Network Protocol Socket Type Changed", learned->SocketType, now->SocketType},
                {"Network Protocol Security Scheme Changed", learned->SecurityScheme, now->SecurityScheme},
            };
            // One record can give several changes, with the values as decimal text: Version 2
            // against 3 is reported as expected "2", actual "3".
            for (const auto& c : checks) {
                if (c.learned == c.now) continue;
                if (!AddPrtChange(monitor, report, KVL_CHANGE_CONTENTS, c.description,
                                  std::to_string(c.learned).c_str(), std::to_string(c.now).c_str(), learned->Name))
                    return 0;
            }
        }
        // This deletes the record behind now, so it has to follow the comparison. It also runs
        // when contents are not compared, as the match would otherwise show up as new.
        current->RemoveRecord(match);
    }
    if (!(flags & KVL_CHANGE_NEW)) return 1;
    for (Item* it = current->head; it; it = it->next) {
        if (ZOR_KvlIsStopping(stopEvent, pause)) return 1;
        if (!AddPrtChange(monitor, report, KVL_CHANGE_NEW, "Unexpected Network Protocol Detected", nullptr, nullptr,
                          it->item->Name))
            return 0;
    }
    return 1;
}

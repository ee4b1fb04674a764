/*
 * Scans the protocol catalogue into a list of records and compares a learned list with a current
 * one. Scan fills the list through AddProtocol, one record per name. Verify only supplies three
 * callbacks, for missing, matched and added records, and leaves the pairing to VerifyRecords of
 * the base list.
 */
#include "monitors/protocols/ZOR_KvlProtocolList.h"
#include <memory>
#include <string>
#include "engine/ZOR_KvlChangeAdder.h"
#include "engine/ZOR_KvlPause.h"
#include "host/ZOR_ProtocolCatalog.h"
#include "model/ZOR_KvlMonitorPrt.h"
#include "product/ZOR_KvlTypes.h"

namespace {

const tagKVL_RECORD_TEXTS kProtocolTexts = {
    "ZOR_KvlProtocolList::AddProtocol: Cannot create Protocol object",
    "ZOR_KvlProtocolList::Serialize: cannot create Protocol config object",
    "ZOR_KvlProtocolList::DeleteProtocol: Invalid Protocol name",
    "ZOR_KvlProtocolList::DeleteProtocol: Invalid Protocol ID",
};

}  // namespace

ZOR_KvlProtocolList::ZOR_KvlProtocolList() : ZOR_KvlRecordList(kProtocolTexts) { m_valid = 1; }

// A null name is stored as an empty one; the record is moved into AddRecord, which decides the
// result.
int ZOR_KvlProtocolList::AddProtocol(const char* name, ZOR_KvlProtocol** protocol) {
    std::unique_ptr<ZOR_KvlProtocol> record = NewRecord();
    if (!record) return 0;
    record->SetName(name ? name : "");
    return AddRecord(std::move(record), protocol);
}

int ZOR_KvlProtocolList::Scan(ZOR_Event* stopEvent, uint32_t pause) {
    ClearAll();
    for (const tagZOR_PROTOCOL_INFO& entry : ZOR_ProtocolCatalog::Read()) {
        // The probe cuts the name just as the stored record does. Two names that differ only after
        // byte 255 therefore count as one, and the second is skipped.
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
        // A stop also returns 1, so the result does not tell a partial list from a complete one.
        if (ZOR_KvlIsStopping(stopEvent, pause)) return 1;
    }
    return 1;
}

int ZOR_KvlProtocolList::Verify(ZOR_KvlProtocolList* current, ZOR_KvlMonitorPrt* monitor, ZOR_Event* stopEvent,
                                uint32_t pause, ZOR_KvlReport* report, uint32_t* /*changes*/) {
    if (!current || !monitor || !report) return 0;
    const uint32_t flags = monitor->GetMonitorFlags();
    ZOR_KvlChangeAdder changes(monitor, report, "ZOR_KvlProtocolList::Verify: cannot add change to the report");
    auto missing = [&](ZOR_KvlProtocol* learned) {
        if (!(flags & KVL_CHANGE_MISSING)) return 1;
        return changes.Add(KVL_CHANGE_MISSING, "Network Protocol is Missing", nullptr, nullptr, learned->Name);
    };
    // The learned name identifies the record in each change.
    auto compare = [&](ZOR_KvlProtocol* learned, ZOR_KvlProtocol* now) {
        if (!(flags & KVL_CHANGE_CONTENTS)) return 1;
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
        // The pairs are handed over without a comparison here; the first one that cannot be added
        // ends the check with 0.
        for (const auto& c : checks)
            if (!changes.AddNumber(c.description, c.learned, c.now, learned->Name)) return 0;
        return 1;
    };
    // Unlike the two callbacks above, this one tests no flag itself: the KVL_CHANGE_NEW test is
    // passed to VerifyRecords as a bool.
    auto added = [&](ZOR_KvlProtocol* now) {
        return changes.Add(KVL_CHANGE_NEW, "Unexpected Network Protocol Detected", nullptr, nullptr, now->Name);
    };
    return VerifyRecords(current, stopEvent, pause, (flags & KVL_CHANGE_NEW) != 0, missing, compare, added);
}

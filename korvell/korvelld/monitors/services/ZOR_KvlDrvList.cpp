/*
 * Builds the list of services or drivers from the service manager and compares a learned list with
 * a current one. Scan enumerates the entries, adds a record for each through AddDrv and completes
 * it with the queried configuration. Verify supplies three callbacks, for missing, paired and new
 * records, and leaves the matching of the two lists to VerifyRecords of the base class. The
 * monitor's flags decide which differences are reported.
 */
#include "monitors/services/ZOR_KvlDrvList.h"
#include <memory>
#include <string>
#include <vector>
#include "core/ZOR_Report.h"
#include "engine/ZOR_KvlChangeAdder.h"
#include "engine/ZOR_KvlPause.h"
#include "host/ZOR_ServiceManager.h"
#include "model/ZOR_KvlMonitorDrv.h"
#include "product/ZOR_KvlTypes.h"
#include "text/ZOR_ShownName.h"

namespace {

const tagKVL_RECORD_TEXTS kDrvTexts = {
    "ZOR_KvlDrvList::AddDrv: Cannot create DRV object",
    "Cannot create DRV config object",
    "ZOR_KvlDrvList::DeleteDrv: Invalid DRV name",
    "ZOR_KvlDrvList::DeleteDrv: Invalid DRV ID",
};

// A text change compared and shown with "NA" for none.
int AddDrvText(ZOR_KvlChangeAdder* changes, const std::string& description, const std::string& learned,
               const std::string& now, const std::string& object) {
    // Since both sides go through TextOrNA, an empty text and a stored "NA" count as equal.
    return changes->AddText(description, ZOR_KvlDrv::TextOrNA(learned), ZOR_KvlDrv::TextOrNA(now), object);
}

}  // namespace

ZOR_KvlDrvList::ZOR_KvlDrvList() : ZOR_KvlRecordList(kDrvTexts) { m_valid = 1; }

// Null names are stored as empty texts. The record moves into the list, and drv gives the caller a
// pointer to it for filling in further fields.
int ZOR_KvlDrvList::AddDrv(const char* name, const char* displayName, uint32_t type, uint32_t state, ZOR_KvlDrv** drv) {
    std::unique_ptr<ZOR_KvlDrv> record = NewRecord();
    if (!record) return 0;
    record->Name = name ? name : "";
    record->DisplayName = displayName ? displayName : "";
    record->Type = type;
    record->State = state;
    return AddRecord(std::move(record), drv);
}

// Returns 0 when the service manager cannot be reached or enumerated, or a record cannot be added.
// A failed configuration query costs only that entry's details.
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
                       ZOR_ShownName(entry.name).c_str());
            // The record stays in the list with its names, type and state; start type and error
            // control keep ZOR_INVALID_ID, and the other texts stay empty.
            continue;
        }
        drv->StartType = config.startType;
        drv->ErrorControl = config.errorControl;
        drv->BinaryPath = config.binaryPath;
        drv->LoadOrderGroup = config.loadOrderGroup;
        drv->ServiceStartName = config.startName;
        drv->Dependencies.Clear();
        // Each dependency is stored as a field name with an empty value, so the names alone carry
        // the information.
        for (const std::string& dep : config.dependencies) drv->Dependencies.AddField(dep.c_str(), "");
        // A stop is no failure: the result is 1, with the list holding the entries added so far.
        if (ZOR_KvlIsStopping(stopEvent, pause)) return 1;
    }
    return 1;
}

int ZOR_KvlDrvList::Verify(ZOR_KvlDrvList* current, ZOR_KvlMonitorDrv* monitor, ZOR_Event* stopEvent, uint32_t pause,
                           ZOR_KvlReport* report, uint32_t* /*changes*/) {
    if (!current || !monitor || !report) return 0;
    const std::string kind = monitor->GetMode() == KVL_DRV_MODE_DRIVERS ? "Kernel Driver" : "System Service";
    const uint32_t flags = monitor->GetMonitorFlags();
    ZOR_KvlChangeAdder changes(monitor, report, "ZOR_KvlDrvList::Verify: cannot add change to the report");

    // Without the missing flag this returns 1, which means "carry on" and not "reported". In all
    // three callbacks 0 stands for a change that could not be added.
    auto missing = [&](ZOR_KvlDrv* learned) {
        if (!(flags & KVL_CHANGE_MISSING)) return 1;
        return changes.Add(KVL_CHANGE_MISSING, kind + " is Missing", nullptr, nullptr, GetStoredName(*learned));
    };
    // Type, error control, texts and dependencies depend on the contents flag, while state and
    // start type have flags of their own. With only KVL_CHANGE_STATE set, the type is passed over,
    // the state is compared, the start type is passed over, and the callback ends at the test of
    // general.
    auto compare = [&](ZOR_KvlDrv* learned, ZOR_KvlDrv* now) {
        const std::string object = GetStoredName(*learned);
        bool general = flags & KVL_CHANGE_CONTENTS;
        if (general && !changes.AddNumber(kind + " Type Changed", learned->Type, now->Type, object)) return 0;
        if ((flags & KVL_CHANGE_STATE) &&
            !changes.AddNumber(kind + " State Changed", learned->State, now->State, object))
            return 0;
        if ((flags & KVL_CHANGE_START_TYPE) &&
            !changes.AddNumber(kind + " Start Type Changed", learned->StartType, now->StartType, object))
            return 0;
        if (!general) return 1;
        // The chain breaks off only when an add fails, not at the first difference, so one record
        // can yield several changes.
        if (!changes.AddNumber(kind + " Error Control Changed", learned->ErrorControl, now->ErrorControl, object) ||
            !AddDrvText(&changes, kind + " Display Name Changed", learned->DisplayName, now->DisplayName, object) ||
            !AddDrvText(&changes, kind + " Binary Path Changed", learned->BinaryPath, now->BinaryPath, object) ||
            !AddDrvText(&changes, kind + " Load Order Group Changed", learned->LoadOrderGroup, now->LoadOrderGroup,
                        object) ||
            !AddDrvText(&changes, kind + " Start Name Changed", learned->ServiceStartName, now->ServiceStartName,
                        object))
            return 0;
        // DependenciesKnown is tested first, because a learned list of the older kind would differ
        // without any change in the driver. The change names only the object, without the two
        // lists.
        if (learned->DependenciesKnown && !learned->Dependencies.IsEqual(&now->Dependencies) &&
            !changes.Add(KVL_CHANGE_CONTENTS, kind + " Dependencies Changed", nullptr, nullptr, object))
            return 0;
        return 1;
    };
    const std::string unexpected = "Unexpected " + kind + " Detected";
    // Has no flag test of its own, unlike missing: the flag for new records goes to VerifyRecords
    // as an argument.
    auto added = [&](ZOR_KvlDrv* now) {
        return changes.Add(KVL_CHANGE_NEW, unexpected, nullptr, nullptr, GetStoredName(*now));
    };
    return VerifyRecords(current, stopEvent, pause, (flags & KVL_CHANGE_NEW) != 0, missing, compare, added);
}

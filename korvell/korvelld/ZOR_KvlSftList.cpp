/*
 * Keeps the installed software packages as records keyed by their uninstall subkey, read from the
 * registry or from a configuration object, and reports how two such lists differ. Scan enumerates
 * the subkeys and passes each to ScanSft, which adds those that carry both texts of a package.
 * Verify runs on the learned list and removes matched records from the current one, so the current
 * list is spent afterwards.
 */
#include "ZOR_KvlSftList.h"
#include <memory>
#include <new>
#include <cstring>
#include <string>
#include "ZOR_ConfigObj.h"
#include "ZOR_KvlMonitorSft.h"
#include "ZOR_KvlPause.h"
#include "ZOR_KvlReport.h"
#include "ZOR_KvlTypes.h"
#include "ZOR_Registry.h"
#include "ZOR_Report.h"

namespace {

constexpr uint32_t kValueBuffer = 4096;

// The text of a string value when it counts: read whole into the value
// buffer, of an accepted type, not empty.
bool ReadText(const ZOR_Registry& key, const char* name, bool acceptExpand, std::string* text) {
    char buf[kValueBuffer];
    uint32_t type = 0, size = sizeof buf;
    if (key.QueryValue(name, &type, buf, &size) != ZOR_REG_OK || size == 0) return false;
    // The expandable type passes only where the caller allows it, and its text is stored as read,
    // without expanding variables here.
    if (type != ZOR_REG_SZ && !(acceptExpand && type == ZOR_REG_EXPAND_SZ)) return false;
    // The text ends at the first NUL or at size, whichever comes first, so a value stored without
    // a terminator does not lead the read past its data. The bytes "abc" plus NUL with size 4 give
    // "abc".
    text->assign(buf, strnlen(buf, size));
    return !text->empty();
}

int AddSftChange(ZOR_KvlMonitorSft* monitor, ZOR_KvlReport* report, uint32_t changeType, const char* description,
                 const char* expected, const char* actual, const std::string& object) {
    if (report->AddChange(monitor->GetType(), monitor->GetName(), changeType, description, expected, actual,
                          object.c_str()))
        return 1;
    ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlSftList::Verify: cannot add change to the report");
    return 0;
}

}  // namespace

int ZOR_KvlSftList::AddSft(const char* name, const char* displayName, const char* uninstallString,
                           ZOR_KvlSft** sft) {
    std::unique_ptr<ZOR_KvlSft> record(new (std::nothrow) ZOR_KvlSft());
    if (!record || !record->IsValid()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlSftList::AddSft: Cannot create SFT object");
        return 0;
    }
    // Null arguments become empty texts, so the record and its key never see a null pointer.
    record->SetTexts(name ? name : "", displayName ? displayName : "", uninstallString ? uninstallString : "");
    record->Id = GetNextId();
    if (!Append(record.get(), record->Id, record->Name.c_str())) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlSftList::AddSft: Cannot create SFT object");
        return 0;
    }
    // The counter moves on only after a successful append; until then the id can be used again and
    // the unique_ptr still owns the record.
    TakeNextId();
    if (sft) *sft = record.get();
    record.release();
    return 1;
}

int ZOR_KvlSftList::DeleteSft(const char* name) {
    Item* it = FindItem(name);
    if (!it) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlSftList::DeleteSft: Invalid SFT name - %s", name ? name : "");
        return 0;
    }
    return RemoveRecord(it);
}

int ZOR_KvlSftList::DeleteSft(uint32_t id) {
    Item* it = FindById(id);
    if (!it) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlSftList::DeleteSft: Invalid SFT ID - %ld", static_cast<long>(id));
        return 0;
    }
    return RemoveRecord(it);
}

int ZOR_KvlSftList::GetSft(const char* name, ZOR_KvlSft** sft) {
    ZOR_KvlSft* found = Find(name);
    if (!found) return 0;
    if (sft) *sft = found;
    return 1;
}

int ZOR_KvlSftList::Serialize(ZOR_ConfigObj* obj) {
    if (!obj) return 0;
    obj->Clear();
    for (Item* it = head; it; it = it->next) {
        ZOR_ConfigObj* child = new (std::nothrow) ZOR_ConfigObj(it->item->Name.c_str(), obj);
        if (!child) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create SFT config object");
            return 0;
        }
        it->item->Serialize(child);
        if (!obj->AddField(child, 0, 1)) {
            // A refused child still belongs to this function, so it must be deleted here.
            delete child;
            ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create SFT config object");
            return 0;
        }
    }
    return 1;
}

int ZOR_KvlSftList::Deserialize(ZOR_ConfigObj* obj) {
    ClearAll();
    // No saved object means an empty list, not an error; the old records are gone by now in either
    // case.
    if (!obj) return 1;
    for (ZOR_Field* f = obj->GetFieldList()->GetHead(); f; f = f->next) {
        if (f->GetKind() != ZOR_FIELD_OBJECT) continue;
        std::unique_ptr<ZOR_KvlSft> record(new (std::nothrow) ZOR_KvlSft());
        if (!record) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlSftList::AddSft: Cannot create SFT object");
            return 0;
        }
        record->Deserialize(static_cast<ZOR_ConfigObj*>(f));
        if (!Append(record.get(), record->Id, record->Name.c_str())) return 0;
        // The saved id is kept, and the counter is lifted above it so that AddSft cannot hand it
        // out again.
        RaiseNextId(record->Id);
        record.release();
    }
    return 1;
}

int ZOR_KvlSftList::Scan(ZOR_Event* stopEvent, uint32_t pause) {
    ZOR_Registry uninstall;
    if (uninstall.Open(ZOR_HKLM, kUninstallKey) != ZOR_REG_OK) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot open REG key HKLM:%s", kUninstallKey);
        return 0;
    }
    for (uint32_t index = 0;; ++index) {
        // Stopping counts as success here although the list is incomplete; the caller must check
        // the event itself.
        if (ZOR_KvlIsStopping(stopEvent, pause)) return 1;
        std::string name;
        uint32_t rc = uninstall.EnumKey(index, &name, nullptr);
        if (rc == ZOR_REG_NO_MORE_ITEMS) return 1;
        // Any code other than success or the end of the enumeration fails the scan, because a
        // silently shortened list would make Verify report packages as missing.
        if (rc != ZOR_REG_OK) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlSftList::Scan: Cannot enumerate REG subkeys for - HKLM:%s",
                       kUninstallKey);
            return 0;
        }
        // A subkey without package texts returns 1 and the loop goes on; one that cannot be
        // opened, or a failed add, ends the whole scan.
        if (!ScanSft(uninstall, name.c_str())) return 0;
    }
}

int ZOR_KvlSftList::ScanSft(const ZOR_Registry& uninstall, const char* subkey) {
    // Built ahead of the null test because the error message below needs it; a null subkey is
    // shown as an empty last part.
    std::string path = std::string(kUninstallKey) + "\\" + (subkey ? subkey : "");
    ZOR_Registry key;
    if (!subkey || key.Open(uninstall, subkey) != ZOR_REG_OK) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot open REG key HKLM:%s", path.c_str());
        return 0;
    }
    std::string displayName, uninstallString;
    // Both texts must be present and not empty. The display name has to be a plain string, while
    // the uninstall string may also be of the expandable type.
    if (!ReadText(key, "DisplayName", false, &displayName) || !ReadText(key, "UninstallString", true, &uninstallString))
        return 1;  // not a package
    // The subkey is the key of the record, not the display name, so a renamed package shows up as
    // a content change and not as one missing and one new.
    return AddSft(subkey, displayName.c_str(), uninstallString.c_str(), nullptr);
}

int ZOR_KvlSftList::Verify(ZOR_KvlSftList* current, ZOR_KvlMonitorSft* monitor, ZOR_Event* stopEvent,
                           uint32_t pause, ZOR_KvlReport* report, uint32_t* /*changes*/) {
    if (!current || !monitor || !report) return 0;
    const uint32_t flags = monitor->GetMonitorFlags();
    // Each learned record is looked up in current, and a match is removed after the comparison. If
    // X and Y were learned and Y and Z are found, X is missing and Z is what remains for the last
    // loop.
    for (Item* it = head; it; it = it->next) {
        // The records not yet matched stay in current after this break; the stop test in the last
        // loop returns before they are reported, provided the event is still set.
        if (ZOR_KvlIsStopping(stopEvent, pause)) break;
        ZOR_KvlSft* learned = it->item;
        Item* match = current->FindItem(learned->Name.c_str());
        if (!match) {
            if ((flags & KVL_CHANGE_MISSING) && !AddSftChange(monitor, report, KVL_CHANGE_MISSING,
                                                              "Software Package is Missing", nullptr, nullptr,
                                                              learned->Name))
                return 0;
            continue;
        }
        ZOR_KvlSft* now = match->item;
        if (flags & KVL_CHANGE_CONTENTS) {
            // An equal text skips the report call, so the 0 below is returned only when the report
            // refused a real difference.
            if (learned->DisplayName != now->DisplayName &&
                !AddSftChange(monitor, report, KVL_CHANGE_CONTENTS, "Software Package Display Name Changed",
                              learned->DisplayName.c_str(), now->DisplayName.c_str(), learned->Name))
                return 0;
            if (learned->UninstallString != now->UninstallString &&
                !AddSftChange(monitor, report, KVL_CHANGE_CONTENTS, "Software Package Uninstall String Changed",
                              learned->UninstallString.c_str(), now->UninstallString.c_str(), learned->Name))
                return 0;
        }
        // Frees the record that now points to, hence the place after both comparisons.
        current->RemoveRecord(match);
    }
    if (!(flags & KVL_CHANGE_NEW)) return 1;
    for (Item* it = current->head; it; it = it->next) {
        if (ZOR_KvlIsStopping(stopEvent, pause)) return 1;
        if (!AddSftChange(monitor, report, KVL_CHANGE_NEW, "Unexpected Software Package Detected", nullptr, nullptr,
                          it->item->Name))
            return 0;
    }
    return 1;
}

/*
 * Builds a list of installed packages from the registry and compares a learned list with a current
 * one. Scan walks the subkeys of the uninstall key and hands each to ScanSft, which adds a record
 * through AddSft when both texts are usable. Verify supplies the reactions to missing, changed and
 * new packages, and the base list's VerifyRecords drives them. In the scan and in these reactions,
 * 0 means failure and 1 means go on.
 */
#include "monitors/software/ZOR_KvlSftList.h"
#include <cstring>
#include <memory>
#include <string>
#include "core/ZOR_Report.h"
#include "engine/ZOR_KvlChangeAdder.h"
#include "engine/ZOR_KvlPause.h"
#include "host/ZOR_Registry.h"
#include "model/ZOR_KvlMonitorSft.h"
#include "product/ZOR_KvlTypes.h"
#include "text/ZOR_ShownName.h"

namespace {

constexpr uint32_t kValueBuffer = 4096;

// The text of a string value when it counts: read whole into the value
// buffer, of an accepted type, not empty.
bool ReadText(const ZOR_Registry& key, const char* name, bool acceptExpand, std::string* text) {
    char buf[kValueBuffer];
    uint32_t type = 0, size = sizeof buf;
    if (key.QueryValue(name, &type, buf, &size) != ZOR_REG_OK || size == 0) return false;
    // A type that is not accepted makes the value count as absent. ScanSft accepts the expandable
    // type for the uninstall string but not for the display name.
    if (type != ZOR_REG_SZ && !(acceptExpand && type == ZOR_REG_EXPAND_SZ)) return false;
    // Registry strings may be stored without a terminator, so the length is bounded by size. Four
    // bytes "App\0" give "App", and so do three bytes without the zero; a lone zero byte gives an
    // empty text and false.
    text->assign(buf, strnlen(buf, size));
    return !text->empty();
}

const tagKVL_RECORD_TEXTS kSftTexts = {
    "ZOR_KvlSftList::AddSft: Cannot create SFT object",
    "Cannot create SFT config object",
    "ZOR_KvlSftList::DeleteSft: Invalid SFT name",
    "ZOR_KvlSftList::DeleteSft: Invalid SFT ID",
};

}  // namespace

ZOR_KvlSftList::ZOR_KvlSftList() : ZOR_KvlRecordList(kSftTexts) { m_valid = 1; }

int ZOR_KvlSftList::AddSft(const char* name, const char* displayName, const char* uninstallString, ZOR_KvlSft** sft) {
    std::unique_ptr<ZOR_KvlSft> record = NewRecord();
    if (!record) return 0;
    record->SetTexts(name ? name : "", displayName ? displayName : "", uninstallString ? uninstallString : "");
    return AddRecord(std::move(record), sft);
}

int ZOR_KvlSftList::Scan(ZOR_Event* stopEvent, uint32_t pause) {
    ZOR_Registry uninstall;
    if (uninstall.Open(ZOR_HKLM, kUninstallKey) != ZOR_REG_OK) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot open REG key HKLM:%s", kUninstallKey);
        return 0;
    }
    for (uint32_t index = 0;; ++index) {
        // A stop also gives 1, with only the packages read so far in the list, so 1 alone does not
        // prove a full scan.
        if (ZOR_KvlIsStopping(stopEvent, pause)) return 1;
        std::string name;
        uint32_t rc = uninstall.EnumKey(index, &name, nullptr);
        if (rc == ZOR_REG_NO_MORE_ITEMS) return 1;
        if (rc != ZOR_REG_OK) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlSftList::Scan: Cannot enumerate REG subkeys for - HKLM:%s",
                       kUninstallKey);
            return 0;
        }
        // A subkey that is not a package gives 1 and the loop goes on; one that cannot be opened
        // or added ends the whole scan.
        if (!ScanSft(uninstall, name.c_str())) return 0;
    }
}

int ZOR_KvlSftList::ScanSft(const ZOR_Registry& uninstall, const char* subkey) {
    // Built before the checks so that the error message can name the key even when subkey is null
    // or cannot be opened.
    std::string path = std::string(kUninstallKey) + "\\" + (subkey ? subkey : "");
    ZOR_Registry key;
    if (!subkey || key.Open(uninstall, subkey) != ZOR_REG_OK) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot open REG key HKLM:%s", ZOR_ShownName(path).c_str());
        return 0;
    }
    std::string displayName, uninstallString;
    if (!ReadText(key, "DisplayName", false, &displayName) || !ReadText(key, "UninstallString", true, &uninstallString))
        return 1;  // not a package
    // The subkey name becomes Name, and the change texts of Verify quote it rather than the
    // display name, which may itself have changed.
    return AddSft(subkey, displayName.c_str(), uninstallString.c_str(), nullptr);
}

int ZOR_KvlSftList::Verify(ZOR_KvlSftList* current, ZOR_KvlMonitorSft* monitor, ZOR_Event* stopEvent, uint32_t pause,
                           ZOR_KvlReport* report, uint32_t* /*changes*/) {
    if (!current || !monitor || !report) return 0;
    const uint32_t flags = monitor->GetMonitorFlags();
    ZOR_KvlChangeAdder changes(monitor, report, "ZOR_KvlSftList::Verify: cannot add change to the report");
    // With its flag off the reaction returns 1, not 0, because an ignored difference is no
    // failure.
    auto missing = [&](ZOR_KvlSft* learned) {
        if (!(flags & KVL_CHANGE_MISSING)) return 1;
        return changes.Add(KVL_CHANGE_MISSING, "Software Package is Missing", nullptr, nullptr, learned->Name);
    };
    // The two texts are handed over separately, so one package can yield two changes. A failure on
    // the first skips the second.
    auto compare = [&](ZOR_KvlSft* learned, ZOR_KvlSft* now) {
        if (!(flags & KVL_CHANGE_CONTENTS)) return 1;
        if (!changes.AddText("Software Package Display Name Changed", learned->DisplayName, now->DisplayName,
                             learned->Name))
            return 0;
        return changes.AddText("Software Package Uninstall String Changed", learned->UninstallString,
                               now->UninstallString, learned->Name);
    };
    auto added = [&](ZOR_KvlSft* now) {
        return changes.Add(KVL_CHANGE_NEW, "Unexpected Software Package Detected", nullptr, nullptr, now->Name);
    };
    // The flag for new packages is passed as an argument, which is why added does not test it
    // while missing and compare test theirs.
    return VerifyRecords(current, stopEvent, pause, (flags & KVL_CHANGE_NEW) != 0, missing, compare, added);
}

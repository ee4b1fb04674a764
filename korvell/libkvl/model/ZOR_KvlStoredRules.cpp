/*
 * Holds a table of rules, each pairing a check that refuses a bad value with a mend that repairs
 * it. Check walks the table and stops at the first refusal, passing over values that equal the
 * stored configuration, so an old fault does not block an unrelated change. Mend has no stored
 * configuration to compare with: it runs every row on the configuration in place and adds up the
 * repairs. Check and mend of a row share one test, and the mend passes a null message or logs the
 * reason.
 */
#include "model/ZOR_KvlStoredRules.h"
#include <functional>
#include <iterator>
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_Report.h"
#include "model/ZOR_KvlMonitor.h"
#include "model/ZOR_KvlMonitorCheck.h"
#include "model/ZOR_KvlMonitorList.h"
#include "model/ZOR_KvlMonitorReg.h"
#include "model/ZOR_KvlTextCheck.h"
#include "product/ZOR_KvlTypes.h"
#include "settings/ZOR_IxoConfig.h"
#include "settings/ZOR_IxoConfigUser.h"
#include "text/ZOR_ShownName.h"

namespace {

// The custom port of one server, as the settings hold it.
struct CustomPort {
    const char* label;
    // Pointers to members let CheckPort and MendPort serve both servers with one body each.
    int (ZOR_IxoConfigUser::*used)() const;
    uint16_t (ZOR_IxoConfigUser::*port)() const;
    void (ZOR_IxoConfigUser::*setPort)(uint16_t);
    // Read from the product configuration, not the user settings; MendPort takes the default from
    // it.
    uint16_t (ZOR_IxoConfig::*productPort)() const;
};

const CustomPort kControl = {"control", &ZOR_IxoConfigUser::GetUseCustomControlPort,
                             &ZOR_IxoConfigUser::GetServerControlPort, &ZOR_IxoConfigUser::SetServerControlPort,
                             &ZOR_IxoConfig::GetControlPort};
const CustomPort kWeb = {"web access", &ZOR_IxoConfigUser::GetUseCustomWebAccessPort,
                         &ZOR_IxoConfigUser::GetWebAccessPort, &ZOR_IxoConfigUser::SetWebAccessPort,
                         &ZOR_IxoConfig::GetWebAccessPort};

int CheckPort(const CustomPort& p, const ZOR_KvlConfigParts& config, const ZOR_KvlConfigParts* stored,
              std::string* message) {
    const ZOR_IxoConfigUser* s = config.settings;
    int used = (s->*p.used)();
    uint16_t port = (s->*p.port)();
    // Flag and port must both match to be passed over. If port 0 was stored with the flag off and
    // the flag is now on, the pair differs and is refused.
    if (stored && used == (stored->settings->*p.used)() && port == (stored->settings->*p.port)()) return 1;
    return ZOR_KvlStoredRules::CustomPort(used, port, p.label, message);
}

uint32_t MendPort(const CustomPort& p, const ZOR_KvlConfigParts& config, const ZOR_IxoConfig* product) {
    ZOR_IxoConfigUser* s = config.settings;
    // Port 0 with the flag off keeps the rule, so it is left alone. Where a mend is needed only
    // the number is replaced; the flag stays set.
    if (ZOR_KvlStoredRules::CustomPort((s->*p.used)(), (s->*p.port)(), p.label, nullptr)) return 0;
    uint16_t port = product ? (product->*p.productPort)() : 0;
    (s->*p.setPort)(port);
    ZOR_REPORT(ZOR_LEVEL_WARNING, "The custom %s port 0 is no port: it is set to the default port %u", p.label,
               static_cast<unsigned>(port));
    return 1;
}

int CheckSmtpPort(const ZOR_KvlConfigParts& config, const ZOR_KvlConfigParts* stored, std::string* message) {
    uint16_t port = config.settings->GetEmailServerPort();
    if (stored && port == stored->settings->GetEmailServerPort()) return 1;
    return ZOR_KvlStoredRules::StoredSmtpPort(port, message);
}

// The product configuration goes unused, since the default is a constant; the parameter is there
// to fit the mend pointer of the table.
uint32_t MendSmtpPort(const ZOR_KvlConfigParts& config, const ZOR_IxoConfig*) {
    if (ZOR_KvlStoredRules::StoredSmtpPort(config.settings->GetEmailServerPort(), nullptr)) return 0;
    config.settings->SetEmailServerPort(ZOR_KvlStoredRules::kDefaultSmtpPort);
    ZOR_REPORT(ZOR_LEVEL_WARNING, "The SMTP server port 0 is no port: it is set to the default port %u",
               static_cast<unsigned>(ZOR_KvlStoredRules::kDefaultSmtpPort));
    return 1;
}

// A monitor alike in config and stored was taken before.
bool Unchanged(ZOR_KvlMonitor* monitor, const ZOR_KvlConfigParts* stored) {
    // Monitors are paired by id and compared in serialized form, both under the object name "Item"
    // so the name makes no difference. A monitor without a stored partner, or one that fails to
    // serialize, counts as changed and so gets checked.
    ZOR_KvlMonitor* before = nullptr;
    if (!stored || !stored->monitors->GetMonitor(monitor->GetId(), &before)) return false;
    ZOR_ConfigObj a("Item"), b("Item");
    return monitor->Serialize(&a) && before->Serialize(&b) && a.IsEqual(&b);
}

// Each monitor of config that differs from stored, until one fails.
int EachChanged(const ZOR_KvlConfigParts& config, const ZOR_KvlConfigParts* stored, std::string* message,
                const std::function<int(ZOR_KvlMonitor*, std::string*)>& check) {
    for (auto* it = config.monitors->head; it; it = it->next) {
        if (Unchanged(it->item, stored) || check(it->item, message)) continue;
        // Puts the monitor's name before the reason that check has just written, so a check must
        // fill the message before it returns 0.
        if (message) *message = "Monitor " + ZOR_ShownName(it->item->GetName()) + ": " + *message;
        return 0;
    }
    return 1;
}

// A disabled monitor passes without a folder. MendFolders depends on this: once it has disabled a
// monitor, the same test succeeds.
int EnabledHasFolder(ZOR_KvlMonitor* monitor, std::string* message) {
    return !monitor->IsEnabled() || ZOR_KvlMonitorCheck::MonitorHasFolder(monitor, message);
}

int CheckFolders(const ZOR_KvlConfigParts& config, const ZOR_KvlConfigParts* stored, std::string* message) {
    return EachChanged(config, stored, message, &EnabledHasFolder);
}

uint32_t MendFolders(const ZOR_KvlConfigParts& config, const ZOR_IxoConfig*) {
    uint32_t mended = 0;
    for (auto* it = config.monitors->head; it; it = it->next) {
        if (EnabledHasFolder(it->item, nullptr)) continue;
        it->item->SetEnabled(0);
        ZOR_REPORT(ZOR_LEVEL_WARNING, "File monitor %s has no folder: it is disabled",
                   ZOR_ShownName(it->item->GetName()).c_str());
        ++mended;
    }
    return mended;
}

int KeyPaths(ZOR_KvlMonitor* monitor, std::string* message) {
    // The type test must come first, because the cast below is valid only for a registry monitor.
    // Disabled monitors are checked too, unlike in EnabledHasFolder.
    if (monitor->GetType() != KVL_MONITOR_REG) return 1;
    for (auto* key = static_cast<ZOR_KvlMonitorReg*>(monitor)->GetRegKeys()->head; key; key = key->next)
        if (!ZOR_KvlMonitorCheck::RegistryKeyPath(key->key, message)) return 0;
    return 1;
}

int CheckKeyPaths(const ZOR_KvlConfigParts& config, const ZOR_KvlConfigParts* stored, std::string* message) {
    return EachChanged(config, stored, message, &KeyPaths);
}

uint32_t MendKeyPaths(const ZOR_KvlConfigParts& config, const ZOR_IxoConfig*) {
    uint32_t mended = 0;
    for (auto* it = config.monitors->head; it; it = it->next) {
        if (it->item->GetType() != KVL_MONITOR_REG) continue;
        ZOR_List<uint32_t>* keys = static_cast<ZOR_KvlMonitorReg*>(it->item)->GetRegKeys();
        for (auto* key = keys->head; key;) {
            // The next node is read before RemoveItem, after which this one must not be touched.
            auto* next = key->next;
            std::string why;
            if (!ZOR_KvlMonitorCheck::RegistryKeyPath(key->key, &why)) {
                ZOR_REPORT(ZOR_LEVEL_WARNING, "Registry monitor %s: a key is removed (%s)",
                           ZOR_ShownName(it->item->GetName()).c_str(), why.c_str());
                keys->RemoveItem(key);
                // Counts keys, not monitors: one monitor with three bad paths adds 3.
                ++mended;
            }
            key = next;
        }
    }
    return mended;
}

// The order of the rows decides which reason is reported when several rules are broken. The
// lambdas capture nothing, naming kControl and kWeb directly, so that they convert to the plain
// function pointers of the row.
const tagKVL_STORED_RULE kRules[] = {
    {"custom control port",
     [](const ZOR_KvlConfigParts& c, const ZOR_KvlConfigParts* s, std::string* m) {
         return CheckPort(kControl, c, s, m);
     },
     [](const ZOR_KvlConfigParts& c, const ZOR_IxoConfig* p) { return MendPort(kControl, c, p); }},
    {"custom web access port",
     [](const ZOR_KvlConfigParts& c, const ZOR_KvlConfigParts* s, std::string* m) { return CheckPort(kWeb, c, s, m); },
     [](const ZOR_KvlConfigParts& c, const ZOR_IxoConfig* p) { return MendPort(kWeb, c, p); }},
    {"SMTP server port", &CheckSmtpPort, &MendSmtpPort},
    {"file monitor folder", &CheckFolders, &MendFolders},
    {"registry key path", &CheckKeyPaths, &MendKeyPaths},
};

}  // namespace

int ZOR_KvlStoredRules::StoredSmtpPort(uint16_t port, std::string* message) {
    if (port != 0) return 1;
    return ZOR_KvlTextCheck::Refuse(message, "invalid SMTP server port - 0");
}

// The label is set into the message: "control" gives "The control port number is invalid."
int ZOR_KvlStoredRules::CustomPort(int used, uint16_t port, const char* label, std::string* message) {
    // Port 0 is no port: a start would listen on any the system gives.
    if (!used || port != 0) return 1;
    return ZOR_KvlTextCheck::Refuse(message, std::string("The ") + label + " port number is invalid.");
}

// count is written without a test, so it must not be null. The table is static and stays owned
// here.
const tagKVL_STORED_RULE* ZOR_KvlStoredRules::Rows(size_t* count) {
    *count = std::size(kRules);
    return kRules;
}

// With stored null, nothing is passed over and the whole configuration is checked.
int ZOR_KvlStoredRules::Check(const ZOR_KvlConfigParts& config, const ZOR_KvlConfigParts* stored,
                              std::string* message) {
    for (const auto& rule : kRules)
        if (!rule.check(config, stored, message)) return 0;
    return 1;
}

// Does not stop at a mended row: an SMTP port 0 and two bad registry keys give 3.
uint32_t ZOR_KvlStoredRules::Mend(const ZOR_KvlConfigParts& config, const ZOR_IxoConfig* product) {
    uint32_t mended = 0;
    for (const auto& rule : kRules) mended += rule.mend(config, product);
    return mended;
}

/*
 * Compares a new user configuration with the stored one and runs the field checks on what differs.
 * UserConfig goes through the settings, the uniqueness of ids and names, the stored rules, and
 * then monitors, jobs and actions, and ends at the first refusal. Items are matched with their
 * stored counterparts by id, and one with the same serialised form is skipped. Without a stored
 * configuration nothing is skipped. The configurations are only read; the result is the return
 * value and the message.
 */
#include "checks/ZOR_KvlUserConfigCheck.h"
#include <cstring>
#include <set>
#include "checks/ZOR_KvlActionCheck.h"
#include "checks/ZOR_KvlScheduleCheck.h"
#include "checks/ZOR_KvlSettingsCheck.h"
#include "config/ZOR_ConfigObj.h"
#include "crypto/ZOR_Secret.h"
#include "model/ZOR_KvlAction.h"
#include "model/ZOR_KvlActionList.h"
#include "model/ZOR_KvlMonitor.h"
#include "model/ZOR_KvlMonitorCheck.h"
#include "model/ZOR_KvlMonitorList.h"
#include "model/ZOR_KvlPeriodicJob.h"
#include "model/ZOR_KvlPeriodicJobs.h"
#include "model/ZOR_KvlStoredRules.h"
#include "model/ZOR_KvlTextCheck.h"
#include "product/ZOR_KvlTypes.h"
#include "settings/ZOR_IxoConfigUser.h"
#include "text/ZOR_ShownName.h"

namespace {

int Refuse(std::string* message, const std::string& text) { return ZOR_KvlTextCheck::Refuse(message, text); }

// A message about one item of a list, under the item's kind and name.
int Under(const std::string& item, std::string* message) {
    // Called after a check has failed, since it puts the item in front of the message that check
    // left. It returns 0 so that the caller can return it directly.
    if (message) *message = item + ": " + *message;
    return 0;
}

// Two items of the same serialised form.
template <typename T>
bool SameForm(T* item, T* stored) {
    if (!stored) return false;
    ZOR_ConfigObj a("Item"), b("Item");
    // If either item fails to serialise, the two count as different, so the item is checked rather
    // than skipped.
    return item->Serialize(&a) && stored->Serialize(&b) && a.IsEqual(&b);
}

void ReadSmtp(const ZOR_IxoConfigUser* config, ZOR_KvlSettingsCheck::SmtpSettings* s) {
    s->enabled = config->GetEnableEmail();
    s->server = config->GetEmailServer();
    s->login = config->GetEmailLogin();
    s->user = config->GetEmailAccount();
    s->password = config->GetEmailPassword();
    s->connectMode = config->GetEmailConnectMode();
    s->sender = config->GetEmailAddress();
}

int Settings(const ZOR_KvlConfigParts& parts, const ZOR_KvlConfigParts* storedParts, std::string* message) {
    const ZOR_IxoConfigUser* config = parts.settings;
    const ZOR_IxoConfigUser* stored = storedParts ? storedParts->settings : nullptr;
    // Both hold a copy of a password, which their destructor wipes on every return from here.
    ZOR_KvlSettingsCheck::SmtpSettings smtp, storedSmtp;
    ReadSmtp(config, &smtp);
    if (stored) ReadSmtp(stored, &storedSmtp);
    // The group is compared as a whole. A stored server name of 300 bytes passes while nothing in
    // the group changes, but a new connect mode alone has all of it checked again, and the name is
    // then refused for its length.
    if (!(stored && smtp == storedSmtp) && !ZOR_KvlSettingsCheck::Smtp(smtp, message)) return 0;
    std::string login = config->GetServerUserName();
    if (!(stored && login == stored->GetServerUserName()) && !ZOR_KvlSettingsCheck::LoginName(login, message)) return 0;
    // The login password is compared by itself, so a new login name does not have an unchanged
    // password checked again.
    if (!(stored && ZOR_SecretEqual(config->GetServerPassword(), stored->GetServerPassword())) &&
        !ZOR_KvlSettingsCheck::LoginPassword(config->GetServerPassword(), message))
        return 0;
    if (!(storedParts && parts.reportsDir == storedParts->reportsDir) &&
        !ZOR_KvlActionCheck::ReportFolder(parts.reportsDir, message))
        return 0;
    std::string source = config->GetOdbcDataSource();
    // Source and switch are compared together because an empty source is allowed only while the
    // interface is off: turning it on with the same empty source must reach the check. The
    // switches are compared as on or off, so 1 and 2 count as equal.
    bool sameSource = stored && source == stored->GetOdbcDataSource() &&
                      (config->GetEnableOdbc() != 0) == (stored->GetEnableOdbc() != 0);
    if (!sameSource && !ZOR_KvlSettingsCheck::Odbc(config->GetEnableOdbc(), source, message)) return 0;
    std::string proxy = config->GetHttpProxyServer();
    if (!(stored && proxy == stored->GetHttpProxyServer()) && !ZOR_KvlSettingsCheck::ProxyServer(proxy, message))
        return 0;
    bool sameOdbc = stored && strcmp(config->GetOdbcUser(), stored->GetOdbcUser()) == 0 &&
                    ZOR_SecretEqual(config->GetOdbcPassword(), stored->GetOdbcPassword());
    // Name and password are checked as a pair: a change to either has both checked.
    return sameOdbc || ZOR_KvlSettingsCheck::OdbcAccount(config->GetOdbcUser(), config->GetOdbcPassword(), message);
}

}  // namespace

int ZOR_KvlUserConfigCheck::UserConfig(const ZOR_KvlConfigParts& config, const ZOR_KvlConfigParts* stored,
                                       std::string* message) {
    // The parts are used without further null tests below, so the four pointers are tested first.
    // This covers config; a stored configuration that is given must have its own parts.
    if (!config.settings || !config.monitors || !config.jobs || !config.actions)
        return Refuse(message, "User configuration is missing.");
    // UniqueItems is not given the stored configuration, so a shared id or name is refused even if
    // it was stored that way. Running it before the loops also means that no two new items of a
    // list are matched with the same stored one.
    if (!Settings(config, stored, message) || !UniqueItems(config, message)) return 0;
    // The rules the load mends by, on what changed.
    if (!ZOR_KvlStoredRules::Check(config, stored, message)) return 0;
    for (auto* it = config.monitors->head; it; it = it->next) {
        ZOR_KvlMonitor* before = nullptr;
        // An item with a new id has no counterpart and is checked in full. A changed one is
        // checked with the stored monitor beside it, which ReplacingMonitor receives.
        if (stored && stored->monitors->GetMonitor(it->item->GetId(), &before) && SameForm(it->item, before)) continue;
        if (!ZOR_KvlMonitorCheck::ReplacingMonitor(it->item, before, message))
            return Under("Monitor " + ZOR_ShownName(it->item->GetName()), message);
    }
    for (auto* it = config.jobs->head; it; it = it->next) {
        ZOR_KvlPeriodicJob* job = it->item;
        ZOR_KvlPeriodicJob* before = nullptr;
        if (stored && stored->jobs->GetJob(job->GetJobId(), &before) && SameForm(job, before)) continue;
        // Monitor names are looked up in the new list, so a job may use a monitor that arrives in
        // the same configuration. The stored job goes along so that names it already holds pass
        // even when their monitor is gone.
        if (!ZOR_KvlScheduleCheck::PeriodicJob(job, message) ||
            !ZOR_KvlScheduleCheck::JobMonitors(job, config.monitors, before, message))
            return Under("Periodic job " + ZOR_ShownName(job->GetJobName()), message);
    }
    for (auto* it = config.actions->head; it; it = it->next) {
        ZOR_KvlAction* action = it->item;
        ZOR_KvlAction* before = nullptr;
        if (stored && stored->actions->GetAction(action->GetActionId(), &before) && SameForm(action, before)) continue;
        if (!ZOR_KvlActionCheck::Action(action->GetActionType(), action->GetActionTrigger(), action->GetActionValue(),
                                        message))
            return Under("Action " + std::to_string(action->GetActionId()), message);
    }
    return 1;
}

namespace {

// The first id, or name (an empty name stands for none), that two items of a list share.
template <typename List, typename Name, typename Id>
bool FindShared(List* list, const char* kind, Name name, Id id, std::string* message) {
    std::set<std::string> names;
    std::set<uint32_t> ids;
    for (auto* it = list->head; it; it = it->next) {
        // Tested before the insert, so an item without a usable id gets this message and not one
        // about a duplicate.
        if (id(it->item) == ZOR_INVALID_ID) {
            if (message)
                *message = std::string("No ") + kind + " ID is left: every ID up to " +
                           std::to_string(ZOR_INVALID_ID - 1) + " was given.";
            return true;
        }
        if (!ids.insert(id(it->item)).second) {
            if (message) *message = std::string("Duplicate ") + kind + " ID - " + std::to_string(id(it->item));
            return true;
        }
        std::string itemName = name(it->item);
        // Names are compared byte for byte, so "Web" and "web" are two names. Empty names are
        // never inserted, so several items may have one.
        if (!itemName.empty() && !names.insert(itemName).second) {
            if (message) *message = std::string("Duplicate ") + kind + " name - " + ZOR_ShownName(itemName);
            return true;
        }
    }
    return false;
}

}  // namespace

int ZOR_KvlUserConfigCheck::UniqueItems(const ZOR_KvlConfigParts& config, std::string* message) {
    auto monitorName = [](ZOR_KvlMonitor* m) { return std::string(m->GetName()); };
    auto monitorId = [](ZOR_KvlMonitor* m) { return m->GetId(); };
    auto jobName = [](ZOR_KvlPeriodicJob* j) { return std::string(j->GetJobName()); };
    auto jobId = [](ZOR_KvlPeriodicJob* j) { return j->GetJobId(); };
    auto actionId = [](ZOR_KvlAction* a) { return a->GetActionId(); };
    // An empty name for every action leaves the name test in FindShared without effect, so actions
    // are compared by id alone.
    auto noName = [](ZOR_KvlAction*) { return std::string(); };
    if (FindShared(config.monitors, "monitor", monitorName, monitorId, message) ||
        FindShared(config.jobs, "periodic job", jobName, jobId, message) ||
        FindShared(config.actions, "action", noName, actionId, message))
        return 0;
    return 1;
}

// The configuration commands: get and set the product and the user configuration.
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "checks/ZOR_KvlFieldCheck.h"
#include "checks/ZOR_KvlUserConfigCheck.h"
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_Report.h"
#include "crypto/ZOR_Secret.h"
#include "engine/ZOR_KvlUserChange.h"
#include "model/ZOR_KvlConfigUser.h"
#include "model/ZOR_KvlPeriodicJob.h"
#include "model/ZOR_KvlPeriodicJobs.h"
#include "server/ZOR_KorvellAgent.h"
#include "server/ZOR_KorvellCtrl.h"
#include "settings/ZOR_IxoConfig.h"

int ZOR_KorvellAgent::GetProductConfig(ZOR_ConfigObj** config) {
    std::unique_ptr<ZOR_ConfigObj> obj(NewObject("ProductConfig"));
    if (!obj) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create config object");
        return 0;
    }
    if (!m_productConfig->Serialize(obj.get())) return 0;
    *config = obj.release();
    return 1;
}

int ZOR_KorvellAgent::SetProductConfig(ZOR_ConfigObj* config) {
    // Read into a copy first, so that a refused object leaves the configuration as it was.
    ZOR_IxoConfig edited(m_productConfig->GetProductType());
    ZOR_ConfigObj stored("ProductConfig");
    if (!config || !m_productConfig->Serialize(&stored) || !edited.Deserialize(&stored) ||
        !edited.Deserialize(config)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot deserialize configuration object");
        return 0;
    }
    std::string message;
    if (!ZOR_KvlFieldCheck::ProductConfig(edited, *m_productConfig, &message) ||
        !m_controller->CheckProductPorts(edited.GetControlPort(), edited.GetWebAccessPort(), &message))
        return Refused("SetProductConfig", message);
    if (!m_productConfig->Deserialize(config)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot deserialize configuration object");
        return 0;
    }
    if (!m_productConfig->SaveConfig()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Unable to save product configuration.");
        return 0;
    }
    Log("Product Configuration File Saved");
    return 1;
}

namespace {

// The passwords of the user configuration, by field name.
struct PasswordField {
    const char* name;
    const char* (ZOR_KvlConfigUser::*get)() const;
    void (ZOR_KvlConfigUser::*set)(const char*);
};

const PasswordField kPasswordFields[] = {
    {"ServerPassword", &ZOR_KvlConfigUser::GetServerPassword, &ZOR_KvlConfigUser::SetServerPassword},
    {"EmailPassword", &ZOR_KvlConfigUser::GetEmailPassword, &ZOR_KvlConfigUser::SetEmailPassword},
    {"OdbcPassword", &ZOR_KvlConfigUser::GetOdbcPassword, &ZOR_KvlConfigUser::SetOdbcPassword},
};

}  // namespace

int ZOR_KorvellAgent::GetUserConfig(ZOR_ConfigObj** config) {
    std::unique_ptr<ZOR_ConfigObj> obj(NewObject("UserConfig"));
    if (!obj) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create config object");
        return 0;
    }
    ZOR_ScopedLock lock(m_controller->UserLock());
    if (!m_userConfig->Serialize(obj.get())) return 0;
    // The stored passwords never leave the server: only whether one is set.
    for (const PasswordField& f : kPasswordFields) {
        if (!*(m_userConfig->*f.get)()) continue;
        obj->DeleteField(f.name);
        if (!obj->AddField(f.name, kPasswordMask)) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create config object");
            return 0;
        }
    }
    *config = obj.release();
    return 1;
}

void ZOR_KorvellAgent::KeepServerFields(ZOR_KvlConfigUser* edited) {
    // The mask stands for a stored password, as GetUserConfig gave it; where
    // none is stored it was typed, and is taken as the password it reads.
    for (const PasswordField& f : kPasswordFields) {
        const char* stored = (m_userConfig->*f.get)();
        if (!*stored || strcmp((edited->*f.get)(), kPasswordMask) != 0) continue;
        (edited->*f.set)(stored);
        ZOR_REPORT(ZOR_LEVEL_INFO, "SetUserConfig: %s holds the mask \"%s\": the stored password is kept.", f.name,
                   kPasswordMask);
    }
    // 0 is the default port, as on the set-up command and the settings page.
    edited->SetEmailServerPort(
        ZOR_KvlFieldCheck::SmtpPort(edited->GetEmailServerPort(), m_userConfig->GetEmailServerPort()));
    ZOR_KvlPeriodicJobs* stored = m_userConfig->GetPeriodicJobs();
    for (auto* it = edited->GetPeriodicJobs()->head; it; it = it->next) {
        ZOR_KvlPeriodicJob* before = nullptr;
        if (!stored->GetJob(it->item->GetJobId(), &before)) before = nullptr;
        it->item->KeepRunState(before);
    }
}

int ZOR_KorvellAgent::CheckPorts(ZOR_KvlConfigUser* edited, std::string* message) {
    return m_controller->CheckPortChoice(edited->GetUseCustomControlPort(), edited->GetServerControlPort(),
                                         edited->GetUseCustomWebAccessPort(), edited->GetWebAccessPort(), message);
}

int ZOR_KorvellAgent::SetUserConfig(ZOR_ConfigObj* config) {
    std::vector<uint32_t> gone;
    {
        ZOR_KvlUserChange change(m_controller);
        // Read into a copy first, so that a refused object leaves the configuration as it was.
        std::unique_ptr<ZOR_KvlConfigUser> edited(m_userConfig->Clone(m_productConfig));
        if (!config || !edited || !edited->DeserializeWhole(m_productConfig, config)) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot deserialize configuration object");
            return 0;
        }
        KeepServerFields(edited.get());
        edited->KeepServerOwn(m_userConfig, &gone);
        std::string message;
        ZOR_KvlConfigParts stored = m_userConfig->Parts();
        if (!ZOR_KvlUserConfigCheck::UserConfig(edited->Parts(), &stored, &message) ||
            !CheckPorts(edited.get(), &message))
            return Refused("SetUserConfig", message);
        bool loginChanged = strcmp(edited->GetServerUserName(), m_userConfig->GetServerUserName()) != 0 ||
                            !ZOR_SecretEqual(edited->GetServerPassword(), m_userConfig->GetServerPassword());
        if (!m_userConfig->SetConfig(m_productConfig, edited.get())) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot deserialize configuration object");
            return 0;
        }
        if (!change.Save()) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "Unable to save configuration.");
            return 0;
        }
        Log("User Configuration File Saved");
        if (loginChanged) Log("Server login changed");
    }
    // A monitor the configuration left out leaves as a deleted one does.
    m_controller->ForgetMonitors(m_clientId, gone);
    return 1;
}

// The configuration commands: get and set the product and the user configuration.
#include "server/ZOR_KorvellAgent.h"
#include <memory>
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_Report.h"
#include "model/ZOR_KvlConfigUser.h"
#include "server/ZOR_KorvellCtrl.h"
#include "server/ZOR_KvlUserChange.h"
#include "settings/ZOR_IxoConfig.h"

int ZOR_KorvellAgent::GetProductConfig(ZOR_ConfigObj** config) {
    if (!CheckLogin()) return 0;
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
    if (!CheckLogin()) return 0;
    if (!config || !m_productConfig->Deserialize(config)) {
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

int ZOR_KorvellAgent::GetUserConfig(ZOR_ConfigObj** config) {
    if (!CheckLogin()) return 0;
    std::unique_ptr<ZOR_ConfigObj> obj(NewObject("UserConfig"));
    if (!obj) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create config object");
        return 0;
    }
    auto lock = m_controller->LockUser();
    if (!m_userConfig->Serialize(obj.get())) return 0;
    *config = obj.release();
    return 1;
}

int ZOR_KorvellAgent::SetUserConfig(ZOR_ConfigObj* config) {
    if (!CheckLogin()) return 0;
    ZOR_KvlUserChange change(m_controller);
    if (!config || !m_userConfig->Deserialize(m_productConfig, config)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot deserialize configuration object");
        return 0;
    }
    if (!change.Save()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Unable to save configuration.");
        return 0;
    }
    Log("User Configuration File Saved");
    return 1;
}

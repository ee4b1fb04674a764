// An action controller over a product and user configuration of its own, with
// helpers that add actions and build job reports with changes or failed tasks.
// HOME points at a temporary folder (the folder of actions without a value).
#pragma once
#include <memory>
#include <string>
#include "actions/ZOR_KvlActionCtrl.h"
#include "engine/ZOR_KvlJob.h"
#include "hostroot/ScopedEnv.h"
#include "hostroot/ScopedTempDir.h"
#include "model/ZOR_KvlAction.h"
#include "model/ZOR_KvlConfigUser.h"
#include "report/ZOR_KvlReport.h"
#include "settings/ZOR_IxoConfig.h"

class ActionCtrlHarness {
public:
    ActionCtrlHarness() : product(200), user(&product), ctrl(&product, &user) {}
    ~ActionCtrlHarness() { ctrl.StopProcess(); }

    uint32_t AddAction(uint32_t type, uint32_t trigger, const std::string& value, int enabled = 1) {
        auto* action = new ZOR_KvlAction();
        action->SetActionType(type);
        action->SetActionTrigger(trigger);
        action->SetActionValue(value.c_str());
        action->SetEnabled(enabled);
        if (!user.GetActionList()->AddAction(action)) {
            delete action;
            return ZOR_INVALID_ID;
        }
        return action->GetActionId();
    }

    // A completed job with changes found and tasks that failed.
    static std::unique_ptr<ZOR_KvlJob> MakeJob(uint32_t changes, uint32_t failedTasks = 0) {
        auto job = std::make_unique<ZOR_KvlJob>(failedTasks, "Manual System Test", "Verification");
        for (uint32_t i = 0; i < changes; ++i) {
            std::string name = "/etc/item" + std::to_string(i);
            job->GetReport()->AddChange(0, "System Files", 2, "File Contents Changed", "old", "new", name.c_str());
        }
        for (uint32_t i = 0; i < failedTasks; ++i)
            job->MergeFailedStart(0, ("Broken " + std::to_string(i)).c_str(), "Cannot Start Task");
        job->UpdateJobReport();
        return job;
    }

    void UseSmtpServer(uint32_t port) {
        user.SetEmailServer("127.0.0.1");
        user.SetEmailServerPort(static_cast<uint16_t>(port));
        user.SetEmailSecureConnect(0);
        user.SetEmailLogin(0);
        user.SetEmailAddress("korvell@example.test");
    }

    ScopedTempDir home;
    ScopedEnv homeEnv{"HOME", home.Path().c_str()};
    ZOR_IxoConfig product;
    ZOR_KvlConfigUser user;
    ZOR_KvlActionCtrl ctrl;
};

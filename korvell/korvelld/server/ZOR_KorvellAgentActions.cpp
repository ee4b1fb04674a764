// The action commands: count, info, add, set up, enable, disable and delete one or all.
#include <string>
#include "checks/ZOR_KvlFieldCheck.h"
#include "core/ZOR_Report.h"
#include "engine/ZOR_KvlUserChange.h"
#include "model/ZOR_KvlAction.h"
#include "model/ZOR_KvlActionList.h"
#include "model/ZOR_KvlConfigUser.h"
#include "server/ZOR_KorvellAgent.h"
#include "server/ZOR_KorvellCtrl.h"
#include "text/ZOR_ShownName.h"

// The action still belongs to the list, so the pointer may be used only while the caller keeps the
// lock. An unknown id gives null, and the caller decides what that means: IsActionExists answers
// 0, SetupAction refuses.
ZOR_KvlAction* ZOR_KorvellAgent::FindAction(uint32_t actionId) {
    ZOR_KvlAction* action = nullptr;
    if (!m_userConfig->GetActionList()->GetAction(actionId, &action)) return nullptr;
    return action;
}

int ZOR_KorvellAgent::CheckAction(const char* method, uint32_t actionType, uint32_t actionTrigger,
                                  const char* actionValue) {
    // An action that could never run is refused now, not when a job ends.
    std::string message;
    // A null value is checked as an empty one.
    if (ZOR_KvlFieldCheck::Action(actionType, actionTrigger, actionValue ? actionValue : "", &message)) return 1;
    return Refused(method, message);
}

int ZOR_KorvellAgent::GetActionCount(uint32_t* count) {
    ZOR_ScopedLock lock(m_controller->UserLock());
    *count = m_userConfig->GetActionList()->Count();
    return 1;
}

int ZOR_KorvellAgent::GetActionInfo(uint32_t index, uint32_t* id, uint32_t* type, uint32_t* trigger, uint32_t* enabled,
                                    char* value) {
    ZOR_ScopedLock lock(m_controller->UserLock());
    ZOR_KvlActionList* actions = m_userConfig->GetActionList();
    // The lock is released between two commands, so a count the client read earlier may be out of
    // date and the index is tested again. With 3 actions, 0 to 2 pass and 3 is refused; an empty
    // list refuses every index. The ->item below relies on this test.
    if (index >= actions->Count()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::GetActionInfo: invalid action index - %lu", AsULong(index));
        return 0;
    }
    ZOR_KvlAction* action = actions->FindByPos(index)->item;
    *id = action->GetActionId();
    *type = action->GetActionType();
    *trigger = action->GetActionTrigger();
    *enabled = action->IsEnabled() ? 1 : 0;
    // value must have room for kTextSize bytes; a longer action value arrives cut.
    CopyText(value, action->GetActionValue());
    return 1;
}

// An unknown id is an answer, not a failure: *status and *enabled become 0 and the command still
// returns 1.
int ZOR_KorvellAgent::IsActionExists(uint32_t actionId, uint32_t* status, uint32_t* enabled) {
    ZOR_ScopedLock lock(m_controller->UserLock());
    ZOR_KvlAction* action = FindAction(actionId);
    *status = action ? 1 : 0;
    *enabled = action && action->IsEnabled() ? 1 : 0;
    return 1;
}

int ZOR_KorvellAgent::AddAction(uint32_t actionType, uint32_t actionTrigger, const char* actionValue,
                                uint32_t* actionId) {
    if (!CheckAction("AddAction", actionType, actionTrigger, actionValue)) return 0;
    // The field check needs no stored data, so a refused action never opens a change. From here on
    // m_userConfig is used, and change has to stay alive until Save has returned.
    ZOR_KvlUserChange change(m_controller);
    ZOR_KvlAction* action = nullptr;
    // The list creates the action and it has its id from there on; type, trigger and value are
    // filled in afterwards, so no return may come between this test and the setters.
    if (!m_userConfig->GetActionList()->AddAction(&action) || !action) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::AddAction: cannot add action object");
        return 0;
    }
    action->SetActionType(actionType);
    action->SetActionTrigger(actionTrigger);
    action->SetActionValue(actionValue);
    Log("Add Action: %lu - TYPE:%lu, TRIGGER:%lu, VALUE:%s", AsULong(action->GetActionId()), AsULong(actionType),
        AsULong(actionTrigger), ZOR_ShownName(action->GetActionValue()).c_str());
    *actionId = action->GetActionId();
    return change.Save(1);
}

int ZOR_KorvellAgent::SetupAction(uint32_t actionId, uint32_t actionType, uint32_t actionTrigger,
                                  const char* actionValue) {
    if (!CheckAction("SetupAction", actionType, actionTrigger, actionValue)) return 0;
    ZOR_KvlUserChange change(m_controller);
    ZOR_KvlAction* action = FindAction(actionId);
    if (!action) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::SetupAction: invalid action id - %lu", AsULong(actionId));
        return 0;
    }
    // The action is edited in place and keeps its id. Nothing here sets the enabled flag, so
    // changing a disabled action does not turn it on.
    action->SetActionTrigger(actionTrigger);
    action->SetActionType(actionType);
    action->SetActionValue(actionValue);
    Log("Setup Action: %lu - TYPE:%lu, TRIGGER:%lu, VALUE:%s", AsULong(actionId), AsULong(actionType),
        AsULong(actionTrigger), ZOR_ShownName(action->GetActionValue()).c_str());
    return change.Save(1);
}

// method is the name of the public command, so that a refusal names EnableAction or DisableAction
// instead of this helper.
int ZOR_KorvellAgent::SetActionEnabled(const char* method, uint32_t actionId, int enabled) {
    ZOR_KvlUserChange change(m_controller);
    ZOR_KvlAction* action = FindAction(actionId);
    if (!action) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::%s: invalid action id - %lu", method, AsULong(actionId));
        return 0;
    }
    action->SetEnabled(enabled);
    // Both format strings take the same single %lu argument; a changed wording has to keep it.
    Log(enabled ? "Enable Action - %lu" : "Disable Action - %lu", AsULong(actionId));
    return change.Save(1);
}

int ZOR_KorvellAgent::EnableAction(uint32_t actionId) { return SetActionEnabled("EnableAction", actionId, 1); }

int ZOR_KorvellAgent::DisableAction(uint32_t actionId) { return SetActionEnabled("DisableAction", actionId, 0); }

int ZOR_KorvellAgent::EnableAllActions() {
    Log("Enable All Actions");
    ZOR_KvlUserChange change(m_controller);
    // The whole list is changed before the one Save, rather than saving for each action. An empty
    // list skips the loop and still saves.
    for (auto* it = m_userConfig->GetActionList()->head; it; it = it->next) it->item->SetEnabled(1);
    return change.Save(1);
}

int ZOR_KorvellAgent::DisableAllActions() {
    Log("Disable All Actions");
    ZOR_KvlUserChange change(m_controller);
    for (auto* it = m_userConfig->GetActionList()->head; it; it = it->next) it->item->SetEnabled(0);
    return change.Save(1);
}

int ZOR_KorvellAgent::DeleteAction(uint32_t actionId) {
    Log("Delete Action - %lu", AsULong(actionId));
    ZOR_KvlUserChange change(m_controller);
    // An id that matches nothing is reported by the list; the command succeeds either way.
    (void)m_userConfig->GetActionList()->DeleteAction(actionId);
    return change.Save(1);
}

int ZOR_KorvellAgent::DeleteAllActions() {
    Log("Delete all actions");
    ZOR_KvlUserChange change(m_controller);
    // The count is not tested first, so clearing an empty list goes on to Save as well.
    m_userConfig->GetActionList()->ClearAll();
    return change.Save(1);
}

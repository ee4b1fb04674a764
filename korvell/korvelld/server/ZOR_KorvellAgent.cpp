/*
 * Holds what the agent's command groups share: copying reply text, creating reply objects,
 * reporting refusals and logging for a client. Refused turns a failed field check into an error
 * report and a 0, so a command can return its result directly. Log reads m_clientId on each call,
 * so SetClientId has to run first for a line to carry the right id.
 */
#include "server/ZOR_KorvellAgent.h"
#include <cstdarg>
#include <cstdio>
#include <new>
#include <vector>
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_Report.h"
#include "engine/ZOR_KvlTask.h"
#include "server/ZOR_KorvellCtrl.h"
#include "text/ZOR_OneLine.h"
#include "text/ZOR_ShownName.h"

// A null src gives an empty string; text beyond kTextSize - 1 bytes is cut, still terminated.
void ZOR_KorvellAgent::CopyText(char* dst, const char* src) {
    if (!dst) return;
    snprintf(dst, kTextSize, "%s", src ? src : "");
}

ZOR_ConfigObj* ZOR_KorvellAgent::NewObject(const char* name) { return new (std::nothrow) ZOR_ConfigObj(name); }

int ZOR_KorvellAgent::Refused(const char* method, const std::string& message) {
    ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::%s: %s", method, ZOR_LineSafe(message).c_str());
    return 0;
}

bool ZOR_KorvellAgent::IsEnding(ZOR_KvlTask* task) {
    return task->IsActive() && task->GetStatus() != ZOR_STATUS_RUNNING;
}

ZOR_KorvellAgent::ZOR_KorvellAgent(ZOR_IxoConfig* productConfig, ZOR_KvlConfigUser* userConfig, ZOR_DebugLog* debugLog,
                                   ZOR_Event* stopEvent, ZOR_KorvellServer* server, ZOR_KorvellCtrl* controller)
    : m_productConfig(productConfig),
      m_userConfig(userConfig),
      m_debugLog(debugLog),
      m_stopEvent(stopEvent),
      m_server(server),
      m_controller(controller),
      m_taskManager(controller ? controller->GetTaskManager() : nullptr) {
    // A null controller also leaves the task manager null. m_server is not part of the test.
    if (m_productConfig && m_userConfig && m_debugLog && m_stopEvent && m_controller && m_taskManager) m_valid = 1;
}

ZOR_KorvellAgent::~ZOR_KorvellAgent() {
    if (!m_userName.empty() && !m_hostName.empty())
        Log("%s@%s - Disconnected", ZOR_ShownName(m_userName).c_str(), ZOR_ShownName(m_hostName).c_str());
}

int ZOR_KorvellAgent::IsAgent() { return 1; }

void ZOR_KorvellAgent::Log(const char* format, ...) {
    std::vector<char> text(kMaxLogLine + 1);
    // For client 7 the prefix "AGENT:7 - " takes 10 bytes, so the text starts at offset 10 with
    // 4086 left, terminator included; longer text is cut.
    int used = snprintf(text.data(), text.size(), "AGENT:%ld - ", AsLong(m_clientId));
    if (used < 0) return;
    va_list args;
    va_start(args, format);
    vsnprintf(text.data() + used, text.size() - static_cast<size_t>(used), format, args);
    va_end(args);
    // Names were escaped where they entered; nothing else breaks the line.
    ZOR_REPORT(ZOR_LEVEL_INFO, "%s", ZOR_LineSafe(text.data()).c_str());
}

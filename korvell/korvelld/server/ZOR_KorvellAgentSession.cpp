// The session commands: login, status and server information, the debug log, stop and suspend.
#include <unistd.h>
#include <memory>
#include <string>
#include "base/libixo.h"
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_Report.h"
#include "core/ZOR_Sync.h"
#include "log/ZOR_DebugLog.h"
#include "model/ZOR_KvlConfigUser.h"
#include "protocol/ZOR_KorvellFields.h"
#include "protocol/ZOR_KvlLoginCheck.h"
#include "server/ZOR_KorvellAgent.h"
#include "server/ZOR_KorvellCtrl.h"
#include "settings/ZOR_IxoConfig.h"
#include "text/ZOR_ShownName.h"

namespace {

namespace StatusObj = ZOR_KorvellFields::StatusObj;

// Answers the commands about the client's session and about the server itself. Login checks the
// credentials against the user configuration and, on a match, records who is connected in
// m_hostName and m_userName. The status and information replies share LocalHostName, which gives
// "" on failure, so they are still sent without a host name. Its buffer is zeroed and gethostname
// is told one byte less than its size, so even a name that was cut short ends in a null.
std::string LocalHostName() {
    char buf[ZOR_NAME_SIZE] = {};
    if (gethostname(buf, sizeof buf - 1) != 0) return "";
    return buf;
}

}  // namespace

// Serialize takes count before lastMessageId, the reverse of this method's parameters. Both are
// uint32_t, so the compiler would not notice if they were swapped.
int ZOR_KorvellAgent::GetDebugLog(uint32_t lastMessageId, uint32_t count, uint32_t* logSessionId,
                                  ZOR_ConfigObj** debugLogObj) {
    std::unique_ptr<ZOR_ConfigObj> obj(NewObject("DebugLog"));
    if (!obj) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create debug log object");
        return 0;
    }
    if (!m_debugLog->Serialize(obj.get(), count, lastMessageId)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot serialize debug log.");
        return 0;
    }
    *logSessionId = m_debugLog->GetSessionId();
    *debugLogObj = obj.release();
    return 1;
}

// The entry is logged after the clear so that the record of the clearing is not wiped along with
// the rest.
int ZOR_KorvellAgent::ClearDebugLog() {
    m_debugLog->Clear();
    Log("Clear Debug Log");
    return 1;
}

// A wrong login is still a completed command: it returns 1 with *loginStatus 0. The names are
// cleared first, so a failed attempt on a session that was logged in does not keep the earlier
// user's name.
int ZOR_KorvellAgent::Login(const char* hostName, const char* userName, const char* password, uint32_t* loginStatus) {
    m_hostName.clear();
    m_userName.clear();
    bool match;
    {
        // The lock covers just the comparison, since the stored name and password are read from
        // the shared configuration.
        ZOR_ScopedLock lock(m_controller->UserLock());
        match = ZOR_KvlLoginCheck::Matches(userName, password, m_userConfig->GetServerUserName(),
                                           m_userConfig->GetServerPassword());
    }
    if (!match) {
        // Logged by the server, summed per interval.
        *loginStatus = 0;
        return 1;
    }
    m_hostName = (hostName ? hostName : "");
    m_userName = (userName ? userName : "");
    Log("%s@%s - Connected", ZOR_ShownName(m_userName).c_str(), ZOR_ShownName(m_hostName).c_str());
    *loginStatus = 1;
    return 1;
}

int ZOR_KorvellAgent::GetStatus(uint32_t* status) {
    *status = 1;
    return 1;
}

int ZOR_KorvellAgent::GetStatusObj(ZOR_ConfigObj** statusObj) {
    std::unique_ptr<ZOR_ConfigObj> obj(NewObject("ServerStatus"));
    if (!obj) return 0;
    std::string host = LocalHostName();
    if (!obj->AddField(StatusObj::kStatus, "Ok") || !obj->AddField(StatusObj::kVersion, KVL_SERVER_VERSION) ||
        !obj->AddField(StatusObj::kHostName, host.c_str()))
        return 0;
    *statusObj = obj.release();
    return 1;
}

int ZOR_KorvellAgent::GetServerInfo(char* hostName, char* version) {
    CopyText(hostName, LocalHostName().c_str());
    CopyText(version, KVL_SERVER_VERSION);
    return 1;
}

// Sets the event and returns at once, so a result of 1 means that the stop was requested and not
// that it is complete.
int ZOR_KorvellAgent::StopServer() {
    m_stopEvent->Set();
    return 1;
}

int ZOR_KorvellAgent::Suspend() {
    Log("%s Suspended", ZOR_GetProductName(m_productConfig->GetProductType()));
    return 1;
}

// The SMTP commands: set up, show and test the server's SMTP settings.
#include <cstdint>
#include <memory>
#include <string>
#include "checks/ZOR_KvlFieldCheck.h"
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_Report.h"
#include "crypto/ZOR_Secret.h"
#include "engine/ZOR_KvlUserChange.h"
#include "model/ZOR_KvlConfigUser.h"
#include "net/ZOR_SmtpClient.h"
#include "protocol/ZOR_KorvellFields.h"
#include "server/ZOR_KorvellAgent.h"
#include "server/ZOR_KorvellCtrl.h"

namespace {

namespace SmtpSetup = ZOR_KorvellFields::SmtpSetup;

// Stores, shows and tests the server's mail settings. SetupSmtpServer gathers its arguments in an
// SmtpSettings, checks them, tries them through ConnectSmtp if asked, and only then writes them to
// m_userConfig. TestSmtpServer takes the same ConnectSmtp path with the stored values, copied by
// ReadSmtpSettings. A refused set-up or failed test is told through *status, with the set-up's
// reason kept in m_smtpSetupReason, while the call itself returns 1. A connect mode outside the
// three known ones is shown as "INV".
const char* SmtpConnectModeText(uint32_t mode) {
    if (mode == ZOR_SMTP_TLS_IF_AVAILABLE) return "TLS, If Available";
    if (mode == ZOR_SMTP_TLS) return "TLS";
    if (mode == ZOR_SMTP_SSL) return "SSL";
    return "INV";
}

}  // namespace

// Each SmtpSettings holds a readable copy of the password. Wiping it in the destructor covers
// every way out of the methods that use one, early returns included.
ZOR_KorvellAgent::SmtpSettings::~SmtpSettings() { ZOR_SecretWipe(&password); }

// Copies all the values under one lock, so that they belong together, and lets the caller connect
// afterwards without holding UserLock during network waits.
ZOR_KorvellAgent::SmtpSettings ZOR_KorvellAgent::ReadSmtpSettings() {
    ZOR_ScopedLock lock(m_controller->UserLock());
    SmtpSettings s;
    s.server = m_userConfig->GetEmailServer();
    s.port = m_userConfig->GetEmailServerPort();
    s.user = m_userConfig->GetEmailAccount();
    s.password = m_userConfig->GetEmailPassword();
    s.login = m_userConfig->GetEmailLogin();
    s.secure = m_userConfig->GetEmailSecureConnect();
    s.mode = m_userConfig->GetEmailConnectMode();
    return s;
}

// Makes a trial connection and closes it again, whether or not it succeeded. A failure is always
// reported; the caller gets the text as well if it passes a reason, which may be null.
int ZOR_KorvellAgent::ConnectSmtp(const SmtpSettings& s, std::string* reason) {
    ZOR_SmtpClient smtp;
    // Within the client's reply time.
    smtp.SetTimeouts(kSmtpConnectSeconds, kSmtpTotalSeconds);
    // An invalid client ends the test before Connect is called.
    int ok = smtp.IsValid() &&
             smtp.Connect(s.server.c_str(), s.port, s.user.c_str(), s.password.c_str(), s.login, s.secure, s.mode);
    smtp.Disconnect();
    if (ok) return 1;
    ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot connect to the specified SMTP server.");
    if (reason) *reason = std::string("Cannot connect to the specified SMTP server: ") + smtp.GetErrorText();
    return 0;
}

// Returns 1 where other commands return the result of Refused: the command ran, and the client
// learns of the refusal from *status, still 0, and from the reason kept here.
int ZOR_KorvellAgent::RefuseSmtpSetup(const std::string& reason) {
    m_smtpSetupReason = reason;
    Refused("SetupSmtpServer", reason);
    return 1;
}

// There are three outcomes: 1 with *status 1 when the settings are stored, 1 with *status 0 when
// they are refused or the test connection fails, and 0 when saving fails.
int ZOR_KorvellAgent::SetupSmtpServer(const char* serverName, const char* userName, const char* password,
                                      const char* sourceAddress, uint32_t port, uint32_t connectMode,
                                      uint32_t secureConnect, uint32_t doLogin, uint32_t doVerify, uint32_t* status) {
    *status = 0;
    // Cleared at the start so that the reason for an earlier refusal is not taken for this call's.
    m_smtpSetupReason.clear();
    SmtpSettings s;
    s.server = serverName ? serverName : "";
    s.port = port;
    s.user = userName ? userName : "";
    s.password = password ? password : "";
    s.login = doLogin ? 1 : 0;
    s.secure = secureConnect ? 1 : 0;
    s.mode = connectMode;
    std::string source = sourceAddress ? sourceAddress : "";
    // The port arrives in 32 bits but is stored in 16. Without this check 65561 would be cut to 25
    // by the cast further down and be accepted as a different port.
    if (port > UINT16_MAX) return RefuseSmtpSetup("Invalid SMTP server port - " + std::to_string(port));
    // 0 is the default port, as on the settings page.
    if (port == 0) port = ZOR_KvlFieldCheck::kDefaultSmtpPort;
    // Set a second time because the value copied above may have been 0; the test connection must
    // use the same port that is stored.
    s.port = port;
    // The set-up switches mail on: checked as the settings page checks it.
    ZOR_KvlFieldCheck::SmtpSettings check;
    check.enabled = 1;
    check.server = s.server;
    check.login = s.login;
    check.user = s.user;
    check.password = s.password;
    check.connectMode = connectMode;
    check.sender = source;
    std::string message;
    if (!ZOR_KvlFieldCheck::Smtp(check, &message)) return RefuseSmtpSetup(message);
    // The test connection runs without the lock; the settings are stored after it.
    if (doVerify && !ConnectSmtp(s, &message)) {
        // ConnectSmtp has already reported the failure, so only the reason is kept and
        // RefuseSmtpSetup is not used. The configuration has not been touched at this point.
        m_smtpSetupReason = message;
        return 1;
    }
    ZOR_KvlUserChange change(m_controller);
    m_userConfig->SetEmailServer(s.server.c_str());
    m_userConfig->SetEmailServerPort(static_cast<uint16_t>(port));
    m_userConfig->SetEmailAccount(s.user.c_str());
    m_userConfig->SetEmailPassword(s.password.c_str());
    m_userConfig->SetEmailAddress(source.c_str());
    m_userConfig->SetEmailConnectMode(connectMode);
    m_userConfig->SetEmailSecureConnect(s.secure);
    m_userConfig->SetEmailLogin(s.login);
    m_userConfig->SetEnableEmail(1);
    // *status has been 0 since the start and becomes 1 only after a successful save, so a client
    // never sees success for settings that were not saved.
    if (!change.Save(1)) return 0;
    Log("SMTP server configuration updated");
    *status = 1;
    return 1;
}

int ZOR_KorvellAgent::GetSmtpServerSetup(ZOR_ConfigObj** configObj) {
    std::unique_ptr<ZOR_ConfigObj> obj(NewObject("Config"));
    if (!obj) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::GetSmtpServerSetup: cannot create config object");
        return 0;
    }
    // Held until the reply object is complete, so all its fields describe the same state of the
    // settings.
    ZOR_ScopedLock lock(m_controller->UserLock());
    ZOR_KvlConfigUser* u = m_userConfig;
    // The stored password never leaves the server: only whether one is set.
    const char* passwordMask = u->GetEmailPassword()[0] ? kPasswordMask : "";
    if (!obj->AddField(SmtpSetup::kEnabled, u->GetEnableEmail() ? "Enabled" : "Disabled") ||
        !obj->AddField(SmtpSetup::kSourceAddress, u->GetEmailAddress()) ||
        !obj->AddField(SmtpSetup::kServer, u->GetEmailServer()) ||
        !obj->AddField(SmtpSetup::kPort, u->GetEmailServerPort()) ||
        !obj->AddField(SmtpSetup::kLogin, u->GetEmailLogin() ? "Yes" : "No") ||
        !obj->AddField(SmtpSetup::kUserName, u->GetEmailAccount()) ||
        !obj->AddField(SmtpSetup::kPassword, passwordMask) ||
        !obj->AddField(SmtpSetup::kSecureConnect, u->GetEmailSecureConnect() ? "Yes" : "No") ||
        !obj->AddField(SmtpSetup::kConnectMode, SmtpConnectModeText(u->GetEmailConnectMode()))) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::GetSmtpServerSetup: cannot create config object");
        return 0;
    }
    *configObj = obj.release();
    return 1;
}

// Returns 1 whether or not the test succeeds; *status carries the outcome. With mail disabled no
// connection is tried and *status stays 0.
int ZOR_KorvellAgent::TestSmtpServer(uint32_t* status) {
    *status = 0;
    int enabled;
    {
        // The block ends the lock before ReadSmtpSettings takes it again and before the
        // connection, which can take seconds.
        ZOR_ScopedLock lock(m_controller->UserLock());
        enabled = m_userConfig->GetEnableEmail();
    }
    if (!enabled) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "E-Mail Notifications are disabled");
        return 1;
    }
    *status = ConnectSmtp(ReadSmtpSettings(), nullptr) ? 1 : 0;
    return 1;
}

// The SMTP commands: set, show and test the server's SMTP settings.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include "checks/ZOR_KvlFieldCheck.h"
#include "commands/ZOR_Korvell.h"
#include "commands/ZOR_KorvellRefusal.h"
#include "crypto/ZOR_Secret.h"
#include "net/ZOR_SmtpClient.h"
#include "protocol/ZOR_KorvellFields.h"
#include "protocol/ZOR_KorvellInterface.h"
#include "text/ZOR_OneLine.h"
#include "text/ZOR_ShownName.h"

namespace {

constexpr uint32_t kDefaultSmtpPort = 25;
constexpr const char* kPasswordField = ZOR_KorvellFields::SmtpSetup::kPassword;
constexpr const char* kPlainMode = "None, Plain SMTP";

std::string Upper(std::string text) {
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF.
    for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
}

// What setup_smtp_server sends, in the order of the call.
struct SmtpSetup {
    std::string server;
    std::string user;
    std::string password;
    std::string source;
    uint32_t port = kDefaultSmtpPort;
    uint32_t connectMode = ZOR_SMTP_TLS_IF_AVAILABLE;
    uint32_t secureConnect = 0;
    uint32_t doLogin = 1;
    uint32_t doVerify = 1;
    // Runs on every way out of SetupSmtpServer, so the early returns wipe the password as well.
    ~SmtpSetup() { ZOR_SecretWipe(&password); }
};

}  // namespace

// Reads and checks every option before it connects, so a wrong value ends the command without
// touching the server. Options left out keep the defaults of SmtpSetup.
int ZOR_Korvell::SetupSmtpServer() {
    struct Required {
        const char* key;
        std::string* value;
        const char* missing;
        bool forLogin;
    };
    SmtpSetup s;
    // Without a login (smtp_login 0) the server needs neither a user name nor a password.
    std::string login;
    uint64_t number = 0;
    // A first look at smtp_login, needed because the loop below must know whether user and
    // password may be missing. A value that is not a number leaves noLogin false here and gets its
    // message from GetNumberOption further down.
    bool noLogin = m_params.GetField("smtp_login", &login) && ZOR_KvlFieldCheck::Decimal(login, UINT32_MAX, &number) &&
                   number == 0;
    int found = 0;
    for (const Required& r :
         {Required{"smtp_server", &s.server, "SMTP server name is missing.\n", false},
          Required{"smtp_user", &s.user, "SMTP user name is missing.\n", true},
          Required{"smtp_password", &s.password, "SMTP password is missing.\n", true},
          Required{"smtp_source_address", &s.source, "E-Mail source address is missing.\n", false}}) {
        // A negative result has already printed its own message, so only a missing value needs one
        // here.
        found = GetTextOption(r.key, r.value);
        if (found < 0) return 0;
        // With smtp_login 0 a missing user or password is accepted and goes out as an empty
        // string; the server name and source address are required in either case.
        if (found == 0 && !(r.forLogin && noLogin)) {
            printf("%s", r.missing);
            return 0;
        }
    }
    found = GetNumberOption("smtp_port", UINT16_MAX, &number);
    if (found < 0) return 0;
    // Port 0 is treated like no port at all and keeps the default of 25.
    if (found && number != 0) s.port = static_cast<uint32_t>(number);
    std::string mode;
    found = GetTextOption("smtp_connect", &mode);
    if (found < 0) return 0;
    if (found) {
        // Upper case makes "ssl" and "Tls" valid too. Without the option the mode stays
        // ZOR_SMTP_TLS_IF_AVAILABLE and secureConnect stays 0; naming either mode sets it to 1.
        mode = Upper(mode);
        if (mode == "SSL") {
            s.connectMode = ZOR_SMTP_SSL;
        } else if (mode == "TLS") {
            s.connectMode = ZOR_SMTP_TLS;
        } else {
            printf("Invalid SMTP connect mode - %s\n", ZOR_ShownName(mode).c_str());
            return 0;
        }
        s.secureConnect = 1;
    }
    found = GetNumberOption("smtp_login", UINT32_MAX, &number);
    if (found < 0) return 0;
    if (found) s.doLogin = static_cast<uint32_t>(number);
    found = GetNumberOption("smtp_verify", UINT32_MAX, &number);
    if (found < 0) return 0;
    if (found) s.doVerify = static_cast<uint32_t>(number);

    std::unique_ptr<ZOR_KorvellInterface> connection = Connect();
    if (!connection) return 0;
    uint32_t status = 0;
    // There are two ways to fail: the call itself is refused, or it goes through and reports a
    // status other than 1. The reason is looked up in that order below.
    if (!connection->SetupSmtpServer(s.server.c_str(), s.user.c_str(), s.password.c_str(), s.source.c_str(), s.port,
                                     s.connectMode, s.secureConnect, s.doLogin, s.doVerify, &status) ||
        status != 1) {
        printf("Cannot setup SMTP server.\n");
        // The reason of a refused call, else that of a failed test connection.
        std::string reason = connection->GetRefusalReason();
        if (reason.empty()) reason = connection->GetSmtpSetupReason();
        if (!reason.empty()) printf("%s\n", ZOR_LineSafe(reason).c_str());
        return 0;
    }
    printf("SMTP Server configuration updated.\n");
    return 1;
}

int ZOR_Korvell::ShowSmtpServer() {
    ZOR_ConfigObj* rawSetup = nullptr;
    auto connection = ConnectAndCall([&](ZOR_KorvellInterface* c) { return c->GetSmtpServerSetup(&rawSetup); },
                                     "Cannot get SMTP server setup.\n");
    if (!connection) return 0;
    std::unique_ptr<ZOR_ConfigObj> setup(rawSetup);
    // The setup is owned here by now and is printed without the connection, which can therefore
    // close first.
    connection.reset();
    // Without a secure connection the mail goes plain, whatever mode is stored.
    std::string secure;
    // Only the exact text "No" counts as plain; if the field is absent or holds something else,
    // the stored connect mode is shown.
    bool plain = setup->GetField(ZOR_KorvellFields::SmtpSetup::kSecureConnect, &secure) && secure == "No";
    for (ZOR_Field* field = setup->GetFieldList()->GetHead(); field; field = field->next) {
        const char* name = field->GetName() ? field->GetName() : "";
        // The password field is skipped, so it never reaches the console.
        if (strcmp(name, kPasswordField) == 0) continue;
        if (plain && strcmp(name, ZOR_KorvellFields::SmtpSetup::kConnectMode) == 0) {
            printf("%-24s %s\n", name, kPlainMode);
            continue;
        }
        printf("%-24s %s\n", name, ZOR_ShownName(field->GetValue()).c_str());
    }
    return 1;
}

int ZOR_Korvell::TestSmtpServer() {
    uint32_t status = 0;
    auto connection = ConnectAndCall([&](ZOR_KorvellInterface* c) { return c->TestSmtpServer(&status); },
                                     "Cannot test SMTP server.\n");
    if (!connection) return 0;
    // A refused call was already reported by ConnectAndCall; this is the case where the server
    // answered but its own test failed.
    if (status != 1) {
        printf("Unable to connect to the specified SMTP server.\n");
        return 0;
    }
    printf("Successfully connected to the specified SMTP server.\n");
    return 1;
}

/*
 * Checks groups of settings before they are stored and stops at the first problem in each. The
 * e-mail, ODBC, proxy and login checks look at the given values alone, built from the shared
 * length and control-character tests. SmtpPort and ProductConfig also take the stored values, so
 * that an old value given back unchanged is kept. ProductConfig reads the file system as well, so
 * its answer depends on the host it runs on.
 */
#include "checks/ZOR_KvlSettingsCheck.h"
#include <sys/stat.h>
#include "checks/ZOR_KvlActionCheck.h"
#include "crypto/ZOR_Secret.h"
#include "model/ZOR_KvlTextCheck.h"
#include "net/ZOR_SmtpClient.h"
#include "net/ZOR_SmtpMessage.h"
#include "settings/ZOR_IxoConfig.h"
#include "text/ZOR_ShownName.h"

namespace {

using Text = ZOR_KvlTextCheck;

bool HasControl(const std::string& text, bool lineBreaksAllowed) { return Text::HasControl(text, lineBreaksAllowed); }

int Refuse(std::string* message, const std::string& text) { return Text::Refuse(message, text); }

int Length(const char* label, const std::string& text, std::string* message) {
    return Text::Length(label, text, message);
}

// One past the highest connect mode, so modes 0 to ZOR_SMTP_SSL pass and the first refused number
// is this one.
constexpr uint32_t kSmtpConnectModes = ZOR_SMTP_SSL + 1;

// Why the next start could not use path as its folder ("" when it can).
std::string FolderProblem(const std::string& what, const std::string& path) {
    // stat follows symbolic links, so a link that leads to a folder counts as a folder.
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return what + " does not exist - " + path;
    if (!S_ISDIR(st.st_mode)) return what + " is not a folder - " + path;
    return "";
}

}  // namespace

// Clears the password when the settings go out of scope. Each copy of the struct has its own
// string and wipes its own.
ZOR_KvlSettingsCheck::SmtpSettings::~SmtpSettings() { ZOR_SecretWipe(&password); }

int ZOR_KvlSettingsCheck::Smtp(const SmtpSettings& s, std::string* message) {
    // The table points at the strings in s, so the loop makes no further copy of the password that
    // would be left unwiped.
    const std::pair<const char*, const std::string*> texts[] = {{"The SMTP server host name", &s.server},
                                                                {"The SMTP user name", &s.user},
                                                                {"The SMTP user password", &s.password},
                                                                {"The source E-Mail address", &s.sender}};
    for (const auto& [label, text] : texts) {
        // The NUL byte is tested apart from the line breaks but shares their message, which names
        // all four fields and shows no value, the password included.
        if (!ZOR_SmtpMessage::IsOneLine(*text) || text->find('\0') != std::string::npos)
            return Refuse(message,
                          "The SMTP server, user name, password and source address must not contain line "
                          "breaks.");
        if (!Length(label, *text, message)) return 0;
    }
    // Text form, length and connect mode are checked before the enabled test, so settings kept for
    // a switched-off server must still be well formed; just the missing values and the sender's
    // address form are excused.
    if (s.connectMode >= kSmtpConnectModes)
        return Refuse(message, "Invalid SMTP connect mode - " + std::to_string(s.connectMode));
    // Settings of a mail server that is switched off are kept for later.
    if (!s.enabled) return 1;
    if (s.server.empty()) return Refuse(message, "The SMTP server host name is missing.");
    if (s.login && s.user.empty()) return Refuse(message, "The SMTP user name is missing.");
    if (s.login && s.password.empty()) return Refuse(message, "The SMTP user password is missing.");
    if (s.sender.empty()) return Refuse(message, "The source E-Mail address is missing.");
    // EmailAddress is given the caller's message, but the refusal that follows is worded for the
    // source address, so the user can tell which address is meant.
    if (!ZOR_KvlActionCheck::EmailAddress(s.sender, message))
        return Refuse(message, "Invalid source E-Mail address - " + ZOR_ShownName(s.sender));
    return 1;
}

uint16_t ZOR_KvlSettingsCheck::SmtpPort(uint16_t given, uint16_t stored) {
    // A given 0 with 587 stored becomes 25; with 0 stored it stays 0. A given port other than 0 is
    // returned as it is.
    return given == 0 && stored != 0 ? kDefaultSmtpPort : given;
}

int ZOR_KvlSettingsCheck::OdbcDataSource(const std::string& source, std::string* message) {
    if (!Length("The ODBC data source", source, message)) return 0;
    if (HasControl(source, false)) return Refuse(message, "The ODBC data source must not contain control characters.");
    return 1;
}

int ZOR_KvlSettingsCheck::Odbc(int enabled, const std::string& source, std::string* message) {
    // The switch matters just for an empty source. A source kept while the interface is off still
    // has to pass the length and control-character tests.
    if (enabled && source.empty()) return Refuse(message, "ODBC Data source is missing.");
    return OdbcDataSource(source, message);
}

int ZOR_KvlSettingsCheck::ProxyServer(const std::string& server, std::string* message) {
    return Length("The HTTP proxy server name", server, message);
}

int ZOR_KvlSettingsCheck::OdbcAccount(const std::string& user, const std::string& password, std::string* message) {
    // The user name is checked first; when it fails, the password is not looked at and the message
    // stays about the name.
    return Length("The ODBC user name", user, message) && Length("The ODBC password", password, message);
}

int ZOR_KvlSettingsCheck::LoginName(const std::string& name, std::string* message) {
    if (name.empty()) return Refuse(message, "Server login name is missing.");
    if (!Length("Server login name", name, message)) return 0;
    if (HasControl(name, false)) return Refuse(message, "Server login name must not contain control characters.");
    return 1;
}

int ZOR_KvlSettingsCheck::LoginPassword(const std::string& password, std::string* message) {
    // An empty password would let anyone in on the command port.
    if (password.empty()) return Refuse(message, "Server login password is missing.");
    return Length("Server login password", password, message);
}

int ZOR_KvlSettingsCheck::ProductConfig(const ZOR_IxoConfig& config, const ZOR_IxoConfig& stored,
                                        std::string* message) {
    // The product type cannot be changed by a new configuration, whatever the other fields hold.
    if (config.GetProductType() != stored.GetProductType())
        return Refuse(message, "Invalid product type - " + std::to_string(config.GetProductType()));
    // Port 0 is no port: the next start would listen on any the system gives.
    const struct {
        const char* problem;
        uint16_t port;
        // The stored port: a 0 that was already stored passes, while a change from 8080 to 0 is
        // refused.
        uint16_t before;
    } ports[] = {{"The control port number is invalid.", config.GetControlPort(), stored.GetControlPort()},
                 {"The web access port number is invalid.", config.GetWebAccessPort(), stored.GetWebAccessPort()}};
    for (const auto& p : ports)
        if (p.port == 0 && p.port != p.before) return Refuse(message, p.problem);
    // One port cannot serve both servers, whatever a command line gives them.
    bool portsChanged = ports[0].port != ports[0].before || ports[1].port != ports[1].before;
    // With 8000 and 8080 stored, moving the first to 8080 is refused. Two equal ports that were
    // both stored that way pass, as neither has changed.
    if (portsChanged && ports[0].port == ports[1].port)
        return Refuse(message, "The control port and the web access port must not be the same.");
    const struct {
        const char* what;
        std::string path;
        std::string before;
    } folders[] = {{"Root folder", config.GetRootDir(), stored.GetRootDir()},
                   {"Web folder", config.GetHttpdDir(), stored.GetHttpdDir()}};
    for (const auto& f : folders) {
        // An unchanged folder is not looked up, so a stored folder that has since gone from the
        // disk does not block a change to another setting.
        if (f.path == f.before) continue;
        if (HasControl(f.path, false))
            return Refuse(message, std::string(f.what) + " must not contain control characters.");
        // The empty test keeps path[0] from being read as a real first character, and an empty
        // path gets the same message as a relative one.
        if (f.path.empty() || f.path[0] != '/')
            return Refuse(message, std::string(f.what) + " must be an absolute path - " + f.path);
        std::string problem = FolderProblem(f.what, f.path);
        if (!problem.empty()) return Refuse(message, problem);
    }
    return 1;
}

// Connection and login, option reading and the confirmation question.
#include <unistd.h>
#include <cctype>
#include <cstdio>
#include <memory>
#include "base/libixo.h"
#include "commands/ZOR_Korvell.h"
#include "commands/ZOR_KorvellRefusal.h"
#include "console/ZOR_KorvellConsole.h"
#include "core/ZOR_Report.h"
#include "protocol/ZOR_KorvellInterface.h"
#include "text/ZOR_ShownName.h"

namespace {

std::string LocalHostName() {
    char name[256] = {0};
    // One byte is held back so that the name stays null-terminated even when gethostname cuts it
    // short.
    if (gethostname(name, sizeof name - 1) != 0) return "localhost";
    return name;
}

}  // namespace

// Gives 1 for a usable value, 0 when the option is absent or empty, and -1 after printing that it
// is too long. The value is left empty unless the result is 1, so callers can test for a negative
// result first and then apply a default on 0.
int ZOR_Korvell::GetTextOption(const char* key, std::string* value) {
    value->clear();
    std::string text;
    if (!m_params.GetField(key, &text) || text.empty()) return 0;
    if (text.size() > kMaxText) {
        printf("The value of -%s is longer than %zu bytes.\n", key, kMaxText);
        return -1;
    }
    *value = text;
    return 1;
}

int ZOR_Korvell::GetRequiredTextOption(const char* key, std::string* value, const char* missing) {
    int found = GetTextOption(key, value);
    // Only 0 needs the caller's message; -1 has already printed its own. Both come back as 0.
    if (found == 0) printf("%s", missing);
    return found > 0;
}

// Uses the same 1, 0 and -1 as GetTextOption. On 0 the value is not written, so the caller's
// starting value stands.
int ZOR_Korvell::GetNumberOption(const char* key, uint64_t max, uint64_t* value) {
    ZOR_Field* field = nullptr;
    if (!m_params.GetFieldByName(key, &field) || !field || field->GetValue()[0] == '\0') return 0;
    if (!field->ReadUnsigned(max, value)) {
        printf("Invalid value of -%s - %s\n", key, ZOR_ShownName(field->GetValue()).c_str());
        return -1;
    }
    return 1;
}

int ZOR_Korvell::Refused(const std::string& message) {
    printf("%s\n", message.c_str());
    return 0;
}

int ZOR_Korvell::Confirm(const char* question) {
    fputs(question, stdout);
    // The question may lack a line break at its end, so it is flushed to be visible before the
    // read blocks.
    fflush(stdout);
    std::string answer;
    ZOR_KorvellConsole::ReadLine(&answer, kMaxText);
    for (char& c : answer) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    // Only the whole word, in any case, confirms: "yes" passes, while "y" or an empty line aborts.
    if (answer == "YES") return 1;
    printf("Operation aborted.\n");
    return 0;
}

// Returns a connection that is logged in and has answered a request for the server's info, or null
// after the failure was reported. Callers therefore print nothing more on null.
std::unique_ptr<ZOR_KorvellInterface> ZOR_Korvell::Connect() {
    std::string host;
    std::string user;
    std::string password;
    int found = GetTextOption("host", &host);
    if (found < 0) return nullptr;
    if (found == 0) host = "localhost";
    uint64_t port = 0;
    if (GetNumberOption("port", UINT16_MAX, &port) < 0) return nullptr;
    // An absent port option leaves the 0 set above, so leaving it out and giving 0 both select the
    // product's control port.
    if (port == 0) port = ZOR_GetServerControlPort(ZOR_PRODUCT_KORVELL_SERVER);
    found = GetTextOption("user", &user);
    if (found < 0) return nullptr;
    if (found == 0) user = m_userConfig.GetServerUserName();
    found = GetTextOption("password", &password);
    if (found < 0) return nullptr;
    if (found == 0) password = m_userConfig.GetServerPassword();

    uint32_t err = 0;
    // A server on this host is reached through its local socket, found through the product configuration.
    std::string localSocket = m_config.GetControlSocketPath(static_cast<uint16_t>(port));
    auto connection = std::make_unique<ZOR_KorvellInterface>(host.c_str(), static_cast<uint16_t>(port), localSocket,
                                                             m_transportParam, &err);
    // A refusal that comes with its own text is reported first; the bare error number is used only
    // when there is no such text.
    if (!connection->GetConnectRefusal().empty()) {
        printf("\nCannot connect to Korvell Server @ %s:%ld - %s\n", host.c_str(), static_cast<long>(port),
               connection->GetConnectRefusal().c_str());
        return nullptr;
    }
    if (!connection->IsValid()) {
        printf("\nCannot connect to Korvell Server @ %s:%ld (ERR:%lu)\n", ZOR_ShownName(host).c_str(),
               static_cast<long>(port), static_cast<unsigned long>(err));
        return nullptr;
    }
    uint32_t loginStatus = 0;
    if (!connection->Login(LocalHostName().c_str(), user.c_str(), password.c_str(), &loginStatus)) {
        ZOR_KorvellRefusal::Print(connection.get(), "\nCannot login to Korvell Server - %s@%s\n",
                                  ZOR_ShownName(user).c_str(), ZOR_ShownName(host).c_str());
        return nullptr;
    }
    // Login succeeding as a call only means that the server answered; loginStatus says whether it
    // accepted the user and password.
    if (loginStatus != 1) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Korvell Server authentication failed.");
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Please, login with a valid user name and password.");
        return nullptr;
    }
    char serverHost[256] = {0};
    char version[256] = {0};
    if (!connection->GetServerInfo(serverHost, version)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "%s",
                   ZOR_KorvellRefusal::Line("Cannot get Korvell Server info", connection->GetRefusalReason()).c_str());
        return nullptr;
    }
    printf("\nConnected To: Korvell Server v%s\n\n", version);
    fflush(stdout);
    return connection;
}

// Hands back the open connection only when the call returned nonzero, so that the caller can go on
// using it. On null the message, either Connect's or the failed text with the server's reason, is
// already printed.
std::unique_ptr<ZOR_KorvellInterface> ZOR_Korvell::ConnectAndCall(const std::function<int(ZOR_KorvellInterface*)>& call,
                                                                  const std::string& failed) {
    std::unique_ptr<ZOR_KorvellInterface> connection = Connect();
    if (!connection) return nullptr;
    if (call(connection.get())) return connection;
    ZOR_KorvellRefusal::Print(connection.get(), "%s", failed.c_str());
    return nullptr;
}

int ZOR_Korvell::RunOnEvery(const tagKVL_CLI_ITEMS& items, int (ZOR_KorvellInterface::*call)(), const char* done,
                            const char* failed) {
    uint32_t count = 0;
    auto connection = ConnectAndCall([&](ZOR_KorvellInterface* c) { return (c->*items.count)(&count); },
                                     items.countFailed);
    if (!connection) return 0;
    // Nothing to act on counts as success, and the call is not sent.
    if (count == 0) {
        printf("%s", items.none);
        return 1;
    }
    // The call is a pointer to a member function, run on the same connection that delivered the
    // count.
    if (!((*connection).*call)()) {
        ZOR_KorvellRefusal::Print(connection.get(), "%s", failed);
        return 0;
    }
    printf("%s", done);
    return 1;
}

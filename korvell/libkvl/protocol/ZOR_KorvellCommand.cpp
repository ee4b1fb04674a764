/*
 * Gives a server handler typed access to one request and its reply: Get reads fields, Put and
 * Attach fill the reply, and Ok marks it as answered. Each step returns 1 or 0, so a handler can
 * stop at the first failure. The messages are borrowed and must outlive the command.
 */
#include "protocol/ZOR_KorvellCommand.h"
#include "core/ZOR_Report.h"
#include "crypto/ZOR_Secret.h"

namespace {
ZOR_Reporter Report(int line) { return ZOR_GetReportFunction("ZOR_KorvellServer", line); }
}  // namespace

ZOR_KorvellCommand::ZOR_KorvellCommand(const char* command, ZOR_Message* request, ZOR_Message* reply)
    : m_command(command), m_request(request), m_reply(reply) {}

ZOR_KorvellCommand::~ZOR_KorvellCommand() {
    for (std::string* secret : m_secrets) ZOR_SecretWipe(secret);
}

int ZOR_KorvellCommand::Missing(const char* name) {
    Report(__LINE__)(ZOR_LEVEL_DEBUG, "ZOR_KorvellServer::%s GetParam %s error.", m_command, name);
    return 0;
}

int ZOR_KorvellCommand::Get(const char* name, std::string* out) {
    if (!m_request->GetBody()->GetField(name, out)) return Missing(name);
    return 1;
}

int ZOR_KorvellCommand::GetSecret(const char* name, std::string* out) {
    // Noted before the read, so the destructor wipes the string even when this or a later step
    // fails.
    m_secrets.push_back(out);
    return Get(name, out);
}

int ZOR_KorvellCommand::Get(const char* name, uint32_t* out) {
    if (!m_request->GetBody()->GetField(name, out)) return Missing(name);
    return 1;
}

int ZOR_KorvellCommand::Get(const char* name, ZOR_ConfigObj** out) {
    if (!m_request->GetBody()->GetField(name, out)) return Missing(name);
    return 1;
}

int ZOR_KorvellCommand::Put(const char* name, uint32_t value) {
    if (m_reply->GetBody()->AddField(name, value, 0)) return 1;
    Report(__LINE__)(ZOR_LEVEL_DEBUG, "ZOR_KorvellServer::%s AddParam %s error.", m_command, name);
    return 0;
}

int ZOR_KorvellCommand::Put(const char* name, const char* value) {
    // Null is sent as an empty string, since the client treats an absent output field as a failed
    // call.
    if (m_reply->GetBody()->AddField(name, value ? value : "", 0)) return 1;
    Report(__LINE__)(ZOR_LEVEL_DEBUG, "ZOR_KorvellServer::%s AddParam %s error.", m_command, name);
    return 0;
}

int ZOR_KorvellCommand::Attach(const char* name, ZOR_ConfigObj* obj) {
    if (!obj) {
        Report(__LINE__)(ZOR_LEVEL_DEBUG, "ZOR_KorvellServer::%s AddParam %s error.", m_command, name);
        return 0;
    }
    return m_reply->GetBody()->AddField(name, obj, 0);
}

// The client's Run takes any reply command but "ERR" as success, so this belongs after the outputs
// have been added.
int ZOR_KorvellCommand::Ok() { return m_reply->SetCommand("OK"); }

/*
 * Carries one command to the server and back: the constructor resets both messages, Param fills
 * the request, Run exchanges it and Result reads the reply. A failed Param is only remembered,
 * which lets calls be chained, and Run then refuses to send the incomplete request. The messages
 * belong to the caller, so results must be taken before another call is built on the same pair.
 */
#include "protocol/ZOR_KorvellCall.h"
#include <memory>
#include "core/ZOR_ErrorCodes.h"
#include "core/ZOR_Report.h"
#include "protocol/ZOR_KorvellFields.h"

namespace {
ZOR_Reporter Report(int line) { return ZOR_GetReportFunction("ZOR_KorvellClient", line); }
}  // namespace

ZOR_KorvellCall::ZOR_KorvellCall(ZOR_Client* connection, ZOR_Message* request, ZOR_Message* reply, uint32_t timeoutMs,
                                 const char* command, std::string* reason)
    : m_connection(connection),
      m_request(request),
      m_reply(reply),
      m_timeout(timeoutMs),
      m_command(command),
      m_reason(reason) {
    if (m_reason) m_reason->clear();
    m_request->Reset(command);
    // Starts out as a refusal, so a reply that was never received cannot pass for a success.
    m_reply->Reset("ERR");
}

ZOR_KorvellCall& ZOR_KorvellCall::Param(const char* name, const char* value) {
    if (!m_request->GetBody()->AddField(name, value ? value : "", 0)) m_paramFailed = true;
    return *this;
}

ZOR_KorvellCall& ZOR_KorvellCall::Param(const char* name, uint32_t value) {
    if (!m_request->GetBody()->AddField(name, value, 0)) m_paramFailed = true;
    return *this;
}

ZOR_KorvellCall& ZOR_KorvellCall::Param(const char* name, ZOR_ConfigObj* obj) {
    if (!obj) {
        m_paramFailed = true;
        return *this;
    }
    // Named before it is duplicated, so that the copy carries the field's name too.
    obj->SetName(name);
    std::unique_ptr<ZOR_ConfigObj> copy(obj->Duplicate());
    if (!copy || !m_request->GetBody()->AddField(name, copy.get(), 0)) {
        m_paramFailed = true;
        return *this;
    }
    // The request body holds the copy from here on; until AddField succeeds the unique_ptr frees
    // it on each way out.
    copy.release();
    return *this;
}

int ZOR_KorvellCall::Run() {
    if (m_paramFailed) {
        Report(__LINE__)(ZOR_LEVEL_DEBUG, "ZOR_KorvellClient::%s Cannot add param", m_command);
        return 0;
    }
    uint32_t err = 0;
    if (!m_connection || !m_connection->SendRequest(m_request, &err)) {
        Report(__LINE__)(ZOR_LEVEL_DEBUG, "ZOR_KorvellClient::%s Cannot send message", m_command);
        return 0;
    }
    // The request may hold a password: it goes as soon as it has been sent.
    m_request->Reset(m_command);
    if (!m_connection->ReceiveReply(m_reply, m_timeout, &err)) {
        // A lost connection leaves this false; Login relies on the difference when it words its
        // reason.
        m_timedOut = err == ZOR_ERR_TIMEOUT;
        if (m_timedOut) Report(__LINE__)(ZOR_LEVEL_DEBUG, "ZOR_KorvellClient::%s Reply timeout", m_command);
        else Report(__LINE__)(ZOR_LEVEL_DEBUG, "ZOR_KorvellClient::%s Connection lost (ERR:%u)", m_command, err);
        return 0;
    }
    if (m_reply->IsCommand("ERR")) {
        Report(__LINE__)(ZOR_LEVEL_DEBUG, "ZOR_KorvellClient::%s error", m_command);
        // A server that names no reason sends none.
        if (m_reason) m_reply->GetBody()->GetField(ZOR_KorvellFields::kReason, m_reason);
        return 0;
    }
    return 1;
}

int ZOR_KorvellCall::Missing(const char* name) {
    Report(__LINE__)(ZOR_LEVEL_DEBUG, "ZOR_Korvell::%s GetParam %s error", m_command, name);
    return 0;
}

int ZOR_KorvellCall::Result(const char* name, uint32_t* out) {
    if (!out || !m_reply->GetBody()->GetField(name, out)) return Missing(name);
    return 1;
}

int ZOR_KorvellCall::Result(const char* name, char* out) {
    if (!out || !m_reply->GetBody()->GetField(name, out, ZOR_NAME_SIZE)) return Missing(name);
    return 1;
}

int ZOR_KorvellCall::Result(const char* name, ZOR_ConfigObj** out) {
    ZOR_ConfigObj* obj = nullptr;
    if (!out || !m_reply->GetBody()->GetField(name, &obj)) return Missing(name);
    // Taken off the reply's list and cut from its parent, so that the object belongs to the caller
    // alone and outlasts the next use of the reply message.
    m_reply->GetBody()->GetFieldList()->RemoveListItem(obj);
    obj->SetParent(nullptr);
    *out = obj;
    return 1;
}

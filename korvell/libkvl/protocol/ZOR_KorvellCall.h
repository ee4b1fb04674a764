// One request and its reply on the client end: request fields and object in,
// the exchange, then the reply fields and object out. Failures are reported
// at level 2 under the command's name; the reason a server gives with its
// "ERR" goes to the caller's text.
#pragma once
#include <string>
#include "command/ZOR_Client.h"
#include "command/ZOR_Message.h"
#include "config/ZOR_ConfigObj.h"

class ZOR_KorvellCall {
public:
    // connection may be NULL (a client that never connected): the call then
    // fails to send. reason (may be NULL) is emptied, and takes the reason of
    // an "ERR" reply.
    ZOR_KorvellCall(ZOR_Client* connection, ZOR_Message* request, ZOR_Message* reply, uint32_t timeoutMs,
                    const char* command, std::string* reason);
    ZOR_KorvellCall(const ZOR_KorvellCall&) = delete;
    ZOR_KorvellCall& operator=(const ZOR_KorvellCall&) = delete;

    ZOR_KorvellCall& Param(const char* name, const char* value);
    ZOR_KorvellCall& Param(const char* name, uint32_t value);
    // Sends a copy of the caller's object under name; the caller's object is
    // renamed and otherwise untouched.
    ZOR_KorvellCall& Param(const char* name, ZOR_ConfigObj* obj);

    // Sends the request and waits for the reply: 1 unless the reply is "ERR".
    int Run();
    // The last Run waited its time out for the reply.
    bool TimedOut() const { return m_timedOut; }

    int Result(const char* name, uint32_t* out);
    int Result(const char* name, char* out);  // a buffer of ZOR_NAME_SIZE bytes
    // Hands the reply's object of that name to the caller.
    int Result(const char* name, ZOR_ConfigObj** out);

private:
    int Missing(const char* name);

    ZOR_Client* m_connection;
    ZOR_Message* m_request;
    ZOR_Message* m_reply;
    uint32_t m_timeout;
    const char* m_command;
    std::string* m_reason;
    bool m_paramFailed = false;
    bool m_timedOut = false;
};

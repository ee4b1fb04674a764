// One request on the server end: reads the request fields and object and
// fills the reply. Failures are reported at level 2 under the command's name;
// secrets read from the request are wiped when the command ends.
#pragma once
#include <string>
#include <vector>
#include "command/ZOR_Message.h"
#include "config/ZOR_ConfigObj.h"

class ZOR_KorvellCommand {
public:
    ZOR_KorvellCommand(const char* command, ZOR_Message* request, ZOR_Message* reply);
    ~ZOR_KorvellCommand();
    ZOR_KorvellCommand(const ZOR_KorvellCommand&) = delete;
    ZOR_KorvellCommand& operator=(const ZOR_KorvellCommand&) = delete;

    int Get(const char* name, std::string* out);
    // As Get; *out must outlive the command, which wipes it.
    int GetSecret(const char* name, std::string* out);
    int Get(const char* name, uint32_t* out);
    // The request's object of that name (it stays part of the request).
    int Get(const char* name, ZOR_ConfigObj** out);

    int Put(const char* name, uint32_t value);
    int Put(const char* name, const char* value);
    // The reply takes the object under name; NULL fails.
    int Attach(const char* name, ZOR_ConfigObj* obj);
    // Marks the reply "OK"; 1.
    int Ok();

private:
    int Missing(const char* name);

    const char* m_command;
    ZOR_Message* m_request;
    ZOR_Message* m_reply;
    std::vector<std::string*> m_secrets;
};

// The command interface of the command protocol: one operation per command of
// protocol/ZOR_KorvellCommands.h, in its order. Inputs are the request fields and
// the request object (read only: neither kept nor freed); outputs are the reply
// fields (texts into buffers of at least 256 bytes) and the reply object, which
// is new and belongs to the caller. Every operation returns 1 when it succeeded
// and all of its outputs are filled, else 0 (and no output may be trusted).
#pragma once
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_Object.h"
#include "core/ZOR_Types.h"
#include "protocol/ZOR_KorvellCommands.h"

class ZOR_VirtualKorvell : public ZOR_Object {
public:
    ~ZOR_VirtualKorvell() override = default;

    // 0 for the client end, 1 for a server-side agent.
    virtual int IsAgent() = 0;

#define ZOR_KORVELL_OPERATION(name, access, parameters, ...) virtual int name parameters = 0;
    ZOR_KORVELL_COMMANDS(ZOR_KORVELL_OPERATION, ZOR_KORVELL_OPERATION)
#undef ZOR_KORVELL_OPERATION
    // Why the last SetupSmtpServer answered Status 0, "" when not known.
    virtual const char* GetSmtpSetupReason() { return ""; }
    // Of the last GetTaskStatus of a waiting task: the task it waits for
    // ("Learning <monitor>", the name escaped), "" when not known.
    virtual const char* GetTaskAhead() { return ""; }
};
